"""Signs the built installer as a publisher would, with a certificate made here.

Run from the repository root with BRIMWATER_INSTALLER naming the built
installer and BRIMWATER_SIGNED_FOLDER a folder for the results:
    /usr/bin/python3 -m unittest tests/tools/test_signing.py
It leaves signed.exe and signature-removed.exe there; the tests that check and
start those copies under Wine depend on this one.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
import stamp_digest  # noqa: E402

FOLDER = Path(os.environ.get("BRIMWATER_SIGNED_FOLDER", ""))
INSTALLER = Path(os.environ.get("BRIMWATER_INSTALLER", ""))


def run(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def run_or_fail(*command):
    done = run(*command)
    if done.returncode != 0:
        raise RuntimeError("%s failed:\n%s" % (" ".join(command), done.stdout))


@unittest.skipUnless(os.environ.get("BRIMWATER_SIGNED_FOLDER") and INSTALLER.is_file(),
                     "no built installer or result folder named")
class SignedInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(FOLDER, ignore_errors=True)
        FOLDER.mkdir(parents=True)
        cls.cert, cls.key = FOLDER / "cert.pem", FOLDER / "key.pem"
        run_or_fail("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                    "/CN=Brimwater test signing", "-days", "2", "-keyout", str(cls.key),
                    "-out", str(cls.cert))
        # The signing step the build runs with BRIMWATER_SIGN_CERT, on a copy.
        cls.signed = FOLDER / "signed.exe"
        shutil.copyfile(INSTALLER, cls.signed)
        run_or_fail(sys.executable, str(ROOT / "tools" / "sign_file.py"), "--osslsigncode",
                    "osslsigncode", "--cert", str(cls.cert), "--key", str(cls.key),
                    str(cls.signed))
        cls.removed = FOLDER / "signature-removed.exe"
        run_or_fail("osslsigncode", "remove-signature", "-in", str(cls.signed),
                    "-out", str(cls.removed))

    def verify(self, path):
        return run("osslsigncode", "verify", "-CAfile", str(self.cert), "-in", str(path))

    def test_osslsigncode_accepts_the_signed_copy_and_not_a_changed_one(self):
        checked = self.verify(self.signed)
        self.assertEqual(checked.returncode, 0, checked.stdout)
        changed = bytearray(self.signed.read_bytes())
        changed[len(changed) // 3] ^= 0x01
        changed_path = FOLDER / "changed.exe"
        changed_path.write_bytes(bytes(changed))
        self.assertNotEqual(self.verify(changed_path).returncode, 0, "a changed copy verifies")

    def test_the_stamper_finds_nothing_to_change_in_the_signed_copy(self):
        # Digest and CheckSum as the stamper computes them on the signed file
        # are what the build stamped and what the signing tool wrote.
        signed = self.signed.read_bytes()
        self.assertGreater(len(signed), INSTALLER.stat().st_size)
        self.assertEqual(stamp_digest.stamped(signed), signed)

    def test_removing_the_signature_gives_back_the_built_file(self):
        built = INSTALLER.read_bytes()
        if stamp_digest.digest_layout(built)[2] != len(built):
            self.skipTest("the build signed the installer itself")
        self.assertEqual(self.removed.read_bytes(), built)


@unittest.skipUnless(INSTALLER.is_file(), "no built installer named")
class SigningStep(unittest.TestCase):
    """The build's signing step with a key that has a password."""

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())

    def tearDown(self):
        shutil.rmtree(self.folder)

    def sign(self, password, **cert):
        exe = self.folder / "installer.exe"
        shutil.copyfile(INSTALLER, exe)
        command = [sys.executable, str(ROOT / "tools" / "sign_file.py"),
                   "--osslsigncode", "osslsigncode"]
        for option, path in cert.items():
            command += ["--" + option, str(path)]
        env = dict(os.environ, BRIMWATER_SIGN_PASSWORD=password)
        done = subprocess.run(command + [str(exe)], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        return done.returncode, exe.read_bytes()

    def test_pem_key_and_pfx_with_the_password_from_the_environment(self):
        key, cert, pfx = self.folder / "key.pem", self.folder / "cert.pem", self.folder / "c.pfx"
        run_or_fail("openssl", "req", "-x509", "-newkey", "rsa:2048", "-subj", "/CN=Test",
                    "-days", "2", "-passout", "pass:s3cret word", "-keyout", str(key),
                    "-out", str(cert))
        run_or_fail("openssl", "pkcs12", "-export", "-inkey", str(key), "-in", str(cert),
                    "-passin", "pass:s3cret word", "-passout", "pass:s3cret word",
                    "-out", str(pfx))
        built = INSTALLER.read_bytes()
        for what, files in (("PEM", {"cert": cert, "key": key}), ("PKCS#12", {"cert": pfx})):
            with self.subTest(what):
                code, signed = self.sign("s3cret word", **files)
                self.assertEqual(code, 0)
                self.assertGreater(len(signed), len(built))
                self.assertEqual(stamp_digest.stamped(signed), signed)
                code, unsigned = self.sign("wrong", **files)
                self.assertNotEqual(code, 0)
                self.assertEqual(unsigned, built, "left as it was")
                self.assertEqual(os.listdir(self.folder).count("installer.exe.signing"), 0)


if __name__ == "__main__":
    unittest.main()
