"""scripts/figures over stand-in programs: every figure in its row when all of them run, the exit
status and the row of each one that fails or prints no figure, and a program that runs past its
bound stopped with what it started."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import figures
from client_session import wait_until

SCRIPT = figures.__file__

CODEC = r"""#!/usr/bin/env python3
import json, sys
out = [a.split("=", 1)[1] for a in sys.argv if a.startswith("--benchmark_out=")][0]
runs = [{"run_name": n, "aggregate_name": "median", "real_time": t, "time_unit": "ms"}
        for n, t in (("BM_Encode30s", 12.0), ("BM_Decode30s", 20.0))]
json.dump({"benchmarks": runs}, open(out, "w"))
"""
MEDIA = """#!/bin/sh
echo "ours, 2 engines                 10.00       5.00   yes / yes"
echo "baresip, 2 processes            30.00      15.00   yes / yes"
"""
CALLS = """#!/bin/sh
echo "peer's INVITE on the wire -> incoming dialog n=10 median=7.25 ms min=6.26 ms max=18.31 ms"
echo "call command URL -> our INVITE on the wire   n=10 median=1.63 ms min=1.27 ms max=10.11 ms"
echo "dial -> INVITE on the wire      0.584    0.406    3.655   |    0.645    0.524    4.704"
echo "200 on the wire -> report       1.006    0.690    1.807   |    7.631    4.653   10.997"
"""
SESSION = """#!/bin/sh
echo "start to ready (logon page loaded)           n=5 median=896.17 ms p90=991.06 ms \
min=430.62 ms max=991.06 ms"
echo "command URL round trip through libKuvCoop.so n=300 median=0.441 ms p90=0.613 ms \
min=0.251 ms max=1.275 ms"
echo "memory after log-on, together    Rss   366.6 MiB  Pss   109.8 MiB"
echo "memory after log-on, each page once   220.1 MiB"
"""
PROGRAMS = {"ymel2_bench": CODEC, "media_cpu_bench": MEDIA, "call_figures": CALLS,
            "session_figures": SESSION}


def write_program(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as out:
        out.write(text)
    os.chmod(path, stat.S_IRWXU)
    return path


class Figures(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("scripts/figures runs as root")
        self.folder = tempfile.mkdtemp()
        self.bin = os.path.join(self.folder, "bin")
        os.mkdir(self.bin)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def run_figures(self, **replaced):
        for name, text in PROGRAMS.items():
            write_program(self.bin, name, replaced.get(name, text))
        run = subprocess.run([sys.executable, SCRIPT, "--bin", self.bin], capture_output=True,
                             text=True, timeout=50)
        rows = {line.split("|")[1].strip(): [cell.strip() for cell in line.split("|")[2:-1]]
                for line in run.stdout.splitlines() if line.startswith("| ")}
        return run, rows

    def test_every_figure_in_its_row_and_the_targets_judged(self):
        run, rows = self.run_figures()
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        expected = {
            "codec: encode 30 s of speech, one core": ["12.00 ms (2500x real time)", "", "yes"],
            "codec: decode 30 s of speech, one core": ["20.00 ms (1500x real time)", "", "NO"],
            "media: CPU per second of one PCMU call, both ends":
                ["10.00 ms/s (5.00 per end)", "30.00 ms/s (15.00 per end)", "yes"],
            "set-up: dial -> INVITE on the wire":
                ["0.58 ms (0.406-3.655)", "0.65 ms (0.524-4.704)", "-"],
            "set-up: 200 on the wire -> answer reported":
                ["1.01 ms (0.690-1.807)", "7.63 ms (4.653-10.997)", "-"],
            "set-up in the client: call command URL -> INVITE on the wire":
                ["1.63 ms (1.27-10.11)", "", "-"],
            "set-up in the client: peer's INVITE on the wire -> dialog shown":
                ["7.25 ms (6.26-18.31)", "", "-"],
            "client: start to ready": ["896.2 ms (p90 991.06, min 430.62)", "", "yes"],
            "client: command URL round trip": ["0.44 ms (p90 0.613, min 0.251)", "", "yes"],
            "client: memory after log-on, with its web processes":
                ["220.1 MiB (Rss added up 366.6, Pss 109.8)", "", "NO"],
        }
        self.assertEqual({label: [cells[0], cells[1], cells[3]] for label, cells in rows.items()
                          if label != "figure"}, expected)
        self.assertNotIn("FAILED", run.stdout)

    def test_a_failed_or_silent_benchmark_fails_the_run_and_leaves_its_rows_empty(self):
        cases = [
            ("media_cpu_bench", MEDIA + "exit 3\n", "exit status 3",
             "media: CPU per second of one PCMU call, both ends"),
            ("media_cpu_bench", MEDIA.replace("yes / yes\"\n", "yes / NO\"\n", 1),
             "ours: the tone was not heard at both ends of the call",
             "media: CPU per second of one PCMU call, both ends"),
            ("call_figures", "#!/bin/sh\necho the phone did not register\n",
             "no figure for peer's INVITE", "set-up: dial -> INVITE on the wire"),
            ("session_figures", SESSION.replace("220.1", "0.0"),
             "the pages of the client could not be read", "client: start to ready"),
            ("ymel2_bench", "#!/bin/sh\necho espeak-ng or sox missing: using a synthetic voice\n",
             "espeak-ng or sox missing: the codec ran on a synthetic voice",
             "codec: decode 30 s of speech, one core"),
        ]
        for name, text, why, row in cases:
            with self.subTest(name=name, why=why):
                run, rows = self.run_figures(**{name: text})
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn("FAILED %s: %s" % (name, why), run.stdout)
                self.assertEqual(rows[row][0], "failed")
                self.assertEqual(sum(line.startswith("FAILED") for line in
                                     run.stdout.splitlines()), 1, run.stdout)
                self.assertEqual(rows["set-up in the client: call command URL -> INVITE on the "
                                      "wire"][0] == "failed", name == "call_figures")

    def test_a_benchmark_past_its_bound_is_stopped_with_what_it_started(self):
        children = os.path.join(self.folder, "children")
        program = write_program(self.bin, "slow", "#!/bin/sh\nsleep 60 &\necho $! > %s\n"
                                "sleep 60\n" % children)
        slow = figures.Benchmark("slow", [], lambda bin, logs, short: [program], 4,
                                 lambda text, logs: {})
        started = time.monotonic()
        found, error = figures.run_one(slow, self.bin, self.folder, short=True)
        self.assertEqual((found, error), ({}, "stopped after its bound of 2 s"))
        self.assertLess(time.monotonic() - started, 15)
        with open(children) as pid:
            child = int(pid.read())
        self.assertTrue(wait_until(lambda: not os.path.exists("/proc/%d" % child), 5))


if __name__ == "__main__":
    unittest.main()
