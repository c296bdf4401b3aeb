#!/usr/bin/env python3
"""Scenes of many small objects: --render against --info of the same Sense8 NFF file.

Writes Sense8 scenes of 100k, 200k, 400k and 800k one-triangle objects (each its own mesh, all of
one colour), then times whole processes, alternating the commands run by run, and prints the
medians of

  scenora --info FILE
  scenora --render OUT.png --size 1280x720 --view top FILE

with the ratio render / info (the renderer's cost should grow with the triangles, like the
reading, not faster), and the 800k scene under a 1 GB model budget (SCENORA_MEMORY_LIMIT=1024):
drawn or refused with the budget's words, its time and peak memory. Goal: 400k objects render
within 3 x --info.

  bench/many_objects.py [--runs N] [--scenora PATH]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
DATA = os.path.join(BUILD, "bench-data", "objects")
SIZES = [100000, 200000, 400000, 800000]


def write_objects(n, path):
    """n objects of one triangle each, on a square grid of unit cells."""
    side = int(n ** 0.5) + 1
    with open(path, "w") as f:
        f.write("nff\nversion 2.0\n")
        for k in range(n):
            x, y = k % side, k // side
            f.write(f"o{k}\n3\n{x} {y} 0\n{x}.9 {y} 0\n{x} {y}.9 0\n1\n3 0 1 2 0x808080\n")


def run(cmd, env=None):
    """(wall seconds, peak MB, exit status, standard error) of a whole process."""
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    err = p.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(p.pid, 0)
    return (time.perf_counter() - start, usage.ru_maxrss / 1024.0,
            os.waitstatus_to_exitcode(status), err)


def measure(scenora, runs, log=print):
    os.makedirs(DATA, exist_ok=True)
    files = {}
    for n in SIZES:
        files[n] = os.path.join(DATA, f"objects_{n}.nff")
        if not os.path.exists(files[n]):
            write_objects(n, files[n])
    out = os.path.join(DATA, "out.png")
    times = {}
    for n in SIZES[:-1]:
        for r in range(runs + 1):  # the first round warms the caches and is dropped
            for kind, cmd in (("info", [scenora, "--info", files[n]]),
                              ("render", [scenora, "--render", out, "--size", "1280x720",
                                          "--view", "top", files[n]])):
                wall, mb, status, err = run(cmd)
                if status != 0:
                    sys.exit(f"failed ({status}): {' '.join(cmd)}\n{err}")
                if r > 0:
                    times.setdefault((n, kind), []).append((wall, mb))
        log(f"measured {n} objects")
    budget = run([scenora, "--render", out, "--size", "1280x720", "--view", "top",
                  files[SIZES[-1]]], dict(os.environ, SCENORA_MEMORY_LIMIT="1024"))
    return times, budget


def report(times, budget, runs):
    def med(n, kind, k):
        return statistics.median(v[k] for v in times[(n, kind)])

    print(f"\nMany small objects (Sense8 NFF, one triangle each), medians of {runs} runs, "
          "seconds (peak MB)\n")
    print("| objects | --info | --render 1280x720 | render / info |")
    print("|---|---|---|---|")
    for n in SIZES[:-1]:
        print(f"| {n // 1000}k | {med(n, 'info', 0):.2f} ({med(n, 'info', 1):.0f}) | "
              f"{med(n, 'render', 0):.2f} ({med(n, 'render', 1):.0f}) | "
              f"{med(n, 'render', 0) / med(n, 'info', 0):.2f} |")
    wall, mb, status, err = budget
    outcome = "drawn" if status == 0 else ("refused: " + err.strip().splitlines()[-1]
                                           if err.strip() else f"exit {status}")
    print(f"\n800k objects with SCENORA_MEMORY_LIMIT=1024: {outcome}, {wall:.2f} s, "
          f"peak {mb:.0f} MB")
    ok = med(400000, "render", 0) <= 3 * med(400000, "info", 0)
    print(f"  [{'met' if ok else 'NOT met'}] 400k objects: --render <= 3 x --info")
    sane = status == 0 or (status == 1 and "MB of memory" in err)
    print(f"  [{'met' if sane else 'NOT met'}] 800k objects under 1 GB: drawn or refused "
          "with the budget's words")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--scenora", default=os.path.join(BUILD, "src", "app", "scenora"))
    args = parser.parse_args()
    times, budget = measure(os.path.abspath(args.scenora), args.runs,
                            log=lambda s: print(s, file=sys.stderr))
    report(times, budget, args.runs)


if __name__ == "__main__":
    main()
