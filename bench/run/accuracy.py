#!/usr/bin/env python3
"""The accuracy table of the measuring run: ostrane-cli measure on the synthetic scene for each
flow speed, direction quadrant, frame delay and particle size, reported as the mean measured
velocity over the set one and the error of the circular mean direction.

Real time: every configuration films the scene for --seconds. Two run at a time.
Usage: bench/run/accuracy.py BUILD_DIR [--seconds S] [--out FILE.md]
"""
import argparse
import concurrent.futures
import json
import math
import os
import subprocess
import sys
import tempfile

SPEEDS = [10, 25, 50, 100, 300]          # micrometres per second
DIRECTIONS = [30, 120, 210, 300]         # one in each quadrant
DELAYS = [250, 500, 1000]                # milliseconds
SIZES = {"small": 1.5, "large": 3.0}     # smallest particle radius in pixels (radii r to 2r)
UM_PER_PIXEL = (2100 / 320 + 1600 / 240) / 2


def run_one(cli, seconds, speed, direction, delay, size):
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "profile.ini")
        with open(profile, "w") as f:
            f.write("[Simulator]\nParticleRadius=%s\nSeed=%d\n" %
                    (SIZES[size], 1000 + speed + direction + delay))
        env = dict(os.environ, OSTRANE_PROFILE=profile)
        out = subprocess.run(
            [cli, "measure", "--out", os.path.join(work, "a.vnl"), "--seconds", str(seconds),
             "--card", "1", "--flow-speed", str(speed), "--flow-direction", str(direction),
             "--frame-delay", str(delay), "--azimuth", "0", "--json"],
            cwd=work, env=env, capture_output=True, text=True)
    if out.returncode != 0:
        # A run that failed is no accuracy figure: the table is not made.
        raise RuntimeError(f"measure at {speed} um/s, {direction} degrees, delay {delay} ms, "
                           f"{size} particles ended with {out.returncode}: {out.stderr.strip()}")
    lines = [json.loads(l) for l in out.stdout.splitlines() if l.startswith("{")]
    points = [l for l in lines if "time" in l]
    return {"speed": speed, "direction": direction, "delay": delay, "size": size,
            "points": points}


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
    return {"n": n, "ratio": ratio, "dir_err": max(errors, key=abs)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seconds", type=float, default=12)
    ap.add_argument("--out")
    a = ap.parse_args()
    cli = os.path.abspath(os.path.join(a.build, "tools", "ostrane-cli", "ostrane-cli"))
    jobs = [(s, d, dl, z) for z in SIZES for dl in DELAYS for s in SPEEDS for d in DIRECTIONS]
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            results = list(pool.map(lambda j: run_one(cli, a.seconds, *j), jobs))
    except RuntimeError as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    with open(os.path.join(tempfile.gettempdir(), "ostrane-accuracy.json"), "w") as f:
        json.dump(results, f)

    lines = ["| particles | delay ms | speed um/s | shift px | points | velocity ratio | "
             "worst direction error |", "|---|---|---|---|---|---|---|"]
    for size in SIZES:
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
