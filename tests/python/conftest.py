"""What the module's tests share: ferlan-batch, the example room, and the
comparison of the files both write."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

BATCH = os.environ.get("FERLAN_BATCH", "ferlan-batch")
EXAMPLES = pathlib.Path(os.environ.get("FERLAN_EXAMPLES", pathlib.Path(__file__).parents[2] / "examples"))
ROOM = EXAMPLES / "room.zvp"
ROOM_SI = EXAMPLES / "room-si.zvp"
FIELDS = ("U1", "U2", "U3", "P", "Rho", "T", "Fuel")
HEADER_BYTES = 8 + 3 * 4


def run_batch(args, threads=None, check=True):
    """ferlan-batch with `args`; FERLAN_THREADS set to `threads` if given."""
    env = dict(os.environ)
    if threads is not None:
        env["FERLAN_THREADS"] = str(threads)
    done = subprocess.run([BATCH, *map(str, args)], env=env, capture_output=True, text=True)
    if check:
        assert done.returncode == 0, done.stderr
    return done


def batch_message(args):
    """The message ferlan-batch gives for a failed run: its first stderr line
    without the program's name."""
    done = run_batch(args, check=False)
    assert done.returncode == 2, (args, done.stdout, done.stderr)
    first = done.stderr.splitlines()[0]
    prefix = "ferlan-batch: "
    assert first.startswith(prefix), first
    return first[len(prefix):]


def dump_fields(path):
    """A dump's sizes and its seven fields as (N1, N2, N3) arrays."""
    data = pathlib.Path(path).read_bytes()
    assert data[:8] == b"FERLDMP1"
    n = np.frombuffer(data, dtype="<i4", count=3, offset=8)
    values = np.frombuffer(data, dtype="<f8", offset=HEADER_BYTES).reshape(7, *n)
    return tuple(int(x) for x in n), dict(zip(FIELDS, values))


def assert_same_files(ours, theirs):
    """Byte for byte; a dump must also hold only finite values, so that two
    runs that both blew up do not pass as equal."""
    a = pathlib.Path(ours).read_bytes()
    b = pathlib.Path(theirs).read_bytes()
    assert len(a) == len(b), (ours, len(a), len(b))
    if a != b:
        first = next(i for i, (x, y) in enumerate(zip(a, b)) if x != y)
        pytest.fail(f"{ours} and {theirs} differ first at byte {first}")
    if a[:8] == b"FERLDMP1":
        _, fields = dump_fields(ours)
        for name, f in fields.items():
            assert np.isfinite(f).all(), f"{name} holds a value that is not finite"
