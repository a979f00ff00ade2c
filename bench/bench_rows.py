"""What every benchmark script hands to bench/run: one row per ratio it
measured, and whether bench/run asked for the quick smoke run; and how a
row that races a peer takes its runs (take_turns, paired_ratio)."""
import atexit
import math
import os
import statistics
import sys

# A script that dies of an exception exits 1, as one that missed a target
# does, which bench/run forgives in a quick run once rows were written: it
# exits 2 instead, a failure in both modes. Checked last at exit, after the
# script's own clean-ups.
_crashed = False


def _note_crash(kind, value, trace):
    global _crashed
    _crashed = True
    sys.__excepthook__(kind, value, trace)


@atexit.register
def _crash_status():
    if _crashed:
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(2)


sys.excepthook = _note_crash


def quick():
    """bench/run --quick sets GF_BENCH_QUICK: each side runs once on small input."""
    return os.environ.get("GF_BENCH_QUICK", "") not in ("", "0")


def verdict(ratio, target):
    return "ok" if ratio <= target else "OVER TARGET"


def row(benchmark, peer, ratio, target):
    """Appends one row to the file named by GF_BENCH_ROWS (bench/run's table)."""
    path = os.environ.get("GF_BENCH_ROWS")
    if not path:
        return
    with open(path, "a", encoding="utf-8") as f:
        f.write("%s\t%s\t%.4f\t%.4f\n" % (benchmark, peer, ratio, target))


def record(benchmark, peer, ratio):
    """A row without a target: bench/run prints it for the record and never
    judges it."""
    row(benchmark, peer, ratio, float("nan"))


def take_turns(rounds, *sides, first_round=0):
    """Runs the sides (callables) back to back, `rounds` times, the side that
    goes first turning round by round: a change of the machine's load then
    falls on every side alike, and none always follows the same one. Returns
    one list per side of what it returned, in round order. A caller that
    decides after each round whether to go on counts its rounds in
    first_round."""
    results = [[] for _ in sides]
    for round_index in range(first_round, first_round + rounds):
        for i in range(len(sides)):
            side = (i + round_index) % len(sides)
            results[side].append(sides[side]())
    return results


def paired_ratio(ours, peers):
    """The median of the rounds' own ratios ours[i] / peers[i]: the two times
    of a round see one load, where two medians taken apart see different
    ones. Rounds without a positive time on both sides are left out; nan
    when none is left."""
    ratios = [o / p for o, p in zip(ours, peers) if o is not None and p is not None and o >= 0 and p > 0]
    return statistics.median(ratios) if ratios else math.nan


def load():
    """The machine's load (1-minute average): a ratio against a peer means
    little without it, since only our side runs niced workers."""
    return os.getloadavg()[0]
