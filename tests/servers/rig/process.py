"""Processes of the rig: PID records, /proc checks, ports, start and stop."""

import os
import signal
import socket
import subprocess
import time

from .paths import HOST


def read_pid(pid_file):
    try:
        with open(pid_file, encoding="ascii") as f:
            text = f.read().strip()
    except OSError:
        return None
    return int(text) if text.isdigit() and int(text) > 1 else None


def write_pid(pid_file, pid):
    tmp = pid_file + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("%d\n" % pid)
    os.replace(tmp, pid_file)


def remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def _stat_fields(pid):
    """The fields of /proc/PID/stat from the third (state) on, or None."""
    try:
        with open("/proc/%d/stat" % pid, encoding="ascii", errors="replace") as f:
            text = f.read()
    except OSError:
        return None
    return text[text.rfind(")") + 2:].split()


def _stat(pid):
    """(state, process group) of a process, or None once it is gone."""
    fields = _stat_fields(pid)
    return None if fields is None else (fields[0], int(fields[2]))


def start_time(pid):
    """When the process started (clock ticks since boot, as text), or None."""
    fields = _stat_fields(pid)
    return fields[19] if fields is not None and len(fields) > 19 else None


def is_alive(pid):
    """True for a running process; a zombie counts as ended."""
    stat = _stat(pid)
    return stat is not None and stat[0] != "Z"


def exe_of(pid):
    try:
        target = os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return None
    suffix = " (deleted)"
    return target[:-len(suffix)] if target.endswith(suffix) else target


def runs_program(pid, program):
    return is_alive(pid) and exe_of(pid) == os.path.realpath(program)


def group_members(pgid):
    """Live processes of a process group."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        stat = _stat(int(entry))
        if stat is not None and stat[0] != "Z" and stat[1] == pgid:
            members.append(int(entry))
    return members


def port_open(port, timeout=0.25):
    try:
        with socket.create_connection((HOST, port), timeout=timeout):
            return True
    except OSError:
        return False


def listeners():
    """Lines of `ss -ltnpH`: every listening TCP socket and its processes."""
    try:
        done = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True, timeout=10,
                              check=False)
        return done.stdout.splitlines()
    except (OSError, subprocess.TimeoutExpired):
        return []


def port_holder(port, lines):
    """What listens on a port, as ss tells it (for error messages)."""
    held = [" ".join(line.split()[3:]) for line in lines
            if len(line.split()) > 3 and line.split()[3].endswith(":%d" % port)]
    return "; ".join(held) or "unknown program"


def tail(path, lines=30):
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            f.seek(max(0, f.tell() - 64 * 1024))
            text = f.read().decode("utf-8", "replace")
    except OSError:
        return "(no %s)" % path
    return "\n".join(text.splitlines()[-lines:])


def spawn(argv, log_path, stdout_path, env, cwd, preexec_user=None):
    """Starts a server in the foreground in a session of its own; returns the Popen."""
    with open(log_path, "ab") as err, open(stdout_path, "ab") as out:
        if preexec_user is not None:
            # setpriv execs the program, so the PID we keep is the server's.
            argv = ["/usr/bin/setpriv", "--reuid=%d" % preexec_user.uid,
                    "--regid=%d" % preexec_user.gid, "--init-groups", "--"] + argv
        return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                env=env, cwd=cwd, start_new_session=True, close_fds=True)


def signal_group(pgid, program, sig):
    """Signals a recorded process group after checking who leads it.

    Returns the members still alive before the signal. A leader running
    another program means the PID was reused: that group is left alone.
    """
    if is_alive(pgid) and not runs_program(pgid, program):
        return []
    members = group_members(pgid)
    if members:
        try:
            os.killpg(pgid, sig)
        except ProcessLookupError:
            return []
    return members


def stop_groups(groups, term_wait=5.0, kill_wait=2.0):
    """TERM to each (pgid, program), KILL after term_wait.

    Returns (signalled, survivors): the groups that were ours and alive, and
    those of them still alive at the end.
    """
    signalled = {g for g in groups if signal_group(g[0], g[1], signal.SIGTERM)}
    alive = set(signalled)
    deadline = time.monotonic() + term_wait
    while alive and time.monotonic() < deadline:
        time.sleep(0.05)
        alive = {g for g in alive if _group_left(*g)}
    for group in alive:
        signal_group(group[0], group[1], signal.SIGKILL)
    deadline = time.monotonic() + kill_wait
    while alive and time.monotonic() < deadline:
        time.sleep(0.05)
        alive = {g for g in alive if _group_left(*g)}
    return signalled, alive


def await_reaped(pids, limit=2.0):
    """Gives the parent of orphaned servers a moment to reap them (best effort)."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and any(_is_zombie(p) for p in pids):
        time.sleep(0.05)


def _is_zombie(pid):
    stat = _stat(pid)
    return stat is not None and stat[0] == "Z"


def _group_left(pgid, program):
    if is_alive(pgid) and not runs_program(pgid, program):
        return False
    return bool(group_members(pgid))
