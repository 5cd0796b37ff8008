"""What the start command runs once the product is built, on a display, with a stand-in client
that reports what it found: with the user's own settings the client alone; without them the
local SIP server first, the client of 1001 from its own program folder, and nothing left once
the client has ended."""
import json
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import unittest

import local_default

SOURCE = os.environ.get("KUV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))

# The stand-in client: writes its arguments, its program folder's settings, its runtime folder
# and what listens on the local server's ports into the file named by KUV_TEST_REPORT.
STAND_IN = r'''#!/usr/bin/env python3
import json, os, socket, sys
folder = os.path.dirname(os.path.abspath(sys.argv[0]))
def read(name):
    try:
        with open(os.path.join(folder, name), newline="") as text:
            return text.read()
    except OSError:
        return None
root = os.environ.get("KUV_TEST_SERVICE_ROOT", "")
ports = None
try:
    with open(os.path.join(root, "service.json")) as text:
        ports = json.load(text)
except OSError:
    pass
taken = []
if ports:
    for name in ("1001", "1002", "echo"):
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            probe.bind(("127.0.0.2", ports[name]))
        except OSError:
            taken.append(name)
        probe.close()
with open(os.environ["KUV_TEST_REPORT"], "w") as out:
    json.dump({"args": sys.argv[1:], "folder": folder, "config": read("config.ini"),
               "ini": read("KuvClient.ini"), "runtime": os.environ.get("XDG_RUNTIME_DIR"),
               "ports": ports, "taken": taken}, out)
'''


class StartCommand(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.top, "tools"))
        os.symlink(os.path.join(os.path.abspath(SOURCE), "tools", "local-default"),
                   os.path.join(self.top, "tools", "local-default"))
        self.bin = os.path.join(self.top, "build", "bin")
        os.makedirs(self.bin)
        client = os.path.join(self.bin, "KuvClient")
        with open(client, "w") as out:
            out.write(STAND_IN)
        os.chmod(client, 0o755)
        with open(os.path.join(self.bin, "libKuvCoop.so"), "w") as out:
            out.write("library")
        os.makedirs(os.path.join(self.bin, "HTML"))
        self.runtime = os.path.join(self.top, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.report = os.path.join(self.top, "report.json")

    def tearDown(self):
        shutil.rmtree(self.top)

    def start(self, *args):
        env = dict(os.environ, DISPLAY=":99", XDG_RUNTIME_DIR=self.runtime,
                   KUV_TEST_REPORT=self.report,
                   KUV_TEST_SERVICE_ROOT=local_default.runtime_root({"XDG_RUNTIME_DIR":
                                                                      self.runtime}))
        env.pop("WAYLAND_DISPLAY", None)
        run = subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "lib", "start.py"),
                              "--top", self.top, "--"] + list(args),
                             env=env, capture_output=True, text=True, timeout=60)
        with open(self.report) as text:
            return run, json.load(text)

    def test_with_the_users_own_settings_only_the_client_runs(self):
        with open(os.path.join(self.bin, "config.ini"), "w") as out:
            out.write("SIPRegServer=127.0.0.9\r\n")
        run, seen = self.start("-d")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(seen["args"], ["-d"])
        self.assertEqual(seen["folder"], self.bin)
        self.assertEqual(seen["runtime"], self.runtime)
        self.assertIsNone(seen["ports"], "no local server")
        self.assertFalse(os.path.exists(os.path.join(self.top, "build", "local")))

    @unittest.skipUnless(os.access(local_default.KAMAILIO, os.X_OK) and
                         os.access(local_default.SIPP, os.X_OK), "kamailio and sipp are needed")
    def test_without_them_the_local_server_runs_while_the_client_of_1001_runs(self):
        run, seen = self.start()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(seen["folder"], os.path.join(self.top, "build", "local", "1001", "bin"))
        self.assertEqual(sorted(seen["taken"]), ["1001", "1002", "echo"], "the server was up")
        self.assertIn("SIPRegServer=127.0.0.2\r\n", seen["config"])
        self.assertIn("SIPPort=%d\r\n" % seen["ports"]["1001"], seen["config"])
        self.assertIn("id=1001\r\n", seen["ini"])
        self.assertNotEqual(seen["runtime"], self.runtime, "a runtime folder of its own")
        self.assertFalse(os.path.exists(os.path.join(self.bin, "config.ini")))

        passwords = os.path.join(self.top, "build", "local", "passwords")
        self.assertEqual(stat.S_IMODE(os.stat(passwords).st_mode), 0o600)
        secret = local_default.passwords(passwords)
        for password in secret.values():
            self.assertNotIn(password, run.stdout + run.stderr)
        self.assertIn(passwords, run.stdout, "the user is told where the passwords are")

        for name in ("1001", "1002", "echo"):
            probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            probe.bind(("127.0.0.2", seen["ports"][name]))  # free again: the server stopped
            probe.close()


if __name__ == "__main__":
    unittest.main()
