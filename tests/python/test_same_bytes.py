"""The same sequence in Python and in ferlan-batch gives the same bytes: the
dump, the project file and the VTK field file."""
import pytest

import ferlan
from conftest import ROOM, assert_same_files, run_batch


def write(tmp_path, name, text):
    path = tmp_path / name
    path.write_text(text)
    return path


# Each case: the ferlan-batch options (files from `files`, named by key)
# and the same sequence as calls on the module.
def default_grid(m, f):
    m.step(3)


def room_lit(m, f):
    m.ignite()
    m.step(20)


def room_dt_set(m, f):
    m.dt = 0.0005
    m.new_calculation()
    m.ignite()
    m.load_set(f["set"])
    m.step(15)


def cells_and_set(m, f):
    m.load_cells(f["cells"])
    m.dt = 0.001
    m.new_calculation()
    m.ignite()
    m.load_set(f["set"])
    m.step(4)


def room_set_field(m, f):
    # set_field does what one line of --set does.
    m.ignite()
    m.set_field("T", 10, 12, 10, 250.5)
    m.set_field("U2", 20, 5, 7, -1.25)
    m.set_field("Fuel", 10, 19, 10, 0.75)
    m.step(10)


def room_relit(m, f):
    # A calculation run, then a new one: nothing of the first may remain.
    m.ignite()
    m.step(7)
    m.new_calculation()
    m.ignite()
    m.step(10)


def room_fire_curve(m, f):
    # The options over the curve the room's project file gives.
    m.fire_peak = 40.0
    m.fire_growth = 500.0
    m.fire_end = 0.012
    m.ignite()
    m.step(20)


FILES = {
    "set": "T 10 12 10 250.5\nU2 20 5 7 -1.25\n# a comment\n\nFuel 10 19 10 0.75\n",
    "cells": "12 12 12 16\n3 3 3 1\n10 25 25 16\n50 10 20 4\n",
}

CASES = [
    ("default grid", [], None, default_grid),
    ("room lit", ["--project", ROOM, "--ignite", "--steps", 20], ROOM, room_lit),
    ("room, time step, set", ["--project", ROOM, "--dt", "0.0005", "--ignite", "--set", "{set}", "--steps", 15],
     ROOM, room_dt_set),
    ("cells and set on a small grid", ["--size", 60, 30, 40, "--cells", "{cells}", "--dt", "0.001", "--ignite", "--set", "{set}",
                                       "--steps", 4], (60, 30, 40), cells_and_set),
    ("room, fire curve", ["--project", ROOM, "--fire-peak", "40", "--fire-growth", "500", "--fire-end", "0.012",
                          "--ignite", "--steps", 20], ROOM, room_fire_curve),
    ("room, set_field", ["--project", ROOM, "--ignite", "--set", "{set}", "--steps", 10], ROOM, room_set_field),
]


def make_model(start, threads):
    if start is None:
        m = ferlan.Model()
    elif isinstance(start, tuple):
        m = ferlan.Model(*start)
    else:
        m = ferlan.Model.open(start)
    m.threads = threads
    return m


@pytest.mark.parametrize("threads", [1, 2])
@pytest.mark.parametrize("name,args,start,calls", CASES, ids=[c[0] for c in CASES])
def test_dump_is_ferlan_batch_s(tmp_path, threads, name, args, start, calls):
    files = {key: write(tmp_path, key + ".txt", text) for key, text in FILES.items()}
    args = [str(a).format(**files) for a in args]
    if "--steps" not in args:
        args += ["--steps", 3]
    run_batch(args + ["--dump", tmp_path / "batch.bin"], threads=threads)

    m = make_model(start, threads)
    calls(m, files)
    m.write_dump(tmp_path / "python.bin")
    assert_same_files(tmp_path / "python.bin", tmp_path / "batch.bin")


def test_a_new_calculation_leaves_nothing_of_the_last(tmp_path):
    run_batch(["--project", ROOM, "--ignite", "--steps", 10, "--dump", tmp_path / "batch.bin"])
    m = ferlan.Model.open(ROOM)
    room_relit(m, None)
    assert m.iteration == 10
    m.write_dump(tmp_path / "python.bin")
    assert_same_files(tmp_path / "python.bin", tmp_path / "batch.bin")


def test_project_and_field_files_are_ferlan_batch_s(tmp_path):
    run_batch(["--project", ROOM, "--dt", "0.002", "--ignite", "--steps", 5, "--save", tmp_path / "batch.zvp",
               "--vtk", tmp_path / "batch.vti"])
    m = ferlan.Model.open(ROOM)
    m.dt = 0.002
    m.new_calculation()
    m.ignite()
    m.save(tmp_path / "python.zvp")
    m.step(5)
    m.write_vti(tmp_path / "python.vti")
    assert_same_files(tmp_path / "python.zvp", tmp_path / "batch.zvp")
    assert_same_files(tmp_path / "python.vti", tmp_path / "batch.vti")


def test_probe_reads_the_row_of_the_probe_csv(tmp_path):
    run_batch(["--project", ROOM, "--ignite", "--steps", 6, "--probe", 10, 12, 10, "--csv", tmp_path / "p.csv"])
    last = (tmp_path / "p.csv").read_text().splitlines()[-1].split(",")
    m = ferlan.Model.open(ROOM)
    m.ignite()
    m.step(6)
    s = m.probe(10, 12, 10)
    assert s.iteration == int(last[0])
    # The CSV holds round-trip texts: float() of them gives the same double.
    assert [s.time, s.U1, s.U2, s.U3, s.P, s.Rho, s.T, s.Fuel] == [float(x) for x in last[1:]]


def test_painted_cells_are_the_cells_file_s(tmp_path):
    # Walls and a fire seat painted through the codes' view, against the
    # same codes given to ferlan-batch as a file.
    lines = [f"{i} {j} 10 1" for i in range(5, 10) for j in range(1, 31)] + ["30 28 20 16"]
    cells = write(tmp_path, "cells.txt", "\n".join(lines) + "\n")
    run_batch(["--size", 60, 30, 40, "--cells", cells, "--dt", "0.001", "--ignite", "--steps", 5, "--dump", tmp_path / "batch.bin"])

    m = ferlan.Model(60, 30, 40)
    m.cells[4:9, :, 9] = 1
    m.cells[29, 27, 19] = 16
    m.dt = 0.001
    m.new_calculation()
    assert m.ignite() == 1
    m.step(5)
    m.write_dump(tmp_path / "python.bin")
    assert_same_files(tmp_path / "python.bin", tmp_path / "batch.bin")


def test_cells_painted_between_steps_count_as_changed(tmp_path):
    # A wall painted after the run started must reach the next iteration
    # (the per-code lists are rebuilt): the run differs from one without it
    # in the wall's cells' velocity, which the wall holds at 0.
    m = ferlan.Model.open(ROOM)
    m.ignite()
    m.step(3)
    m.cells[20, 5:15, 5:15] = 1
    m.step(1)
    u = m.fields["U2"][20, 5:15, 5:15]
    assert (u == 0.0).all()


def test_heat_release_is_the_hrr_column(tmp_path):
    # The room's project gives a fire curve; every iteration's heat release
    # as ferlan-batch --hrr writes it (round-trip texts).
    run_batch(["--project", ROOM, "--ignite", "--steps", 25, "--hrr", tmp_path / "h.csv"])
    rows = [line.split(",") for line in (tmp_path / "h.csv").read_text().splitlines()[1:]]
    m = ferlan.Model.open(ROOM)
    assert m.fire_peak > 0.0
    m.ignite()
    ours = [m.step(1) for _ in range(25)]
    assert [r.iteration for r in ours] == [int(row[0]) for row in rows]
    assert [r.heat_release for r in ours] == [float(row[2]) for row in rows]
    assert any(r.heat_release > 0.0 for r in ours)


def test_fire_curve_is_saved_and_read_as_ferlan_batch_does(tmp_path):
    run_batch(["--size", 10, 8, 6, "--fire-peak", "3.5", "--fire-growth", "0.25", "--fire-end", "2",
               "--save", tmp_path / "batch.zvp", "--steps", 0])
    m = ferlan.Model(10, 8, 6)
    m.fire_peak, m.fire_growth, m.fire_end = 3.5, 0.25, 2.0
    m.save(tmp_path / "python.zvp")
    assert_same_files(tmp_path / "python.zvp", tmp_path / "batch.zvp")
    back = ferlan.Model.open(tmp_path / "python.zvp")
    assert (back.fire_peak, back.fire_growth, back.fire_end) == (3.5, 0.25, 2.0)
    # A load starts from no curve: a file without one clears it.
    back.load(ROOM.parent / "room.zvp")
    plain = ferlan.Model(10, 8, 6)
    plain.save(tmp_path / "plain.zvp")
    back.load(tmp_path / "plain.zvp")
    assert (back.fire_peak, back.fire_growth, back.fire_end) == (0.0, 0.0, 0.0)
