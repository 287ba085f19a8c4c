#!/usr/bin/python3
"""The pace of model.step(n) from Python against ferlan-batch --steps n.

Alternates the two on the default grid (a fresh start-up model each time),
each timed around its iterations alone: ferlan-batch's own ms/step figure,
and perf_counter around model.step(n). Prints the medians per iteration and
their ratio.

    PYTHONPATH=build/src/python /usr/bin/python3 bench/python_pace.py \\
        build/tools/ferlan-batch [--rounds 15] [--steps 100] [--threads N]
"""
import argparse
import os
import re
import statistics
import subprocess
import time

import ferlan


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

    batch_ms, python_ms = [], []
    for _ in range(args.rounds):
        out = subprocess.run([args.batch, "--steps", str(args.steps)], env=env, capture_output=True, text=True,
                             check=True).stdout
        batch_ms.append(float(re.search(r"([0-9.]+) ms/step", out).group(1)))

        model = ferlan.Model()
        t0 = time.perf_counter()
        model.step(args.steps)
        python_ms.append((time.perf_counter() - t0) * 1000.0 / args.steps)
        del model

    b, p = statistics.median(batch_ms), statistics.median(python_ms)
    print(f"grid 100 x 50 x 50, {args.steps} steps, {args.rounds} rounds each, alternating, "
          f"threads {args.threads or 'default'}")
    print(f"ferlan-batch    median {b:.3f} ms/step (min {min(batch_ms):.3f}, max {max(batch_ms):.3f})")
    print(f"model.step      median {p:.3f} ms/step (min {min(python_ms):.3f}, max {max(python_ms):.3f})")
    print(f"Python / batch  {p / b:.4f}")


if __name__ == "__main__":
    main()
