#!/usr/bin/python3
"""Signs a built program in place with osslsigncode (Authenticode, SHA-256).

    sign_file.py --osslsigncode PROGRAM --cert CERT [--key KEY] [--timestamp-url URL] EXE

CERT is a PKCS#12 file (.pfx or .p12), or a PEM certificate (or chain) whose
private key is KEY, or lies in CERT itself when KEY is not given. A password
for the key, when it has one, comes from the environment variable
BRIMWATER_SIGN_PASSWORD at build time; it reaches osslsigncode on its standard
input (-readpass -), never on a command line or in a file. With URL, an
RFC 3161 time-stamping authority countersigns the signature, so that it still
verifies after the certificate has expired.

When signing fails, EXE is deleted: the build then fails and signs again next
time instead of taking the unsigned file for its finished output.
"""

import argparse
import os
import subprocess
import sys

PASSWORD_VARIABLE = "BRIMWATER_SIGN_PASSWORD"


def sign_command(osslsigncode, cert, key, timestamp_url, source, target, with_password):
    command = [osslsigncode, "sign", "-h", "sha256"]
    if os.path.splitext(cert)[1].lower() in (".pfx", ".p12"):
        command += ["-pkcs12", cert]
    else:
        command += ["-certs", cert, "-key", key or cert]
    if with_password:
        command += ["-readpass", "-"]
    if timestamp_url:
        command += ["-ts", timestamp_url]
    return command + ["-in", source, "-out", target]


def password_hint(password):
    if password is None:
        return ("%s is not set: a key or .pfx with a password needs it in the build's "
                "environment.\n" % PASSWORD_VARIABLE)
    return ("%s is set: if the key or the .pfx could not be read, check that it holds "
            "their password.\n" % PASSWORD_VARIABLE)


def remove_if_there(path):
    if os.path.lexists(path):
        os.remove(path)


def main(argv):
    parser = argparse.ArgumentParser(description="Signs EXE in place.")
    parser.add_argument("--osslsigncode", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key")
    parser.add_argument("--timestamp-url")
    parser.add_argument("exe")
    args = parser.parse_args(argv[1:])
    password = os.environ.get(PASSWORD_VARIABLE)
    # Signed beside the file and moved over it, so a failed signing never
    # leaves a half-written executable.
    partial = args.exe + ".signing"
    remove_if_there(partial)
    # A session of its own has no terminal, so a key with a password and none
    # given fails at once instead of asking for it on the terminal.
    run = subprocess.run(
        sign_command(args.osslsigncode, args.cert, args.key, args.timestamp_url, args.exe,
                     partial, password is not None),
        input=(password + "\n").encode() if password is not None else b"",
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    if run.returncode != 0 or not os.path.exists(partial):
        sys.stderr.write("sign_file.py: signing %s failed:\n%s%s" % (
            args.exe, run.stdout.decode(errors="replace"), password_hint(password)))
        remove_if_there(partial)
        remove_if_there(args.exe)
        return 1
    os.chmod(partial, os.stat(args.exe).st_mode)
    os.replace(partial, args.exe)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
