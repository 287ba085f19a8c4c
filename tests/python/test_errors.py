"""Bad input raises ValueError or OSError with ferlan-batch's texts and
leaves the model as it was."""
import os

import numpy as np
import pytest

import ferlan
from conftest import ROOM, batch_message


def files(tmp_path):
    (tmp_path / "bad.zvp").write_text("N1 = 5000\n")
    (tmp_path / "cells.txt").write_text("1 1 1 16\n2 2 x 1\n")
    (tmp_path / "cells_out.txt").write_text("41 1 1 1\n")
    (tmp_path / "set.txt").write_text("T 1 1 1 5\nQ 1 1 1 2\n")
    (tmp_path / "set_out.txt").write_text("T 1 1 99 5\n")
    (tmp_path / "folder.zvp").mkdir()
    return tmp_path


# Each case: the exception, the ferlan-batch options that fail the same way
# (after --project ROOM), and the call on a model opened from ROOM.
CASES = [
    ("missing project", OSError, ["--project", "{d}/none.zvp"], lambda m, d: m.load(d / "none.zvp")),
    ("project is a folder", OSError, ["--project", "{d}/folder.zvp"], lambda m, d: m.load(d / "folder.zvp")),
    ("bad project", ValueError, ["--project", "{d}/bad.zvp"], lambda m, d: m.load(d / "bad.zvp")),
    ("missing cells", OSError, ["--cells", "{d}/none.txt"], lambda m, d: m.load_cells(d / "none.txt")),
    ("bad cells line", ValueError, ["--cells", "{d}/cells.txt"], lambda m, d: m.load_cells(d / "cells.txt")),
    ("cell outside", ValueError, ["--cells", "{d}/cells_out.txt"], lambda m, d: m.load_cells(d / "cells_out.txt")),
    ("missing set", OSError, ["--set", "{d}/none.txt"], lambda m, d: m.load_set(d / "none.txt")),
    ("bad set field", ValueError, ["--set", "{d}/set.txt"], lambda m, d: m.load_set(d / "set.txt")),
    ("set outside", ValueError, ["--set", "{d}/set_out.txt"], lambda m, d: m.load_set(d / "set_out.txt")),
    ("probe i", ValueError, ["--probe", 0, 1, 1, "--csv", "{d}/p.csv"], lambda m, d: m.probe(0, 1, 1)),
    ("probe k", ValueError, ["--probe", 1, 1, 21, "--csv", "{d}/p.csv"], lambda m, d: m.probe(1, 1, 21)),
    ("dump folder", OSError, ["--dump", "{d}/no/d.bin"], lambda m, d: m.write_dump(d / "no" / "d.bin")),
    ("save folder", OSError, ["--save", "{d}/no/p.zvp"], lambda m, d: m.save(d / "no" / "p.zvp")),
    ("save on a folder", OSError, ["--save", "{d}/folder.zvp"], lambda m, d: m.save(d / "folder.zvp")),
    ("vtk folder", OSError, ["--vtk", "{d}/no/f.vti"], lambda m, d: m.write_vti(d / "no" / "f.vti")),
    ("vtk name", ValueError, ["--vtk", ""], lambda m, d: m.write_vti("")),
    ("dump name", ValueError, ["--dump", ""], lambda m, d: m.write_dump(b"")),
    ("save name", ValueError, ["--save", ""], lambda m, d: m.save("")),
    ("project name", ValueError, ["--project", ""], lambda m, d: m.load("")),
    ("cells name", ValueError, ["--cells", ""], lambda m, d: m.load_cells("")),
    ("set name", ValueError, ["--set", ""], lambda m, d: m.load_set(b"")),
]


@pytest.mark.parametrize("name,error,args,call", CASES, ids=[c[0] for c in CASES])
def test_error_has_ferlan_batch_s_text_and_the_model_stays(tmp_path, name, error, args, call):
    d = files(tmp_path)
    args = [str(a).format(d=d) for a in args]
    if args[0] != "--project":
        args = ["--project", ROOM] + args
    expected = batch_message(args)

    m = ferlan.Model.open(ROOM)
    m.ignite()
    m.step(2)
    before = {n: v.copy() for n, v in m.fields.items()}
    cells, dt, size = m.cells.copy(), m.dt, m.size
    with pytest.raises(error) as caught:
        call(m, d)
    assert str(caught.value) == expected
    assert m.size == size and m.dt == dt and np.array_equal(m.cells, cells)
    for n, v in m.fields.items():
        assert v.tobytes() == before[n].tobytes(), n
    m.step(1)  # and the model still runs


@pytest.mark.parametrize("sizes,option", [((0, 50, 50), "N1"), ((100, 1001, 50), "N2"), ((100, 50, -3), "N3")])
def test_sizes_outside_the_range(sizes, option):
    expected = batch_message(["--size", *sizes])
    assert expected.startswith(option + " must be")
    with pytest.raises(ValueError) as caught:
        ferlan.Model(*sizes)
    assert str(caught.value) == expected


@pytest.mark.parametrize("name,error", [("none.zvp", OSError), ("folder.zvp", OSError), ("bad.zvp", ValueError),
                                        ("", ValueError)])
def test_open_fails_as_ferlan_batch_does(tmp_path, name, error):
    path = files(tmp_path) / name if name else ""
    with pytest.raises(error) as caught:
        ferlan.Model.open(path)
    assert str(caught.value) == batch_message(["--project", path])


def test_steps_below_zero():
    m = ferlan.Model(4, 4, 4)
    with pytest.raises(ValueError) as caught:
        m.step(-1)
    assert str(caught.value) == batch_message(["--size", 4, 4, 4, "--steps", -1])
    assert m.iteration == 0


@pytest.mark.parametrize("call", [
    lambda m: m.set_field("Work", 1, 1, 1, 1.0),
    lambda m: m.set_field("T", 0, 1, 1, 1.0),
    lambda m: m.set_field("T", 1, 5, 1, 1.0),
    lambda m: m.set_field("T", 1, 1, 1, float("nan")),
    lambda m: setattr(m, "dt", float("inf")),
    lambda m: setattr(m, "fire_peak", float("nan")),
    lambda m: setattr(m, "threads", -1),
], ids=["field name", "i", "j", "value", "dt", "fire peak", "threads"])
def test_bad_values(call):
    m = ferlan.Model(4, 4, 4)
    before = m.fields["T"].copy()
    with pytest.raises(ValueError):
        call(m)
    assert np.array_equal(m.fields["T"], before) and m.dt == 0.01 and m.fire_peak == 0.0 and m.threads == 0


def test_unknown_field_is_a_key_error_and_a_value_error():
    m = ferlan.Model(4, 4, 4)
    for error in (KeyError, ValueError, ferlan.FieldNameError):
        with pytest.raises(error, match="U1 U2 U3 P Rho T Fuel"):
            m.fields["Work"]


def test_overflow_is_reported_once_with_ferlan_batch_s_text(tmp_path):
    # A lit seat beside the sources with a large time step runs away.
    (tmp_path / "c.txt").write_text("2 2 2 16\n")
    args = ["--size", 12, 12, 12, "--cells", tmp_path / "c.txt", "--dt", "0.05", "--ignite", "--steps", 30]
    from conftest import run_batch
    done = run_batch(args, check=False)
    assert done.returncode == 3  # the status of a run that overflowed
    line = done.stderr.splitlines()[0]
    m = ferlan.Model(12, 12, 12)
    m.load_cells(tmp_path / "c.txt")
    m.dt = 0.05
    m.new_calculation()
    m.ignite()
    with pytest.warns(RuntimeWarning) as caught:
        m.step(30)
    assert [str(w.message) for w in caught] == [line[len("ferlan-batch: "):]]


@pytest.mark.parametrize("value", [0.0, -0.0, -0.01, -1e300])
def test_time_step_of_zero_or_below_is_refused_as_dt_refuses_it(value):
    m = ferlan.Model(4, 4, 4)
    with pytest.raises(ValueError) as caught:
        m.dt = value
    assert str(caught.value) == batch_message(["--size", 4, 4, 4, "--dt", repr(value)])
    assert m.dt == 0.01


@pytest.mark.parametrize("name,option", [("fire_peak", "--fire-peak"), ("fire_growth", "--fire-growth"),
                                         ("fire_end", "--fire-end")])
def test_fire_numbers_below_zero_are_refused_as_the_options_refuse_them(name, option):
    m = ferlan.Model(4, 4, 4)
    with pytest.raises(ValueError) as caught:
        setattr(m, name, -5.0)
    assert str(caught.value) == batch_message(["--size", 4, 4, 4, option, "-5.0"])
    assert getattr(m, name) == 0.0
    setattr(m, name, 0.0)  # 0 is none of them wrong


# Paths: str, bytes and os.PathLike name the same file, whatever its bytes;
# an empty one or one with a NUL byte names none; anything else is a
# TypeError.
def test_a_bytes_path_of_any_bytes_works(tmp_path):
    good = tmp_path / "room.zvp"
    good.write_bytes(ROOM.read_bytes())
    odd = tmp_path / os.fsdecode(b"r\xf6\xf6m.zvp")  # Latin-1, no UTF-8
    odd.write_bytes(ROOM.read_bytes())
    for path in (good, str(good), os.fsencode(good), os.fsencode(odd), odd, str(odd)):
        m = ferlan.Model.open(path)
        assert m.size == ferlan.Model.open(ROOM).size, path
        m.save(path)
        m.load(path)
    missing = os.fsencode(tmp_path) + b"/n\xf6ne.zvp"
    with pytest.raises(OSError) as caught:
        ferlan.Model.open(missing)
    assert "n\\xf6ne.zvp" in str(caught.value)


@pytest.mark.parametrize("path,error", [("", ValueError), (b"", ValueError), ("a\0b.zvp", ValueError),
                                        (b"a\0b.zvp", ValueError), (3, TypeError), (None, TypeError)],
                         ids=["empty", "empty bytes", "NUL", "NUL bytes", "int", "None"])
def test_a_path_that_names_no_file_is_refused(path, error):
    with pytest.raises(error):
        ferlan.Model.open(path)
    m = ferlan.Model(4, 4, 4)
    for call in (m.load, m.save, m.load_cells, m.load_set, m.write_dump, m.write_vti):
        with pytest.raises(error):
            call(path)
    assert m.size == (4, 4, 4)


def test_a_byte_that_is_no_utf8_shows_in_the_message(tmp_path):
    bad = tmp_path / "bad.zvp"
    bad.write_bytes(b"N1 = 5\r\nPlan = {\r\n1\t\xff\r\n}\r\n")
    with pytest.raises(ValueError) as caught:
        ferlan.Model.open(bad)
    assert str(caught.value) == f"{bad}:3: '\\xff' is not a valid integer value"
