#!/usr/bin/env python3
"""The window's drag frame next to the driver's floor and to f3d's, on the benchmark terrain.

For each size, in alternated rounds on one virtual X server with openbox (bench/window_bench.py):
Scenora's window dragged as window_bench drags it (the interactive frames), f3d's window dragged
the same way, and bench/gl_floor drawing the same vertex and index buffers as the renderer
(written by bench/draw_buffers_dump, with the same view) with plain OpenGL calls in variants of
the drawing state. Prints the median frame of each, and each over f3d's:

  floor       the light kit, one-sided lighting: what the driver needs for these buffers
  two-sided   the same with two-sided lighting, the renderer's default
  lists       two-sided, each mesh drawn as the renderer draws it (its material from a display
              list, the client arrays enabled and disabled around it)

  bench/frame_floor.py [--rounds N] [--sizes 1000000,4000000] [--variants floor,two-sided,lists]

The terrain comes from tools/make_terrain (written into build/release/bench-data/terrain as
bench/peer_table.py writes it); the release build must be there (cmake --build --preset release).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import window_bench  # noqa: E402

BUILD = os.path.join(ROOT, "build", "release")
SCENORA = os.path.join(BUILD, "src", "app", "scenora")
DATA = os.path.join(BUILD, "bench-data", "terrain")


def floor_frames(screen, buffers, frames, variants):
    """{variant: ms} of one gl_floor run."""
    out = subprocess.run([os.path.join(BUILD, "bench", "gl_floor"), buffers, str(frames),
                          *variants], env=screen.env, capture_output=True, text=True, check=True)
    result = {}
    for line in out.stdout.splitlines()[1:]:
        name, rest = line.strip().rsplit(" ms, processor", 1)[0].rsplit(None, 1)
        result[name.strip()] = float(rest)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes", default="1000000,4000000")
    parser.add_argument("--variants", default="floor,two-sided,lists")
    args = parser.parse_args()
    variants = args.variants.split(",")
    results = {}
    with window_bench.Screen() as screen, tempfile.TemporaryDirectory(prefix="floor_") as config:
        window_bench.prepare_scenora_place(screen, SCENORA, config)
        for n in [int(s) for s in args.sizes.split(",")]:
            base = os.path.join(DATA, f"terrain_{n}")
            if not os.path.exists(base + ".kdf"):
                os.makedirs(DATA, exist_ok=True)
                subprocess.run([os.path.join(BUILD, "tools", "make_terrain"), str(n), base],
                               check=True, stdout=subprocess.DEVNULL)
            buffers = base + ".buffers"
            if not os.path.exists(buffers):
                subprocess.run([os.path.join(BUILD, "bench", "draw_buffers_dump"), base + ".kdf",
                                buffers], check=True, stdout=subprocess.DEVNULL)
            seconds = 4.0 if n <= 1000000 else 8.0
            frames = 60 if n <= 1000000 else 20
            for _ in range(args.rounds):
                r = window_bench.measure_scenora(screen, SCENORA, config, base + ".kdf", seconds)
                results.setdefault((n, "scenora"), []).append(r["frame"])
                if shutil.which("f3d"):
                    r = window_bench.measure_f3d(screen, base + ".3ds", seconds)
                    results.setdefault((n, "f3d"), []).append(r["frame"])
                for name, ms in floor_frames(screen, buffers, frames, variants).items():
                    results.setdefault((n, name), []).append(ms)
            print(f"measured {n}", file=sys.stderr, flush=True)
    sizes = sorted({n for n, _ in results})
    names = ["scenora", "f3d"] + variants
    print("Drag frame (median ms of %d rounds) and over f3d's" % args.rounds)
    print("| | " + " | ".join(f"{n // 1000000}M" for n in sizes) + " |")
    print("|---|" + "---|" * len(sizes))
    for name in names:
        cells = []
        for n in sizes:
            values = results.get((n, name), [])
            f3d = results.get((n, "f3d"), [])
            if not values:
                cells.append("-")
                continue
            ms = statistics.median(values)
            ratio = f" ({ms / statistics.median(f3d):.2f})" if f3d else ""
            cells.append(f"{ms:.1f}{ratio}")
        label = {"scenora": "Scenora's window", "f3d": "f3d's window"}.get(name, f"gl_floor {name}")
        print(f"| {label} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
