"""step() lets other Python threads run; one model is used by one thread at
a time; models stepped in several threads give the bits they give alone."""
import os
import subprocess
import sys
import threading
import time

import pytest

import ferlan
from conftest import ROOM, ROOM_SI, assert_same_files


def wait_until_stepping(model):
    """Until the model's step() runs in another thread (every call on the
    model is refused meanwhile)."""
    deadline = time.monotonic() + 30.0
    while time.monotonic() < deadline:
        try:
            model.time
        except RuntimeError:
            return
        time.sleep(0.001)
    pytest.fail("the step never started")


def long_step(model, steps, result):
    result["start"] = time.perf_counter()
    model.step(steps)
    result["end"] = time.perf_counter()


def test_step_lets_other_threads_run():
    m = ferlan.Model()  # the default grid: each iteration takes milliseconds
    m.threads = 1
    result = {}
    worker = threading.Thread(target=long_step, args=(m, 40, result))
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    during = [t for t in ticks if result["start"] < t < result["end"]]
    span = result["end"] - result["start"]
    assert span > 0.1
    # This thread went on through the step: its ticks fall into most tenths
    # of the step's span (holding the GIL, the step would leave none).
    assert len(during) > 1000
    tenths = {int((t - result["start"]) * 10 / span) for t in during}
    assert len(tenths) >= 7, sorted(tenths)


CALLS = [
    ("step", lambda m: m.step(1)),
    ("ignite", lambda m: m.ignite()),
    ("new calculation", lambda m: m.new_calculation()),
    ("set_field", lambda m: m.set_field("T", 2, 2, 2, 1.0)),
    ("dt", lambda m: setattr(m, "dt", 0.001)),
    ("cells", lambda m: m.cells),
    ("load", lambda m: m.load(ROOM)),
    ("writable", lambda m: m.writable()),
    ("time", lambda m: m.time),
]


@pytest.mark.parametrize("name,call", CALLS, ids=[c[0] for c in CALLS])
def test_a_model_stepping_in_another_thread_refuses_other_use(name, call):
    m = ferlan.Model()
    m.threads = 1
    worker = threading.Thread(target=m.step, args=(30,))
    worker.start()
    try:
        wait_until_stepping(m)
        with pytest.raises(RuntimeError, match="another thread"):
            call(m)
        # Reading the fields is allowed meanwhile.
        assert m.fields["T"].shape == (100, 50, 50)
    finally:
        worker.join()
    assert m.iteration == 30
    call(m)  # once the step is over, the call goes through


def test_models_in_two_threads_give_their_own_bits(tmp_path):
    def run(path, steps, out):
        m = ferlan.Model.open(ROOM)
        m.threads = 2
        m.ignite()
        m.step(steps)
        m.write_dump(out)

    for name, steps in (("a", 60), ("b", 45)):
        run(ROOM, steps, tmp_path / f"{name}_alone.bin")
    workers = [threading.Thread(target=run, args=(ROOM, steps, tmp_path / f"{name}_together.bin"))
               for name, steps in (("a", 60), ("b", 45))]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    for name in ("a", "b"):
        assert_same_files(tmp_path / f"{name}_together.bin", tmp_path / f"{name}_alone.bin")


# Each model's calls as the forked children and their parent make them:
# the project, what comes before the steps, and the fields compared.
FORK_CASES = [
    pytest.param(ROOM, "m.ignite()\n    ", ("T", "U1"), id="classic"),
    pytest.param(ROOM_SI, "", ("T", "U2"), id="si"),
]


@pytest.mark.parametrize("project, before, fields", FORK_CASES)
def test_a_forked_process_steps_after_its_parent_started_the_team(tmp_path, project, before, fields):
    # multiprocessing's default start on Linux forks: the child must not
    # wait for the parent's worker threads. Run apart, so that a hang is a
    # time-out and not a stuck test run.
    script = tmp_path / "fork.py"
    digest = " + ".join(f"m.fields[{name!r}].tobytes()" for name in fields)
    script.write_text(f"""
import hashlib, multiprocessing
import ferlan

def run(threads):
    m = ferlan.Model.open({str(project)!r})
    m.threads = threads
    {before}m.step(8)
    return hashlib.sha256({digest}).hexdigest()

if __name__ == "__main__":
    here = run(2)  # starts the worker team in this process
    with multiprocessing.get_context("fork").Pool(2) as pool:
        there = pool.map(run, [2, 1])
    print(here == there[0] == there[1])
""")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(ferlan.__file__))
    env.pop("FERLAN_THREADS", None)
    done = subprocess.run([sys.executable, script], env=env, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "True"


# Ctrl-C during a long step(): a thread waits until the step runs, then
# sends SIGINT to its own process; the step stops between two iterations
# with KeyboardInterrupt, and the model is where as many iterations in one
# step() take a model of its own.
INTERRUPTED_STEP = r'''
import os, signal, threading, time
import ferlan

def model():
    m = ferlan.Model(9, 8, 7)
    m.fire_peak = 20.0
    m.ignite()
    return m

m = model()
def interrupt():
    while True:
        try:
            m.time
        except RuntimeError:
            break
        time.sleep(0.001)
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=interrupt, daemon=True).start()
try:
    m.step(10**9)
    print("returned")
except KeyboardInterrupt:
    n = m.iteration
    again = model()
    again.step(n)
    same = all(m.fields[f].tobytes() == again.fields[f].tobytes() for f in m.fields.keys())
    print("interrupted", n, same, m.time == again.time, m.heat_release == again.heat_release)
    m.step(1)
    print("goes on", m.iteration == n + 1)
'''


def test_ctrl_c_stops_a_long_step_at_a_whole_iteration():
    done = subprocess.run([sys.executable, "-c", INTERRUPTED_STEP], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("interrupted "), done.stdout
    word, n, same, time_same, heat_same = lines[0].split()
    assert 0 <= int(n) < 10**9
    assert (same, time_same, heat_same) == ("True", "True", "True"), done.stdout
    assert lines[1] == "goes on True"
