#!/usr/bin/env python3
"""Times one project save (26102) and one open (28103) through gf-dispatch
against Info-ZIP on the same content, in one run, and prints the ratios.

The save does a copy of the editor's snapshot and a deflate archive of it:
its peer is `cp -r` of the snapshot plus `zip -r -6 -q`. The open unpacks
the archive and copies the themes: its peer is `unzip -q -o` plus `cp -r`
of the themes. Only the dispatch is timed, not the start of the driver.
Pairs of runs, the two sides taking turns to go first; each ratio is the
median of the pairs' own.

usage: save_open_vs_peers.py BUILD_DIR [MEGABYTES] [RUNS]   (default 200, 3)
"""
import json, os, shutil, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import bench_rows  # noqa: E402

TARGET = 1.5


def main():
    build = os.path.abspath(sys.argv[1])
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else (20 if bench_rows.quick() else 200)
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else (1 if bench_rows.quick() else 3)
    driver = os.path.join(build, "bin", "gf-dispatch")
    share = os.path.join(build, "share", "glintforge")
    root = tempfile.mkdtemp(prefix="gf-bench-saveopen-")
    try:
        home = os.path.join(root, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, TZ="UTC")
        env.pop("XDG_CACHE_HOME", None)
        env.pop("XDG_DATA_HOME", None)
        proc = subprocess.Popen([driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)

        def line(obj):
            proc.stdin.write(json.dumps(obj) + "\n")
            proc.stdin.flush()
            return proc.stdout.readline()

        def route(receiver, message, text=""):
            return line({"receiver": receiver, "message": message,
                         "text": text if isinstance(text, str) else json.dumps(text)})

        working = os.path.join(home, ".cache", "Quillfern Software", "Glintforge")
        template = os.path.join(working, "editor", "users", "templates")
        route(11000, 11118, {"params": "horizontal_menu"})
        # Incompressible images (nine tenths) and text.
        images = os.path.join(template, "images", "uploads", "photos")
        os.makedirs(images, exist_ok=True)
        count = 40
        for i in range(count):
            with open(os.path.join(images, "photo%02d.jpg" % i), "wb") as f:
                f.write(os.urandom(megabytes * 1024 * 1024 * 9 // 10 // count))
        text = (".gf-item { color: #123456; margin: 0 4px; }\n" * 2000).encode()
        for i in range(max(1, megabytes * 1024 * 1024 // 10 // len(text))):
            path = os.path.join(template, "stylesheets", "extra", "s%03d.css" % i)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(text)
        snapshot = {"controller": 13000, "method": 13120,
                    "params": {"content_index": "<nav id=\"plovane\"></nav>", "string_save": "", "list_width": ""}}
        line({"script": {"page": {"14212": {"returns": "{\"response\":false}"},
                                  "14215": {"returns": "{\"response\":\"\"}", "requests": [snapshot]}}}})

        # The peers work on a copy of the same content, made before the open
        # replaces the edited template.
        peer_src = os.path.join(root, "peer-src")
        shutil.copytree(template, peer_src)
        project = os.path.join(root, "bench.gf")

        def run_ours():
            if os.path.exists(project):
                os.remove(project)
            start = time.monotonic()
            route(26000, 26102, {"path": project})
            save = time.monotonic() - start
            if not os.path.exists(project):
                sys.exit("the save wrote no file")
            start = time.monotonic()
            route(28000, 28103, {"path": project, "open_web_saved": ""})
            return {"save": save, "open": time.monotonic() - start}

        def run_peer():
            # It opens the project our latest save wrote: we go first in the
            # first round.
            for name in ("peer-copy", "peer.zip", "peer-open"):
                path = os.path.join(root, name)
                if os.path.isdir(path):
                    shutil.rmtree(path)
                elif os.path.exists(path):
                    os.remove(path)
            start = time.monotonic()
            subprocess.run(["cp", "-r", peer_src, os.path.join(root, "peer-copy")], check=True)
            subprocess.run(["zip", "-r", "-6", "-q", os.path.join(root, "peer.zip"), "."],
                           cwd=os.path.join(root, "peer-copy"), check=True)
            save = time.monotonic() - start
            start = time.monotonic()
            subprocess.run(["unzip", "-q", "-o", project, "-d", os.path.join(root, "peer-open")], check=True)
            subprocess.run(["cp", "-r", os.path.join(share, "editor", "themes", "horizontal"),
                            os.path.join(root, "peer-open", "themes")], check=True)
            return {"save": save, "open": time.monotonic() - start}

        ours_runs, peer_runs = bench_rows.take_turns(runs, run_ours, run_peer)
        proc.stdin.close()
        proc.wait()

        print("%d MB, %d pairs of runs taking turns (medians; the ratios: the pairs' median)" % (megabytes, runs))
        for name, key, peer_name in (("save 26102", "save", "cp -r + zip -r -6"),
                                     ("open 28103", "open", "unzip + cp -r of the themes")):
            ours = [r[key] for r in ours_runs]
            peer = [r[key] for r in peer_runs]
            ratio = bench_rows.paired_ratio(ours, peer)
            verdict = bench_rows.verdict(ratio, TARGET)
            print("%-11s %7.3f s   peer %7.3f s   ratio %5.2f (target %.1f) %s"
                  % (name, statistics.median(ours), statistics.median(peer), ratio, TARGET, verdict))
            bench_rows.row("project " + name, peer_name, ratio, TARGET)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
