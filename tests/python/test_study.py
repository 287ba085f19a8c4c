"""The example study runs (on a short model time) and writes its table and
plot."""
import csv
import os
import pathlib
import subprocess
import sys

import ferlan
from conftest import EXAMPLES


def test_study_writes_its_table_and_plot(tmp_path):
    # The module this test imports, whatever the folder the study runs in.
    env = dict(os.environ, MPLCONFIGDIR=str(tmp_path), PYTHONPATH=str(pathlib.Path(ferlan.__file__).parent))
    done = subprocess.run([sys.executable, EXAMPLES / "study.py", "--time", "0.2", "--threshold", "250",
                           "--csv", tmp_path / "s.csv", "--png", tmp_path / "s.png"],
                          env=env, capture_output=True, text=True, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    rows = list(csv.DictReader((tmp_path / "s.csv").open()))
    assert [float(r["fire_peak"]) for r in rows] == [25.0, 50.0, 100.0, 200.0, 400.0]
    for r in rows:
        assert float(r["model_time"]) == 0.2 and float(r["largest_T_under_ceiling"]) > 10.0
    assert pathlib.Path(tmp_path / "s.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
