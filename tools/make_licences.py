#!/usr/bin/python3
"""Writes LICENCES.txt, the notices of everything the installer carries.

Usage: make_licences.py --out FILE --project LICENSE
                        [--source ID=DIR ...] [--package ID=PACKAGE ...] [--patch ID=FILE ...]

For each component of the table below it names what it is in, its licence,
its copyright holders and the exact source it was built from, and then
gives its full licence texts, read now from what the build used:

  --source ID=DIR      the unpacked Debian source tree that was built; its
                       package and version come from the .dsc beside it, the
                       texts are its upstream licence file and debian/copyright.
  --package ID=PKG     an installed Debian package linked in as built
                       (zlib, the compilers' runtime); its source package and
                       version come from dpkg, the text is its copyright file.
  --patch ID=FILE      one of this project's own patches applied to that
                       source (after Debian's), named by its path in the
                       project; repeat it for each, in the order applied.

Every component of the table must be given, so a notice cannot silently go
missing. The file has CR LF line ends and a UTF-8 mark, for Notepad.
"""

import argparse
import os
import re
import subprocess
import sys

# (id, name, what carries it, licence, upstream licence file in the source)
COMPONENTS = (
    ("brimwater", "Brimwater",
     "BrimwaterInstaller.exe, Brimwater.scr, WINDOWS\\WIN.COM and the configuration files",
     "MIT", None),
    ("dosbox", "DOSBox", "DOSBox.exe",
     "GPL-2.0-or-later; its sound chips in src/hardware/mame: BSD-3-Clause", "COPYING"),
    ("libsdl1.2", "SDL 1.2", "SDL.dll", "LGPL-2.1-or-later", "COPYING"),
    ("sdl-net1.2", "SDL_net 1.2", "SDL_net.dll", "Zlib", "COPYING"),
    ("libarchive", "libarchive", "BrimwaterInstaller.exe (linked in)", "BSD-2-Clause", "COPYING"),
    ("zlib", "zlib", "BrimwaterInstaller.exe (linked in)", "Zlib", None),
    ("mingw-w64", "the mingw-w64 runtime, winpthreads among it",
     "every .exe, .scr and .dll above (linked in)",
     "ZPL-2.1, MIT (winpthreads), BSD-3-Clause and public domain parts", None),
    ("gcc", "the GCC runtime (libgcc, libstdc++)",
     "every .exe, .scr and .dll above (linked in)",
     "GPL-3.0-or-later WITH GCC-exception-3.1", None),
)

# Holders where the copyright file is free text, not Debian's field form.
FIXED_HOLDERS = {"gcc": ["Free Software Foundation, Inc."]}

# What the build changes in a source beyond this project's patch files.
BUILD_CHANGES = {
    "libsdl1.2": "Debian's debian/patches/dont_propagate_lpthread.diff taken back",
    "dosbox": "acinclude.m4 given configure.ac's file time",
}

SOURCE_LINK = ["The corresponding source of all of it (Debian's source packages, this",
               "project's own source with its patches, and the build files that turn them",
               "into these programs) is published beside the installer as",
               "BrimwaterInstaller-source.tar.gz."]


def fail(text):
    raise SystemExit("make_licences: " + text)


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError as e:
        fail("%s: %s" % (path, e.strerror))


def deb822(text):
    """The paragraphs of a Debian control-style file, each {field: value}."""
    text = re.sub(r"(?s)^-----BEGIN PGP SIGNED MESSAGE-----\n.*?\n\n", "", text)
    text = text.split("\n-----BEGIN PGP SIGNATURE-----")[0]
    paragraphs, current, field = [], {}, None
    for line in text.splitlines():
        if not line.strip():
            if current:
                paragraphs.append(current)
            current, field = {}, None
        elif line[0] in " \t" and field:
            current[field] += "\n" + line.strip()
        elif ":" in line:
            field, _, value = line.partition(":")
            current[field] = value.strip()
    if current:
        paragraphs.append(current)
    return paragraphs


def holders(copyright_text):
    """The copyright holders of the files "*" of a Debian copyright file."""
    for paragraph in deb822(copyright_text):
        if paragraph.get("Files", "").split() == ["*"] and "Copyright" in paragraph:
            return [line for line in paragraph["Copyright"].split("\n") if line]
    return None


def dsc_of(source_dir):
    """(package, version, .dsc name) of the source package unpacked at source_dir."""
    parent = os.path.dirname(os.path.abspath(source_dir))
    base = os.path.basename(os.path.abspath(source_dir))
    for name in sorted(os.listdir(parent)):
        if not name.endswith(".dsc"):
            continue
        fields = deb822(read_text(os.path.join(parent, name)))[0]
        package, version = fields.get("Source"), fields.get("Version", "")
        upstream = re.sub(r"^\d+:", "", version).rsplit("-", 1)[0]
        if package and base == "%s-%s" % (package, upstream):
            return package, version, name
    fail("%s: no .dsc beside it names this source" % source_dir)


def installed(package):
    """(source package, version) of an installed Debian package."""
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f", "${source:Package} ${source:Version}",
                              package], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        fail("%s: not an installed package" % package)
    source, version = out.split()
    return source, version


def pairs(values, option):
    result = {}
    for value in values:
        key, sep, path = value.partition("=")
        if not sep or not key or not path:
            fail("%s wants ID=VALUE, not %r" % (option, value))
        result.setdefault(key, []).append(path)
    return result


def describe(args):
    """[(name, heading lines, [(title, text)])] for every component, in order."""
    sources = pairs(args.source, "--source")
    packages = pairs(args.package, "--package")
    patches = pairs(args.patch, "--patch")
    known = {c[0] for c in COMPONENTS}
    for key in list(sources) + list(packages) + list(patches):
        if key not in known:
            fail("no component %r (known: %s)" % (key, ", ".join(sorted(known))))
    project_root = os.path.dirname(os.path.abspath(args.project))
    described = []
    for key, name, carried, licence, licence_file in COMPONENTS:
        texts = []
        if key == "brimwater":
            text = read_text(args.project)
            who = [re.search(r"Copyright \(c\) (.*)", text).group(1)]
            where = "this project's own source (BrimwaterInstaller-source.tar.gz)"
            texts.append(("LICENSE", text))
        elif key in sources:
            source_dir = sources[key][0]
            package, version, dsc = dsc_of(source_dir)
            copyright_text = read_text(os.path.join(source_dir, "debian", "copyright"))
            who = holders(copyright_text) or FIXED_HOLDERS.get(key)
            where = "Debian source package %s %s (%s)" % (package, version, dsc)
            texts.append((licence_file, read_text(os.path.join(source_dir, licence_file))))
            texts.append(("debian/copyright", copyright_text))
        elif key in packages:
            package = packages[key][0]
            source, version = installed(package)
            copyright_file = os.path.join("/usr/share/doc", package, "copyright")
            copyright_text = read_text(copyright_file)
            who = holders(copyright_text) or FIXED_HOLDERS.get(key)
            where = "Debian source package %s %s, as built in Debian's package %s" % (
                source, version, package)
            texts.append((copyright_file, copyright_text))
        else:
            fail("component %r was not given (--source or --package)" % key)
        if not who:
            fail("%s: no copyright holders of the files * in its copyright file" % key)
        for patch in patches.get(key, []):
            if not os.path.isfile(patch):
                fail("%s: no such patch file" % patch)
        own = [os.path.relpath(os.path.abspath(p), project_root) for p in patches.get(key, [])]
        heading = ["%s, in %s" % (name, carried),
                   "  Licence:   " + licence,
                   "  Copyright: " + who[0]]
        heading += ["             " + w for w in who[1:]]
        heading.append("  Source:    " + where)
        if key in sources:
            heading.append("  Patches of this project: " + (", ".join(own) if own else "none"))
            if key in BUILD_CHANGES:
                heading.append("  Changed when built: " + BUILD_CHANGES[key])
        described.append((name, heading, texts))
    return described


def render(described):
    lines = ["Licences of what the Brimwater installer carries", "",
             "BrimwaterInstaller.exe and what it installs (Brimwater.scr in the Windows",
             "system folder and this folder, C:\\Quillmar\\) hold the programs below. Each",
             "is named with its licence, its copyright holders and the exact source it was",
             "built from; the full licence texts follow, taken from those sources.",
             ""] + SOURCE_LINK + [""]
    for number, (_, heading, _) in enumerate(described, 1):
        lines += ["%d. %s" % (number, heading[0])] + heading[1:] + [""]
    for number, (name, _, texts) in enumerate(described, 1):
        for title, text in texts:
            lines += ["=" * 78, "%d. %s: %s" % (number, name, title),
                      "=" * 78, ""]
            lines += text.rstrip("\n").split("\n") + [""]
    return "\ufeff" + "\r\n".join(line.rstrip() for line in lines) + "\r\n"


def main(argv):
    parser = argparse.ArgumentParser(description="Write the notices of what the installer carries.")
    parser.add_argument("--out", required=True)
    parser.add_argument("--project", required=True, help="this project's LICENSE")
    parser.add_argument("--source", action="append", default=[], metavar="ID=DIR")
    parser.add_argument("--package", action="append", default=[], metavar="ID=PACKAGE")
    parser.add_argument("--patch", action="append", default=[], metavar="ID=FILE")
    args = parser.parse_args(argv)
    text = render(describe(args))
    temp = args.out + ".part"
    with open(temp, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(temp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
