#!/usr/bin/env python3
"""Scenora against its peers on the benchmark terrain, in one run.

Builds the release preset, writes the terrain of about 100k, 1M, 4M and 16M triangles
(tools/make_terrain: a plain and an LZW drawing with the project's own writer, a 3D Studio
scene with the same geometry for the peers, and a Sense8 NFF scene for both), then times whole
processes, alternating the commands run by run, and prints the medians:

  scenora --info (plain, LZW)                  next to  assimp info FILE.3ds -r
  scenora --info FILE.nff (up to 4M)            next to  assimp info FILE.nff -r
  scenora --render --size 1280x720 (plain, LZW; one sample a pixel as f3d draws, and with the
  default four)                                 next to  f3d --output --resolution 1280,720
  peak memory of --render                       next to  f3d's
  the window (1M and larger; bench/window_bench.py): launch to the first picture, the frame
  while the camera is dragged, the kernel's share of that frame, peak memory, next to f3d's
  window (1280 x 720 view, Xvfb with openbox)

with the ratios (Scenora / peer, below 1 is faster), the phase times of --render (open,
context, attach, first frame, encode; from SCENORA_RENDER_TIMES), scenora --version against
assimp version, the MB/s of bench/drawing_load_bench on its 100 MB drawing of small objects,
and whether each goal is met.

The peers come from Debian: `apt-get install assimp-utils f3d xvfb` (the script installs what
is missing when it runs as root). f3d draws under a private Xvfb that the script starts and
stops. Scenora renders the terrain from its top view, which frames it as f3d's default view
does.

  bench/peer_table.py [--runs N] [--window-runs N] [--sizes 100000,1000000,4000000,16000000]
                      [--no-build] [--no-window] [--no-objects] [--profile DIR]
                      [--scenora PATH [--load-bench PATH]]

Also the Sense8 NFF import on the NFF benchmark's grid (tools/make_nff_grid) and on the largest
Sense8 scene of the shared corpus (SCENORA_CORPUS_DIR, else shared/corpus beside the tree or
beside its parent folder), next to assimp.
--profile records `perf record -g` of one drag of each window into DIR. The table ends with
bench/many_objects.py (scenes of many small objects; --no-objects leaves them out).

--scenora (and --load-bench) measure another build of the program, an older one for a
before-and-after table; the terrain is still written by this tree's make_terrain.
"""
import argparse
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import window_bench  # noqa: E402
BUILD = os.path.join(ROOT, "build", "release")
SCENORA = os.path.join(BUILD, "src", "app", "scenora")
MAKE_TERRAIN = os.path.join(BUILD, "tools", "make_terrain")
MAKE_NFF_GRID = os.path.join(BUILD, "tools", "make_nff_grid")
LOAD_BENCH = os.path.join(BUILD, "bench", "drawing_load_bench")
DATA = os.path.join(BUILD, "bench-data", "terrain")
PHASES = ["open", "context", "attach", "first frame", "encode"]


def run(cmd, env=None):
    """Runs a command to its end: (wall seconds, peak resident MB, stderr text)."""
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    err = p.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit(f"failed ({p.returncode}): {' '.join(cmd)}\n{err}")
    return wall, usage.ru_maxrss / 1024.0, err


def ensure_peers():
    wanted = {"assimp": "assimp-utils", "f3d": "f3d", "Xvfb": "xvfb", "openbox": "openbox",
              "xdotool": "xdotool", "xprop": "x11-utils"}
    missing = [pkg for tool, pkg in wanted.items() if shutil.which(tool) is None]
    if missing and os.geteuid() == 0 and shutil.which("apt-get"):
        print(f"installing {' '.join(missing)} from Debian", flush=True)
        subprocess.run(["apt-get", "install", "-y", "-q"] + missing, check=True,
                       stdout=subprocess.DEVNULL)
    return {tool: shutil.which(tool) is not None for tool in wanted}


class Xvfb:
    """A private virtual X server for f3d, on a display number the server picks itself."""

    def __enter__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        return self

    def __exit__(self, *args):
        self.server.terminate()
        self.server.wait()


def sense8_scene(path):
    """Whether an .nff file is a Sense8 scene (its first word is "nff")."""
    with open(path, "rb") as f:
        head = f.read(64).split()
    return bool(head) and head[0] == b"nff"


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="runs of each command (default 5)")
    parser.add_argument("--window-runs", type=int, default=3,
                        help="runs of each window (default 3)")
    parser.add_argument("--sizes", default="100000,1000000,4000000,16000000")
    parser.add_argument("--no-window", action="store_true", help="leave the windows out")
    parser.add_argument("--profile", help="folder for perf profiles of the drags")
    parser.add_argument("--no-objects", action="store_true",
                        help="leave out the scenes of many small objects (bench/many_objects.py)")
    parser.add_argument("--no-build", action="store_true", help="use the release build as it is")
    parser.add_argument("--scenora", help="the scenora program to measure (default: this build)")
    parser.add_argument("--load-bench", help="the drawing_load_bench to run (default: this build)")
    args = parser.parse_args()
    global SCENORA, LOAD_BENCH
    SCENORA = os.path.abspath(args.scenora) if args.scenora else SCENORA
    LOAD_BENCH = os.path.abspath(args.load_bench) if args.load_bench else LOAD_BENCH
    sizes = [int(s) for s in args.sizes.split(",")]

    if not args.no_build:
        subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "release", "-j", "8", "--target",
                        "scenora", "scenora-window", "make_terrain", "make_nff_grid",
                        "drawing_load_bench", "frame_clock"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    peers = ensure_peers()
    os.makedirs(DATA, exist_ok=True)
    for n in sizes:
        base = os.path.join(DATA, f"terrain_{n}")
        if not os.path.exists(base + ".nff"):
            subprocess.run([MAKE_TERRAIN, str(n), base], check=True, stdout=subprocess.DEVNULL)
    grid = os.path.join(DATA, "nff_grid.nff")
    subprocess.run([MAKE_NFF_GRID, grid], check=True, stdout=subprocess.DEVNULL)
    corpus = os.environ.get("SCENORA_CORPUS_DIR") or next(
        (c for c in (os.path.join(os.path.dirname(ROOT), "shared", "corpus"),
                     os.path.join(os.path.dirname(os.path.dirname(ROOT)), "shared", "corpus"))
         if os.path.isdir(c)), "")
    sense8 = [f for f in glob.glob(os.path.join(corpus, "nff", "**", "*.nff"), recursive=True)
              if sense8_scene(f)]
    largest_sense8 = max(sense8, key=os.path.getsize) if sense8 else None

    out = os.path.join(DATA, "out")
    env = dict(os.environ, SCENORA_RENDER_TIMES="1")
    results = {}  # (size, name) -> list of (wall, MB)
    phases = {}   # (size, kind) -> {phase: [ms]}
    xvfb = Xvfb() if peers["f3d"] and peers["Xvfb"] else None
    display = xvfb.__enter__().display if xvfb else None
    try:
        for n in sizes:
            base = os.path.join(DATA, f"terrain_{n}")
            commands = {
                "info plain": [SCENORA, "--info", base + ".kdf"],
                "info lzw": [SCENORA, "--info", base + "_lzw.kdf"],
                # One sample a pixel, as f3d draws; "render aa" with the default smooth edges.
                "render plain": [SCENORA, "--render", out + ".png", "--view", "top", "--size",
                                 "1280x720", "--samples", "1", base + ".kdf"],
                "render lzw": [SCENORA, "--render", out + ".png", "--view", "top", "--size",
                               "1280x720", "--samples", "1", base + "_lzw.kdf"],
                "render aa": [SCENORA, "--render", out + ".png", "--view", "top", "--size",
                              "1280x720", base + ".kdf"],
            }
            if n <= 4000000:
                commands["nff"] = [SCENORA, "--info", base + ".nff"]
            if peers["assimp"]:
                commands["assimp"] = ["assimp", "info", base + ".3ds", "-r"]
                if n <= 4000000:
                    commands["assimp nff"] = ["assimp", "info", base + ".nff", "-r"]
            if display:
                commands["f3d"] = ["f3d", "--output", out + "_f3d.png", "--resolution",
                                   "1280,720", base + ".3ds"]
            for r in range(args.runs + 1):  # the first round warms the caches and is dropped
                for name, cmd in commands.items():
                    e = dict(env, DISPLAY=display) if name == "f3d" else env
                    wall, mb, err = run(cmd, e)
                    if r == 0:
                        continue
                    results.setdefault((n, name), []).append((wall, mb))
                    m = re.search(r"phases in ms: (.*)", err)
                    if m and name != "render aa":
                        kind = name.split()[1]
                        for phase in PHASES:
                            v = re.search(re.escape(phase) + r" ([0-9.]+)", m.group(1))
                            phases.setdefault((n, kind), {}).setdefault(phase, []).append(
                                float(v.group(1)))
            print(f"measured {n} triangles", file=sys.stderr, flush=True)
        nff_files = [("grid", grid)] + ([("corpus", largest_sense8)] if largest_sense8 else [])
        for r in range(args.runs + 1):
            for label, path in nff_files:
                for name, cmd in ((f"nff {label}", [SCENORA, "--info", path]),
                                  (f"assimp nff {label}", ["assimp", "info", path, "-r"])):
                    if name.startswith("assimp") and not peers["assimp"]:
                        continue
                    wall, mb, _ = run(cmd, env)
                    if r > 0:
                        results.setdefault((0, name), []).append((wall, mb))
    finally:
        if xvfb:
            xvfb.__exit__()

    window = {}
    window_sizes = [n for n in sizes if n >= 1000000]
    if not args.no_window and window_sizes and peers["Xvfb"] and peers["openbox"] and \
            peers["xdotool"]:
        pairs = [(n, os.path.join(DATA, f"terrain_{n}.kdf"), os.path.join(DATA, f"terrain_{n}.3ds"))
                 for n in window_sizes]
        window = window_bench.window_measures(
            SCENORA, pairs, args.window_runs, profile_dir=args.profile,
            drag_seconds=lambda n: 4.0 if n <= 1000000 else 8.0,
            log=lambda text: print(text, file=sys.stderr, flush=True))

    def t(n, name):
        return median([w for w, _ in results.get((n, name), [])])

    def mem(n, name):
        return median([m for _, m in results.get((n, name), [])])

    def w(n, program, key):
        return median([r[key] for r in window.get((n, program), [])])

    def label(n):
        return f"{n // 1000000}M" if n >= 1000000 else f"{n // 1000}k"

    head = "| | " + " | ".join(label(n) for n in sizes) + " |"
    rule = "|---|" + "---|" * len(sizes)
    print(f"\nScenora / peer, medians of {args.runs} alternated runs (below 1 is faster)\n")
    print(head)
    print(rule)
    rows = [
        ("`scenora --info` plain / `assimp info -r`", lambda n: t(n, "info plain") / t(n, "assimp")),
        ("`scenora --info` LZW / `assimp info -r`", lambda n: t(n, "info lzw") / t(n, "assimp")),
        ("`scenora --render --size 1280x720` plain / `f3d --output`",
         lambda n: t(n, "render plain") / t(n, "f3d")),
        ("`--render` LZW / f3d", lambda n: t(n, "render lzw") / t(n, "f3d")),
        ("`--render` with its default 4 samples / f3d", lambda n: t(n, "render aa") / t(n, "f3d")),
        ("peak memory of `--render` / f3d", lambda n: mem(n, "render plain") / mem(n, "f3d")),
        ("LZW / plain, `--info`", lambda n: t(n, "info lzw") / t(n, "info plain")),
        ("LZW / plain, `--render`", lambda n: t(n, "render lzw") / t(n, "render plain")),
        ("`scenora --info` NFF / `assimp info -r`", lambda n: t(n, "nff") / t(n, "assimp nff")),
        ("window, launch to first picture / f3d", lambda n: w(n, "scenora", "first") /
         w(n, "f3d", "first")),
        ("window, launch to the picture at rest / f3d", lambda n: w(n, "scenora", "resting") /
         w(n, "f3d", "resting")),
        ("window, drag frame / f3d", lambda n: w(n, "scenora", "frame") / w(n, "f3d", "frame")),
        ("window, peak memory / f3d", lambda n: w(n, "scenora", "mb") / w(n, "f3d", "mb")),
    ]
    for title, f in rows:
        print(f"| {title} | " + " | ".join(f"{f(n):.2f}" for n in sizes) + " |")

    print("\nWhole-process medians, seconds (peak MB)\n")
    names = ["info plain", "info lzw", "assimp", "nff", "assimp nff", "render plain",
             "render lzw", "render aa", "f3d"]
    print("| | " + " | ".join(label(n) for n in sizes) + " |")
    print(rule)
    for name in names:
        print(f"| {name} | " + " | ".join(f"{t(n, name):.3f} ({mem(n, name):.0f})"
                                         for n in sizes) + " |")

    if window:
        print(f"\nThe window, medians of {args.window_runs} alternated runs: launch to first "
              "picture s (swaps until then) / to the picture at rest s / drag frame ms (kernel "
              "share) / peak MB\n")
        print("| | " + " | ".join(label(n) for n in window_sizes) + " |")
        print("|---|" + "---|" * len(window_sizes))
        for program in ("scenora", "f3d"):
            print(f"| {program} | " + " | ".join(
                f"{w(n, program, 'first'):.3f} ({w(n, program, 'swaps'):.0f}) / "
                f"{w(n, program, 'resting'):.3f} / {w(n, program, 'frame'):.0f} ({100 * w(n, program, 'kernel'):.0f} %) / "
                f"{w(n, program, 'mb'):.0f}" for n in window_sizes) + " |")
        print("\nPhases of the window's first picture (SCENORA_RENDER_TIMES), medians in ms\n")
        print("| | start | open | attach | first frame |")
        print("|---|---|---|---|---|")
        for n in window_sizes:
            found = {}
            for r in window.get((n, "scenora"), []):
                m = re.search(r"window phases in ms: (.*)", r["stderr"])
                for phase in ("start", "open", "attach", "first frame"):
                    v = m and re.search(re.escape(phase) + r" ([0-9.]+)", m.group(1))
                    if v:
                        found.setdefault(phase, []).append(float(v.group(1)))
            print(f"| {label(n)} | " + " | ".join(f"{median(found.get(p, [])):.0f}" for p in
                                                  ("start", "open", "attach", "first frame"))
                  + " |")

    print("\nSense8 NFF `--info`, seconds (peak MB)\n")
    print("| | scenora | assimp info -r | ratio |")
    print("|---|---|---|---|")
    for label_, path in nff_files:
        ours, peer = t(0, f"nff {label_}"), t(0, f"assimp nff {label_}")
        print(f"| {label_} ({os.path.basename(path)}) | {ours:.3f} ({mem(0, f'nff {label_}'):.0f}) "
              f"| {peer:.3f} ({mem(0, f'assimp nff {label_}'):.0f}) | {ours / peer:.2f} |")

    print("\nPhases of `scenora --render`, medians in ms\n")
    print("| | " + " | ".join(PHASES) + " |")
    print("|---|" + "---|" * len(PHASES))
    for n in sizes:
        for kind in ("plain", "lzw"):
            p = phases.get((n, kind), {})
            print(f"| {label(n)} {kind} | " + " | ".join(f"{median(p.get(ph, [])):.0f}"
                                                      for ph in PHASES) + " |")

    versions = {"scenora": [], "assimp": []}
    for _ in range(30):
        versions["scenora"].append(run([SCENORA, "--version"])[0])
        if peers["assimp"]:
            versions["assimp"].append(run(["assimp", "version"])[0])
    v_ours, v_peer = median(versions["scenora"]) * 1e3, median(versions["assimp"]) * 1e3

    load = subprocess.run([LOAD_BENCH, "--benchmark_filter=compressed:0"], capture_output=True,
                          text=True).stdout
    m = re.search(r"file_MB/s=([0-9.]+)", load)
    load_rate = float(m.group(1)) if m else float("nan")

    print(f"\nscenora --version {v_ours:.1f} ms, assimp version {v_peer:.1f} ms "
          f"(ratio {v_ours / v_peer:.2f})")
    print(f"drawing_load_bench, 100 MB of small objects: {load_rate:.0f} MB/s")

    def goal(text, ok):
        print(f"  [{'met' if ok else 'NOT met'}] {text}")

    big = [n for n in sizes if n >= 1000000]
    mid = [n for n in sizes if 1000000 <= n <= 4000000]
    large = [n for n in sizes if n >= 4000000]
    print("\nGoals")
    if window:
        goal("window drag frame <= 0.8 x f3d's at 1M and 4M",
             all(w(n, "scenora", "frame") <= 0.8 * w(n, "f3d", "frame") for n in mid))
        goal("window drag frame's kernel share below f3d's at 1M and 4M",
             all(w(n, "scenora", "kernel") < w(n, "f3d", "kernel") for n in mid))
        goal("window launch to first picture <= 0.4 x f3d's at 1M and 4M",
             all(w(n, "scenora", "first") <= 0.4 * w(n, "f3d", "first") for n in mid))
        goal("window peak memory <= 0.6 x f3d's at 4M and 16M",
             all(w(n, "scenora", "mb") <= 0.6 * w(n, "f3d", "mb") for n in large))
    goal("--render <= 0.45 x f3d at 1M, 4M and 16M",
         all(t(n, "render plain") <= 0.45 * t(n, "f3d") for n in big))
    goal("--render peak memory <= 0.6 x f3d's at 4M and 16M",
         all(mem(n, "render plain") <= 0.6 * mem(n, "f3d") for n in large))
    goal("--info <= 0.10 x assimp info -r at 1M",
         all(t(n, "info plain") <= 0.10 * t(n, "assimp") for n in sizes if n == 1000000))
    goal("Sense8 NFF --info <= 0.35 x assimp info -r (grid, corpus)",
         all(t(0, f"nff {label_}") <= 0.35 * t(0, f"assimp nff {label_}")
             for label_, _ in nff_files))
    goal("--render <= 0.5 x f3d at 1M and 4M",
         all(t(n, "render plain") <= 0.5 * t(n, "f3d") for n in big))
    goal("--render peak memory never above f3d's",
         all(mem(n, "render plain") <= mem(n, "f3d") for n in sizes))
    goal("--info <= 0.12 x assimp info -r at 1M",
         all(t(n, "info plain") <= 0.12 * t(n, "assimp") for n in sizes if n == 1000000))
    goal("an LZW drawing <= 1.1 x the plain one (--info and --render)",
         all(t(n, "info lzw") <= 1.1 * t(n, "info plain") and
             t(n, "render lzw") <= 1.1 * t(n, "render plain") for n in sizes))
    goal("drawing_load_bench >= 200 MB/s", load_rate >= 200)
    goal("scenora --version <= 1.3 x assimp version", v_ours <= 1.3 * v_peer)

    if not args.no_objects:
        import many_objects  # noqa: E402
        times, budget = many_objects.measure(
            SCENORA, 3, log=lambda text: print(text, file=sys.stderr, flush=True))
        many_objects.report(times, budget, 3)


if __name__ == "__main__":
    main()
