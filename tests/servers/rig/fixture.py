"""The test runs that share a rig through the ctest fixture.

Several ctest runs (a label run beside a full one, helpers in worktrees)
use one rig at once. A fixture start that finds the rig up joins it without
changing anything; a fixture stop stops only the servers a fixture start
launched, and only once no other run that joined is still going. A rig
started by hand is never stopped by a fixture.

A run is the ctest process that runs the fixture test (its parent),
named with that process's start time so that a reused process id is
another run. Callers hold the rig's lock.
"""

import json
import os

from . import process


def run_of(pid):
    """The name of the run that process `pid` is."""
    return "%d-%s" % (pid, process.start_time(pid))


def is_live(run):
    pid, _, started = run.partition("-")
    try:
        number = int(pid)
    except ValueError:
        return False
    return process.is_alive(number) and process.start_time(number) == started


class FixtureRuns:
    """run/fixture/started: the keys a fixture start launched (absent: the
    rig was started by hand); run/fixture/runs/<run>: each run that uses a
    fixture-started rig."""

    def __init__(self, paths, run=None):
        self.folder = os.path.join(paths.run, "fixture")
        self.started_file = os.path.join(self.folder, "started")
        self.runs = os.path.join(self.folder, "runs")
        self.run = run or run_of(os.getppid())

    def started(self):
        """The server keys fixture starts launched, or None."""
        try:
            with open(self.started_file, encoding="utf-8") as f:
                return json.load(f)
        except (FileNotFoundError, ValueError):
            return None

    def _write_started(self, keys):
        os.makedirs(self.runs, mode=0o700, exist_ok=True)
        with open(self.started_file + ".new", "w", encoding="utf-8") as f:
            f.write(json.dumps(sorted(keys)) + "\n")
        os.replace(self.started_file + ".new", self.started_file)

    def record_started(self, keys):
        """Adds the keys this start launched and joins this run."""
        self._write_started(set(self.started() or []) | set(keys))
        self.join()

    def join(self):
        """Counts this run in, when fixture starts launched any server."""
        if self.started() is None:
            return False
        os.makedirs(self.runs, mode=0o700, exist_ok=True)
        with open(os.path.join(self.runs, self.run), "w", encoding="ascii"):
            pass
        return True

    def others(self):
        """The live runs other than this one; ended runs are forgotten."""
        live = []
        for name in sorted(os.listdir(self.runs)) if os.path.isdir(self.runs) else []:
            if name == self.run:
                continue
            if is_live(name):
                live.append(name)
            else:
                process.remove(os.path.join(self.runs, name))
        return live

    def leave(self):
        """This run leaves; the keys to stop now (none while another run
        still uses the rig, or when no fixture start launched anything)."""
        process.remove(os.path.join(self.runs, self.run))
        keys = self.started()
        if keys is None or self.others():
            return []
        return keys

    def forget(self, keys):
        """After the keys' servers stopped."""
        left = set(self.started() or []) - set(keys)
        if left:
            self._write_started(left)
        else:
            process.remove(self.started_file)
