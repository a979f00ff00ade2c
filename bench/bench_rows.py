"""What every benchmark script hands to bench/run: one row per ratio it
measured, and whether bench/run asked for the quick smoke run."""
import os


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


def load():
    """The machine's load (1-minute average): a ratio against a peer means
    little without it, since only our side runs niced workers."""
    return os.getloadavg()[0]
