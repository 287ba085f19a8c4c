#!/usr/bin/python3
"""ferlan-batch's VTK files read back by VTK's own readers.

    vtk_readback.py FERLAN_BATCH PROJECT

Runs a lit fire from PROJECT for a few steps with --vtk and --vtk-every and
checks, with VTK's XML readers, that every value of every array equals
ferlan-batch's binary dump of the same run bit for bit (and none is NaN),
that the cell codes are those the project save writes, that the image puts
the cell centres where the 3-D view draws them (the model's up, towards
j = 1, is the image's +y, and the flow's y component is -U2), that the .pvd
lists the files of the series with their model times, each file equal to a
dump of a run of that many steps, and that after a few hundred iterations
the hot gas lies above the fire seat in the image's y. Exit status 0 when
everything holds, 1 otherwise.
"""

import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import numpy as np
from vtkmodules.util import numpy_support
from vtkmodules.vtkCommonCore import vtkCommand
from vtkmodules.vtkCommonDataModel import vtkImageData
from vtkmodules.vtkIOXML import vtkXMLGenericDataObjectReader, vtkXMLImageDataReader

CELL_STEP = 2.0  # the 3-D view's distance between cell centres
FIELDS = ["U1", "U2", "U3", "P", "Rho", "T", "Fuel"]
STEPS = 7  # the run of --vtk
RISE_STEPS = 300  # the run whose hot gas must have risen above the seat
EVERY = 3  # the series of --vtk-every: iterations 0, 3, 6

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)
    return ok


def run(batch, args, env_extra=None):
    env = dict(os.environ)
    env.update(env_extra or {"LC_ALL": "C"})
    r = subprocess.run([batch] + args, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("ferlan-batch %s failed (%d):\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
    return r


def read_dump(path):
    """The fields of a dump as arrays indexed [i-1, j-1, k-1]."""
    b = open(path, "rb").read()
    assert b[:8] == b"FERLDMP1", path
    n1, n2, n3 = np.frombuffer(b, dtype="<i4", count=3, offset=8)
    values = np.frombuffer(b, dtype="<f8", offset=20).reshape(len(FIELDS), n1, n2, n3)
    return (int(n1), int(n2), int(n3)), {name: values[f] for f, name in enumerate(FIELDS)}


def read_saved_cells(path, sizes):
    """The cell codes of a saved project file, indexed [i-1, j-1, k-1]."""
    n1, n2, n3 = sizes
    cells = np.full((n1, n2, n3), -1, dtype=np.int64)
    layer, row = None, 0
    for line in open(path, "rb").read().decode("ascii").split("\r\n"):
        if line == "Plan = {" or (line.startswith("Layer ") and line.endswith(" = {")):
            layer = 1 if line == "Plan = {" else int(line.split()[1])
            row = 1
        elif line == "}":
            layer = None
        elif layer is not None:
            cells[:, row - 1, layer - 1] = [int(c) for c in line.split("\t")]
            row += 1
    assert (cells >= 0).all(), "the saved project holds every layer"
    return cells


def same_bits(a, b):
    a = np.ascontiguousarray(a, dtype=np.float64)
    b = np.ascontiguousarray(b, dtype=np.float64)
    return a.shape == b.shape and bool((a.view(np.uint64) == b.view(np.uint64)).all())


def read_image(reader_class, path):
    reader = reader_class()
    errors = []
    reader.AddObserver(vtkCommand.ErrorEvent, lambda obj, event: errors.append(event))
    reader.SetFileName(path)
    reader.Update()
    check(not errors, "%s reads %s without an error" % (reader_class.__name__, path))
    image = reader.GetOutput()
    check(isinstance(image, vtkImageData), "%s holds an image" % path)
    return image


def cell_array(image, name, sizes):
    """A cell array of the image indexed [i-1, j-1, k-1] (and component)."""
    n1, n2, n3 = sizes
    a = image.GetCellData().GetArray(name)
    if not check(a is not None, "cell array %s is there" % name):
        return None
    v = numpy_support.vtk_to_numpy(a)
    # VTK's cells run i fastest, then the image's rows upwards, which are
    # the model's j from N2 down to 1, then k.
    if v.ndim == 2:
        return v.reshape(n3, n2, n1, v.shape[1]).transpose(2, 1, 0, 3)[:, ::-1, :, :]
    return v.reshape(n3, n2, n1).transpose(2, 1, 0)[:, ::-1, :]


def cell_centre_y(image, i, j, k, n2):
    """The image's y of the centre of model cell (i, j, k), as VTK computes it."""
    bounds = [0.0] * 6
    image.GetCellBounds(image.ComputeCellId([i - 1, n2 - j, k - 1]), bounds)
    return (bounds[2] + bounds[3]) / 2


def check_image(image, path, sizes, fields, cells):
    n1, n2, n3 = sizes
    check(image.GetExtent() == (0, n1, 0, n2, 0, n3), "%s: extent %s" % (path, image.GetExtent()))
    check(image.GetNumberOfCells() == n1 * n2 * n3, "%s: cell count" % path)
    check(image.GetSpacing() == (CELL_STEP,) * 3, "%s: spacing %s" % (path, image.GetSpacing()))
    # The centre of cell (i, j, k) lies where the view draws it:
    # ((i - N1/2) step, -(j - N2/2) step, (k - N3/2) step), as VTK computes
    # it; j = 1 is the top row of the image.
    bounds = [0.0] * 6
    wrong = 0
    for k in range(1, n3 + 1):
        for j in range(1, n2 + 1):
            for i in range(1, n1 + 1):
                image.GetCellBounds(image.ComputeCellId([i - 1, n2 - j, k - 1]), bounds)
                centre = ((bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2)
                model = ((i - n1 / 2.0) * CELL_STEP, -(j - n2 / 2.0) * CELL_STEP, (k - n3 / 2.0) * CELL_STEP)
                wrong += centre != model
    check(wrong == 0, "%s: %d cell centres away from the view's places" % (path, wrong))

    cd = image.GetCellData()
    names = [cd.GetArrayName(n) for n in range(cd.GetNumberOfArrays())]
    check(names == ["U", "P", "Rho", "T", "Fuel", "Cells"], "%s: arrays %s" % (path, names))
    u = cd.GetArray("U")
    if u is not None:
        check(u.GetNumberOfComponents() == 3, "%s: U has three components" % path)
        check([u.GetComponentName(c) for c in range(3)] == ["U1", "-U2", "U3"], "%s: U's component names" % path)
        check(u.GetDataTypeAsString() == "double", "%s: U is Float64" % path)
        uv = cell_array(image, "U", sizes)
        for c, (name, sign) in enumerate([("U1", 1.0), ("U2", -1.0), ("U3", 1.0)]):
            check(not np.isnan(uv[..., c]).any(), "%s: %s holds no NaN" % (path, name))
            check(same_bits(uv[..., c], sign * fields[name]), "%s: %s equals the dump bit for bit" % (path, name))
    for name in ["P", "Rho", "T", "Fuel"]:
        a = cd.GetArray(name)
        if check(a is not None, "%s: %s is there" % (path, name)):
            check(a.GetDataTypeAsString() == "double", "%s: %s is Float64" % (path, name))
            v = cell_array(image, name, sizes)
            check(not np.isnan(v).any(), "%s: %s holds no NaN" % (path, name))
            check(same_bits(v, fields[name]), "%s: %s equals the dump bit for bit" % (path, name))
    a = cd.GetArray("Cells")
    if check(a is not None, "%s: Cells is there" % path):
        check(a.GetDataTypeAsString() == "unsigned char", "%s: Cells is UInt8" % path)
        check((cell_array(image, "Cells", sizes).astype(np.int64) == cells).all(), "%s: cell codes" % path)


def model_time(steps, dT):
    """The model time after `steps` steps of dT, summed as TModelClock sums it."""
    s = c = 0.0
    for _ in range(steps):
        t = s + dT
        c += (s - t) + dT if abs(s) >= abs(dT) else (dT - t) + s
        s = t
    return s + c


def check_rise(batch, setup, p):
    """After a few hundred iterations the hot gas lies above the fire seats
    in the image: the cells hotter than halfway between the coldest and the
    hottest have a larger mean y than the seats."""
    run(batch, setup + ["--steps", str(RISE_STEPS), "--vtk", p("rise.vti"), "--dump", p("rise.dump")])
    sizes, fields = read_dump(p("rise.dump"))
    image = read_image(vtkXMLImageDataReader, p("rise.vti"))
    t = cell_array(image, "T", sizes)
    cells = cell_array(image, "Cells", sizes).astype(np.int64)
    if t is None or cells is None:
        return
    check(same_bits(t, fields["T"]) and not np.isnan(t).any(), "rise.vti: T equals the dump")
    n2 = sizes[1]
    seats = np.argwhere(cells & 16)
    air = (cells & (1 | 16)) == 0  # neither wall nor seat
    if not check(len(seats) > 0 and np.isfinite(t[air]).all(), "rise.vti: a seat and finite temperatures"):
        return
    lo, hi = t[air].min(), t[air].max()
    hot = np.argwhere(air & (t > (lo + hi) / 2))
    seat_y = np.mean([cell_centre_y(image, i + 1, j + 1, k + 1, n2) for i, j, k in seats])
    hot_y = np.mean([cell_centre_y(image, i + 1, j + 1, k + 1, n2) for i, j, k in hot])
    check(len(hot) > 0 and hot_y > seat_y + CELL_STEP,
          "rise.vti: the hot gas (mean y %.3g of %d cells) lies above the seats (mean y %.3g)" %
          (hot_y, len(hot), seat_y))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    batch, project = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="ferlan-vtk-") as tmp:
        def p(name):
            return os.path.join(tmp, name)

        setup = ["--project", project, "--ignite"]
        # The run: field file, dump, and the codes as the project save writes them.
        run(batch, setup + ["--save", p("saved.zvp"), "--steps", str(STEPS), "--vtk", p("run.vti"),
                            "--dump", p("run.dump")])
        sizes, fields = read_dump(p("run.dump"))
        cells = read_saved_cells(p("saved.zvp"), sizes)
        dT = next(float(line.split("=")[1]) for line in open(p("saved.zvp")) if line.startswith("dT"))
        # A fire that has done something: the check is not one of start-up values.
        check(fields["T"].max() > 50 and np.abs(fields["U1"]).max() > 0 and (cells & 16).any(),
              "the run is a burning fire")
        check_image(read_image(vtkXMLImageDataReader, p("run.vti")), "run.vti", sizes, fields, cells)

        # The series, under a locale with a decimal comma: the times still
        # carry a point.
        env = {"LC_ALL": "ru_RU.UTF-8"}
        os.mkdir(p("series"))
        run(batch, setup + ["--steps", str(STEPS), "--vtk-every", str(EVERY), p("series/fire")], env)
        pvd = p("series/fire.pvd")
        root = ET.parse(pvd).getroot()
        check(root.tag == "VTKFile" and root.get("type") == "Collection", "the .pvd is a collection")
        sets = root.findall("./Collection/DataSet")
        expected = list(range(0, STEPS + 1, EVERY))
        check([d.get("file") for d in sets] == ["fire_%06d.vti" % n for n in expected],
              "the .pvd lists %s" % [d.get("file") for d in sets])
        check(sorted(os.listdir(p("series"))) == sorted(["fire.pvd"] + ["fire_%06d.vti" % n for n in expected]),
              "the series folder holds the files listed and nothing else: %s" % os.listdir(p("series")))
        for d, n in zip(sets, expected):
            check(d.get("part") == "0" and d.get("group") == "", "DataSet %s: part 0, group ''" % n)
            check(same_bits(np.float64(float(d.get("timestep"))), np.float64(model_time(n, dT))),
                  "DataSet %d: time %s is the model time %r" % (n, d.get("timestep"), model_time(n, dT)))
            # Each file equals a dump of a run of that many steps.
            run(batch, setup + ["--steps", str(n), "--dump", p("n.dump")])
            _, at = read_dump(p("n.dump"))
            name = os.path.join(os.path.dirname(pvd), d.get("file"))
            check_image(read_image(vtkXMLGenericDataObjectReader, name), d.get("file"), sizes, at, cells)
        check_rise(batch, setup, p)
    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    print("vtk read-back: every array of run.vti and of the series equals the dumps bit for bit")
    return 0


if __name__ == "__main__":
    sys.exit(main())
