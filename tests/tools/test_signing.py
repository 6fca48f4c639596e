"""Signs the built installer as a publisher would, with a certificate made here.

Run from the repository root with BRIMWATER_INSTALLER naming the built
installer and BRIMWATER_SIGNED_FOLDER a folder for the results:
    /usr/bin/python3 -m unittest tests/tools/test_signing.py
It leaves signed.exe and signature-removed.exe there; the tests that check and
start those copies under Wine depend on this one.
"""

import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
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


def sign_file(exe, password=None, **options):
    """Runs the build's signing step on exe; returns its exit code and output."""
    command = [sys.executable, str(ROOT / "tools" / "sign_file.py"),
               "--osslsigncode", "osslsigncode"]
    for option, value in options.items():
        command += ["--" + option.replace("_", "-"), str(value)]
    env = {k: v for k, v in os.environ.items()
           if k != "BRIMWATER_SIGN_PASSWORD" and "proxy" not in k.lower()}
    if password is not None:
        env["BRIMWATER_SIGN_PASSWORD"] = password
    done = subprocess.run(command + [str(exe)], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=120)
    return done.returncode, done.stdout


# What openssl ts needs to answer as a time-stamping authority.
TSA_CONFIG = """\
[tsa]
default_tsa = local
[local]
serial = {serial}
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha1
accuracy = secs:1
ess_cert_id_alg = sha256
[tsa_cert]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
"""


class LocalTimeStampingAuthority:
    """An RFC 3161 authority on 127.0.0.1: openssl ts behind an HTTP server,
    with a certificate authority of its own (ca.pem) for verifying."""

    MOST_QUERY_BYTES = 64 * 1024

    def __init__(self, folder):
        self.folder = folder
        self.ca = folder / "tsa-ca.pem"
        config, serial = folder / "tsa.cnf", folder / "tsa-serial"
        config.write_text(TSA_CONFIG.format(serial=serial))
        serial.write_text("01\n")
        ca_key, key, request = folder / "tsa-ca.key", folder / "tsa.key", folder / "tsa.csr"
        cert = folder / "tsa.pem"
        run_or_fail("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                    "/CN=Brimwater test TSA root", "-days", "2", "-keyout", str(ca_key),
                    "-out", str(self.ca))
        run_or_fail("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj",
                    "/CN=Brimwater test TSA", "-keyout", str(key), "-out", str(request))
        run_or_fail("openssl", "x509", "-req", "-in", str(request), "-CA", str(self.ca),
                    "-CAkey", str(ca_key), "-CAcreateserial", "-days", "2", "-extfile",
                    str(config), "-extensions", "tsa_cert", "-out", str(cert))
        reply = ["openssl", "ts", "-reply", "-config", str(config), "-inkey", str(key),
                 "-signer", str(cert), "-chain", str(self.ca)]
        self.queries = 0
        authority = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                if not 0 < length <= authority.MOST_QUERY_BYTES:
                    self.send_error(400)
                    return
                query = authority.folder / "query.tsq"
                query.write_bytes(self.rfile.read(length))
                answer = authority.folder / "reply.tsr"
                done = subprocess.run(reply + ["-queryfile", str(query), "-out", str(answer)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      timeout=30)
                if done.returncode != 0:
                    self.send_error(500)
                    return
                authority.queries += 1
                body = answer.read_bytes()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.server.timeout = 30
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=30)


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
        """Signs a copy of the installer; returns the exit code, the output and
        the bytes then at the copy's path (None when nothing is there)."""
        exe = self.folder / "installer.exe"
        shutil.copyfile(INSTALLER, exe)
        code, output = sign_file(exe, password, **cert)
        return code, output, exe.read_bytes() if exe.exists() else None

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
                code, output, signed = self.sign("s3cret word", **files)
                self.assertEqual(code, 0, output)
                self.assertGreater(len(signed), len(built))
                self.assertEqual(stamp_digest.stamped(signed), signed)
            for password in ("wrong", None):
                with self.subTest(what, password=password):
                    code, output, left = self.sign(password, **files)
                    self.assertNotEqual(code, 0)
                    self.assertIn("BRIMWATER_SIGN_PASSWORD", output)
                    # The build must not take an unsigned file for its signed output.
                    self.assertIsNone(left, "an unsigned file is left at the output's path")
                    self.assertEqual(os.listdir(self.folder).count("installer.exe.signing"), 0)


@unittest.skipUnless(INSTALLER.is_file(), "no built installer named")
class TimestampedSigning(unittest.TestCase):
    """Signing with BRIMWATER_SIGN_TIMESTAMP_URL, against an authority made here."""

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)
        self.authority = LocalTimeStampingAuthority(self.folder)
        self.addCleanup(self.authority.stop)
        self.cert, self.key = self.folder / "cert.pem", self.folder / "key.pem"
        run_or_fail("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                    "/CN=Brimwater test signing", "-days", "2", "-keyout", str(self.key),
                    "-out", str(self.cert))

    def sign_and_verify(self, **options):
        exe = self.folder / "installer.exe"
        shutil.copyfile(INSTALLER, exe)
        code, output = sign_file(exe, cert=self.cert, key=self.key, **options)
        self.assertEqual(code, 0, output)
        verified = run("osslsigncode", "verify", "-CAfile", str(self.cert), "-TSA-CAfile",
                       str(self.authority.ca), "-in", str(exe))
        self.assertEqual(verified.returncode, 0, verified.stdout)
        signed = exe.read_bytes()
        self.assertEqual(stamp_digest.stamped(signed), signed)
        return verified.stdout

    def test_the_signature_carries_a_timestamp_that_verifies(self):
        report = self.sign_and_verify(timestamp_url=self.authority.url)
        self.assertEqual(self.authority.queries, 1)
        self.assertNotIn("Timestamp is not available", report)
        self.assertIn("Timestamp Server Signature verification: ok", report)
        # Without the URL there is none, and the authority is not asked.
        self.assertIn("Timestamp is not available", self.sign_and_verify())
        self.assertEqual(self.authority.queries, 1)

    def test_an_unreachable_authority_fails_the_signing_and_leaves_no_file(self):
        self.authority.stop()
        exe = self.folder / "installer.exe"
        shutil.copyfile(INSTALLER, exe)
        code, output = sign_file(exe, cert=self.cert, key=self.key,
                                 timestamp_url=self.authority.url)
        self.assertNotEqual(code, 0, output)
        self.assertFalse(exe.exists(), "an unsigned file is left at the output's path")


if __name__ == "__main__":
    unittest.main()
