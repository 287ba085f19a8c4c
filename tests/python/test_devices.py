"""Devices and events in Python against ferlan-batch's --devc, --devc-log
and dump of the same run: model.devices, model.trips, add_device and
add_event, the stop, and the errors with ferlan-batch's texts."""
import csv
import math

import pytest

import ferlan
from conftest import ROOM, assert_same_files, batch_message, run_batch

DEVICES = [
    "t_ceiling T 10 3 10 trip 9.995 down lag 0.005",
    "t_door U1 21 8 9 21 19 12 sum",
    "t_hot T 2 2 2 20 19 19 max",
    "t_left layer 10 2 10 10 19 10",
    "t_left_up upper 10 2 10 10 19 10",
]
EVENTS = ["on t_ceiling open 21 2 9 21 7 12", "at 0.03 stop"]


def values(text):
    return math.nan if text == "nan" else float(text)


def test_devices_trips_and_the_stop_are_ferlan_batchs(tmp_path):
    args = ["--project", ROOM, "--ignite", "--steps", 60]
    for line in DEVICES:
        args += ["--device", line]
    for line in EVENTS:
        args += ["--event", line]
    done = run_batch(args + ["--devc", tmp_path / "d.csv", "--devc-log", tmp_path / "l.csv",
                             "--dump", tmp_path / "batch.dump"])
    assert "stopped by event 2 after iteration" in done.stdout

    m = ferlan.Model.open(ROOM)
    m.ignite()
    own = list(m.devices)  # the room's own devices come first
    for line in DEVICES:
        m.add_device(line)
    for line in EVENTS:
        m.add_event(line)
    assert list(m.devices) == own + [line.split()[0] for line in DEVICES]
    with open(tmp_path / "d.csv", newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0] == ["iteration", "time"] + list(m.devices)
    for row in rows[1:]:
        m.step(1)
        assert m.stopped_by is None
        assert m.iteration == int(row[0])
        for name, text in zip(rows[0][2:], row[2:]):
            ours, theirs = m.devices[name], values(text)
            assert (math.isnan(ours) and math.isnan(theirs)) or ours == theirs, (row[0], name)
    # The next step stops at once: no iteration.
    result = m.step(10)
    assert m.stopped_by == 2
    assert result.iteration == int(rows[-1][0])
    m.write_dump(tmp_path / "python.dump")
    assert_same_files(tmp_path / "python.dump", tmp_path / "batch.dump")

    with open(tmp_path / "l.csv", newline="") as f:
        log = list(csv.reader(f))
    trips = [(r[3], int(r[0]), float(r[1])) for r in log[1:] if r[2] == "trip"]
    assert ("t_ceiling" in [t[0] for t in trips]) and m.trips == trips
    # A stop happens once: the calculation goes on after it.
    m.step(2)
    assert m.stopped_by is None
    assert m.iteration == int(rows[-1][0]) + 2


def test_a_new_calculation_clears_the_trips_and_takes_the_values_again():
    m = ferlan.Model(12, 8, 8)
    m.add_device("t T 4 4 4 trip 9 up")
    before = m.devices["t"]
    m.set_field("T", 4, 4, 4, 20.0)
    assert m.devices["t"] == 20.0 != before
    m.step(1)
    assert [name for name, _, _ in m.trips] == ["t"]
    m.new_calculation()
    assert m.trips == []
    assert m.devices["t"] == 10.0


@pytest.mark.parametrize(
    "call, line",
    [
        ("add_device", "a T 1 2"),
        ("add_device", "a T 13 1 1"),
        ("add_device", "a/b T 1 1 1"),
        ("add_event", "on nobody stop"),
        ("add_event", "at 1 open 1 1 1 13 1 1"),
    ],
)
def test_bad_lines_raise_ferlan_batchs_text_and_change_nothing(call, line):
    option = "--device" if call == "add_device" else "--event"
    expected = batch_message(["--size", 12, 8, 8, option, line])
    m = ferlan.Model(12, 8, 8)
    with pytest.raises(ValueError) as raised:
        getattr(m, call)(line)
    assert str(raised.value) == expected
    assert m.devices == {}
