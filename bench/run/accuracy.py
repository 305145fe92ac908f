#!/usr/bin/env python3
"""The accuracy table of the measuring run: ostrane-cli measure on the synthetic scene for each
flow speed, direction quadrant, frame delay and particle size, reported as the mean measured
velocity over the set one and the error of the circular mean direction.

Real time: every configuration films the scene for --seconds. Two run at a time.
Usage: bench/run/accuracy.py BUILD_DIR [--seconds S] [--out FILE.md]

With --auto the runs use the automatic capture delay (measure --auto-delay), starting from
500 ms, for speeds down to 2 um/s; only the points logged after the first --settle seconds
count (the delay needs them to follow the flow), and the table gives the delay each run ended
at and how many of the counted points were below resolution.
Usage: bench/run/accuracy.py BUILD_DIR --auto [--seconds S] [--settle S] [--directions D,D]

--method correlation measures by correlation instead of the difference method; --sizes
small or large limits the particle sizes.
"""
import argparse
import concurrent.futures
import json
import math
import os
import subprocess
import sys
import re
import tempfile
import time

SPEEDS = [10, 25, 50, 100, 300]          # micrometres per second
DIRECTIONS = [30, 120, 210, 300]         # one in each quadrant
DELAYS = [250, 500, 1000]                # milliseconds
SIZES = {"small": 1.5, "large": 3.0}     # smallest particle radius in pixels (radii r to 2r)
UM_PER_PIXEL = (2100 / 320 + 1600 / 240) / 2


AUTO_SPEEDS = [2, 5, 10, 25, 50, 100, 300]
AUTO_START_DELAY = 500
CAPTURE_DELAY = re.compile(r"Capture delay (\d+) ms")


def run_one(cli, seconds, speed, direction, delay, size, auto=False, settle=0.0,
            method="particles"):
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "profile.ini")
        log = os.path.join(work, "logger.log")
        with open(profile, "w") as f:
            f.write("[Simulator]\nParticleRadius=%s\nSeed=%d\n" %
                    (SIZES[size], 1000 + speed + direction + delay))
            if auto:
                # The delays the run chose are DEBUG records of its diagnostic log.
                f.write("[LOGGER]\nLEVEL=0\nFILENAME=%s\n" % log)
        env = dict(os.environ, OSTRANE_PROFILE=profile)
        started = time.time()
        out = subprocess.run(
            [cli, "measure", "--out", os.path.join(work, "a.vnl"), "--seconds", str(seconds),
             "--card", "1", "--flow-speed", str(speed), "--flow-direction", str(direction),
             "--frame-delay", str(delay), "--azimuth", "0", "--json"] +
            (["--auto-delay"] if auto else []) + ["--method", method],
            cwd=work, env=env, capture_output=True, text=True)
        final_delay = delay
        if auto and os.path.exists(log):
            with open(log, errors="replace") as f:
                for m in CAPTURE_DELAY.finditer(f.read()):
                    final_delay = int(m.group(1))
    if out.returncode != 0:
        # A run that failed is no accuracy figure: the table is not made.
        raise RuntimeError(f"measure at {speed} um/s, {direction} degrees, delay {delay} ms, "
                           f"{size} particles ended with {out.returncode}: {out.stderr.strip()}")
    lines = [json.loads(l) for l in out.stdout.splitlines() if l.startswith("{")]
    points = [l for l in lines if "time" in l and l["time"] >= started + settle]
    return {"speed": speed, "direction": direction, "delay": delay, "size": size,
            "points": points, "final_delay": final_delay}


def summarise(results):
    """Velocity ratio and direction error over all directions of one speed, delay and size."""
    points = [p for r in results for p in r["points"]]
    n = len(points)
    if n == 0:
        return None
    speed = results[0]["speed"]
    ratio = sum(p["velocity"] for p in points) / n / speed
    errors = []
    for r in results:
        if not r["points"]:
            continue
        s = sum(math.sin(math.radians(p["direction"])) for p in r["points"])
        c = sum(math.cos(math.radians(p["direction"])) for p in r["points"])
        mean = math.degrees(math.atan2(s, c)) % 360
        errors.append((mean - r["direction"] + 180) % 360 - 180)
    below = sum(1 for p in points if p.get("belowResolution"))
    delays = sorted(r["final_delay"] for r in results)
    return {"n": n, "ratio": ratio, "dir_err": max(errors, key=abs), "below": below,
            "delays": delays}


def auto_table(results, directions, sizes):
    lines = ["| particles | delay ms (start, end) | speed um/s | shift px | points | "
             "below resolution | velocity ratio | worst direction error |",
             "|---|---|---|---|---|---|---|---|"]
    for size in sizes:
        for speed in AUTO_SPEEDS:
            group = [r for r in results if r["size"] == size and r["speed"] == speed]
            s = summarise(group)
            if s is None:
                lines.append(f"| {size} | {AUTO_START_DELAY} | {speed} | - | 0 | - | - | - |")
                continue
            low, high = s["delays"][0], s["delays"][-1]
            ends = f"{low}" if low == high else f"{low} to {high}"
            shift = speed * (low + high) / 2 / 1000 / UM_PER_PIXEL
            lines.append(f"| {size} | {AUTO_START_DELAY}, {ends} | {speed} | {shift:.1f} | "
                         f"{s['n']} | {s['below']} | {s['ratio']:.3f} | {s['dir_err']:+.1f} |")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seconds", type=float, default=12)
    ap.add_argument("--out")
    ap.add_argument("--auto", action="store_true")
    ap.add_argument("--settle", type=float, default=60)
    ap.add_argument("--directions", default=",".join(map(str, DIRECTIONS)))
    ap.add_argument("--method", default="particles", choices=["particles", "correlation"])
    ap.add_argument("--sizes", default=",".join(SIZES))
    a = ap.parse_args()
    sizes = a.sizes.split(",")
    cli = os.path.abspath(os.path.join(a.build, "tools", "ostrane-cli", "ostrane-cli"))
    directions = [int(d) for d in a.directions.split(",")]
    if a.auto:
        jobs = [(s, d, AUTO_START_DELAY, z) for z in sizes for s in AUTO_SPEEDS for d in directions]
    else:
        jobs = [(s, d, dl, z) for z in sizes for dl in DELAYS for s in SPEEDS for d in directions]
    settle = a.settle if a.auto else 0.0
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            results = list(pool.map(
                lambda j: run_one(cli, a.seconds, *j, auto=a.auto, settle=settle,
                                  method=a.method), jobs))
    except RuntimeError as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    with open(os.path.join(tempfile.gettempdir(), "ostrane-accuracy.json"), "w") as f:
        json.dump(results, f)

    if a.auto:
        table = auto_table(results, directions, sizes)
        print(table)
        if a.out:
            with open(a.out, "w") as f:
                f.write(table + "\n")
        return 0

    lines = ["| particles | delay ms | speed um/s | shift px | points | velocity ratio | "
             "worst direction error |", "|---|---|---|---|---|---|---|"]
    for size in sizes:
        for delay in DELAYS:
            for speed in SPEEDS:
                group = [r for r in results
                         if r["size"] == size and r["delay"] == delay and r["speed"] == speed]
                s = summarise(group)
                shift = speed * delay / 1000 / UM_PER_PIXEL
                if s is None:
                    lines.append(f"| {size} | {delay} | {speed} | {shift:.1f} | 0 | - | - |")
                else:
                    lines.append(f"| {size} | {delay} | {speed} | {shift:.1f} | {s['n']} | "
                                 f"{s['ratio']:.3f} | {s['dir_err']:+.1f} |")
    table = "\n".join(lines)
    print(table)
    if a.out:
        with open(a.out, "w") as f:
            f.write(table + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
