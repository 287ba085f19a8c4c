// The Python module `ferlan`: the solver and the project files driven from
// Python, with the fields as NumPy views on the solver's own memory.
//
// Every step goes through the routines ferlan-batch uses (its set-up
// library, the project reader and writer, the dump and field file writers),
// so a sequence of calls gives the same bytes as the same sequence of
// ferlan-batch options. Errors carry ferlan-batch's texts: a file that
// cannot be opened, read or written raises OSError, bad contents or values
// raise ValueError.
#include <unistd.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_setup.h"
#include "batch/iteration_step.h"
#include "batch/si_batch.h"
#include "batch/si_devices.h"
#include "devices/devices.h"
#include "project/device_section.h"
#include "project/state_devices.h"
#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/probe_history.h"
#include "project/project_file.h"
#include "project/run_text.h"
#include "si/si_files.h"
#include "si/si_model.h"
#include "solver/model.h"
#include "solver/parallel.h"

namespace py = pybind11;

namespace {

using namespace ferlan;

// --- Errors ---------------------------------------------------------------------

// An unknown field name: a KeyError for the mapping of fields, and a
// ValueError like every other bad argument.
PyObject* gFieldNameError = nullptr;

struct PyError {
    PyObject* type;
    std::string text;
};

// ferlan-batch words a file it cannot open, read or write as "cannot open
// / read / write '<path>'...", the project reader's failures of the file
// itself as "'<path>': cannot read ..." and everything else as what is
// wrong with a value.
PyError UsageProblem(const std::string& text) {
    for (const char* io : {"cannot open ", "cannot read ", "cannot write "})
        if (text.rfind(io, 0) == 0 || text.find(std::string("': ") + io) != std::string::npos)
            return {PyExc_OSError, text};
    return {PyExc_ValueError, text};
}

// The text as Python's str: a byte that is no UTF-8 (a file's content or
// name quoted in the message) shows as \xNN instead of emptying the text.
py::str MessageText(const std::string& text) {
    PyObject* s = PyUnicode_DecodeUTF8(text.data(), py::ssize_t(text.size()), "backslashreplace");
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

[[noreturn]] void Raise(const PyError& e) {
    PyErr_SetObject(e.type, MessageText(e.text).ptr());
    throw py::error_already_set();
}

// Runs `f`, turning the solver's and the runner's exceptions into Python's:
// UsageError by its wording, a file's failure (ProjectError) into OSError,
// a grid that cannot be had into MemoryError.
template <typename F>
auto Translated(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const batch::UsageError& e) {
        Raise(UsageProblem(e.what()));
    } catch (const AllocError& e) {
        Raise({PyExc_MemoryError, e.what()});
    } catch (const ProjectError& e) {
        // ferlan-batch words a failed file operation in English.
        Raise({PyExc_OSError, FileErrorInEnglish(e)});
    }
}

// A path as the system takes it: str, bytes or os.PathLike, through
// os.fsencode (whose TypeError names what else was given), so that a name
// of any bytes passes unchanged. An empty path names no file (refused in
// the words of ferlan-batch's `option`), and one with a NUL byte would
// name another file than it says.
std::string PathText(const py::object& path, const char* option) {
    const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
    std::string text = encoded;
    if (text.empty()) Raise({PyExc_ValueError, std::string(option) + " needs a FILE name"});
    if (text.find('\0') != std::string::npos) Raise({PyExc_ValueError, "the path holds a NUL byte"});
    return text;
}

// --- The model ---------------------------------------------------------------------

// The fields the module shows: the dumped ones of the solver's field table,
// in the dump's order, by their names there.
constexpr int kViewedFieldCount = kDumpedFields;

class PyModel {
public:
    TModel m;
    // Iterations and model time since the last new calculation.
    long long iteration = 0;
    TModelClock clock;
    // The first iteration that left a value not finite, reported once.
    batch::TOverflowOnce overflow;
    // A writable view of the codes has been handed out: the codes as the
    // solver last took them, to find writes through the view.
    bool cellsShared = false;
    std::vector<uint8_t> cellsSeen;
    // A step() is under way (in a thread that has let go of the GIL).
    std::atomic<bool> busy{false};
    // Views alive (counted under the GIL), and the buffers a size change
    // took from them, kept until the last of them goes.
    long long liveViews = 0;
    std::vector<std::vector<double>> retiredFields;
    std::vector<std::vector<uint8_t>> retiredCells;

    TMatrix& Field(int f) { return FieldOf(m, f); }

    // What a write through the codes' view must cause: the per-code lists
    // rebuilt, as after the window's painting. Comparing the codes with
    // those last taken costs far less than rebuilding the lists at every
    // step.
    void TakeSharedCells() {
        if (!cellsShared) return;
        if (cellsSeen.size() != m.Cells.v.size() ||
            std::memcmp(cellsSeen.data(), m.Cells.v.data(), cellsSeen.size()) != 0) {
            m.CellsChanged = true;
            cellsSeen = m.Cells.v;
        }
    }
    // The view of the codes is handed out: whatever it writes from now on
    // is found by TakeSharedCells.
    void ShareCells() {
        cellsShared = true;
        m.CellsChanged = true;
        cellsSeen = m.Cells.v;
    }

    // The devices and events (devices/devices.h), followed from the first
    // step() of a calculation on: started then, as ferlan-batch starts them
    // before its first iteration; the trips in the order they came; the
    // number (from 1) of the stop that ended the last step(), 0: none.
    TDeviceRun devices;
    bool devicesStarted = false;
    std::vector<TDeviceHappening> trips;
    std::vector<double> tripTimes;  // the model time of each (the SI model's steps vary)
    int stoppedBy = 0;

    void RestartDevices() {
        devicesStarted = false;
        trips.clear();
        tripTimes.clear();
        stoppedBy = 0;
    }

    void RestartClock() {
        iteration = 0;
        clock.Reset();
        overflow = {};
        RestartDevices();
    }

    // The SI model, for a project of `Model = SI` (m then holds the project
    // as read: sizes, codes, fire curve, SI settings); null for the classic
    // model. The Q of its last step (W, the rate at the step's start, as
    // --hrr writes it), and whether its fields have been reported as no
    // longer finite.
    std::unique_ptr<si::TSiModel> si;
    double siLastRate = 0.0;
    bool siOverflowReported = false;
};

// Holds the model for one operation; refuses while a step() of another
// thread holds it.
class TUse {
public:
    explicit TUse(PyModel& p) : p_(p) {
        bool idle = false;
        if (!p_.busy.compare_exchange_strong(idle, true))
            Raise({PyExc_RuntimeError,
                   "the model is running step() in another thread; one model is used by one thread at a time"});
    }
    ~TUse() { p_.busy.store(false); }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

private:
    PyModel& p_;
};

int FieldIndex(const std::string& name) { return DumpedFieldNamed(name); }

std::string FieldList() { return DumpedFieldList(); }

[[noreturn]] void RaiseFieldName(const std::string& name, const std::string& list = FieldList()) {
    const std::string text = "no field '" + name + "': the fields are " + list;
    PyErr_SetObject(gFieldNameError, py::str(text).ptr());
    throw py::error_already_set();
}

// The owner of a view's memory as NumPy sees it: keeps the model alive and
// counts the view among the live ones.
py::capsule ViewOwner(const py::object& self, PyModel& p) {
    struct TOwner {
        PyModel* model;
        PyObject* object;
    };
    auto* owner = new TOwner{&p, self.ptr()};
    Py_INCREF(owner->object);
    ++p.liveViews;
    return py::capsule(owner, [](void* ptr) {
        auto* o = static_cast<TOwner*>(ptr);
        if (--o->model->liveViews == 0) {
            o->model->retiredFields.clear();
            o->model->retiredCells.clear();
        }
        Py_DECREF(o->object);
        delete o;
    });
}

// A view of cells 1..N of an array with index 0 unused: (N1, N2, N3), the
// strides of the array, no copy.
template <typename E>
py::array CellView(const py::object& self, PyModel& p, TArray3<E>& a, bool writable) {
    const TModel& m = p.m;
    if (!a.Fits(m.N1, m.N2, m.N3)) Raise({PyExc_RuntimeError, "the arrays do not hold the grid"});
    const std::vector<py::ssize_t> shape{m.N1, m.N2, m.N3};
    const std::vector<py::ssize_t> strides{py::ssize_t(a.strideI() * sizeof(E)), py::ssize_t(a.strideJ() * sizeof(E)),
                                           py::ssize_t(sizeof(E))};
    py::array view(py::dtype::of<E>(), shape, strides, a.v.data() + a.At(1, 1, 1), ViewOwner(self, p));
    if (!writable) view.attr("setflags")(py::arg("write") = false);
    return view;
}

int SiFieldIndex(const std::string& name);
std::string SiFieldList();
py::array SiFieldArray(const ferlan::si::TSiModel& m, int f);

// The fields as a read-only mapping of name to view (of the SI model: to
// a read-only copy in SI units).
class PyFields {
public:
    PyFields(py::object model, bool writable) : model_(std::move(model)), writable_(writable) {}

    py::array Get(const std::string& name) {
        PyModel& p = model_.cast<PyModel&>();
        if (p.si) {
            const int f = SiFieldIndex(name);
            if (f < 0) RaiseFieldName(name, SiFieldList());
            const TUse use(p);
            return SiFieldArray(*p.si, f);
        }
        const int f = FieldIndex(name);
        if (f < 0) RaiseFieldName(name);
        py::array view = CellView(model_, p, p.Field(f), writable_);
        if (writable_) handedOut_.append(view);
        return view;
    }
    // The end of a `with` block: the writable views handed out turn
    // read-only, and so does the mapping.
    void Close() {
        for (const py::handle view : handedOut_) view.attr("setflags")(py::arg("write") = false);
        handedOut_ = py::list();
        writable_ = false;
    }
    py::list Keys() const {
        py::list keys;
        if (IsSi()) {
            for (const si::TSiFieldInfo& f : si::kSiFieldTable) keys.append(f.Name);
            return keys;
        }
        for (int f = 0; f < kViewedFieldCount; ++f) keys.append(FieldName(f));
        return keys;
    }
    bool Contains(const py::object& name) const {
        if (!py::isinstance<py::str>(name)) return false;
        const std::string text = name.cast<std::string>();
        return IsSi() ? SiFieldIndex(text) >= 0 : FieldIndex(text) >= 0;
    }
    bool IsSi() const { return bool(model_.cast<PyModel&>().si); }
    int Count() const { return IsSi() ? int(si::kSiFields) : kViewedFieldCount; }

private:
    py::object model_;
    bool writable_;
    py::list handedOut_;
};

// ferlan-batch's check of a grid size.
void CheckCount(long long v, const char* what) {
    if (v < 1 || v > kMaxCells)
        Raise({PyExc_ValueError, std::string(what) + " must be a whole number from 1 to " +
                                     std::to_string(kMaxCells) + ", not '" + std::to_string(v) + "'"});
}

std::string NumberText(double v) { return py::repr(py::float_(v)).cast<std::string>(); }

void CheckFireNumber(double v, const std::string& what) {
    // --fire-peak's wording: the texts it refuses are those of no finite
    // number and those below 0.
    if (!std::isfinite(v) || v < 0.0)
        Raise({PyExc_ValueError,
               what + " must be a number of 0 or more such as 2.5 or 2,5, not '" + NumberText(v) + "'"});
}

// The process whose iterations started the solver's worker team. A process
// forked from it (multiprocessing's default on Linux) inherits the team's
// bookkeeping but none of its threads, and would wait for them for ever:
// there the iterations run on the calling thread alone, which gives the
// same bits.
std::atomic<pid_t> gTeamProcess{0};

// The threads the SI model's work may use now: the model's setting (0:
// FERLAN_THREADS or the processors), or 1 in a process forked from the
// one that started the solver's worker team (its set-up, sums and steps
// share the team with the classic model's iterations). Any count gives
// the same bits.
int SiThreadsNow(int setting) {
    const pid_t self = getpid();
    const pid_t team = gTeamProcess.load();
    if (team != 0 && team != self) return 1;
    const int threads = setting > 0 ? setting : detail::DefaultThreads();
    if (threads > 1) gTeamProcess.store(self);
    return setting;
}

// The SI model, its threads set for the work about to be done.
si::TSiModel& SiReady(PyModel& p) {
    p.si->Numerics.Threads = SiThreadsNow(p.m.Threads);
    return *p.si;
}

// Runs `f` on the SI model: its refusals of values (std::invalid_argument)
// and its state files' faults (TSiFileError, bad contents) as ValueError,
// the rest as Translated does.
template <typename F>
auto SiTranslated(F&& f) -> decltype(f()) {
    return Translated([&]() -> decltype(f()) {
        try {
            return f();
        } catch (const si::TSiFileError& e) {
            Raise({PyExc_ValueError, e.what()});
        } catch (const std::invalid_argument& e) {
            Raise({PyExc_ValueError, e.what()});
        }
    });
}

std::unique_ptr<PyModel> MakeModel(const batch::Options& o) {
    auto p = std::make_unique<PyModel>();
    Translated([&] { batch::SetUpModel(o, p->m, SystemDecimalSeparator()); });
    // An SI project runs in the SI model, as in ferlan-batch.
    if (p->m.Si.Si)
        p->si = SiTranslated(
            [&] { return std::make_unique<si::TSiModel>(si::MakeSiModel(p->m, SiThreadsNow(p->m.Threads))); });
    return p;
}

// What the classic model alone does, refused on an SI model.
void RefuseSi(const PyModel& p, const std::string& what, const std::string& why = "") {
    if (!p.si) return;
    Raise({PyExc_ValueError,
           what + " is for the classic model; this model is SI" + (why.empty() ? std::string() : "; " + why)});
}

// What the SI model alone does, refused on a classic model.
si::TSiModel& OnlySi(PyModel& p, const std::string& what) {
    if (!p.si) Raise({PyExc_ValueError, what + " is for the SI model; this model is classic"});
    return *p.si;
}

// Reads a project over the model as the window's Open does, but all or
// nothing: the file goes into a plan of the model's codes first, and the
// model takes it only once it has been read whole.
void LoadOver(PyModel& p, const std::string& path) {
    TModel& m = p.m;
    TModel plan;
    plan.PlanOnly = true;
    plan.N1 = m.N1, plan.N2 = m.N2, plan.N3 = m.N3;
    Translated([&] { AllocateGrid(plan); });
    plan.Cells.v = m.Cells.v;
    plan.dT = m.dT;
    plan.FirePeak = m.FirePeak;
    plan.FireGrowth = m.FireGrowth;
    plan.FireEnd = m.FireEnd;
    Translated([&] {
        std::ifstream probe(path, std::ios::binary);
        if (!probe) throw batch::UsageError("cannot open '" + path + "': " + std::strerror(errno));
        try {
            ReadProject(probe, plan, SystemDecimalSeparator());
        } catch (ProjectError& e) {
            // ferlan-batch's wording: "FILE:LINE: ..." or "'FILE': ...".
            PlaceMessage(e.Message, path, 0);
            throw batch::UsageError(EnglishText(e.Message));
        } catch (const std::exception& e) {
            throw batch::UsageError(path + ": " + e.what());
        }
    });
    if (plan.N1 != m.N1 || plan.N2 != m.N2 || plan.N3 != m.N3) {
        // Views of the old arrays keep their memory until they go; they no
        // longer follow the model.
        std::vector<std::vector<double>> kept;
        std::vector<std::vector<uint8_t>> keptCells;
        if (p.liveViews > 0) {
            for (int f = 0; f < kViewedFieldCount; ++f) {
                kept.push_back(std::move(p.Field(f).v));
                p.Field(f).v = kept.back();
            }
            keptCells.push_back(std::move(m.Cells.v));
            m.Cells.v = keptCells.back();
        }
        m.N1 = plan.N1, m.N2 = plan.N2, m.N3 = plan.N3;
        try {
            AllocateGrid(m);
        } catch (const AllocError& e) {
            // Nothing changed: the views' own buffers go back in place.
            for (size_t f = 0; f < kept.size(); ++f) p.Field(int(f)).v = std::move(kept[f]);
            if (!keptCells.empty()) m.Cells.v = std::move(keptCells[0]);
            Raise({PyExc_MemoryError, e.what()});
        }
        for (auto& v : kept) p.retiredFields.push_back(std::move(v));
        for (auto& v : keptCells) p.retiredCells.push_back(std::move(v));
    }
    std::copy(plan.Cells.v.begin(), plan.Cells.v.end(), m.Cells.v.begin());
    // The project's devices and events replace the model's; they are
    // started afresh at the next step().
    m.Devices = std::move(plan.Devices);
    m.Events = std::move(plan.Events);
    p.RestartDevices();
    m.dT = plan.dT;
    m.FirePeak = plan.FirePeak;
    m.FireGrowth = plan.FireGrowth;
    m.FireEnd = plan.FireEnd;
    m.CellsChanged = true;
}

// The named tuples step() and probe() return (owned by the module for the
// process's life).
PyObject* gStepResult = nullptr;
PyObject* gProbeSample = nullptr;

// --cells, all or nothing: the file goes into a plan of the model's codes,
// which the model takes once the whole file is read.
void LoadCellsOver(TModel& m, const std::string& path) {
    TModel plan;
    plan.PlanOnly = true;
    plan.N1 = m.N1, plan.N2 = m.N2, plan.N3 = m.N3;
    Translated([&] { AllocateGrid(plan); });
    plan.Cells.v = m.Cells.v;
    Translated([&] { batch::LoadCells(plan, path); });
    std::copy(plan.Cells.v.begin(), plan.Cells.v.end(), m.Cells.v.begin());
    m.CellsChanged = true;
}

// --set, all or nothing: the values are collected and put in place once the
// whole file is read.
void LoadSetOver(PyModel& p, const std::string& path) {
    struct TValue {
        int f;
        int32_t i, j, k;
        double v;
    };
    std::vector<TValue> values;
    Translated([&] {
        batch::ForEachSetValue(path, p.m.N1, p.m.N2, p.m.N3, [&](int f, int32_t i, int32_t j, int32_t k, double v) {
            values.push_back({f, i, j, k, v});
        });
    });
    for (const TValue& x : values) p.Field(x.f)(x.i, x.j, x.k) = x.v;
}

py::object StepResultOf(const PyModel& p) {
    return py::handle(gStepResult)(p.iteration, p.clock.Time(), HeatReleaseRate(p.m));
}

// A forked process iterates on its calling thread alone (gTeamProcess).
class TThreadsForProcess {
public:
    explicit TThreadsForProcess(TModel& m) : m_(m), saved_(m.Threads) {
        const pid_t self = getpid();
        const pid_t team = gTeamProcess.load();
        if (team != 0 && team != self)
            m_.Threads = 1;
        else if (IterationThreads(m_) > 1)
            gTeamProcess.store(self);
    }
    ~TThreadsForProcess() { m_.Threads = saved_; }
    TThreadsForProcess(const TThreadsForProcess&) = delete;
    TThreadsForProcess& operator=(const TThreadsForProcess&) = delete;

private:
    TModel& m_;
    int32_t saved_;
};

// How often a step() looks for signals (Ctrl-C) between its iterations.
constexpr std::chrono::milliseconds kSignalLook{50};

// Called without the GIL between two iterations (or SI steps): whether a
// signal's handler has raised, looked at no more often than kSignalLook
// since `looked`. Ctrl-C: Python's handler only notes the signal, for the
// interpreter to act on between two bytecodes; here it is acted on between
// two iterations, so that the model stops at a whole one. Taking the GIL
// for it costs little when done a few times a second (off the main thread
// Python does nothing).
bool SignalRaised(std::chrono::steady_clock::time_point& looked) {
    if (std::chrono::steady_clock::now() - looked < kSignalLook) return false;
    const py::gil_scoped_acquire held;
    looked = std::chrono::steady_clock::now();
    return PyErr_CheckSignals() != 0;
}

// The end of a run of steps, with the GIL: the overflow's warning if there
// was one, then the handler's exception (KeyboardInterrupt) if a signal
// stopped the run.
void EndSteps(bool interrupted, const std::string& overflow) {
    if (interrupted) {
        if (!overflow.empty()) {
            PyObject *type, *value, *trace;
            PyErr_Fetch(&type, &value, &trace);
            if (PyErr_WarnEx(PyExc_RuntimeWarning, overflow.c_str(), 1) != 0) PyErr_Clear();
            PyErr_Restore(type, value, trace);
        }
        throw py::error_already_set();
    }
    if (!overflow.empty() && PyErr_WarnEx(PyExc_RuntimeWarning, overflow.c_str(), 1) != 0)
        throw py::error_already_set();
}

py::object Step(PyModel& p, long long n) {
    if (n < 0 || n > 1000000000)
        Raise({PyExc_ValueError, "--steps must be a whole number from 0 to 1000000000, not '" + std::to_string(n) + "'"});
    const TUse use(p);
    if (!BoundsMatchArrays(p.m))
        Raise({PyExc_RuntimeError, "the grid has changed size since the last new calculation: "
                                   "call new_calculation() before step()"});
    p.TakeSharedCells();
    std::string overflow;
    bool interrupted = false;
    if (!p.devicesStarted) {
        p.devices.Bind(p.m);
        p.devices.Start(p.m);
        p.devicesStarted = true;
    }
    p.stoppedBy = 0;
    {
        const TThreadsForProcess threads(p.m);
        // The iterations run without the GIL: other Python threads go on.
        const py::gil_scoped_release free;
        TModel& m = p.m;
        auto looked = std::chrono::steady_clock::now();
        for (long long s = 0; s < n; ++s) {
            // The events due come before the iteration; a stop ends the step.
            batch::TIterationRecord r;
            if (!batch::StepModel(m, p.devices, p.iteration, p.overflow.Look(), r)) {
                p.stoppedBy = r.Stop;
                break;
            }
            // The locale is looked up here only: it takes longer than a
            // step of a small grid.
            if (p.overflow.First(r))
                overflow = OverflowMessageInEnglish(uint64_t(p.iteration + 1), r.At, m.dT, SystemDecimalSeparator());
            p.clock.Add(m.dT);
            ++p.iteration;
            for (const TDeviceHappening& h : r.Happened)
                if (h.Trip) p.trips.push_back(h), p.tripTimes.push_back(double(h.Iteration) * m.dT);
            if (s + 1 < n && SignalRaised(looked)) {
                interrupted = true;
                break;
            }
        }
    }
    EndSteps(interrupted, overflow);
    return StepResultOf(p);
}

// --- The SI model ------------------------------------------------------------------

int SiFieldIndex(const std::string& name) {
    for (int f = 0; f < si::kSiFields; ++f)
        if (name == si::kSiFieldTable[f].Name) return f;
    return -1;
}

std::string SiFieldList() {
    std::string list;
    for (int f = 0; f < si::kSiFields; ++f) list += (f ? " " : "") + std::string(si::kSiFieldTable[f].Name);
    return list;
}

// One SI field as ferlan-batch's --dump writes it: float64 (N1, N2, N3),
// a read-only copy (the SI model keeps its velocities on the faces, its
// temperature as T - T0 in kelvin: the values in the dump's units are
// computed from them).
py::array SiFieldArray(const si::TSiModel& m, int f) {
    py::array_t<double> a({py::ssize_t(m.N1), py::ssize_t(m.N2), py::ssize_t(m.N3)});
    double* out = a.mutable_data();
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) *out++ = si::SiFieldValue(m, si::TSiField(f), i, j, k);
    a.attr("setflags")(py::arg("write") = false);
    return a;
}

// The named tuples of the SI model's energy budget and probe.
PyObject* gEnergyBudget = nullptr;
PyObject* gSiProbeSample = nullptr;

// The row --hrr writes after the last step: step, time (s), Q and its
// convective part (kW), the gas's heat, the convective heat released so
// far, the heat carried out through openings, and gas heat - (released -
// out) (kJ).
py::object EnergyOf(PyModel& p) {
    SiReady(p);
    const si::TSiModel& m = *p.si;
    const double heat = si::SiGasHeat(m), budget = m.Released - m.HeatOut;
    return py::handle(gEnergyBudget)(m.Steps, m.Time, p.siLastRate / 1e3,
                                     (1.0 - m.Settings.RadiativeFraction) * p.siLastRate / 1e3, heat / 1e3,
                                     m.Released / 1e3, m.HeatOut / 1e3, (heat - budget) / 1e3);
}

// step(n) or run_to(t) of the SI model: the steps of ferlan-batch's
// --steps N (each as long as the model chooses, at most dt) or --time T
// (the last one ending on T), without the GIL, signals looked for between
// steps. A step that leaves the fields not finite ends the run, as it ends
// ferlan-batch's, with its text as a RuntimeWarning (once per calculation).
py::object SiRun(PyModel& p, long long n, double until) {
    const bool toTime = !std::isnan(until);
    si::TSiModel& m = SiReady(p);
    std::string overflow;
    bool interrupted = false;
    // The devices and events as ferlan-batch follows them: started at the
    // first step of a calculation, by the SI model's steps and time.
    if (!p.devicesStarted) {
        Translated([&] { batch::CheckSiDevices(p.m.Devices); });
        p.devices.Bind(p.m);
        std::vector<double> values;
        batch::SiDeviceValues(m, p.devices.Devices(), values);
        p.devices.Start(values);
        p.devicesStarted = true;
    }
    p.stoppedBy = 0;
    {
        const py::gil_scoped_release free;
        auto looked = std::chrono::steady_clock::now();
        for (long long s = 0;; ++s) {
            if (toTime ? m.Time >= until : s >= n) break;
            batch::TIterationRecord r;
            if (!batch::StepSiDevices(m, p.devices, m.Steps, toTime, until, p.siLastRate, r)) {
                p.stoppedBy = r.Stop;
                break;
            }
            for (const TDeviceHappening& h : r.Happened)
                if (h.Trip) p.trips.push_back(h), p.tripTimes.push_back(m.Time);
            if (r.Overflow) {
                if (!p.siOverflowReported) {
                    p.siOverflowReported = true;
                    overflow = batch::SiOverflowText(m);
                }
                break;
            }
            if (SignalRaised(looked)) {
                interrupted = true;
                break;
            }
        }
    }
    EndSteps(interrupted, overflow);
    return py::handle(gStepResult)(m.Steps, m.Time, p.siLastRate / 1e3);
}

py::object StepAny(PyModel& p, long long n) {
    if (!p.si) return Step(p, n);
    if (n < 0 || n > 1000000000)
        Raise({PyExc_ValueError, "--steps must be a whole number from 0 to 1000000000, not '" + std::to_string(n) + "'"});
    const TUse use(p);
    return SiRun(p, n, std::nan(""));
}

py::object RunTo(PyModel& p, double seconds) {
    OnlySi(p, "run_to");
    // --time's check: a finite time of 0 or more.
    if (!std::isfinite(seconds) || seconds < 0.0)
        Raise({PyExc_ValueError,
               "--time must be a number of seconds, 0 or above, such as 60 or 2.5, not '" + NumberText(seconds) + "'"});
    const TUse use(p);
    return SiRun(p, 0, seconds);
}

// A new calculation of the SI model: the model made anew from the project
// (gas at rest at the ambient temperature, time 0), keeping dt and threads.
void SiNewCalculation(PyModel& p) {
    const si::TSiNumerics kept = p.si->Numerics;
    auto fresh = SiTranslated(
        [&] { return std::make_unique<si::TSiModel>(si::MakeSiModel(p.m, SiThreadsNow(p.m.Threads))); });
    fresh->Numerics.MaxStep = kept.MaxStep;
    p.si = std::move(fresh);
    p.siLastRate = 0.0;
    p.siOverflowReported = false;
    p.RestartDevices();
}

py::dict DevicesNow(PyModel& p) {
    const TUse use(p);
    py::dict values;
    const std::vector<TDeviceDef>& defs = p.m.Devices;
    for (size_t d = 0; d < defs.size(); ++d) {
        const bool followed = p.devicesStarted && d < p.devices.State().Reported.size();
        const double v = followed ? p.devices.State().Reported[d]
                         : p.si   ? batch::SiDeviceValue(*p.si, defs[d])
                                  : DeviceValue(p.m, defs[d]);
        values[py::str(defs[d].Name)] = v;
    }
    return values;
}

py::list TripsSoFar(PyModel& p) {
    const TUse use(p);
    py::list trips;
    for (size_t n = 0; n < p.trips.size(); ++n) {
        const TDeviceHappening& t = p.trips[n];
        trips.append(py::make_tuple(p.devices.Devices()[size_t(t.Index)].Name, t.Iteration, p.tripTimes[n]));
    }
    return trips;
}

// ferlan-batch's --device and --event: the line checked against the grid
// and the names, ValueError with the runner's text otherwise.
void AddLine(PyModel& p, const std::string& line, bool device) {
    const TUse use(p);
    try {
        if (device)
            AddDeviceLine(p.m, line, SystemDecimalSeparator());
        else
            AddEventLine(p.m, line, SystemDecimalSeparator());
    } catch (const ProjectError& e) {
        Raise({PyExc_ValueError, std::string(device ? "--device '" : "--event '") + line + "': " + EnglishText(e.Message)});
    }
    if (p.si && device) {
        // A field the SI model has not: refused, the model unchanged.
        try {
            batch::CheckSiDevices({p.m.Devices.back()});
        } catch (const batch::InputError& e) {
            p.m.Devices.pop_back();
            Raise({PyExc_ValueError, "--device '" + line + "': " + e.what()});
        }
    }
    if (p.devicesStarted && p.si)
        p.devices.Extend(p.m, [&](const TDeviceDef& d) { return batch::SiDeviceValue(*p.si, d); });
    else if (p.devicesStarted)
        p.devices.Extend(p.m);
}

void SetField(PyModel& p, const std::string& name, long long i, long long j, long long k, double v) {
    const TModel& m = p.m;
    const int f = FieldIndex(name);
    if (f < 0 || !std::isfinite(v) || i < 1 || i > m.N1 || j < 1 || j > m.N2 || k < 1 || k > m.N3) {
        // --set's wording, with what was asked in the place of its line.
        std::ostringstream got;
        got << name << ' ' << i << ' ' << j << ' ' << k << ' ' << NumberText(v);
        Raise({PyExc_ValueError,
               "expected 'FIELD i j k value' (FIELD one of U1 U2 U3 P Rho T Fuel, indices inside the grid, "
               "value like 12.5), got '" + got.str() + "'"});
    }
    p.Field(f)(int32_t(i), int32_t(j), int32_t(k)) = v;
}

const char* const kModuleDoc = R"(The fire model's solver in Python.

    import ferlan
    model = ferlan.Model.open("room.zvp")   # or ferlan.Model(100, 50, 50)
    model.ignite()
    model.step(100)
    print(model.time, model.fields["T"].max())

A Model is the state ferlan-batch runs: the grid, its cell codes, the time
step, the fire curve and the seven fields. Each call does what the
ferlan-batch option of the same meaning does, through the same routines, so
the same sequence gives the same bytes (write_dump, write_vti, save).

Fields are NumPy views on the solver's memory (model.fields["T"]), indexed
like the dump: [i-1, j-1, k-1] for cell (i, j, k), i outermost, k
innermost. The model's up is -y: j = 1 is the top row of the box.

Threads: step() lets go of the GIL while it iterates, so other Python
threads run meanwhile; they may read the fields' views, which then show
the fields part-way through an iteration. One model is used by one thread at a time: any
call on a model whose step() runs in another thread raises RuntimeError.
Several models may step in several threads; the solver runs one
iteration at a time (its scratch memory and its thread team belong to the
process), so their iterations take turns and each gives the bits it gives
alone.

Errors carry ferlan-batch's texts: OSError for a file that cannot be
opened, read or written; ValueError for bad contents or values;
MemoryError for a grid that cannot be had. What was there before stays.

A project of Model = SI opens as the SI model (model.model == "SI"):

    model = ferlan.Model.open("room-si.zvp")
    model.run_to(10.0)                      # seconds; or model.step(100)
    print(model.time, model.heat_release, model.fields["T"].max())
    print(model.energy.difference_kj)       # the --hrr row's budget
    model.save_state("room.state")          # --checkpoint; load_state()

Its fields (SI_FIELD_NAMES) are read-only copies in SI units, the dump's
values; calls of the classic model alone (ignite, set_field, writable,
load, load_cells, load_set, devices) raise ValueError.)";

}  // namespace

PYBIND11_MODULE(ferlan, mod) {
    mod.doc() = kModuleDoc;
    mod.attr("__version__") = FERLAN_VERSION;

    static const std::string fieldNameDoc = "A field name that is not one of " + FieldList() + ".";
    gFieldNameError = PyErr_NewExceptionWithDoc(
        "ferlan.FieldNameError", fieldNameDoc.c_str(),
        py::make_tuple(py::handle(PyExc_KeyError), py::handle(PyExc_ValueError)).release().ptr(), nullptr);
    mod.attr("FieldNameError") = py::handle(gFieldNameError);
    py::list fieldNames;
    for (int f = 0; f < kViewedFieldCount; ++f) fieldNames.append(FieldName(f));
    mod.attr("FIELD_NAMES") = py::tuple(fieldNames);

    const py::object namedtuple = py::module_::import("collections").attr("namedtuple");
    py::object stepResult = namedtuple("StepResult", "iteration time heat_release", py::arg("module") = "ferlan");
    stepResult.attr("__doc__") =
        "What step() reached: iterations and model time since the new calculation, and the heat release "
        "rate of the last iteration.";
    py::object probeSample =
        namedtuple("ProbeSample", "iteration time U1 U2 U3 P Rho T Fuel", py::arg("module") = "ferlan");
    probeSample.attr("__doc__") = "One cell's fields after `iteration` iterations, at model time `time`.";
    mod.attr("StepResult") = stepResult;
    mod.attr("ProbeSample") = probeSample;
    gStepResult = stepResult.release().ptr();
    gProbeSample = probeSample.release().ptr();
    py::list siFieldNames;
    for (const si::TSiFieldInfo& f : si::kSiFieldTable) siFieldNames.append(f.Name);
    mod.attr("SI_FIELD_NAMES") = py::tuple(siFieldNames);
    py::object siProbeSample = namedtuple("SiProbeSample", "iteration time U1 U2 U3 P T Smoke HRR",
                                          py::arg("module") = "ferlan");
    siProbeSample.attr("__doc__") = "One cell's SI fields after `iteration` steps, at model time `time` (s).";
    py::object energyBudget =
        namedtuple("EnergyBudget", "step time hrr_kw convective_kw gas_heat_kj released_kj out_kj difference_kj",
                   py::arg("module") = "ferlan");
    energyBudget.attr("__doc__") = "The SI model's energy budget after a step: the row of ferlan-batch --hrr.";
    mod.attr("SiProbeSample") = siProbeSample;
    mod.attr("EnergyBudget") = energyBudget;
    gSiProbeSample = siProbeSample.release().ptr();
    gEnergyBudget = energyBudget.release().ptr();

    py::class_<PyFields>(mod, "Fields", "The fields of a model by name: U1 U2 U3 P Rho T Fuel, each a NumPy view; of the SI model U1 U2 U3 P T "
                              "Smoke HRR, each a read-only copy in SI units.")
        .def("__getitem__", &PyFields::Get, py::arg("name"),
             "The view of one field: float64, shape (N1, N2, N3), on the solver's memory.")
        .def("keys", &PyFields::Keys, "The field names in the dump's order.")
        .def("__iter__", [](const PyFields& f) { return f.Keys().attr("__iter__")(); })
        .def("__len__", [](const PyFields& f) { return f.Count(); })
        .def("__contains__", &PyFields::Contains)
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](PyFields& f, py::args) { f.Close(); return false; })
        .def("items",
             [](PyFields& f) {
                 py::list items;
                 for (const py::handle name : f.Keys())
                     items.append(py::make_tuple(name, f.Get(name.cast<std::string>())));
                 return items;
             },
             "(name, view) pairs in the dump's order.");

    py::class_<PyModel>(mod, "Model", R"(One fire model: grid, cell codes, time step, fire curve and fields.

Model(n1=100, n2=50, n3=50) is the start-up state ferlan-batch gives a grid
of that size (--size): the outer faces coded 2, the fields of a new
calculation. Model.open(path) is that state with a project file read
(--project); a project of Model = SI gives the SI model (model.model ==
"SI"): step(n), run_to(seconds), fields in SI units, energy, save_state()
and load_state(), with the calls of the classic model alone refused.)")
        .def(py::init([](long long n1, long long n2, long long n3) {
                 CheckCount(n1, "N1");
                 CheckCount(n2, "N2");
                 CheckCount(n3, "N3");
                 batch::Options o;
                 o.n1 = int32_t(n1), o.n2 = int32_t(n2), o.n3 = int32_t(n3);
                 return MakeModel(o);
             }),
             py::arg("n1") = 100, py::arg("n2") = 50, py::arg("n3") = 50)
        .def_static("open",
                    [](const py::object& path) {
                        batch::Options o;
                        o.project = PathText(path, "--project");
                        return MakeModel(o);
                    },
                    py::arg("path"),
                    "A model as ferlan-batch --project PATH starts it: the start-up state, the project "
                    "file read (sizes, time step, fire curve, codes), a new calculation. A project of Model = SI "
                    "gives the SI model at rest at t = 0, as ferlan-batch runs it.")
        .def("load",
             [](PyModel& p, const py::object& path) {
                 RefuseSi(p, "load()", "open the project with Model.open()");
                 const std::string text = PathText(path, "--project");
                 const TUse use(p);
                 LoadOver(p, text);
             },
             py::arg("path"),
             "Reads a project file over this model, as the window's Open does: its sizes, time step, "
             "fire curve and codes replace the model's; fields are kept where their cells remain. All or "
             "nothing: on an error the model stays as it was. After a change of size the model needs "
             "new_calculation() before step(), and the views taken before are invalid: they keep the old "
             "arrays' values and no longer follow the model (take them again).")
        .def("save",
             [](PyModel& p, const py::object& path) {
                 const std::string text = PathText(path, "--save");
                 const TUse use(p);
                 Translated([&] { SaveProjectFile(text, p.m, SystemDecimalSeparator()); });
             },
             py::arg("path"), "Saves the project file (--save): sizes, time step, fire curve, codes.")
        .def("load_cells",
             [](PyModel& p, const py::object& path) {
                 RefuseSi(p, "load_cells()");
                 const std::string text = PathText(path, "--cells");
                 const TUse use(p);
                 LoadCellsOver(p.m, text);
             },
             py::arg("path"),
             "Sets cell codes from a file of 'i j k code' lines (--cells). All or nothing: on an error no code "
             "changes.")
        .def("load_set",
             [](PyModel& p, const py::object& path) {
                 RefuseSi(p, "load_set()", "an SI project takes no field values");
                 const std::string text = PathText(path, "--set");
                 const TUse use(p);
                 LoadSetOver(p, text);
             },
             py::arg("path"),
             "Overwrites field values from a file of 'FIELD i j k value' lines (--set). All or nothing: on an "
             "error no value changes.")
        .def_property_readonly("size",
                               [](PyModel& p) {
                                   if (p.si) return py::make_tuple(p.si->N1, p.si->N2, p.si->N3);
                                   return py::make_tuple(p.m.N1, p.m.N2, p.m.N3);
                               },
                               "The grid size (N1, N2, N3) in cells.")
        .def_property(
            "dt", [](PyModel& p) { return p.si ? p.si->Numerics.MaxStep : p.m.dT; },
            [](PyModel& p, double v) {
                // --dt's check and wording: a step of 0 or below is no time step.
                if (!std::isfinite(v) || !(v > 0.0))
                    Raise({PyExc_ValueError,
                           "--dt must be a number above 0 such as 0.001 or 0,001, not '" + NumberText(v) + "'"});
                const TUse use(p);
                if (p.si)
                    p.si->Numerics.MaxStep = v;
                else
                    p.m.dT = v;
            },
            "The time step (--dt). A new calculation keeps it. SI model: the upper bound of its steps in "
            "seconds (each step as long as its CFL and diffusion limits allow, at most dt).")
        .def_property(
            "fire_peak", [](PyModel& p) { return p.m.FirePeak; },
            [](PyModel& p, double v) {
                CheckFireNumber(v, "--fire-peak");
                const TUse use(p);
                p.m.FirePeak = v;
                if (p.si) p.si->FirePeak = v;
            },
            "The fire curve's largest fuel supply per unit time to one fire seat (--fire-peak); 0: no curve. "
            "SI model: the peak of Q in kW.")
        .def_property(
            "fire_growth", [](PyModel& p) { return p.m.FireGrowth; },
            [](PyModel& p, double v) {
                CheckFireNumber(v, "--fire-growth");
                const TUse use(p);
                p.m.FireGrowth = v;
                if (p.si) p.si->FireGrowth = v;
            },
            "The fire curve's t^2 coefficient (--fire-growth); 0: the peak from ignition on. SI model: alpha "
            "in kW/s^2.")
        .def_property(
            "fire_end", [](PyModel& p) { return p.m.FireEnd; },
            [](PyModel& p, double v) {
                CheckFireNumber(v, "--fire-end");
                const TUse use(p);
                p.m.FireEnd = v;
                if (p.si) p.si->FireEnd = v;
            },
            "The model time after ignition at which the supply stops (--fire-end); 0: never. SI model: in "
            "seconds from t = 0.")
        .def_property(
            "threads", [](PyModel& p) { return p.m.Threads; },
            [](PyModel& p, int v) {
                if (v < 0) Raise({PyExc_ValueError, "threads must be 0 or more, not '" + std::to_string(v) + "'"});
                const TUse use(p);
                p.m.Threads = v;
            },
            "Threads the iterations may use; 0 takes FERLAN_THREADS or the processors. Any count gives the "
            "same bits.")
        .def("new_calculation",
             [](PyModel& p) {
                 const TUse use(p);
                 if (p.si) {
                     SiNewCalculation(p);
                     return;
                 }
                 p.TakeSharedCells();
                 batch::NewCalculation(p.m);
                 p.RestartClock();
             },
             "A new calculation: fields reset, codes read afresh, the fuel seed placed, the fire curve "
             "disarmed; iteration and time start again at 0. Keeps dt and the fire curve's settings. SI "
             "model: the model made anew from the project (gas at rest at the ambient temperature, no "
             "smoke, t = 0), keeping dt, threads and the fire curve's settings.")
        .def("ignite",
             [](PyModel& p) {
                 RefuseSi(p, "ignite()", "an SI project's fire burns from t = 0");
                 const TUse use(p);
                 p.TakeSharedCells();
                 return Ignite(p.m);
             },
             "Lights the interior fire seats (--ignite) and arms the fire curve; returns the cells lit.")
        .def("step", &StepAny, py::arg("n") = 1,
             "Runs n iterations without holding the GIL; returns StepResult(iteration, time, "
             "heat_release). RuntimeError when the grid changed size since the last new calculation. "
             "The first iteration that leaves a value not finite is reported once per calculation as a "
             "RuntimeWarning with ferlan-batch's text. Signals are looked for between iterations: Ctrl-C "
             "raises KeyboardInterrupt with the model after its last whole iteration. SI model: n steps "
             "(--steps), each as long as the model chooses (at most dt); iteration counts the steps, "
             "heat_release is the fire's Q in kW of the last step; a step that leaves the fields not "
             "finite ends the run with ferlan-batch's text as a RuntimeWarning.")
        .def("run_to", &RunTo, py::arg("seconds"),
             "SI model: steps until the model time reaches `seconds`, the last step ending on it "
             "(ferlan-batch --time), without the GIL; returns StepResult as step() does. Nothing happens "
             "when the model is there already. ValueError on a classic model.")
        .def_property_readonly("devices",
                               [](PyModel& p) { return DevicesNow(p); },
                               "The devices by name in the project's order (dict): the value each reports now "
                               "(after its lag); before the first step() of a calculation, its value now.")
        .def_property_readonly("trips", &TripsSoFar,
                               "The trips of this calculation in the order they came: (name, iteration, time), "
                               "with the iteration after which the device tripped and time = iteration x dt "
                               "(SI model: the step after which it tripped and the model time then).")
        .def_property_readonly("stopped_by",
                               [](PyModel& p) -> py::object {
                                   const TUse use(p);
                                   if (p.stoppedBy == 0) return py::none();
                                   return py::int_(p.stoppedBy);
                               },
                               "The number (from 1) of the stop event that ended the last step() early, or None.")
        .def("add_device",
             [](PyModel& p, const std::string& line) {
                 AddLine(p, line, true);
             },
             py::arg("line"),
             "Adds a device after the model's own, in the project's syntax (ferlan-batch --device). "
             "ValueError with ferlan-batch's text when it breaks a rule; the model unchanged.")
        .def("add_event",
             [](PyModel& p, const std::string& line) {
                 AddLine(p, line, false);
             },
             py::arg("line"),
             "Adds an event after the model's own, in the project's syntax (ferlan-batch --event).")
        .def_property_readonly("iteration",
                               [](PyModel& p) -> long long {
                                   const TUse use(p);
                                   return p.si ? p.si->Steps : p.iteration;
                               },
                               "Iterations since the last new calculation (SI model: its steps).")
        .def_property_readonly("time",
                               [](PyModel& p) {
                                   const TUse use(p);
                                   return p.si ? p.si->Time : p.clock.Time();
                               },
                               "Model time since the last new calculation (the sum of dt, compensated). SI "
                               "model: its time in seconds.")
        .def_property_readonly("heat_release",
                               [](PyModel& p) {
                                   const TUse use(p);
                                   return p.si ? p.siLastRate / 1e3 : HeatReleaseRate(p.m);
                               },
                               "The heat release rate of the last iteration (its heat over dt). SI model: "
                               "the fire's Q in kW of the last step (at its start, as --hrr writes it); 0 "
                               "before the first step of this object's calculation or state.")
        .def_property_readonly("model", [](PyModel& p) { return p.si ? "SI" : "classic"; },
                               "Which model this is: \"classic\", or \"SI\" for a project of Model = SI.")
        .def_property_readonly("cell_size",
                               [](PyModel& p) -> py::object {
                                   if (!p.si) return py::none();
                                   return py::float_(p.si->Settings.CellSize);
                               },
                               "SI model: the side of a cell in metres; None for the classic model.")
        .def_property_readonly("energy",
                               [](PyModel& p) {
                                   OnlySi(p, "energy");
                                   const TUse use(p);
                                   return EnergyOf(p);
                               },
                               "SI model: the energy budget after the last step, the row ferlan-batch --hrr "
                               "writes: EnergyBudget(step, time, hrr_kw, convective_kw, gas_heat_kj, "
                               "released_kj, out_kj, difference_kj), difference = gas heat - (released - out).")
        .def("save_state",
             [](PyModel& p, const py::object& path) {
                 const std::string text = PathText(path, "--checkpoint");
                 const si::TSiModel& m = OnlySi(p, "save_state()");
                 const TUse use(p);
                 // Where the devices and events stand, as ferlan-batch's state holds it.
                 std::string block;
                 if (!p.m.Devices.empty() || !p.m.Events.empty()) {
                     TRunState run;
                     run.DevicesStarted = p.devicesStarted;
                     run.Devices = p.devices.State();
                     block = StateDevicesData(p.m, run);
                 }
                 Translated(
                     [&] { SaveFileAtomically(text, [&](std::ostream& out) { si::WriteSiState(out, m, block); }); });
             },
             py::arg("path"),
             "SI model: saves its state as ferlan-batch --checkpoint does; ferlan-batch --restart (or "
             "load_state()) continues it to the bit.")
        .def("load_state",
             [](PyModel& p, const py::object& path) {
                 const std::string text = PathText(path, "--restart");
                 OnlySi(p, "load_state()");
                 const TUse use(p);
                 si::TSiModel& m = SiReady(p);
                 // All or nothing: the state and its devices read whole first.
                 si::TSiModel read;
                 read.Numerics.Threads = m.Numerics.Threads;
                 TModel lists;
                 TRunState run;
                 bool withDevices = false;
                 SiTranslated([&] {
                     std::ifstream in(text, std::ios::binary);
                     if (!in) throw batch::UsageError("cannot open '" + text + "': " + std::strerror(errno));
                     std::string block;
                     si::ReadSiState(in, read, text, &block);
                     lists.N1 = read.N1, lists.N2 = read.N2, lists.N3 = read.N3;
                     if (!block.empty()) ParseStateDevices(text, block, lists, run), withDevices = true;
                 });
                 m = std::move(read);
                 p.siLastRate = 0.0;
                 p.siOverflowReported = false;
                 // The state's devices and events where they stood (a state
                 // without them keeps the model's, started at the next step).
                 p.RestartDevices();
                 if (withDevices) {
                     p.m.Devices = std::move(lists.Devices);
                     p.m.Events = std::move(lists.Events);
                     p.devices.Bind(p.m);
                     if (run.DevicesStarted) {
                         p.devices.Restore(run.Devices);
                         p.devicesStarted = true;
                     }
                 }
             },
             py::arg("path"),
             "SI model: reads an SI state (ferlan-batch --checkpoint, save_state()) in place of the model's, "
             "as --restart does: grid, codes, settings, fields and clock from the file; dt (the bound of its "
             "steps) is the state's, the project (save(), new_calculation()) stays the one opened. All or "
             "nothing: ValueError for a file that is not an SI state, OSError for one that cannot be read.")
        .def_property_readonly("fields",
                               [](py::object self) { return PyFields(self, false); },
                               R"(The fields U1 U2 U3 P Rho T Fuel by name, as read-only NumPy views.

Each view is float64 of shape (N1, N2, N3) on the solver's own memory, no
copy: view[i-1, j-1, k-1] is cell (i, j, k), and the view's C order is the
dump's order. The views follow the model as it steps. A view is invalid
after a resize (load() of another size): it keeps the old values and no
longer follows the model. Use set_field() or writable() to change values.

SI model: the fields U1 U2 U3 (m/s, the face velocities averaged to the
cell centres), P (Pa), T (degrees C), Smoke (mg/m3), HRR (kW/m3), each a
read-only float64 copy of shape (N1, N2, N3) taken when asked for, with
the values ferlan-batch --dump writes.)")
        .def("writable",
             [](py::object self) {
                 PyModel& p = self.cast<PyModel&>();
                 RefuseSi(p, "writable()", "its fields are computed from the model's own state");
                 const TUse use(p);
                 return PyFields(self, true);
             },
             R"(The fields as writable views, for a `with` block:

    with model.writable() as f:
        f["T"][9, 18, 9] = 400.0

The views handed out turn read-only when the block ends.)")
        .def("set_field",
             [](PyModel& p, const std::string& name, long long i, long long j, long long k, double v) {
                 RefuseSi(p, "set_field()", "an SI project takes no field values");
                 const TUse use(p);
                 SetField(p, name, i, j, k, v);
             },
             py::arg("name"), py::arg("i"), py::arg("j"), py::arg("k"), py::arg("value"),
             "Sets one value as a --set line 'FIELD i j k value' does (cells from 1).")
        .def_property_readonly("cells",
                               [](py::object self) {
                                   PyModel& p = self.cast<PyModel&>();
                                   const TUse use(p);
                                   if (p.si) {
                                       // The SI model's codes: a read-only copy.
                                       const si::TSiModel& m = *p.si;
                                       py::array_t<uint8_t> a({py::ssize_t(m.N1), py::ssize_t(m.N2), py::ssize_t(m.N3)});
                                       std::copy(m.Codes.begin(), m.Codes.end(), a.mutable_data());
                                       a.attr("setflags")(py::arg("write") = false);
                                       return py::array(std::move(a));
                                   }
                                   p.ShareCells();
                                   return CellView(self, p, p.m.Cells, true);
                               },
                               R"(The cell codes as a writable uint8 view of shape (N1, N2, N3).

    model.cells[5:10, 0, :] = 1   # walls

Codes: 1 wall, 2/4/8 and their sums sources, 16 fire seat. Writes count
as changed codes, as the window's painting does: the next iteration,
ignition or new calculation reads them. Invalid after a resize, as the
fields' views. SI model: a read-only copy of its codes.)")
        .def("probe",
             [](PyModel& p, long long i, long long j, long long k) {
                 const TUse use(p);
                 batch::Options o;
                 o.probeText[0] = std::to_string(i);
                 o.probeText[1] = std::to_string(j);
                 o.probeText[2] = std::to_string(k);
                 if (p.si) {
                     // The row --probe's CSV writes for the SI model.
                     const si::TSiModel& m = *p.si;
                     TModel sizes;
                     sizes.N1 = m.N1, sizes.N2 = m.N2, sizes.N3 = m.N3;
                     const batch::Probe c = Translated([&] { return batch::ProbeCell(o, sizes); });
                     py::list row;
                     row.append(m.Steps);
                     row.append(m.Time);
                     for (int f = 0; f < si::kSiFields; ++f)
                         row.append(si::SiFieldValue(m, si::TSiField(f), c.i, c.j, c.k));
                     return py::handle(gSiProbeSample)(*py::tuple(row));
                 }
                 const batch::Probe c = Translated([&] { return batch::ProbeCell(o, p.m); });
                 const TProbeSample s =
                     Translated([&] { return ProbeSample(p.m, c.i, c.j, c.k, p.iteration, p.clock.Time()); });
                 return py::handle(gProbeSample)(s.Iteration, s.Time, s.U1, s.U2, s.U3, s.P, s.Rho, s.T, s.Fuel);
             },
             py::arg("i"), py::arg("j"), py::arg("k"),
             "The fields of cell (i, j, k) now, as a row of --probe's CSV: ProbeSample(iteration, time, U1, "
             "U2, U3, P, Rho, T, Fuel). SI model: SiProbeSample(iteration, time, U1, U2, U3, P, T, Smoke, HRR) "
             "in SI units, iteration counting its steps.")
        .def("write_dump",
             [](PyModel& p, const py::object& path) {
                 const std::string text = PathText(path, "--dump");
                 const TUse use(p);
                 if (p.si) {
                     Translated([&] {
                         TAtomicFile file(text);
                         file.WriteAndCommit([&](std::ostream& out) { si::WriteSiDump(out, *p.si); });
                     });
                     return;
                 }
                 Translated([&] { batch::WriteDump(p.m, text); });
             },
             py::arg("path"),
             "Writes the fields as ferlan-batch's binary dump (--dump); SI model: its own dump (FERLDSI1, the "
             "cell size, the fields in SI units).")
        .def("write_vti",
             [](PyModel& p, const py::object& path) {
                 const std::string text = PathText(path, "--vtk");
                 const TUse use(p);
                 Translated([&] {
                     TAtomicFile file(text);
                     file.WriteAndCommit([&](std::ostream& out) {
                         if (p.si)
                             si::WriteSiVti(out, *p.si);
                         else
                             WriteVti(out, p.m, kDefaultCellStep);
                     });
                 });
             },
             py::arg("path"), "Writes the fields as a VTK image file (--vtk), for ParaView (SI model: in metres).")
        .def("_buffer_address",
             [](PyModel& p, const std::string& name) {
                 RefuseSi(p, "_buffer_address()");
                 if (name == "cells") return reinterpret_cast<uintptr_t>(p.m.Cells.v.data());
                 const int f = FieldIndex(name);
                 if (f < 0) RaiseFieldName(name);
                 return reinterpret_cast<uintptr_t>(p.Field(f).v.data());
             },
             "The address of a solver array's first element (index 0 included), for tests.")
        .def_property_readonly("_live_views", [](PyModel& p) { return p.liveViews; })
        .def("__repr__", [](PyModel& p) {
            if (p.si)
                return "<ferlan.Model SI " + std::to_string(p.si->N1) + " x " + std::to_string(p.si->N2) + " x " +
                       std::to_string(p.si->N3) + " of " + RoundTripText(p.si->Settings.CellSize) + " m>";
            return "<ferlan.Model " + std::to_string(p.m.N1) + " x " + std::to_string(p.m.N2) + " x " +
                   std::to_string(p.m.N3) + ">";
        });
}
