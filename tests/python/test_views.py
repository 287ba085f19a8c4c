"""The fields and codes as NumPy views: shape, type, order, no copy, and
what a change of the grid's size does to them."""
import gc

import numpy as np
import pytest

import ferlan
from conftest import FIELDS, ROOM, dump_fields


@pytest.fixture
def room():
    m = ferlan.Model.open(ROOM)
    m.ignite()
    m.step(3)
    return m


@pytest.mark.parametrize("name", FIELDS + ("cells",))
def test_view_is_the_solver_s_memory(room, name):
    n1, n2, n3 = room.size
    view = room.cells if name == "cells" else room.fields[name]
    dtype = np.uint8 if name == "cells" else np.float64
    item = np.dtype(dtype).itemsize
    assert view.shape == (n1, n2, n3)
    assert view.dtype == dtype
    # The array's own strides, index 0 of each axis skipped: no copy.
    assert view.strides == ((n2 + 1) * (n3 + 1) * item, (n3 + 1) * item, item)
    first_cell = ((n2 + 1) * (n3 + 1) + (n3 + 1) + 1) * item
    assert view.__array_interface__["data"][0] == room._buffer_address(name) + first_cell
    assert not view.flags["OWNDATA"]
    assert view.flags["WRITEABLE"] == (name == "cells")


def test_views_in_c_order_are_the_dump(room, tmp_path):
    room.write_dump(tmp_path / "d.bin")
    size, fields = dump_fields(tmp_path / "d.bin")
    assert size == room.size
    for name in FIELDS:
        view = room.fields[name]
        assert view.tobytes(order="C") == fields[name].astype("<f8").tobytes(), name
    # Cell (i, j, k) is view[i-1, j-1, k-1].
    s = room.probe(10, 12, 7)
    assert room.fields["T"][9, 11, 6] == s.T
    assert room.fields["U2"][9, 11, 6] == s.U2


def test_views_follow_the_model(room):
    t = room.fields["T"]
    before = t.copy()
    room.step(1)
    assert not np.array_equal(before, t)
    assert np.array_equal(t, room.fields["T"])


def test_read_only_views_refuse_writes_and_writable_ones_end_with_the_block(room):
    with pytest.raises(ValueError):
        room.fields["T"][0, 0, 0] = 1.0
    with room.writable() as f:
        t = f["T"]
        t[9, 11, 6] = 321.5
        rho = f["Rho"]
    assert room.probe(10, 12, 7).T == 321.5
    for view in (t, rho):
        assert not view.flags["WRITEABLE"]
        with pytest.raises(ValueError):
            view[0, 0, 0] = 1.0


def test_mapping_of_fields(room):
    f = room.fields
    assert list(f) == list(FIELDS) == list(f.keys()) == list(ferlan.FIELD_NAMES)
    assert len(f) == 7 and "T" in f and "Work" not in f and 3 not in f
    assert [name for name, _ in f.items()] == list(FIELDS)


def test_load_of_another_size_leaves_old_views_safe_and_asks_for_a_new_calculation(tmp_path):
    # A project of another size, saved from the module itself.
    small = ferlan.Model(12, 8, 6)
    small.save(tmp_path / "small.zvp")

    m = ferlan.Model.open(ROOM)
    m.ignite()
    m.step(2)
    old_t = m.fields["T"]
    old_cells = m.cells
    kept = old_t.copy()
    m.load(tmp_path / "small.zvp")
    assert m.size == (12, 8, 6)
    # The old views keep the values they had and stay readable.
    assert np.array_equal(old_t, kept) and old_cells.shape == (40, 20, 20)
    with pytest.raises(RuntimeError, match="new_calculation"):
        m.step(1)
    m.new_calculation()
    m.step(2)
    assert m.fields["T"].shape == (12, 8, 6)
    assert np.array_equal(old_t, kept)
    # Once the old views go, so does the memory kept for them.
    del old_t, old_cells
    gc.collect()
    assert m._live_views == 0


def test_load_of_the_same_size_keeps_views_live(tmp_path):
    m = ferlan.Model.open(ROOM)
    t = m.fields["T"]
    address = m._buffer_address("T")
    m.cells[:, :, :] = 0
    m.load(ROOM)
    assert m._buffer_address("T") == address
    m.new_calculation()
    m.ignite()
    m.step(2)
    assert np.array_equal(t, m.fields["T"])
    assert m.cells[0, 0, 0] == 1  # the file's codes are back
