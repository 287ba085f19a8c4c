#!/usr/bin/python3
"""How big must the fire be to heat the ceiling of the example room?

Sweeps the fire curve's peak supply over five values on room.zvp (the
supply growing with the square of the time since ignition, as the room's
project file says, until it reaches the peak), runs each
for the same model time, and records for every run the largest temperature
under the ceiling and the model time at which it first passes a threshold.
Writes the table as CSV and the curves as a PNG plot.

    /usr/bin/python3 examples/study.py [--time 1.5] [--threshold 400]
                                       [--csv study.csv] [--png study.png]

The model's up is -y: row j = 1 of the room is its ceiling (walls), so the
gas under the ceiling is row j = 2, index 1 of the fields' second axis.
"""
import argparse
import csv
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402

import ferlan  # noqa: E402

ROOM = pathlib.Path(__file__).resolve().parent / "room.zvp"
PEAKS = (25.0, 50.0, 100.0, 200.0, 400.0)
UNDER_CEILING = 1  # j = 2
EVERY = 1  # iterations between two samples


def run(peak, model_time, threshold):
    """One run: the samples (time, hottest cell under the ceiling, heat
    release rate), the largest temperature and the first time above the
    threshold (None if never)."""
    model = ferlan.Model.open(ROOM)
    # Row j = 1 is the ceiling: walls across the whole room.
    assert (model.cells[:, 0, :] == 1).all(), "row j = 1 of the room is not its ceiling"
    # The file's curve, with the peak of this run.
    model.fire_peak = peak
    model.ignite()
    steps = round(model_time / model.dt)
    t = model.fields["T"]  # a view: it follows the model as it steps
    samples = []
    first = None
    while model.iteration < steps:
        result = model.step(min(EVERY, steps - model.iteration))
        hottest = float(t[:, UNDER_CEILING, :].max())
        samples.append((result.time, hottest, result.heat_release))
        if first is None and hottest > threshold:
            first = result.time
    return samples, max(s[1] for s in samples), first


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--time", type=float, default=1.5, help="model time of each run (default 1.5)")
    parser.add_argument("--threshold", type=float, default=600.0,
                        help="temperature under the ceiling to pass (default 600)")
    parser.add_argument("--csv", default="study.csv", help="the table (default study.csv)")
    parser.add_argument("--png", default="study.png", help="the plot (default study.png)")
    args = parser.parse_args(argv)

    runs = []
    for peak in PEAKS:
        samples, hottest, first = run(peak, args.time, args.threshold)
        runs.append((peak, samples, hottest, first))
        when = f"{first:.3f}" if first is not None else "never"
        print(f"peak {peak:6g}: largest T under the ceiling {hottest:8.2f}, above {args.threshold:g} at {when}")

    with open(args.csv, "w", newline="") as out:
        table = csv.writer(out)
        table.writerow(["fire_peak", "model_time", "largest_T_under_ceiling", "time_above_threshold", "threshold"])
        for peak, _, hottest, first in runs:
            table.writerow([repr(peak), repr(args.time), repr(hottest), "" if first is None else repr(first),
                            repr(args.threshold)])

    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.2), gridspec_kw={"width_ratios": [3, 2]})
    for peak, samples, _, _ in runs:
        left.plot([s[0] for s in samples], [s[1] for s in samples], label=f"peak {peak:g}")
    left.axhline(args.threshold, color="grey", linestyle="--", linewidth=1, label=f"threshold {args.threshold:g}")
    left.set_xlabel("model time")
    left.set_ylabel("hottest cell under the ceiling (j = 2)")
    left.set_title("Temperature under the ceiling, room.zvp")
    left.legend(fontsize="small")
    left.grid(alpha=0.3)

    peaks = [r[0] for r in runs]
    right.plot(peaks, [r[2] for r in runs], "o-", color="tab:red", label="largest T under the ceiling")
    right.set_xscale("log", base=2)
    right.set_xticks(peaks, [f"{p:g}" for p in peaks])
    right.set_xlabel("fire peak (fuel per unit time to the seat)")
    right.set_ylabel("largest T", color="tab:red")
    times = right.twinx()
    passed = [(r[0], r[3]) for r in runs if r[3] is not None]
    times.plot([p for p, _ in passed], [t for _, t in passed], "s--", color="tab:blue",
               label=f"time above {args.threshold:g}")
    times.set_ylabel(f"model time above {args.threshold:g}", color="tab:blue")
    times.set_ylim(0, args.time)
    right.set_title("The sweep")
    right.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(args.png, dpi=100)
    print(f"wrote {args.csv} and {args.png}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
