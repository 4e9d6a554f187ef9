"""The release (scripts/release.sh): two builds of the same commit in
different folders, at different times and in different time zones give the
same bytes; signing with a throwaway certificate verifies and breaks on one
changed byte; the shipped programs carry the hardening flags; refusals leave
nothing at the output path.

    python3 -m unittest discover -s tests/release -v     # or: scripts/test.sh

Needs a git working copy (the release is built from HEAD), the MinGW i686
compilers, osslsigncode and openssl. ZD_RELEASE_TEST_DIR (default
build/release-test) holds the runs; ZD_JOBS the build's parallel jobs.
"""
import hashlib
import http.server
import importlib.util
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
RELEASE = ROOT / "scripts" / "release.sh"
BUILD_ROOT = Path(os.environ.get("ZD_BUILD_ROOT", ROOT / "build"))
WORK = Path(os.environ.get("ZD_RELEASE_TEST_DIR", BUILD_ROOT / "release-test"))
DIST = "ZedozivuSetup"
PASSWORD = "Throwaway pass 7!"

_spec = importlib.util.spec_from_file_location("pe_check", ROOT / "scripts" / "pe-check.py")
pe_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(pe_check)


def run_release(args, out, env=None, tmpdir=None):
    e = dict(os.environ)
    e.pop("ZD_SIGN_PASSWORD", None)
    e.update(env or {})
    if tmpdir:
        e["TMPDIR"] = str(tmpdir)
    return subprocess.run(["bash", str(RELEASE), *args, str(out)], env=e, cwd=ROOT,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def osslsigncode_verify(path, ca):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), "-in", str(path)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def make_ca(folder, name):
    """A CA and a code-signing certificate it issued, as PKCS#12 with PASSWORD."""
    folder.mkdir(parents=True)
    def ossl(*a):
        subprocess.run(["openssl", *a], cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ossl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
         "-subj", "/CN=%s Test CA" % name, "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    ossl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "sign.key", "-out", "sign.csr",
         "-subj", "/CN=%s Test Code Signing" % name)
    (folder / "ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                "extendedKeyUsage=codeSigning\n")
    ossl("x509", "-req", "-in", "sign.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
         "-out", "sign.crt", "-days", "2", "-extfile", "ext")
    (folder / "password").write_text(PASSWORD + "\n")
    ossl("pkcs12", "-export", "-inkey", "sign.key", "-in", "sign.crt", "-certfile", "ca.crt",
         "-out", "sign.p12", "-passout", "file:password")
    return folder


TSA_CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
dir = %s
serial = $dir/tsaserial
crypto_device = builtin
signer_cert = $dir/tsa.crt
certs = $dir/ca.crt
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.5
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


class TimeStampServer:
    """An RFC 3161 time-stamp server on localhost: openssl ts -reply with a
    time-stamping certificate of the given CA; counts the requests."""

    def __init__(self, ca):
        subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa.key", "-out", "tsa.csr",
                        "-subj", "/CN=Zedozivu Test TSA"], cwd=ca, check=True, capture_output=True)
        (ca / "tsaext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                   "extendedKeyUsage=critical,timeStamping\n")
        subprocess.run(["openssl", "x509", "-req", "-in", "tsa.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", "tsa.crt", "-days", "2", "-extfile", "tsaext"],
                       cwd=ca, check=True, capture_output=True)
        (ca / "tsa.cnf").write_text(TSA_CONFIG % ca)
        self.requests = 0
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                with tempfile.TemporaryDirectory() as d:
                    Path(d, "q").write_bytes(query)
                    subprocess.run(["openssl", "ts", "-reply", "-config", str(ca / "tsa.cnf"), "-queryfile",
                                    str(Path(d, "q")), "-out", str(Path(d, "r"))], capture_output=True)
                    reply = Path(d, "r").read_bytes() if Path(d, "r").exists() else b""
                server.requests += 1
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def leftovers(parent):
    return sorted(p.name for p in Path(parent).iterdir() if p.name.startswith(".zd-release"))


class ReleaseTest(unittest.TestCase):
    """Builds the release of HEAD twice (some minutes) and works on the results."""

    @classmethod
    def setUpClass(cls):
        missing = [t for t in ("git", "osslsigncode", "openssl", "i686-w64-mingw32-g++-posix") if not shutil.which(t)]
        if missing:
            raise unittest.SkipTest("not installed: " + " ".join(missing))
        if subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--verify", "HEAD"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            raise unittest.SkipTest("%s is not a git working copy with a commit" % ROOT)
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        cls.ca = make_ca(WORK / "ca", "Zedozivu")
        cls.other_ca = make_ca(WORK / "other-ca", "Elsewhere")
        cls.head = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "HEAD"], stdout=subprocess.PIPE,
                                  text=True, check=True).stdout.strip()
        cls.epoch = int(subprocess.run(["git", "-C", str(ROOT), "log", "-1", "--format=%ct", "HEAD"],
                                       stdout=subprocess.PIPE, text=True, check=True).stdout)
        # Two builds: other folders, other temporary folders, other time zones, later.
        cls.one = WORK / "one" / "release"
        cls.two = WORK / "second place" / "deeper" / "release"
        for d in (cls.one.parent, cls.two.parent, WORK / "tmp1", WORK / "tmp2"):
            d.mkdir(parents=True, exist_ok=True)
        # The first is a demo release; the second takes the same members as a
        # product would: a folder with a manifest, an agreement and a
        # prerequisite installer from elsewhere.
        cls.started = [time.time()]
        cls.run_one = run_release(["--commit", "HEAD", "--unsigned"], cls.one, {"TZ": "UTC", "ZD_RELEASE_KEEP": "1"}, WORK / "tmp1")
        product = cls.product_inputs()
        time.sleep(1.1)
        cls.started.append(time.time())
        cls.run_two = run_release(["--commit", cls.head, "--unsigned", "--manifest", str(product / "members.txt"),
                                   "--eula", str(product / "Agreement.txt"), "--prereq", str(product / "prereq.exe")],
                                  cls.two, {"TZ": "Pacific/Kiritimati", "LC_ALL": "C"}, WORK / "tmp2")

    @classmethod
    def product_inputs(cls):
        """The first release's members, extracted with its own native zdpack
        (its work folder was kept), with a manifest of the archive's order and
        chunk sizes; its agreement and prerequisite installer, copied."""
        product = WORK / "product"
        (product / "members").mkdir(parents=True)
        kept = sorted((WORK / "tmp1").glob("zd-release.*"))
        if cls.run_one.returncode != 0 or len(kept) != 1:
            return product
        zdpack = str(kept[0] / "native" / "tools" / "zdpack")
        archive = str(cls.one / DIST / "files" / "diDA.GZ")
        subprocess.run([zdpack, "--quiet", "extract", archive, str(product / "members"), "--all"], check=True)
        listing = subprocess.run([zdpack, "list", archive], stdout=subprocess.PIPE, text=True, check=True).stdout
        rows = re.findall(r"^\s*\d+  (.+?)  +\d+  +(\d+)  +\d+$", listing, re.M)
        (product / "members.txt").write_text("# the product's members, in the archive's order\n" + "".join(
            "members/%s | %s | %s\n" % (name, name, chunk) for name, chunk in rows))
        shutil.copy(cls.one / DIST / "files" / "EULA.txt", product / "Agreement.txt")
        shutil.copy(cls.one / DIST / "files" / "setup.exe", product / "prereq.exe")
        shutil.rmtree(kept[0])
        return product

    def built(self):
        for r in (self.run_one, self.run_two):
            self.assertEqual(r.returncode, 0, r.stdout[-4000:])

    def zip_path(self, rel):
        zips = sorted(rel.glob("*.zip"))
        self.assertEqual(len(zips), 1, zips)
        return zips[0]

    # --- the release --------------------------------------------------------------------
    def test_release_holds_the_distribution_tool_zip_and_checksums(self):
        self.built()
        files = sorted(str(p.relative_to(self.one)) for p in self.one.rglob("*") if p.is_file())
        self.assertEqual(files, sorted([
            "BUILDINFO.txt", "SHA256SUMS", "zdpack.exe", "%s-1.0.0-%s.zip" % (DIST, self.head[:12]),
            "%s/%s.exe" % (DIST, DIST), "%s/files/EULA.txt" % DIST, "%s/files/setup.exe" % DIST,
            "%s/files/diDA.GZ" % DIST]))
        eula = subprocess.run(["git", "-C", str(ROOT), "show", "HEAD:demo/EULA.txt"], stdout=subprocess.PIPE,
                              check=True).stdout
        self.assertEqual((self.one / DIST / "files" / "EULA.txt").read_bytes(), eula)
        info = (self.one / "BUILDINFO.txt").read_text()
        self.assertIn("commit: %s\n" % self.head, info)
        self.assertIn("source-date-epoch: %d\n" % self.epoch, info)
        self.assertIn("signed: no (made with --unsigned: not for shipping until signed with --from-release)\n", info)
        self.assertIn("not signed (--unsigned)", self.run_one.stdout)
        # The program is pinned to the archive and the prerequisite installer
        # beside it: their digests are in its resources and in BUILDINFO.
        program = (self.one / DIST / ("%s.exe" % DIST)).read_bytes()
        for name, key in (("diDA.GZ", "pinned-archive-sha256"), ("setup.exe", "pinned-prerequisite-sha256")):
            with self.subTest(name):
                digest = hashlib.sha256((self.one / DIST / "files" / name).read_bytes()).hexdigest()
                self.assertIn("%s: %s\n" % (key, digest), info)
                self.assertIn(digest.encode("utf-16-le"), program)
        self.assertIn("Release build: files".encode("utf-16-le"), program)
        self.assertEqual(leftovers(self.one.parent), [])

    def test_two_builds_give_the_same_bytes(self):
        self.built()
        self.assertGreater(self.started[1] - self.started[0], 1)
        zip_name = self.zip_path(self.one).name
        for rel in ("%s/%s.exe" % (DIST, DIST), "zdpack.exe", "%s/files/diDA.GZ" % DIST,
                    "%s/files/setup.exe" % DIST, "%s/files/EULA.txt" % DIST, zip_name):
            with self.subTest(rel):
                a, b = (self.one / rel).read_bytes(), (self.two / rel).read_bytes()
                self.assertTrue(a == b, "%s differs between the two builds (%d and %d bytes)" % (rel, len(a), len(b)))
        # The records differ only in where the inputs came from.
        inputs = ("members:", "agreement:", "prerequisite-installer:", "BUILDINFO.txt")
        for rel in ("BUILDINFO.txt", "SHA256SUMS"):
            with self.subTest(rel):
                a, b = [[line for line in (r / rel).read_text().splitlines() if not line.startswith(inputs)
                         and not line.endswith(inputs)] for r in (self.one, self.two)]
                self.assertEqual(a, b)
                self.assertGreater(len(a), 5)
        info = (self.two / "BUILDINFO.txt").read_text()
        for line in ("members: a manifest (zdpack build --manifest)", "agreement: given", "prerequisite-installer: given"):
            self.assertIn(line + "\n", info)
        self.assertIn("demo release", self.run_one.stdout)
        self.assertNotIn("demo release", self.run_two.stdout)

    def test_nothing_of_the_build_folders_in_the_programs(self):
        self.built()
        for rel in ("%s/%s.exe" % (DIST, DIST), "zdpack.exe"):
            data = (self.one / rel).read_bytes()
            for trace in (b"zd-release.", str(WORK).encode(), str(ROOT).encode()):
                with self.subTest(rel, trace=trace):
                    self.assertNotIn(trace, data)

    def test_checksums_cover_every_file(self):
        self.built()
        r = subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=self.one,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(r.returncode, 0, r.stdout)
        listed = sorted(line.split("  ", 1)[1] for line in (self.one / "SHA256SUMS").read_text().splitlines())
        files = sorted(str(p.relative_to(self.one)) for p in self.one.rglob("*") if p.is_file() and p.name != "SHA256SUMS")
        self.assertEqual(listed, files)

    def test_zip_holds_the_folder_in_order_with_the_commits_time(self):
        self.built()
        with zipfile.ZipFile(self.zip_path(self.one)) as z:
            infos = z.infolist()
            names = [i.filename for i in infos]
            self.assertEqual(names, sorted(names))
            self.assertEqual(names, ["%s/" % DIST, "%s/%s.exe" % (DIST, DIST), "%s/files/" % DIST,
                                     "%s/files/EULA.txt" % DIST, "%s/files/diDA.GZ" % DIST, "%s/files/setup.exe" % DIST])
            stamp = time.gmtime(self.epoch)[:6]
            stamp = stamp[:5] + (stamp[5] // 2 * 2,)  # zip keeps even seconds
            for i in infos:
                with self.subTest(i.filename):
                    self.assertEqual(i.date_time, stamp)
                    self.assertEqual(i.extra, b"")
                    if not i.filename.endswith("/"):
                        self.assertEqual(z.read(i), (self.one / i.filename).read_bytes())

    # --- the PE headers --------------------------------------------------------------------
    def test_shipped_programs_carry_the_hardening_flags(self):
        self.built()
        files = [self.one / DIST / (DIST + ".exe"), self.one / "zdpack.exe", self.one / DIST / "files" / "setup.exe"]
        r = subprocess.run([sys.executable, str(ROOT / "scripts" / "pe-check.py"), "--machine", "i386",
                            "--signed", "no", *map(str, files)], stdout=subprocess.PIPE, text=True)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(r.stdout.count("ok: "), 3, r.stdout)

    def test_pe_check_finds_each_fault(self):
        self.built()
        good = (self.one / DIST / (DIST + ".exe")).read_bytes()
        self.assertEqual(pe_check.problems(pe_check.read_pe(good), "i386"), [])
        pe_at = struct.unpack_from("<I", good, 0x3C)[0]
        coff, opt = pe_at + 4, pe_at + 24
        opt_size = struct.unpack_from("<H", good, coff + 16)[0]
        first_section = opt + opt_size

        def patch(data, at, fmt, change):
            (v,) = struct.unpack_from(fmt, data, at)
            struct.pack_into(fmt, data, at, change(v))

        cases = [
            ("TERMINAL_SERVER_AWARE is not set", opt + 70, "<H", lambda v: v & ~0x8000),
            ("DYNAMIC_BASE is not set", opt + 70, "<H", lambda v: v & ~0x0040),
            ("NX_COMPAT is not set", opt + 70, "<H", lambda v: v & ~0x0100),
            ("both writable and executable", first_section + 36, "<I", lambda v: v | 0x80000000 | 0x20000000),
            ("link time stamp is set", coff + 4, "<I", lambda v: 0x5F5E1000),
            ("DYNAMIC_BASE without relocations", coff + 18, "<H", lambda v: v | 0x0001),
            ("machine is 0x8664", coff, "<H", lambda v: 0x8664),
        ]
        for expected, at, fmt, change in cases:
            with self.subTest(expected):
                data = bytearray(good)
                patch(data, at, fmt, change)
                found = pe_check.problems(pe_check.read_pe(bytes(data)), "i386")
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])
        with self.assertRaises(pe_check.NotPe):
            pe_check.read_pe(b"MZ" + bytes(200))

    # --- signing ---------------------------------------------------------------------------
    def sign(self, name, args, env=None):
        out = WORK / "signed" / name
        out.parent.mkdir(exist_ok=True)
        shutil.rmtree(out, ignore_errors=True)
        return out, run_release(["--from-release", str(self.one), "--pkcs12", str(self.ca / "sign.p12"), *args], out, env)

    def test_signed_release_verifies_and_one_changed_byte_breaks_it(self):
        self.built()
        out, r = self.sign("file", ["--password-file", str(self.ca / "password"), "--verify-ca", str(self.ca / "ca.crt")])
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn("not time-stamped", r.stdout)
        info = (out / "BUILDINFO.txt").read_text()
        self.assertIn("signed: yes, CN=Zedozivu Test Code Signing\n", info)
        self.assertIn("time-stamped: no\n", info)
        for rel in ("%s/%s.exe" % (DIST, DIST), "zdpack.exe"):
            with self.subTest(rel):
                signed = out / rel
                v = osslsigncode_verify(signed, self.ca / "ca.crt")
                self.assertEqual(v.returncode, 0, v.stdout)
                self.assertNotEqual(osslsigncode_verify(signed, self.other_ca / "ca.crt").returncode, 0)
                # Without its signature the program is the unsigned build, byte for byte.
                bare = WORK / "signed" / ("bare-" + signed.name)
                subprocess.run(["osslsigncode", "remove-signature", "-in", str(signed), "-out", str(bare)],
                               check=True, stdout=subprocess.DEVNULL)
                self.assertEqual(bare.read_bytes(), (self.one / rel).read_bytes())
                changed = bytearray(signed.read_bytes())
                changed[0x2000] ^= 0x01
                tampered = WORK / "signed" / ("tampered-" + signed.name)
                tampered.write_bytes(bytes(changed))
                self.assertNotEqual(osslsigncode_verify(tampered, self.ca / "ca.crt").returncode, 0)
        # The checksums and the zip are of the signed files.
        c = subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=out, stdout=subprocess.PIPE, text=True)
        self.assertEqual(c.returncode, 0, c.stdout)
        with zipfile.ZipFile(self.zip_path(out)) as z:
            self.assertEqual(z.read("%s/%s.exe" % (DIST, DIST)), (out / DIST / (DIST + ".exe")).read_bytes())
        for rel in ("%s/files/diDA.GZ" % DIST, "%s/files/setup.exe" % DIST, "%s/files/EULA.txt" % DIST):
            self.assertEqual((out / rel).read_bytes(), (self.one / rel).read_bytes())

    def test_time_stamped_signatures_verify(self):
        self.built()
        tsa = TimeStampServer(self.ca)
        try:
            out, r = self.sign("time-stamped", ["--password-file", str(self.ca / "password"),
                                                "--verify-ca", str(self.ca / "ca.crt"), "--timestamp-url", tsa.url])
        finally:
            tsa.stop()
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(tsa.requests, 2)
        self.assertNotIn("not time-stamped", r.stdout)
        self.assertIn("time-stamped: yes, %s\n" % tsa.url, (out / "BUILDINFO.txt").read_text())
        v = subprocess.run(["osslsigncode", "verify", "-CAfile", str(self.ca / "ca.crt"), "-TSA-CAfile",
                            str(self.ca / "ca.crt"), "-in", str(out / DIST / (DIST + ".exe"))],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(v.returncode, 0, v.stdout)
        self.assertIn("Timestamp Server Signature verification: ok", v.stdout)

    def test_password_from_the_environment_is_never_on_a_command_line(self):
        self.built()
        # Stand-ins ahead on PATH record every argument before the real tools run.
        shims = WORK / "shims"
        shims.mkdir(exist_ok=True)
        record = WORK / "shims.log"
        record.write_text("")
        for tool in ("osslsigncode", "openssl"):
            real = shutil.which(tool)
            (shims / tool).write_text('#!/bin/sh\nprintf "%%s\\n" "$0 $*" >>"%s"\nexec "%s" "$@"\n' % (record, real))
            (shims / tool).chmod(0o755)
        env = {"ZD_SIGN_PASSWORD": PASSWORD, "PATH": "%s:%s" % (shims, os.environ["PATH"])}
        out, r = self.sign("env", ["--verify-ca", str(self.ca / "ca.crt")], env)
        self.assertEqual(r.returncode, 0, r.stdout)
        calls = record.read_text()
        self.assertIn("osslsigncode sign", calls)
        self.assertIn("-readpass", calls)
        self.assertNotIn(PASSWORD, calls)
        self.assertNotIn("-pass ", calls)
        self.assertNotIn(PASSWORD, r.stdout)
        self.assertEqual(osslsigncode_verify(out / DIST / (DIST + ".exe"), self.ca / "ca.crt").returncode, 0)

    def test_refused_signing_leaves_nothing(self):
        self.built()
        wrong = WORK / "wrong-password"
        wrong.write_text("not it\n")
        cases = [
            ("wrong password", ["--password-file", str(wrong)], "cannot open the certificate"),
            ("no password", [], "password is not given"),
            # Signed, then refused: the signature does not lead to the CA it must verify against.
            ("other CA", ["--password-file", str(self.ca / "password"), "--verify-ca", str(self.other_ca / "ca.crt")],
             "verify the signature"),
            ("time-stamp server away", ["--password-file", str(self.ca / "password"), "--timestamp-url",
                                        "http://127.0.0.1:9/"], "sign ZedozivuSetup.exe failed"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                out, r = self.sign(name.replace(" ", "-"), args)
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn(message, r.stdout)
                self.assertFalse(out.exists())
                self.assertEqual(leftovers(out.parent), [])

    def test_changed_release_is_not_signed(self):
        self.built()
        copy = WORK / "changed"
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(self.one, copy)
        data = bytearray((copy / DIST / "files" / "diDA.GZ").read_bytes())
        data[100] ^= 0xFF
        (copy / DIST / "files" / "diDA.GZ").write_bytes(bytes(data))
        out = WORK / "signed" / "changed"
        r = run_release(["--from-release", str(copy), "--pkcs12", str(self.ca / "sign.p12"),
                         "--password-file", str(self.ca / "password")], out)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("does not match its SHA256SUMS", r.stdout)
        self.assertFalse(out.exists())

    # --- refusals before the build ---------------------------------------------------------
    def test_missing_or_refused_inputs_leave_nothing(self):
        inputs = WORK / "inputs"
        inputs.mkdir(exist_ok=True)
        (inputs / "empty.txt").write_text("")
        (inputs / "EULA.txt").write_text("Agreement\r\n")
        (inputs / "not-a-program.exe").write_text("#!/bin/sh\n")
        (inputs / "no-files").mkdir(exist_ok=True)
        (WORK / "refused").mkdir(exist_ok=True)
        existing = WORK / "existing"
        existing.mkdir(exist_ok=True)
        cases = [
            ("missing agreement", ["--eula", str(inputs / "nope.txt")], None, 1, "agreement text"),
            ("empty agreement", ["--eula", str(inputs / "empty.txt")], None, 1, "is empty"),
            ("prerequisite not a program", ["--prereq", str(inputs / "not-a-program.exe")], None, 1,
             "not a Windows program"),
            ("missing members folder", ["--members", str(inputs / "nope")], None, 1, "members folder"),
            ("members folder without files", ["--members", str(inputs / "no-files")], None, 1, "holds no files"),
            ("missing manifest", ["--manifest", str(inputs / "nope.txt")], None, 1, "manifest"),
            ("members and manifest", ["--members", str(inputs), "--manifest", str(inputs / "EULA.txt")], None, 2,
             "exclude each other"),
            ("unknown commit", ["--commit", "no-such-ref-anywhere"], None, 1, "no such commit"),
            ("output exists", [], existing, 1, "exists"),
            ("missing certificate", ["--pkcs12", str(inputs / "nope.p12"), "--password-file", str(inputs / "EULA.txt")],
             None, 1, "certificate"),
            ("time stamp without certificate", ["--timestamp-url", "http://localhost:1/"], None, 2, "go with --pkcs12"),
            ("unknown option", ["--sign"], None, 2, "unknown option"),
            # Signing is the default: a release without a certificate is made
            # only when asked for.
            ("neither signed nor --unsigned", [], None, 2, "or --unsigned"),
            ("--unsigned with a certificate", ["--unsigned", "--pkcs12", str(inputs / "EULA.txt"), "--password-file",
                                               str(inputs / "EULA.txt")], None, 2, "exclude each other"),
        ]
        for name, args, out, code, message in cases:
            with self.subTest(name):
                target = out or WORK / "refused" / name.replace(" ", "-")
                r = run_release(args, target)
                self.assertEqual(r.returncode, code, r.stdout)
                self.assertIn(message, r.stdout)
                self.assertNotIn("building", r.stdout)
                if out is None:
                    self.assertFalse(target.exists())
                self.assertEqual(leftovers(target.parent), [])
        self.assertEqual(list(existing.iterdir()), [])


class WindowsBuildTest(unittest.TestCase):
    """The PE headers of the Windows builds that scripts/test.sh made already."""

    def test_64_bit_build_carries_high_entropy_va(self):
        exe = BUILD_ROOT / "win64" / "ZedozivuSetup.exe"
        if not exe.is_file():
            self.skipTest("no win64 build at %s (the wine layer builds it)" % exe)
        data = bytearray(exe.read_bytes())
        pe = pe_check.read_pe(bytes(data))
        self.assertTrue(pe["plus"])
        self.assertEqual(pe_check.problems(pe, "amd64"), [])
        opt = struct.unpack_from("<I", data, 0x3C)[0] + 24
        struct.pack_into("<H", data, opt + 70, struct.unpack_from("<H", data, opt + 70)[0] & ~0x0020)
        self.assertEqual(pe_check.problems(pe_check.read_pe(bytes(data)), "amd64"), ["HIGH_ENTROPY_VA is not set"])


if __name__ == "__main__":
    unittest.main()
