#!/usr/bin/python3
"""Runs a command with a desktop session of its own, and leaves nothing of it behind.

    with-session.py COMMAND...     the command with its own session bus and runtime folder
    with-session.py --check ROOT   fails when a process of the test run ROOT is still running,
                                   or something is still mounted under ROOT

The command gets a session bus (DBUS_SESSION_BUS_ADDRESS), so that nothing it starts asks
dbus-launch for one (each such start leaves a daemon behind for good), and a runtime folder
and a temporary folder (XDG_RUNTIME_DIR, TMPDIR) under a folder of its own. When it ends, every
process that it started and left running is named, ended, and fails the run: this process is
their subreaper, so that even a daemon that forked away from the command is found. Then the bus
goes with the services that it started (the desktop portals, say) and whatever they mounted
(the document portal mounts a FUSE file system in the runtime folder), and the folder goes.

The test command exports ZORVIK_TEST_RUN, the run's own temporary folder, which every process of
the run inherits: `--check` looks for that mark alone, so that the runs of other users of the
machine count for nothing.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36
# How long what was asked to end may take before it is killed, and how long the command's own
# processes may take to end after it, as a process killed a moment before the command ended may.
GRACE_SECONDS = 10


def stat_fields(pid):
    """(state, parent) of a process, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    return fields[0], int(fields[1])


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def live_processes():
    """Every process's parent, zombies left out."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = stat_fields(int(entry))
            if fields and fields[0] not in "ZX":
                parents[int(entry)] = fields[1]
    return parents


def descendants(roots, parents):
    """The processes below any of `roots`, not counting the roots."""
    below = set()
    for pid in parents:
        p = pid
        chain = []
        while p in parents and p not in roots and p not in below:
            chain.append(p)
            p = parents[p]
        if p in roots or p in below:
            below.update(chain)
    return below


def environment_has(pid, entry, or_more=b""):
    """Whether the process's environment holds `entry`, alone or followed by `or_more`."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            entries = f.read().split(b"\0")
    except OSError:
        return False
    return any(e == entry or (or_more and e.startswith(entry + or_more)) for e in entries)


def reap():
    # Orphans of the command come to this process when they end.
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def await_gone(pids_now, seconds):
    """Waits until pids_now() is empty, reaping; gives back what is left at the deadline."""
    deadline = time.monotonic() + seconds
    while True:
        reap()
        left = pids_now()
        if not left or time.monotonic() >= deadline:
            return left
        time.sleep(0.05)


def signal_all(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


def end(pids_now):
    """Asks the processes to end, then kills what is left. True when none is left."""
    signal_all(pids_now(), signal.SIGTERM)
    if await_gone(pids_now, GRACE_SECONDS):
        signal_all(pids_now(), signal.SIGKILL)
    return not await_gone(pids_now, GRACE_SECONDS)


def mounts_under(folder):
    folder = os.path.realpath(folder)
    found = []
    with open("/proc/self/mountinfo") as f:
        for line in f:
            point = line.split()[4]
            # Spaces and the like come escaped as three octal digits.
            point = point.encode().decode("unicode_escape").encode("latin-1").decode()
            if point == folder or point.startswith(folder + "/"):
                found.append(point)
    # The deepest first, so that each can go.
    return sorted(found, key=len, reverse=True)


def unmount(points):
    for point in points:
        for command in (["fusermount3", "-u", "-z", point], ["fusermount", "-u", "-z", point],
                        ["umount", "-l", point]):
            if shutil.which(command[0]) and subprocess.run(
                    command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                break


def report(what, pids):
    for pid in sorted(pids):
        print(f"with-session: {what}: process {pid}: {command_line(pid)}", file=sys.stderr)


def run(command):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("with-session: cannot become the subreaper of the command", file=sys.stderr)
        return 1
    folder = tempfile.mkdtemp(prefix="zorvik-session.")
    runtime = os.path.join(folder, "runtime")
    os.mkdir(runtime, 0o700)
    os.mkdir(os.path.join(folder, "tmp"), 0o700)
    env = dict(os.environ)
    env.update(XDG_RUNTIME_DIR=runtime, TMPDIR=os.path.join(folder, "tmp"),
               DBUS_SESSION_BUS_ADDRESS=f"unix:path={runtime}/bus", ZORVIK_SESSION=folder)
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            f"--address={env['DBUS_SESSION_BUS_ADDRESS']}", "--print-address=1"],
                           env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           # What it says of itself (a limit on open files it may not raise) is
                           # no test's business.
                           stderr=subprocess.DEVNULL)
    # The bus prints its address once it listens.
    if not bus.stdout.readline():
        print("with-session: the session bus did not start", file=sys.stderr)
        return 1
    bus.stdout.close()

    status = 1
    child = subprocess.Popen(command, env=env)
    # An end asked of this process (a test's timeout) is the command's to answer first.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda number, frame: child.send_signal(number))
    status = child.wait()
    status = 128 - status if status < 0 else status

    me = os.getpid()

    # The services that the bus started say so in their environment (the bus's address, its
    # guid after a comma): the bus hands them off to this process, as it does every orphan of
    # the command.
    started_by_bus = f"DBUS_STARTER_ADDRESS={env['DBUS_SESSION_BUS_ADDRESS']}".encode()

    def bus_and_services(parents):
        ours = descendants({me}, parents)
        services = {bus.pid} & parents.keys()
        services |= {p for p in ours if environment_has(p, started_by_bus, b",")}
        return services | descendants(services, parents)

    def left_by_command():
        parents = live_processes()
        return descendants({me}, parents) - bus_and_services(parents)

    left = await_gone(left_by_command, GRACE_SECONDS)
    if left:
        report("left running by the command", left)
        end(left_by_command)
        status = status or 1

    # The services first, while the bus that they would miss is still there.
    if not end(lambda: bus_and_services(live_processes()) - {bus.pid}) or not end(
            lambda: bus_and_services(live_processes())):
        report("would not end", bus_and_services(live_processes()))
        status = status or 1
    bus.wait()

    unmount(mounts_under(folder))
    still = mounts_under(folder)
    if still:
        for point in still:
            print(f"with-session: still mounted: {point}", file=sys.stderr)
        return status or 1
    shutil.rmtree(folder, ignore_errors=True)
    return status


def check(root):
    mark = f"ZORVIK_TEST_RUN={root}".encode()
    me = os.getpid()
    ancestors = set()
    p = me
    while p > 1:
        ancestors.add(p)
        fields = stat_fields(p)
        if not fields:
            break
        p = fields[1]

    def marked():
        return {p for p in live_processes() if p not in ancestors and environment_has(p, mark)}

    status = 0
    left = marked()
    if left:
        report("left running by the test run", left)
        end(marked)
        status = 1
    points = mounts_under(root)
    if points:
        for point in points:
            print(f"with-session: left mounted by the test run: {point}", file=sys.stderr)
        unmount(points)
        status = 1
    return status


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--check":
        return check(args[1])
    if not args or args[0].startswith("--"):
        print(__doc__, file=sys.stderr)
        return 2
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
