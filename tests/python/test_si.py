"""A project of Model = SI opens as the SI model: its steps, fields, energy
budget and state files are ferlan-batch's for the same project, and the
calls of the classic model alone are refused."""
import csv
import pathlib
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import ferlan
from conftest import EXAMPLES, ROOM, ROOM_SI, assert_same_files, run_batch

SI_HEADER_BYTES = 8 + 3 * 4 + 8


def si_dump_fields(path):
    """An SI dump's sizes, cell size and fields as (N1, N2, N3) arrays; every
    value finite, so that two runs that both blew up do not pass as equal."""
    data = pathlib.Path(path).read_bytes()
    assert data[:8] == b"FERLDSI1"
    n = tuple(int(x) for x in np.frombuffer(data, dtype="<i4", count=3, offset=8))
    cell = float(np.frombuffer(data, dtype="<f8", count=1, offset=20)[0])
    values = np.frombuffer(data, dtype="<f8", offset=SI_HEADER_BYTES).reshape(len(ferlan.SI_FIELD_NAMES), *n)
    assert np.isfinite(values).all()
    return n, cell, dict(zip(ferlan.SI_FIELD_NAMES, values))


def si_model():
    m = ferlan.Model.open(ROOM_SI)
    assert m.model == "SI"
    return m


def test_the_model_says_which_it_is():
    m = si_model()
    assert ferlan.Model.open(ROOM).model == "classic"
    assert ferlan.Model(5, 4, 3).model == "classic"
    assert m.cell_size == 0.1 and m.size == (40, 20, 20)
    assert ferlan.SI_FIELD_NAMES == ("U1", "U2", "U3", "P", "T", "Smoke", "HRR")
    assert list(m.fields) == list(ferlan.SI_FIELD_NAMES) and len(m.fields) == 7
    assert "Smoke" in m.fields and "Rho" not in m.fields
    assert repr(m) == "<ferlan.Model SI 40 x 20 x 20 of 0.1 m>"
    # At rest at the ambient temperature before the first step.
    assert m.time == 0.0 and m.iteration == 0
    assert (m.fields["T"] == 20.0).all() and not m.fields["U2"].any()


# Python's calls and ferlan-batch's options for the same run.
RUNS = [
    ("steps", lambda m: m.step(7), ["--steps", 7]),
    ("steps in parts", lambda m: (m.step(3), m.step(0), m.step(4)), ["--steps", 7]),
    ("time", lambda m: m.run_to(0.4), ["--time", 0.4]),
    ("time in parts", lambda m: (m.run_to(0.1), m.run_to(0.05), m.run_to(0.4)), ["--time", 0.4]),
    ("dt", lambda m: (setattr(m, "dt", 0.02), m.step(5)), ["--dt", 0.02, "--steps", 5]),
    ("fire", lambda m: (setattr(m, "fire_peak", 30.0), setattr(m, "fire_growth", 5.0), m.new_calculation(),
                        m.step(6)),
     ["--fire-peak", 30, "--fire-growth", 5, "--steps", 6]),
]


@pytest.mark.parametrize("threads", [1, 3])
@pytest.mark.parametrize("name,calls,args", RUNS, ids=[r[0] for r in RUNS])
def test_dump_and_fields_are_ferlan_batch_s(tmp_path, threads, name, calls, args):
    run_batch(["--project", ROOM_SI, *args, "--dump", tmp_path / "batch.dump", "--vtk", tmp_path / "batch.vti"],
              threads=threads)
    m = si_model()
    m.threads = threads
    calls(m)
    m.write_dump(tmp_path / "py.dump")
    m.write_vti(tmp_path / "py.vti")
    assert_same_files(tmp_path / "py.dump", tmp_path / "batch.dump")
    assert_same_files(tmp_path / "py.vti", tmp_path / "batch.vti")
    n, cell, dumped = si_dump_fields(tmp_path / "batch.dump")
    assert (n, cell) == (m.size, m.cell_size)
    for f in ferlan.SI_FIELD_NAMES:
        view = m.fields[f]
        assert view.dtype == np.float64 and view.shape == n
        assert view.tobytes() == dumped[f].tobytes(), f
    assert m.fields["T"].max() > 20.0 and m.fields["HRR"].max() > 0.0


def read_hrr(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0] == list(ferlan.EnergyBudget._fields)
    return [tuple(int(v) if i == 0 else float(v) for i, v in enumerate(r)) for r in rows[1:]]


def test_time_heat_release_and_energy_are_the_hrr_rows(tmp_path):
    m = si_model()
    m.fire_growth = 50.0  # a t^2 fire: Q changes from step to step
    run_batch(["--project", ROOM_SI, "--fire-growth", 50, "--time", 0.3, "--hrr", tmp_path / "hrr.csv"])
    rows = read_hrr(tmp_path / "hrr.csv")
    ours = []
    while m.time < 0.3:
        # One step at a time, as far as --time 0.3 goes: the last one ends on it.
        r = m.step(1) if m.time + m.dt < 0.3 else m.run_to(0.3)
        assert (r.iteration, r.time, r.heat_release) == (m.iteration, m.time, m.heat_release)
        e = m.energy
        assert (e.step, e.time, e.hrr_kw) == (m.iteration, m.time, m.heat_release)
        ours.append(tuple(e))
    assert ours == rows
    assert len(rows) > 3 and rows[-1][1] == 0.3
    assert len({r[2] for r in rows}) == len(rows)  # Q grows
    assert abs(rows[-1][7]) < 1e-9 * rows[-1][4]  # the sealed room keeps its heat


def test_probe_is_the_probe_csv_row(tmp_path):
    run_batch(["--project", ROOM_SI, "--steps", 5, "--probe", 10, 12, 10, "--csv", tmp_path / "p.csv"])
    with open(tmp_path / "p.csv", newline="") as f:
        last = list(csv.reader(f))[-1]
    m = si_model()
    m.step(5)
    s = m.probe(10, 12, 10)
    assert type(s).__name__ == "SiProbeSample"
    assert [s.iteration, *s[1:]] == [int(last[0]), *map(float, last[1:])]


def test_a_state_goes_on_in_the_other_runner_to_the_same_bytes(tmp_path):
    run_batch(["--project", ROOM_SI, "--steps", 7, "--dump", tmp_path / "straight.dump"])
    # Python saves, ferlan-batch goes on.
    m = si_model()
    m.step(3)
    m.save_state(tmp_path / "py.state")
    run_batch(["--project", ROOM_SI, "--steps", 3, "--checkpoint", tmp_path / "batch.state"])
    assert_same_files(tmp_path / "py.state", tmp_path / "batch.state")
    run_batch(["--restart", tmp_path / "py.state", "--steps", 4, "--dump", tmp_path / "batch_on.dump"])
    assert_same_files(tmp_path / "batch_on.dump", tmp_path / "straight.dump")
    # ferlan-batch saves, Python goes on, in a model of another project.
    other = si_model()
    other.step(2)
    other.load_state(tmp_path / "batch.state")
    assert (other.iteration, other.time) == (m.iteration, m.time)
    other.step(4)
    other.write_dump(tmp_path / "py_on.dump")
    assert_same_files(tmp_path / "py_on.dump", tmp_path / "straight.dump")
    # And the time and budget go on with the state.
    m.step(4)
    assert other.energy[:2] == m.energy[:2] and other.energy[4:] == m.energy[4:]


def test_a_bad_state_leaves_the_model_as_it_was(tmp_path):
    m = si_model()
    m.step(2)
    m.write_dump(tmp_path / "before.dump")
    classic = ferlan.Model(5, 4, 3)
    run_batch(["--size", 5, 4, 3, "--steps", 1, "--checkpoint", tmp_path / "classic.state"])
    (tmp_path / "junk.state").write_bytes(b"FERLSIS1" + bytes(40))
    for path, error in [(tmp_path / "classic.state", ValueError), (tmp_path / "junk.state", ValueError),
                        (tmp_path / "missing.state", OSError)]:
        with pytest.raises(error) as e:
            m.load_state(path)
        assert str(path) in str(e.value)
    m.write_dump(tmp_path / "after.dump")
    assert_same_files(tmp_path / "after.dump", tmp_path / "before.dump")
    assert classic.model == "classic"


REFUSED_ON_SI = [
    ("ignite", lambda m: m.ignite()),
    ("set_field", lambda m: m.set_field("T", 2, 2, 2, 1.0)),
    ("writable", lambda m: m.writable()),
    ("load", lambda m: m.load(ROOM)),
    ("load_cells", lambda m: m.load_cells(ROOM)),
    ("load_set", lambda m: m.load_set(ROOM)),
]
REFUSED_ON_CLASSIC = [
    ("run_to", lambda m: m.run_to(1.0)),
    ("energy", lambda m: m.energy),
    ("save_state", lambda m: m.save_state("never.state")),
    ("load_state", lambda m: m.load_state(ROOM)),
]


@pytest.mark.parametrize("name,call", REFUSED_ON_SI, ids=[c[0] for c in REFUSED_ON_SI])
def test_the_classic_model_s_calls_are_refused_on_an_si_model(tmp_path, name, call):
    m = si_model()
    m.step(2)
    m.write_dump(tmp_path / "before.dump")
    with pytest.raises(ValueError, match=r"is for the classic model; this model is SI"):
        call(m)
    m.write_dump(tmp_path / "after.dump")
    assert_same_files(tmp_path / "after.dump", tmp_path / "before.dump")
    with pytest.raises(ValueError):
        m.cells[0, 0, 0] = 0  # the codes are a read-only copy


@pytest.mark.parametrize("name,call", REFUSED_ON_CLASSIC, ids=[c[0] for c in REFUSED_ON_CLASSIC])
def test_the_si_model_s_calls_are_refused_on_a_classic_model(tmp_path, name, call, monkeypatch):
    monkeypatch.chdir(tmp_path)
    m = ferlan.Model.open(ROOM)
    with pytest.raises(ValueError, match=r"is for the SI model; this model is classic"):
        call(m)
    assert not (tmp_path / "never.state").exists()
    assert m.cell_size is None


@pytest.mark.parametrize("value", [-1.0, float("nan"), float("inf")])
def test_a_time_ferlan_batch_refuses_is_refused(value):
    m = si_model()
    with pytest.raises(ValueError, match=r"^--time must be a number of seconds"):
        m.run_to(value)
    assert m.iteration == 0
    with pytest.raises(ValueError, match=r"^--steps must be"):
        m.step(-1)
    with pytest.raises(ferlan.FieldNameError, match=r"the fields are U1 U2 U3 P T Smoke HRR"):
        m.fields["Rho"]


def test_a_new_calculation_starts_the_si_model_again(tmp_path):
    m = si_model()
    m.dt = 0.03
    m.step(4)
    m.new_calculation()
    assert (m.iteration, m.time, m.heat_release, m.dt) == (0, 0.0, 0.0, 0.03)
    m.step(3)
    m.write_dump(tmp_path / "py.dump")
    run_batch(["--project", ROOM_SI, "--dt", 0.03, "--steps", 3, "--dump", tmp_path / "batch.dump"])
    assert_same_files(tmp_path / "py.dump", tmp_path / "batch.dump")


def test_steps_let_other_threads_run():
    m = si_model()
    m.threads = 1
    result = {}

    def steps():
        result["start"] = time.perf_counter()
        m.step(60)
        result["end"] = time.perf_counter()

    worker = threading.Thread(target=steps)
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    during = [t for t in ticks if result["start"] < t < result["end"]]
    span = result["end"] - result["start"]
    assert len(during) > 100
    tenths = {int((t - result["start"]) * 10 / span) for t in during}
    assert len(tenths) >= 7, sorted(tenths)


# Ctrl-C during a long run_to(): the run stops between two steps with
# KeyboardInterrupt, where as many steps of a model of its own take it.
INTERRUPTED_RUN = r'''
import os, signal, sys, threading, time
import ferlan

m = ferlan.Model.open(sys.argv[1])
def interrupt():
    while True:
        try:
            m.time
        except RuntimeError:
            break
        time.sleep(0.001)
    time.sleep(0.1)
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=interrupt, daemon=True).start()
try:
    m.run_to(1e9)
    print("returned")
except KeyboardInterrupt:
    n = m.iteration
    again = ferlan.Model.open(sys.argv[1])
    again.step(n)
    same = all(m.fields[f].tobytes() == again.fields[f].tobytes() for f in m.fields)
    print("interrupted", n, same, m.time == again.time, m.energy == again.energy)
'''


def test_ctrl_c_stops_a_long_run_at_a_whole_step():
    done = subprocess.run([sys.executable, "-c", INTERRUPTED_RUN, str(ROOM_SI)], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    word, n, same, time_same, energy_same = done.stdout.split()
    assert word == "interrupted" and int(n) > 0
    assert (same, time_same, energy_same) == ("True", "True", "True"), done.stdout




DEVICE_LINES = ["det T 10 2 10 trip 40 up lag 2.5", "box T 8 2 8 12 4 12 mean", "hot upper 12 2 14 12 19 14"]
EVENT_LINES = ["at 3 open 24 9 9 24 19 12", "on det fire-stop"]


def batch_device_args():
    return [a for d in DEVICE_LINES for a in ("--device", d)] + [a for e in EVENT_LINES for a in ("--event", e)]


def si_model_with_devices():
    m = si_model()
    for d in DEVICE_LINES:
        m.add_device(d)
    for e in EVENT_LINES:
        m.add_event(e)
    return m


def test_devices_and_trips_are_ferlan_batch_s_rows(tmp_path):
    """The example's devices and three more, with a door opened at 3 s and
    the fire stopped by a trip: Python's values after every step are the
    --devc rows, its trips the log's, at the SI model's time."""
    run_batch(["--project", ROOM_SI, "--steps", 500, "--devc", tmp_path / "d.csv", "--devc-log", tmp_path / "l.csv",
               *batch_device_args()])
    m = si_model_with_devices()
    rows = []
    for _ in range(500):
        m.step(1)
        rows.append([str(m.iteration), repr(m.time), *(repr(v) for v in m.devices.values())])
    with open(tmp_path / "d.csv") as f:
        written = list(csv.reader(f))
    assert written[0] == ["iteration", "time", *m.devices.keys()]
    assert [[r[0], *(repr(float(x)) for x in r[1:])] for r in written[1:]] == rows
    with open(tmp_path / "l.csv") as f:
        trips = [(r[3], int(r[0]), float(r[1])) for r in csv.reader(f) if r[2] == "trip"]
    assert trips and m.trips == trips
    assert "det" in [name for name, _, _ in m.trips]  # the trip that stops the fire
    assert m.energy.hrr_kw == 0.0  # the fire stopped


def test_a_state_carries_the_devices_in_either_runner(tmp_path):
    """Saved in the middle of the detector's lag: ferlan-batch and Python
    continue its rows to the bit."""
    run_batch(["--project", ROOM_SI, "--steps", 400, "--devc", tmp_path / "whole.csv", *batch_device_args()])
    m = si_model_with_devices()
    m.step(250)
    assert m.trips == [] or all(t[1] > 0 for t in m.trips)
    m.save_state(tmp_path / "py.state")
    run_batch(["--project", ROOM_SI, "--steps", 250, "--checkpoint", tmp_path / "batch.state", *batch_device_args()])
    assert_same_files(tmp_path / "py.state", tmp_path / "batch.state")
    run_batch(["--restart", tmp_path / "py.state", "--steps", 150, "--devc", tmp_path / "rest.csv"])
    whole = (tmp_path / "whole.csv").read_text().splitlines()
    rest = (tmp_path / "rest.csv").read_text().splitlines()
    assert rest == [whole[0], *whole[251:]]
    other = si_model()
    other.load_state(tmp_path / "batch.state")
    assert list(other.devices) == list(m.devices)
    other.step(150)
    m.step(150)
    assert other.devices == m.devices and other.trips == [t for t in m.trips if t[1] > 250]


def test_a_device_of_a_field_the_si_model_has_not_is_refused():
    m = si_model()
    before = dict(m.devices)
    for line in ["r Rho 2 2 2", "f Fuel 2 2 2 3 3 3 sum"]:
        with pytest.raises(ValueError, match=r"a field the SI model has not"):
            m.add_device(line)
    assert m.devices == before
    m.step(1)
