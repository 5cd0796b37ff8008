"""The scan for passwords in the clear that the demo and the client's session test run."""
import base64
import os
import subprocess
import sys
import tempfile
import unittest

import secret_scan

USER = "1001"
PASSWORD = "Xk3pQ9zLm2Vb7RtY"


def b64(data):
    return base64.b64encode(data).decode()


class SecretScan(unittest.TestCase):
    def test_table(self):
        found = [
            ("the password", PASSWORD),
            ("its Base64 form", b64(PASSWORD.encode())),
            ("its Base64 form without padding", b64(PASSWORD.encode()).rstrip("=")),
            ("user and password in Base64", b64(("%s:%s" % (USER, PASSWORD)).encode())),
        ]
        # Inside a longer text that was encoded as a whole, at every position of Base64's groups.
        for before in range(3):
            found.append(("inside encoded text, %d bytes before it" % before,
                          b64(b"x" * before + PASSWORD.encode() + b"\r\n")))
        kept = [
            ("another password", "Yk3pQ9zLm2Vb7RtX"),
            ("the password cut short", PASSWORD[:-1]),
            ("the password's Base64 cut short", b64(PASSWORD.encode())[:8]),
            ("the password protected", b64(b"\x00KUVP\x01" + os.urandom(40))),
        ]
        forms = secret_scan.secret_forms(USER, PASSWORD)
        for name, content, expected in ([(n, c, True) for n, c in found] +
                                        [(n, c, False) for n, c in kept]):
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                with open(os.path.join(folder, "file"), "w") as out:
                    out.write("prefix " + content + " suffix")
                self.assertEqual(bool(secret_scan.files_holding([folder], forms)), expected)

    def test_program_reads_the_password_from_its_input_and_leaves_links_alone(self):
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as outside:
            os.makedirs(os.path.join(folder, "deep"))
            holder = os.path.join(folder, "deep", "settings.ini")
            with open(holder, "w") as out:
                out.write("passwd=%s\n" % b64(PASSWORD.encode()))
            with open(os.path.join(outside, "elsewhere"), "w") as out:
                out.write(PASSWORD)
            os.symlink(os.path.join(outside, "elsewhere"), os.path.join(folder, "link"))
            run = subprocess.run([sys.executable, secret_scan.__file__, USER, folder],
                                 input=PASSWORD + "\n", capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout.split(), [holder])
            os.remove(holder)
            run = subprocess.run([sys.executable, secret_scan.__file__, USER, folder],
                                 input=PASSWORD + "\n", capture_output=True, text=True)
            self.assertEqual((run.returncode, run.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
