#!/usr/bin/env python3
"""Sense8 NFF reading: `scenora --info` next to `assimp info -r` on the same files.

Times whole processes on the 1M terrain written as Sense8 NFF (tools/make_terrain), the NFF
benchmark's grid (tools/make_nff_grid) and the corpus's largest Sense8 scene, alternating the
two programs run by run (the first round warms the caches and is dropped), and prints the
medians, their ratio and the goal: ours within 0.35 x the peer's on every file. For steady
figures pin it to quiet cores (`taskset -c 6-11`). The last column is the program's floor: the
same binary reading a scene of one triangle, which no file can go below.

  bench/nff_info_bench.py [--runs N] [--scenora PATH]   (uses build/release)
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
DATA = os.path.join(BUILD, "bench-data", "nff")
GOAL = 0.35


def wall(cmd):
    """Seconds a whole process takes; it must succeed."""
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(cmd)}")
    return seconds


def largest_sense8_scene():
    corpus = os.environ.get("SCENORA_CORPUS_DIR") or next(
        (c for c in (os.path.join(os.path.dirname(ROOT), "shared", "corpus"),
                     os.path.join(os.path.dirname(os.path.dirname(ROOT)), "shared", "corpus"))
         if os.path.isdir(c)), "")
    scenes = []
    for f in glob.glob(os.path.join(corpus, "nff", "**", "*.nff"), recursive=True):
        with open(f, "rb") as stream:
            head = stream.read(64).split()
        if head and head[0] == b"nff":
            scenes.append(f)
    return max(scenes, key=os.path.getsize) if scenes else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=20, help="runs of each command (default 20)")
    parser.add_argument("--scenora", default=os.path.join(BUILD, "src", "app", "scenora"))
    args = parser.parse_args()
    if shutil.which("assimp") is None:
        sys.exit("assimp is not installed (tools/install_deps.sh installs assimp-utils)")
    os.makedirs(DATA, exist_ok=True)
    terrain = os.path.join(DATA, "terrain_1000000")
    if not os.path.exists(terrain + ".nff"):
        subprocess.run([os.path.join(BUILD, "tools", "make_terrain"), "1000000", terrain],
                       check=True, stdout=subprocess.DEVNULL)
    grid = os.path.join(DATA, "nff_grid.nff")
    if not os.path.exists(grid):
        subprocess.run([os.path.join(BUILD, "tools", "make_nff_grid"), grid], check=True,
                       stdout=subprocess.DEVNULL)
    files = [("terrain 1M", terrain + ".nff"), ("grid", grid)]
    corpus = largest_sense8_scene()
    if corpus:
        files.append(("corpus " + os.path.basename(corpus), corpus))

    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "triangle.nff")
        with open(empty, "w") as f:
            f.write("nff\nversion 2.0\ntriangle\n3\n0 0 0\n1 0 0\n0 1 0\n1\n3 0 1 2\n")
        floor = statistics.median(
            [wall([args.scenora, "--info", empty]) for _ in range(args.runs + 1)][1:])

    print("| file | scenora --info (ms) | assimp info -r (ms) | ratio | one triangle (ms) |")
    print("|---|---|---|---|---|")
    met = True
    for label, path in files:
        ours, peer = [], []
        for r in range(args.runs + 1):
            a = wall([args.scenora, "--info", path])
            b = wall(["assimp", "info", path, "-r"])
            if r > 0:
                ours.append(a)
                peer.append(b)
        o, p = statistics.median(ours), statistics.median(peer)
        met = met and o <= GOAL * p
        print(f"| {label} | {1000 * o:.1f} | {1000 * p:.1f} | {o / p:.2f} | {1000 * floor:.1f} |")
    print(f"\ngoal: --info <= {GOAL} x assimp info -r on every file: {'met' if met else 'not met'}")


if __name__ == "__main__":
    main()
