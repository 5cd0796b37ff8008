#!/usr/bin/env python3
"""What ./scripts/start does once the product is built.

With the user's own SIP settings (build/bin/config.ini names a registrar or proxy) only the
client runs: on the display, or without one under a private virtual display for a short while.
Without them the local default runs first (a SIP server on loopback with accounts 1001 and 1002
and an echo service), stopped again when the client ends: on a display the client of the next
free account starts; without a display a short demo runs and reports what it saw."""
import argparse
import os
import signal
import subprocess
import sys
import time

import demo
import unattended_run
from local_default import (ECHO_NUMBER, SERVER_ADDRESS, LocalDefaultError, Service, ACCOUNTS,
                           Account, free_account, user_settings_present)


def _end_on_signal(number, frame):
    raise SystemExit(128 + number)


def has_display():
    return bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))


def run_local_client(top, args):
    service = Service(top)
    owned = service.open()
    try:
        account = free_account(top, service)
        if account is None:
            print("start: the clients of both local accounts (%s) run already" %
                  ", ".join(ACCOUNTS), file=sys.stderr)
            return 1
        account.prepare()
        others = [name for name in ACCOUNTS if name != account.name]
        if owned:
            print("start: no SIP server of your own is configured (build/bin/config.ini), so a "
                  "local one runs on %s until this client ends." % SERVER_ADDRESS)
        else:
            print("start: this client uses the local SIP server of the first ./scripts/start.")
        print("start: log on as %s; the passwords are in %s (readable only by you)." %
              (account.name, service.password_file))
        print("start: call %s for the echo service, %s for the other account (another "
              "./scripts/start opens its client)." % (ECHO_NUMBER, ", ".join(others)))
        client = subprocess.Popen([account.client] + args, env=account.environment(os.environ))
        try:
            status = client.wait()
        finally:
            if client.poll() is None:
                client.terminate()
                client.wait()
        if owned:
            waiting = [Account(top, service, name) for name in ACCOUNTS if name != account.name]
            if any(other.in_use() for other in waiting):
                print("start: the local SIP server stops when the other account's client ends")
            while any(other.in_use() for other in waiting):
                time.sleep(1)
        return status
    finally:
        service.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--top", required=True)
    parser.add_argument("args", nargs="*")
    options = parser.parse_args()
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, _end_on_signal)
    top = options.top
    program = os.path.join(top, "build", "bin")
    out = os.path.join(top, "build", "demo")
    try:
        if user_settings_present(program):
            client = os.path.join(program, "KuvClient")
            if has_display():
                os.execv(client, [client] + options.args)
            print("start: no display; running the client under a virtual display for a while")
            sys.argv = ["unattended_run", "--client", client, "--out", out] + options.args
            return unattended_run.main()
        if has_display():
            return run_local_client(top, options.args)
        print("start: no display; a short demo of the client against the local SIP server")
        status = demo.run(top, out, options.args)
        with open(os.path.join(out, "summary.txt"), encoding="utf-8") as summary:
            print("\n" + summary.read(), end="")
        return status
    except LocalDefaultError as error:
        print("start: %s" % error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
