#!/usr/bin/env python3
"""The glTF export of the benchmark terrains against the figures it must meet, in one run.

Builds the release preset, writes the terrain of about 1M and 4M triangles (tools/make_terrain,
a plain drawing), then times whole processes, alternating the commands run by run, and prints
the medians of

  scenora --info FILE                the load, and its peak memory
  scenora --export OUT.glb FILE      the export, its phases (SCENORA_EXPORT_TIMES) and memory
  cp OUT.glb COPY                    writing the bytes of the result (to the page cache)
  dd ... conv=fsync                  writing them to the disk, as the export does before it
                                     renames its temporary file over OUT
  gltf_writer_compare own|tinygltf   the exporter's writer next to tinygltf's on the same scene

and whether the goals hold: the export within 1.5 x the --info time plus the time to write its
bytes (judged both ways: with the plain cp, and with the copy flushed to the disk as the export
flushes its own file), and within 2 x --info's peak memory. The exported terrains are also checked by the Khronos glTF validator
when tools/install_gltf_validator.sh has installed it in build/node.

  bench/export_bench.py [--runs N] [--sizes 1000000,4000000] [--no-build]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
SCENORA = os.path.join(BUILD, "src", "app", "scenora")
MAKE_TERRAIN = os.path.join(BUILD, "tools", "make_terrain")
COMPARE = os.path.join(BUILD, "bench", "gltf_writer_compare")
DATA = os.path.join(BUILD, "bench-data", "export")
VALIDATOR = os.path.join(ROOT, "build", "node")


def run(cmd):
    """Runs a command to its end: (standard output, standard error)."""
    p = subprocess.run(cmd, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit(f"failed ({p.returncode}): {' '.join(cmd)}\n{p.stderr}")
    return p.stdout, p.stderr


def measured(cmd, env=None):
    """(wall seconds, peak MB, stdout, stderr) of one run, the memory through wait4."""
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    out = p.stdout.read()
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(cmd)}\n{err.decode(errors='replace')}")
    return wall, usage.ru_maxrss / 1024.0, out.decode(errors="replace"), err.decode(errors="replace")


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7, help="runs of each command (default 7)")
    parser.add_argument("--sizes", default="1000000,4000000")
    parser.add_argument("--no-build", action="store_true", help="use the release build as it is")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    if not args.no_build:
        subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "release", "-j", "4", "--target",
                        "scenora", "make_terrain", "gltf_writer_compare"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    os.makedirs(DATA, exist_ok=True)
    env = dict(os.environ, SCENORA_EXPORT_TIMES="1")
    ok = True
    for n in sizes:
        base = os.path.join(DATA, f"terrain_{n}")
        subprocess.run([MAKE_TERRAIN, str(n), base], check=True, stdout=subprocess.DEVNULL)
        scene = base + ".kdf"
        out = base + ".glb"
        copy = base + "_copy.glb"
        times = {k: [] for k in ("info", "export", "cp", "cp+fsync", "own", "tinygltf")}
        memory = {k: [] for k in ("info", "export", "own", "tinygltf")}
        phases = {k: [] for k in ("open", "collect", "write", "commit")}
        for _ in range(args.runs):
            wall, mb, _, _ = measured([SCENORA, "--info", scene])
            times["info"].append(wall)
            memory["info"].append(mb)
            wall, mb, _, err = measured([SCENORA, "--export", out, scene], env)
            times["export"].append(wall)
            memory["export"].append(mb)
            m = re.search(r"open ([\d.]+), collect ([\d.]+), write ([\d.]+), commit ([\d.]+)", err)
            if m:
                for k, v in zip(("open", "collect", "write", "commit"), m.groups()):
                    phases[k].append(float(v))
            wall, _, _, _ = measured(["cp", out, copy])
            times["cp"].append(wall)
            os.remove(copy)
            wall, _, _, _ = measured(["dd", f"if={out}", f"of={copy}", "bs=4M", "conv=fsync",
                                      "status=none"])
            times["cp+fsync"].append(wall)
            for mode in ("own", "tinygltf"):
                wall, mb, _, _ = measured([COMPARE, mode, scene, base + f"_{mode}.glb"])
                times[mode].append(wall)
                memory[mode].append(mb)
        info, export, cp = median(times["info"]), median(times["export"]), median(times["cp"])
        durable = median(times["cp+fsync"])
        info_mb, export_mb = median(memory["info"]), median(memory["export"])
        size_mb = os.path.getsize(out) / 1e6
        budget = 1.5 * info + cp
        durable_budget = 1.5 * info + durable
        print(f"terrain of {n:,} triangles ({size_mb:.1f} MB .glb), medians of {args.runs} runs:")
        print(f"  --info                {info * 1e3:8.1f} ms  {info_mb:7.1f} MB")
        print(f"  --export              {export * 1e3:8.1f} ms  {export_mb:7.1f} MB   "
              + ", ".join(f"{k} {median(v):.1f}" for k, v in phases.items()) + " ms")
        print(f"  cp of the result      {cp * 1e3:8.1f} ms   (flushed to the disk: "
              f"{durable * 1e3:.1f} ms)")
        time_ok = export <= durable_budget
        memory_ok = export_mb <= 2 * info_mb
        print(f"  time:   {export * 1e3:.1f} ms against 1.5 x {info * 1e3:.1f} + {durable * 1e3:.1f} = "
              f"{durable_budget * 1e3:.1f} ms with the bytes on the disk: "
              f"{'met' if time_ok else 'NOT met'}; against 1.5 x --info + cp = "
              f"{budget * 1e3:.1f} ms: {'met' if export <= budget else 'NOT met'} "
              f"({export / info:.2f} x --info)")
        print(f"  memory: {export_mb:.1f} MB against 2 x {info_mb:.1f} = {2 * info_mb:.1f} MB "
              f"({export_mb / info_mb:.2f} x): {'met' if memory_ok else 'NOT met'}")
        print(f"  writers on the same scene: own {median(times['own']) * 1e3:.1f} ms "
              f"{median(memory['own']):.1f} MB, tinygltf {median(times['tinygltf']) * 1e3:.1f} ms "
              f"{median(memory['tinygltf']):.1f} MB")
        ok = ok and time_ok and memory_ok
        if os.path.isdir(os.path.join(VALIDATOR, "node_modules", "gltf-validator")) and \
                shutil.which("node"):
            report, _ = run(["node", os.path.join(ROOT, "tests", "export", "validate_gltf.js"),
                                VALIDATOR, out])
            errors = report.split()[0]
            print(f"  glTF validator: {errors} errors")
            ok = ok and errors == "0"
        for f in (copy, base + "_own.glb", base + "_tinygltf.glb"):
            if os.path.exists(f):
                os.remove(f)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
