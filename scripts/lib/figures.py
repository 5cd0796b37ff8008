#!/usr/bin/env python3
"""What ./scripts/figures does: builds the benchmark programs in the release tree, runs them one
after another, each within a time bound, and prints their figures side by side in one table with
the machine they came from. The exit status is 1 when a benchmark failed, ran past its bound or
printed no figure where one was expected; a target that is not met is shown in the table and does
not change the exit status.

The programs are the project's own benchmarks, run as they stand; this file only starts them and
reads what they print (each one's whole output is kept in the log folder)."""
import argparse
import datetime
import json
import os
import platform
import re
import subprocess
import sys
import time
from dataclasses import dataclass

from client_session import start_process, stop_process


class FigureMissing(Exception):
    """A benchmark ended without printing a figure it should have."""


@dataclass
class Measured:
    value: float
    unit: str
    detail: str = ""

    def text(self):
        number = "%.2f" % self.value if self.value < 100 else "%.1f" % self.value
        return "%s %s%s" % (number, self.unit, " (%s)" % self.detail if self.detail else "")


def search(pattern, text, what):
    found = re.search(pattern, text, re.MULTILINE)
    if found is None:
        raise FigureMissing("no figure for " + what)
    return found


# --- what each benchmark prints -------------------------------------------------------------

def results_file(logs, name):
    """Where a benchmark that writes its results to a file of its own writes them."""
    return os.path.join(logs, name + ".json")


def read_codec(text, logs):
    if "using a synthetic voice" in text:
        raise FigureMissing("espeak-ng or sox missing: the codec ran on a synthetic voice")
    try:
        with open(results_file(logs, "ymel2_bench")) as results:
            runs = json.load(results)["benchmarks"]
    except (OSError, ValueError, KeyError) as error:
        raise FigureMissing("no results from ymel2_bench: %s" % error)
    figures = {}
    for run in runs:
        if run.get("aggregate_name") != "median" or run.get("time_unit") != "ms":
            continue
        for name, key in (("BM_Encode30s", "encode"), ("BM_Decode30s", "decode")):
            if run.get("run_name") == name:
                ms = float(run["real_time"])
                figures[key] = Measured(ms, "ms", "%.0fx real time" % (30000 / ms))
    for key in ("encode", "decode"):
        if key not in figures:
            raise FigureMissing("no median for the " + key + " of 30 s")
    return figures


def read_media_cpu(text, logs):
    figures = {}
    for label, key in (("ours, 2 engines", "ours"), ("baresip, 2 processes", "baresip")):
        line = search(r"^%s +([\d.]+) +([\d.]+) +(\S+) / (\S+)$" % re.escape(label), text,
                      "media CPU, " + key)
        if line.group(3) != "yes" or line.group(4) != "yes":
            raise FigureMissing("%s: the tone was not heard at both ends of the call" % key)
        figures["cpu_" + key] = Measured(float(line.group(1)), "ms/s",
                                         "%s per end" % line.group(2))
    return figures


def read_call_set_up(text, logs):
    figures = {}
    client = (("incoming_dialog", "peer's INVITE on the wire -> incoming dialog"),
              ("command_invite", "call command URL -> our INVITE on the wire"))
    for key, label in client:
        line = search(r"^%s +n=\d+ median=([\d.]+) ms min=([\d.]+) ms max=([\d.]+) ms$" %
                      re.escape(label), text, label)
        figures[key] = Measured(float(line.group(1)), "ms",
                                "%s-%s" % (line.group(2), line.group(3)))
    number = r" +([\d.]+) +([\d.]+) +([\d.]+)"
    phone = (("dial_invite", "dial -> INVITE on the wire"),
             ("ok_report", "200 on the wire -> report"))
    for key, label in phone:
        line = search(r"^%s%s +\|%s$" % (re.escape(label), number, number), text, label)
        for side, at in (("ours", 1), ("baresip", 4)):
            figures[key + "_" + side] = Measured(
                float(line.group(at)), "ms", "%s-%s" % (line.group(at + 1), line.group(at + 2)))
    return figures


def read_session(text, logs):
    spread = r" +n=\d+ median=([\d.]+) ms p90=([\d.]+) ms min=([\d.]+) ms max=[\d.]+ ms$"
    ready = search(r"^start to ready \(logon page loaded\)" + spread, text, "start to ready")
    trip = search(r"^command URL round trip through libKuvCoop\.so" + spread, text,
                  "command URL round trip")
    pages = search(r"^memory after log-on, each page once +([\d.]+) MiB$", text, "memory")
    added = search(r"^memory after log-on, together +Rss +([\d.]+) MiB +Pss +([\d.]+) MiB$",
                   text, "memory added up")
    if float(pages.group(1)) <= 0:
        raise FigureMissing("the pages of the client could not be read (root is needed)")
    return {
        "ready": Measured(float(ready.group(1)), "ms", "p90 %s, min %s" %
                          (ready.group(2), ready.group(3))),
        "round_trip": Measured(float(trip.group(1)), "ms", "p90 %s, min %s" %
                               (trip.group(2), trip.group(3))),
        "memory": Measured(float(pages.group(1)), "MiB", "Rss added up %s, Pss %s" %
                           (added.group(1), added.group(2))),
    }


def codec_argv(bin, logs, short):
    return [os.path.join(bin, "ymel2_bench"), "--benchmark_filter=^BM_(En|De)code30s$",
            "--benchmark_repetitions=%d" % (2 if short else 5),
            "--benchmark_report_aggregates_only=true",
            "--benchmark_out=" + results_file(logs, "ymel2_bench"),
            "--benchmark_out_format=json"] + \
        (["--benchmark_min_time=0.01"] if short else [])


def media_cpu_argv(bin, logs, short):
    return [os.path.join(bin, "media_cpu_bench"), "--seconds", "2" if short else "10"]


def call_set_up_argv(bin, logs, short):
    return [os.path.join(bin, "call_figures"), "--calls", "1" if short else "10"]


def session_argv(bin, logs, short):
    return [os.path.join(bin, "session_figures"), "--starts", "1" if short else "5",
            "--commands", "20" if short else "300"]


@dataclass
class Benchmark:
    name: str
    programs: list  # the targets it needs built
    argv: object  # (bin folder, logs folder, short) -> its command line
    seconds: int  # its time bound (half of it for a short run)

    def bound(self, short):
        return self.seconds // 2 if short else self.seconds
    read: object  # (its output, logs folder) -> {key: Measured}


BENCHMARKS = [
    Benchmark("ymel2_bench", ["ymel2_bench"], codec_argv, 120, read_codec),
    Benchmark("media_cpu_bench", ["media_cpu_bench"], media_cpu_argv, 120, read_media_cpu),
    # call_figures runs phone_setup_figures (the headless phone beside baresip) after the client.
    Benchmark("call_figures", ["call_figures", "phone_setup_figures"], call_set_up_argv, 300,
              read_call_set_up),
    Benchmark("session_figures", ["session_figures", "coop_round_trip"], session_argv, 240,
              read_session),
]


# --- the table ------------------------------------------------------------------------------

def at_most(limit):
    return lambda ours, baresip: ours.value <= limit


def not_above_baresip(ours, baresip):
    return ours.value <= baresip.value


@dataclass
class Row:
    label: str
    ours: str
    baresip: str = ""
    target: str = ""
    met: object = None  # (ours, baresip) -> bool


ROWS = [
    Row("codec: encode 30 s of speech, one core", "encode",
        target="at most 30 ms (1000x real time)", met=at_most(30)),
    Row("codec: decode 30 s of speech, one core", "decode",
        target="at most 15 ms (2000x real time)", met=at_most(15)),
    Row("media: CPU per second of one PCMU call, both ends", "cpu_ours", "cpu_baresip",
        target="ours at most baresip's", met=not_above_baresip),
    Row("set-up: dial -> INVITE on the wire", "dial_invite_ours", "dial_invite_baresip"),
    Row("set-up: 200 on the wire -> answer reported", "ok_report_ours", "ok_report_baresip"),
    Row("set-up in the client: call command URL -> INVITE on the wire", "command_invite"),
    Row("set-up in the client: peer's INVITE on the wire -> dialog shown", "incoming_dialog"),
    Row("client: start to ready", "ready", target="at most 1 s", met=at_most(1000)),
    Row("client: command URL round trip", "round_trip", target="median at most 1 ms",
        met=at_most(1)),
    Row("client: memory after log-on, with its web processes", "memory",
        target="at most 150 MiB", met=at_most(150)),
]

NOTES = """Times are medians, with (min-max) or (p90, min); the codec's are the median of its runs.
Set-up, ours: the headless phone (the call controller over the SIP plug-in), from its Call;
baresip's from its dial command on its control socket; both through the same Kamailio. The
client's rows run the same plug-in under the client. Memory: every physical page once across the
client and its web processes (Rss and Pss added up beside it)."""


def cell(figures, key):
    if not key:
        return ""
    return figures[key].text() if key in figures else "failed"


def table(figures):
    lines = [["figure", "ours", "baresip", "target", "met"]]
    for row in ROWS:
        ours = figures.get(row.ours)
        baresip = figures.get(row.baresip) if row.baresip else None
        met = ""
        if row.met is not None and ours is not None and (baresip is not None or not row.baresip):
            met = "yes" if row.met(ours, baresip) else "NO"
        lines.append([row.label, cell(figures, row.ours),
                      cell(figures, row.baresip), row.target or "-", met or "-"])
    widths = [max(len(line[i]) for line in lines) for i in range(len(lines[0]))]

    def text(line):
        return "| " + " | ".join(v.ljust(w) for v, w in zip(line, widths)) + " |"
    return "\n".join([text(lines[0]), "|" + "|".join("-" * (w + 2) for w in widths) + "|"] +
                     [text(line) for line in lines[1:]])


# --- the machine ----------------------------------------------------------------------------

def first_line(argv):
    try:
        out = subprocess.run(argv, capture_output=True, text=True, timeout=10).stdout
    except (OSError, subprocess.SubprocessError):
        return "?"
    return out.strip().splitlines()[0] if out.strip() else "?"


def file_field(path, key):
    """The rest of the first line of a file that starts with key ("?" when there is none)."""
    try:
        with open(path) as text:
            for line in text:
                if line.startswith(key):
                    return line[len(key):].strip()
    except OSError:
        pass
    return "?"


def build_kind(bin_folder):
    cache = os.path.join(os.path.dirname(bin_folder), "CMakeCache.txt")
    sanitizers = file_field(cache, "KUV_SANITIZE:BOOL=") == "ON"
    return "%s, %s" % (file_field(cache, "CMAKE_BUILD_TYPE:STRING="),
                       "AddressSanitizer and UBSan" if sanitizers else "no sanitizers")


def package(name):
    return first_line(["dpkg-query", "-W", "-f", "${Version}\n", name])


def machine(bin_folder):
    memory_kib = file_field("/proc/meminfo", "MemTotal:").split()[0]
    memory = "%.1f GiB" % (int(memory_kib) / 1048576) if memory_kib.isdigit() else "?"
    return ("%s, %d cores, %s, Linux %s, Debian %s, g++ %s, baresip %s, Kamailio %s; build %s" %
            (file_field("/proc/cpuinfo", "model name\t:"), os.cpu_count(), memory,
             platform.release(), file_field("/etc/debian_version", ""),
             first_line(["g++", "-dumpfullversion"]), package("baresip-core"),
             package("kamailio"), build_kind(bin_folder)))


def load():
    return "%.1f" % os.getloadavg()[0]


# --- running --------------------------------------------------------------------------------

def run_one(benchmark, bin_folder, logs, short):
    """Runs one benchmark within its bound; its figures and what went wrong (None if nothing)."""
    log = os.path.join(logs, benchmark.name + ".log")
    for stale in (log, results_file(logs, benchmark.name)):
        if os.path.exists(stale):
            os.unlink(stale)
    try:
        process = start_process(benchmark.argv(bin_folder, logs, short), log=log)
    except OSError as error:
        return {}, "could not start: %s" % error
    try:
        status = process.wait(benchmark.bound(short))
    except subprocess.TimeoutExpired:
        stop_process(process)
        return {}, "stopped after its bound of %d s" % benchmark.bound(short)
    with open(log, errors="replace") as out:
        text = out.read()
    if status != 0:
        last = text.strip().splitlines()[-1] if text.strip() else ""
        return {}, "exit status %d%s" % (status, ": " + last if last else "")
    try:
        return benchmark.read(text, logs), None
    except FigureMissing as error:
        return {}, str(error)


def build(top):
    programs = []
    for benchmark in BENCHMARKS:
        programs += benchmark.programs
    print("figures: building %s in build-release/" % ", ".join(programs), flush=True)
    built = subprocess.run([os.path.join(top, "scripts", "build"), "release"] + programs,
                           stdout=subprocess.DEVNULL)
    return built.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--top", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    parser.add_argument("--bin", help="run the programs of this folder and build nothing "
                        "(default: build the release tree and run its programs)")
    parser.add_argument("--short", action="store_true",
                        help="one round of each, to check that every benchmark runs")
    args = parser.parse_args()
    top = os.path.abspath(args.top)
    if os.geteuid() != 0:
        print("figures: needs root (network namespaces, packet capture, the client's page map)",
              file=sys.stderr)
        return 2
    bin_folder = args.bin
    if bin_folder is None:
        if not build(top):
            print("figures: the release tree did not build", file=sys.stderr)
            return 1
        bin_folder = os.path.join(top, "build-release", "bin")
    bin_folder = os.path.abspath(bin_folder)
    logs = os.path.join(os.path.dirname(bin_folder), "figures")
    os.makedirs(logs, exist_ok=True)

    started = time.monotonic()
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    load_before = load()
    figures, failures, took = {}, [], []
    for benchmark in BENCHMARKS:
        print("figures: running %s (at most %d s)" % (benchmark.name, benchmark.bound(args.short)),
              flush=True)
        begun = time.monotonic()
        found, error = run_one(benchmark, bin_folder, logs, args.short)
        took.append("%s %.0f s" % (benchmark.name, time.monotonic() - begun))
        figures.update(found)
        if error is not None:
            failures.append("%s: %s" % (benchmark.name, error))
    print()
    print("Figures of %s from %s" % (when, bin_folder))
    print("machine: %s; load average %s before, %s after" % (machine(bin_folder), load_before,
                                                            load()))
    print()
    print(table(figures))
    print(NOTES)
    print()
    print("run times: %s; all %.0f s" % (", ".join(took), time.monotonic() - started))
    print("outputs: %s" % logs)
    for failure in failures:
        print("FAILED %s" % failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
