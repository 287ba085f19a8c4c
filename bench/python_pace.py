#!/usr/bin/python3
"""The pace of model.step(n) from Python against ferlan-batch --steps n.

Alternates the two on the default grid (a fresh start-up model each time)
and prints the medians per iteration and their ratio, measured two ways:

- wall time around the iterations alone: ferlan-batch's own ms/step figure,
  and perf_counter around model.step(n);
- processor time, for a machine that others share (run with --threads 1):
  ferlan-batch's child-process time of --steps n less that of --steps 0
  (the start-up and the reset), and process_time around model.step(n).

    PYTHONPATH=build/src/python /usr/bin/python3 bench/python_pace.py \\
        build/tools/ferlan-batch [--rounds 15] [--steps 100] [--threads N]
"""
import argparse
import os
import re
import resource
import statistics
import subprocess
import time

import ferlan


def child_seconds():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_batch(batch, steps, env):
    before = child_seconds()
    out = subprocess.run([batch, "--steps", str(steps)], env=env, capture_output=True, text=True, check=True).stdout
    return float(re.search(r"([0-9.]+) ms/step", out).group(1)), child_seconds() - before


def report(name, batch, python):
    b, p = statistics.median(batch), statistics.median(python)
    print(f"{name}: ferlan-batch median {b:.3f} ms/step (min {min(batch):.3f}, max {max(batch):.3f}); "
          f"model.step median {p:.3f} ms/step (min {min(python):.3f}, max {max(python):.3f}); "
          f"Python / batch {p / b:.4f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("batch")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--steps", type=int, default=100)
    parser.add_argument("--threads", type=int, default=0, help="FERLAN_THREADS for both (0: the default)")
    args = parser.parse_args()
    env = dict(os.environ)
    if args.threads:
        env["FERLAN_THREADS"] = str(args.threads)
        os.environ["FERLAN_THREADS"] = str(args.threads)

    wall = ([], [])
    cpu = ([], [])
    for _ in range(args.rounds):
        ms, secs = run_batch(args.batch, args.steps, env)
        _, setup = run_batch(args.batch, 0, env)
        wall[0].append(ms)
        cpu[0].append((secs - setup) * 1000.0 / args.steps)

        model = ferlan.Model()
        c0, t0 = time.process_time(), time.perf_counter()
        model.step(args.steps)
        t1, c1 = time.perf_counter(), time.process_time()
        wall[1].append((t1 - t0) * 1000.0 / args.steps)
        cpu[1].append((c1 - c0) * 1000.0 / args.steps)
        del model

    print(f"grid 100 x 50 x 50, {args.steps} steps, {args.rounds} rounds each, alternating, "
          f"threads {args.threads or 'default'}")
    report("wall", *wall)
    report("processor", *cpu)


if __name__ == "__main__":
    main()
