#!/usr/bin/env python3
"""Runs the client where there is no display: under a private Xvfb, for a bounded time.

Starts Xvfb on a free display, starts the client with the arguments given, waits until the
client signals that it is ready (the KUV_READY lock's second byte is held) or the time is up,
takes a screenshot into the output folder, ends the client and Xvfb, and prints what happened.
Exit status 0 when the client ran until it was ended, 1 otherwise.
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

from client_session import SessionBus, VirtualDisplay, client_ready, start_process, stop_process


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("args", nargs="*")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)

    display = VirtualDisplay()
    runtime = tempfile.mkdtemp(prefix="kuv-run-")
    bus = SessionBus(runtime)
    env = bus.environment(display.environment(os.environ))
    started = time.monotonic()
    client = start_process([options.client] + options.args, env=env)
    ready_after = None
    while time.monotonic() - started < options.seconds and client.poll() is None:
        if client_ready(env):
            ready_after = time.monotonic() - started
            time.sleep(1)  # let the page paint before the picture
            break
        time.sleep(0.05)
    alive = client.poll() is None
    shot = os.path.join(options.out, "start.png")
    if alive:
        display.screenshot(shot)
    stop_process(client)
    bus.close()
    display.close()
    shutil.rmtree(runtime, ignore_errors=True)

    if ready_after is not None:
        print("unattended run: the client was ready after %.2f s" % ready_after)
    elif alive:
        print("unattended run: the client ran %.0f s without signalling readiness" %
              options.seconds)
    else:
        print("unattended run: the client ended by itself with status %s" % client.returncode)
    if alive and os.path.exists(shot):
        print("unattended run: screenshot %s" % shot)
    return 0 if alive else 1


if __name__ == "__main__":
    sys.exit(main())
