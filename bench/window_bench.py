#!/usr/bin/env python3
"""The window as a user meets it, next to f3d's, on a virtual X server with a window manager.

For each program and scene, one run measures:

  first picture   launch to the first buffer swap that shows the scene at the final view size
                  (1280 x 720 by default), in seconds
  resting picture launch to the last such swap before the drag: the picture at rest (later
                  than the first when the first frame is drawn cheaper, one sample a pixel)
  swaps           how many frames were swapped until then (a window that draws before its
                  final size, or twice, shows more than one)
  drag frame      the median time between swaps while the left button drags the camera to and
                  fro, in milliseconds (the pointer moves faster than frames come, so each
                  frame follows the last at once)
  kernel share    the share of the process's processor time spent in the kernel while dragging
  peak memory     the process's peak resident size (VmHWM) at the end, in MB

Swaps are seen through bench/frame_clock.c (built next to this script by CMake, or by the
script itself with cc), preloaded into the program; the pointer is moved with xdotool. The
server is Xvfb at 1920x1080x24 with openbox, started and stopped here. Scenora's window is
given a view of the requested size through its saved window place (a first run resizes it and
closes it, so that its settings remember the size); f3d gets --resolution. Scenora opens a
scene without a camera at its front view, which shows the benchmark terrain edge on; before it
is dragged it is turned to look from above (half the view's height of vertical drag), as
f3d's default view shows it.

  bench/window_bench.py [--runs N] [--profile DIR] [--scenora PATH] SCENE.kdf [SCENE.3ds]

--profile records `perf record -g` of each program's drag (one run) into DIR. Used by
bench/peer_table.py, which builds the terrain and prints the table with the goals.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
SHIM_SOURCE = os.path.join(ROOT, "bench", "frame_clock.c")
VIEW = (1280, 720)


def frame_clock_library():
    """The swap-noting library: the one CMake built, else one compiled here."""
    built = os.path.join(BUILD, "bench", "libframe_clock.so")
    if os.path.exists(built) and os.path.getmtime(built) >= os.path.getmtime(SHIM_SOURCE):
        return built
    out = os.path.join(tempfile.gettempdir(), f"scenora_frame_clock_{os.getuid()}.so")
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", out, SHIM_SOURCE, "-ldl"], check=True)
    return out


class Screen:
    """Xvfb at 1920x1080x24 with openbox on a display number the server picks itself."""

    def __enter__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(300):
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                   capture_output=True, text=True)
            if "window id" in probe.stdout:
                break
            time.sleep(0.1)
        return self

    def __exit__(self, *args):
        for p in (self.manager, self.server):
            p.terminate()
            p.wait()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True,
                              text=True).stdout


def read_swaps(path):
    """(seconds, width, height, shows scene) per swap, in order."""
    swaps = []
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 4:
                    swaps.append((int(parts[0]) * 1e-9, int(parts[1]), int(parts[2]),
                                  parts[3] == "1"))
    except FileNotFoundError:
        pass
    return swaps


def cpu_ticks(pid):
    """(user, system) clock ticks of the whole process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]), int(fields[12])


def peak_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def wait_for(condition, timeout, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return None


class WindowRun:
    """One program on screen: launched, timed to its first picture, dragged, stopped."""

    def __init__(self, screen, cmd, env, find_window, view=VIEW):
        self.screen, self.view = screen, view
        fd, self.log = tempfile.mkstemp(prefix="swaps_", suffix=".txt")
        os.close(fd)
        env = dict(env, LD_PRELOAD=frame_clock_library(), FRAME_CLOCK_LOG=self.log)
        self.start = time.monotonic()
        self.process = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, start_new_session=True)
        self.find_window = find_window
        self.window = None

    def first_picture(self, timeout=300):
        """Seconds from launch to the first swap of the scene at the view size, and the number
        of swaps until then; None when it never came."""
        def found():
            for k, (t, w, h, scene) in enumerate(read_swaps(self.log)):
                if scene and (w, h) == self.view:
                    return t - self.start, k + 1
            if self.process.poll() is not None:
                return "ended"
            return None
        result = wait_for(found, timeout)
        return None if result in (None, "ended") else result

    def settle(self, quiet=0.6, timeout=60):
        """Waits until no frame has been swapped for `quiet` seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            swaps = read_swaps(self.log)
            last = swaps[-1][0] if swaps else self.start
            if time.monotonic() - last >= quiet:
                return
            time.sleep(0.05)

    def geometry(self):
        if self.window is None:
            self.window = wait_for(self.find_window, 30, 0.1)
        out = self.screen.xdotool("getwindowgeometry", "--shell", self.window)
        g = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def drag(self, seconds, turn_to_top=False, profile=None):
        """Drags to and fro for `seconds`: (median frame ms, kernel share, frames measured)."""
        x, y, w, h = self.geometry()
        cx, cy = x + w // 2, y + h // 2
        self.screen.xdotool("mousemove", cx, cy)
        time.sleep(0.2)
        if turn_to_top:
            # Half the view's height of vertical drag turns a front view to look from above.
            steps = 24
            self.screen.xdotool("mousedown", 1)
            self.screen.xdotool(*sum([["mousemove_relative", "--", 0, self.view[1] // 2 // steps,
                                       "sleep", "0.01"] for _ in range(steps)], []))
            self.screen.xdotool("mouseup", 1)
            self.settle()
            self.screen.xdotool("mousemove", cx, cy)
        # To and fro by 40 pixels, a move every 8 ms: far more moves than frames.
        moves = []
        for k in range(int(seconds / 0.008)):
            dx = 4 if (k // 10) % 2 == 0 else -4
            moves += ["mousemove_relative", "--", dx, 0, "sleep", "0.008"]
        self.screen.xdotool("mousedown", 1)
        driver = subprocess.Popen(["xdotool", *map(str, moves)], env=self.screen.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pid = self.process.pid
        time.sleep(0.5)  # the first frames of a drag
        begin = time.monotonic()
        ticks0 = cpu_ticks(pid)
        recorder = None
        if profile:
            recorder = subprocess.Popen(["perf", "record", "-g", "-q", "-o", profile, "-p",
                                         str(pid)], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        driver.wait()
        end = time.monotonic()
        ticks1 = cpu_ticks(pid)
        if recorder:
            recorder.send_signal(signal.SIGINT)
            recorder.wait()
        self.screen.xdotool("mouseup", 1)
        times = [t for t, _, _, _ in read_swaps(self.log) if begin <= t <= end]
        gaps = [b - a for a, b in zip(times, times[1:])]
        user, system = ticks1[0] - ticks0[0], ticks1[1] - ticks0[1]
        share = system / (user + system) if user + system else float("nan")
        return (statistics.median(gaps) * 1e3 if gaps else float("nan")), share, len(gaps)

    def stop(self):
        """Peak memory in MB and the program's standard error; the program is ended."""
        mb = peak_mb(self.process.pid)
        os.killpg(self.process.pid, signal.SIGTERM)
        try:
            _, err = self.process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            _, err = self.process.communicate()
        os.unlink(self.log)
        return mb, err.decode(errors="replace")


def scenora_window(screen, scenora, config):
    """A function that finds Scenora's main window: the one of its process with a title."""
    def find(pid_holder):
        def finder():
            ids = screen.xdotool("search", "--onlyvisible", "--pid", pid_holder[0],
                                 "--name", " - Scenora$").split()
            return ids[0] if ids else None
        return finder
    return find


def prepare_scenora_place(screen, scenora, config, view=VIEW):
    """Makes Scenora's settings in `config` remember a main window whose view is `view`."""
    env = dict(screen.env, XDG_CONFIG_HOME=config)
    run = WindowRun(screen, [scenora], env, None, view=(0, 0))
    pid = [run.process.pid]
    run.find_window = scenora_window(screen, scenora, config)(pid)
    wait_for(lambda: read_swaps(run.log), 60)
    run.settle()
    _, _, fw, fh = run.geometry()
    _, vw, vh, _ = read_swaps(run.log)[-1]
    screen.xdotool("windowsize", run.window, fw + view[0] - vw, fh + view[1] - vh)
    wait_for(lambda: any((w, h) == view for _, w, h, _ in read_swaps(run.log)), 30)
    run.settle()
    # Closed through the window manager, as a user closes it: the place is saved on the way out.
    screen.xdotool("windowactivate", "--sync", run.window)
    screen.xdotool("key", "--clearmodifiers", "alt+F4")
    try:
        run.process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        os.killpg(run.process.pid, signal.SIGKILL)
        run.process.wait()
    sizes = {(w, h) for _, w, h, _ in read_swaps(run.log)}
    os.unlink(run.log)
    if view not in sizes:
        sys.exit(f"could not give Scenora's window a {view[0]}x{view[1]} view (saw {sizes})")


def measure_scenora(screen, scenora, config, scene, drag_seconds, profile=None, times=False):
    env = dict(screen.env, XDG_CONFIG_HOME=config)
    if times:
        env["SCENORA_RENDER_TIMES"] = "1"
    run = WindowRun(screen, [scenora, scene], env, None)
    pid = [run.process.pid]
    run.find_window = scenora_window(screen, scenora, config)(pid)
    return finish(run, drag_seconds, True, profile)


def measure_f3d(screen, scene, drag_seconds, profile=None):
    cmd = ["f3d", "--resolution", f"{VIEW[0]},{VIEW[1]}", scene]
    run = WindowRun(screen, cmd, screen.env, None)

    def find():
        ids = screen.xdotool("search", "--onlyvisible", "--name", "^F3D").split()
        return ids[0] if ids else None
    run.find_window = find
    return finish(run, drag_seconds, False, profile)


def finish(run, drag_seconds, turn_to_top, profile):
    first = run.first_picture()
    if first is None:
        mb, err = run.stop()
        sys.exit(f"no picture of the scene came on screen\n{err}")
    run.settle()
    # The picture at rest: the last swap of the scene before the drag (a window that shows a
    # cheaper first frame draws its full one after it).
    shown = [t for t, w, h, scene in read_swaps(run.log) if scene and (w, h) == run.view]
    resting = shown[-1] - run.start
    frame, share, frames = run.drag(drag_seconds, turn_to_top, profile)
    mb, err = run.stop()
    return {"first": first[0], "swaps": first[1], "resting": resting, "frame": frame,
            "kernel": share, "frames": frames, "mb": mb, "stderr": err}


def window_measures(scenora, pairs, runs, drag_seconds=4.0, profile_dir=None, log=print):
    """Alternated runs of Scenora's window and f3d's on each (label, drawing, 3DS scene):
    {(label, program): [result, ...]}. `drag_seconds` may be a function of the label."""
    results = {}
    have_f3d = shutil.which("f3d") is not None
    with Screen() as screen, tempfile.TemporaryDirectory(prefix="scenora_window_") as config:
        prepare_scenora_place(screen, scenora, config)
        for label, drawing, peer_scene in pairs:
            seconds = drag_seconds(label) if callable(drag_seconds) else drag_seconds
            for r in range(runs):
                profile = None
                if profile_dir and r == runs - 1:
                    os.makedirs(profile_dir, exist_ok=True)
                    profile = os.path.join(profile_dir, f"scenora_drag_{label}.data")
                results.setdefault((label, "scenora"), []).append(
                    measure_scenora(screen, scenora, config, drawing, seconds, profile,
                                    times=True))
                if have_f3d and peer_scene:
                    if profile:
                        profile = os.path.join(profile_dir, f"f3d_drag_{label}.data")
                    results.setdefault((label, "f3d"), []).append(
                        measure_f3d(screen, peer_scene, seconds, profile))
            log(f"measured the window on {label}")
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--drag", type=float, default=4.0, help="seconds of dragging")
    parser.add_argument("--profile", help="folder for perf profiles of the drag")
    parser.add_argument("--scenora", default=os.path.join(BUILD, "src", "app", "scenora"))
    parser.add_argument("scene")
    parser.add_argument("peer_scene", nargs="?")
    args = parser.parse_args()
    label = os.path.splitext(os.path.basename(args.scene))[0]
    results = window_measures(os.path.abspath(args.scenora),
                              [(label, os.path.abspath(args.scene),
                                args.peer_scene and os.path.abspath(args.peer_scene))],
                              args.runs, args.drag, args.profile,
                              log=lambda s: print(s, file=sys.stderr))
    for (lab, program), rs in results.items():
        med = {k: statistics.median(r[k] for r in rs) for k in
               ("first", "swaps", "resting", "frame", "kernel", "frames", "mb")}
        print(f"{lab} {program}: first picture {med['first']:.3f} s ({med['swaps']:.0f} swaps), "
              f"at rest {med['resting']:.3f} s, "
              f"drag frame {med['frame']:.1f} ms ({med['frames']:.0f} frames, kernel "
              f"{100 * med['kernel']:.0f} %), peak {med['mb']:.0f} MB")
        for r in rs:
            for line in r["stderr"].splitlines():
                if "phases" in line:
                    print("   ", line)


if __name__ == "__main__":
    main()
