// The simulation model: grid sizes, fields, cell codes, sweep coefficients
// and every numerical routine of one calculation iteration.
//
// The whole state lives in one plain struct, TModel, with one instance for
// the run. Routines are free functions that take the model (and, where the
// algorithm works on "some field", that field) and read everything else
// from the model. No Qt, no GL, no I/O here.
//
// One model iterates at a time. The per-thread scratch memory, the worker
// team and the allocator's memory limit belong to the process, not to a
// model: the routines that use the scratch (CalcIteration, SweepZ,
// ResetFields) hold a process-wide lock while they run, so models iterated
// from several threads take turns, and the team serves one run after
// another.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/device_def.h"

namespace ferlan {

// Three-dimensional array, extent (N1+1) x (N2+1) x (N3+1), one contiguous
// block with k contiguous. Index 0 of every dimension exists but is never
// read or written; cells are 1..N.
//
// Debug builds (without NDEBUG) check every index against the extents and
// stop at the first one outside; release builds do not check.
template <typename E>
struct TArray3 {
    int32_t e1 = 0, e2 = 0, e3 = 0;  // extents (N+1 each)
    std::vector<E> v;

    E& operator()(int32_t i, int32_t j, int32_t k) noexcept { return v[At(i, j, k)]; }
    const E& operator()(int32_t i, int32_t j, int32_t k) const noexcept { return v[At(i, j, k)]; }
    // Start of the k line (i, j).
    E* line(int32_t i, int32_t j) noexcept { return v.data() + At(i, j, 0); }
    const E* line(int32_t i, int32_t j) const noexcept { return v.data() + At(i, j, 0); }
    // Element offset of (i, j, k).
    size_t At(int32_t i, int32_t j, int32_t k) const noexcept {
        assert(i >= 0 && i < e1 && j >= 0 && j < e2 && k >= 0 && k < e3 && "TArray3 index outside the extents");
        return (static_cast<size_t>(i) * static_cast<size_t>(e2) + static_cast<size_t>(j)) * static_cast<size_t>(e3) +
               static_cast<size_t>(k);
    }
    // Distance in elements between neighbouring i and j.
    size_t strideI() const noexcept { return static_cast<size_t>(e2) * static_cast<size_t>(e3); }
    size_t strideJ() const noexcept { return static_cast<size_t>(e3); }
    size_t size() const noexcept { return v.size(); }
    bool empty() const noexcept { return v.empty(); }
    // Whether the array holds cells 1..n1 x 1..n2 x 1..n3.
    bool Fits(int32_t n1, int32_t n2, int32_t n3) const noexcept {
        return e1 == n1 + 1 && e2 == n2 + 1 && e3 == n3 + 1 &&
               v.size() == static_cast<size_t>(e1) * static_cast<size_t>(e2) * static_cast<size_t>(e3);
    }
};

using TMatrix = TArray3<double>;   // field of doubles
using TBMatrix = TArray3<uint8_t>;  // cell codes
using TVector = std::vector<double>;

// Cell code bits.
enum : uint8_t {
    kWall = 1,
    kSourceA = 2,  // alone: source toward +x
    kSourceB = 4,  // alone: source toward -x
    kSourceC = 8,  // alone: source toward +y
    kSourceBits = 0x0E,
    kFireSeat = 16,
};

// What a cell code imposes on the fields. The eight tests of a cell run in
// a fixed order and a later test that holds overwrites an earlier one;
// every source test writes all three velocity components, the density and
// the temperature, so the outcome depends only on the last source test
// that holds, and the wall test matters only when no source bit is set.
// A code therefore comes down to one of these kinds.
enum class TCellKind : uint8_t {
    None,    // no source bit, no wall: nothing imposed
    PlusX,   // source bits 2
    MinusX,  // source bits 4
    MinusY,  // source bits 2 + 4
    PlusY,   // source bits 8
    MinusZ,  // source bits 2 + 8
    PlusZ,   // source bits 4 + 8, and 2 + 4 + 8 (whose last test is that of 4 + 8)
    Wall,    // the wall bit without a source bit: the velocity only
    Count,
};

// The values one kind imposes: the velocity (U1, U2, U3) and the state
// (Rho, T), each either written or left alone.
struct TCellKindRow {
    bool SetsVelocity;
    bool SetsState;
    double U1, U2, U3;
    double Rho, T;
};

// Source speed 10, source density 1, source temperature 10.
inline constexpr TCellKindRow kCellKinds[size_t(TCellKind::Count)] = {
    /* None   */ {false, false, 0, 0, 0, 0, 0},
    /* PlusX  */ {true, true, 10.0, 0, 0, 1.0, 10.0},
    /* MinusX */ {true, true, -10.0, 0, 0, 1.0, 10.0},
    /* MinusY */ {true, true, 0, -10.0, 0, 1.0, 10.0},
    /* PlusY  */ {true, true, 0, 10.0, 0, 1.0, 10.0},
    /* MinusZ */ {true, true, 0, 0, -10.0, 1.0, 10.0},
    /* PlusZ  */ {true, true, 0, 0, 10.0, 1.0, 10.0},
    /* Wall   */ {true, false, 0, 0, 0, 0, 0},
};

constexpr TCellKind CellKindOf(uint8_t code) {
    switch (code & kSourceBits) {
        case kSourceA: return TCellKind::PlusX;
        case kSourceB: return TCellKind::MinusX;
        case kSourceA | kSourceB: return TCellKind::MinusY;
        case kSourceC: return TCellKind::PlusY;
        case kSourceA | kSourceC: return TCellKind::MinusZ;
        case kSourceB | kSourceC:
        case kSourceA | kSourceB | kSourceC: return TCellKind::PlusZ;
        default: return (code & kWall) ? TCellKind::Wall : TCellKind::None;
    }
}

// Largest cell count along one axis that any input may ask for.
constexpr int32_t kMaxCells = 1000;

// The constants of the model's formulas, each named once.
constexpr double kSweepOffDiagonal = 0.001;  // both off-diagonals of the sweeps' system are minus this
constexpr double kSweepDiagonal = 1.002;     // its diagonal, 1 + 2 x 0.001
constexpr double kPressureFactor = 50.0;     // P = (Rho x 50) x T
constexpr double kIgnitionThreshold = 50.0;  // a cell burns while T is above this
constexpr double kStartDensity = 1.0;        // Rho of every cell of a new calculation
constexpr double kStartTemperature = 10.0;   // T of every cell of a new calculation
constexpr double kSeedFuel = 5.0;            // the fuel a new calculation's first fire seat gets

// The time step of a new model and of the settings field at start-up.
constexpr double kDefaultTimeStep = 0.01;

// Temperature that ignition gives a fire seat, well above the ignition
// threshold 50 of the combustion.
constexpr double kIgnitionTemperature = 100.0;

// Neighbouring cells along k that impose the same values.
struct TCodedSpan {
    uint32_t at;    // element offset of the first cell
    uint16_t n;     // cells in the span
    TCellKind kind; // what the cells impose (never None)
};

// The cells whose codes impose field values, in scan order, rebuilt from
// Cells when Cells has changed, so that the cell conditions touch only the
// coded cells instead of scanning the grid. Kept in four views, each
// grouped by i plane: all coded cells, and those among them that the x, y
// and z sweeps write (after a sweep only those can have lost their value).
struct TCodedCells {
    enum View { kAll, kSweptX, kSweptY, kSweptZ, kViews };
    int32_t e1 = 0, e2 = 0, e3 = 0;  // extents of Cells when it was built
    // Spans of view v in plane i: spans[v][planeStart[v][i]] up to
    // spans[v][planeStart[v][i + 1]]. When the codes change so often that
    // the spans would take more than a small part of the memory of Cells,
    // none are kept (listed false) and the conditions read Cells instead.
    bool listed = true;
    std::vector<TCodedSpan> spans[kViews];
    std::vector<uint32_t> planeStart[kViews];
    // Element offset of the first fire-seat cell in scan order, -1: none.
    int64_t firstSeat = -1;
};

// The fire curve (all 0: none): fuel fed to every interior fire seat
// before each iteration while the curve is armed (FeedFire). Its three
// numbers are settings (a reset keeps them), the rest its state. A model,
// a slab of an MPI run and a state file's header each hold one whole (as
// their base, so that its members keep their names on each), and copy it
// whole through Fire().
struct TFireCurve {
    double FirePeak = 0.0;    // largest fuel supply per unit time to one seat
    double FireGrowth = 0.0;  // t^2 coefficient
    double FireEnd = 0.0;     // model time from ignition when the supply stops; 0: never
    bool FireArmed = false;   // armed by ignition, disarmed by every reset
    int64_t FireStep = 0;     // m: iterations since ignition while armed

    TFireCurve& Fire() { return *this; }
    const TFireCurve& Fire() const { return *this; }
    // Ignition arms it from its first step; a reset disarms it.
    void Arm() { FireArmed = true, FireStep = 0; }
    void Disarm() { FireArmed = false, FireStep = 0; }
};

// The model; its fire curve is its TFireCurve base.
struct TModel : TFireCurve {
    // Grid sizes and the interior bounds of the last reset.
    int32_t N1 = 0, N2 = 0, N3 = 0;
    // A plan: the sizes, the time step and the cell codes, without fields.
    // AllocateGrid gives it Cells alone (the processes of an MPI run read
    // the project into one and take their slabs of fields from it); only
    // the routines of the codes (ClearCells, MarkOuterBoundary, the project
    // reader and writer) apply to it.
    bool PlanOnly = false;
    int32_t M1 = 0, M2 = 0, M3 = 0;
    // Time step: set by the caller (settings, project file), kept by a
    // reset. A new model starts at the step every calculation used so far.
    double dT = kDefaultTimeStep;
    uint8_t SeedFuel = 0;

    // The nine fields in their declared order.
    TMatrix U1, U2, U3, P, Rho, T, Work, Incr, Fuel;
    TBMatrix Cells;
    TVector Alpha1, Alpha2, Alpha3;

    // True while M1..M3 and the Alpha vectors belong to the current arrays:
    // set by ResetFields, cleared by AllocateGrid whenever a size changes.
    bool BoundsCurrent = false;

    // Set by every routine that writes Cells; lets cached per-code data
    // (the list of coded cells) know it must be rebuilt.
    bool CellsChanged = true;

    // Threads the numerical routines may use; 0 takes FERLAN_THREADS from
    // the environment or, without it, the number of processors. Any count
    // gives the same results to the last bit.
    int32_t Threads = 0;

    // Built by ApplyCellConditions from Cells (see CellsChanged).
    TCodedCells Coded;

    // Set by CalcIteration when one of its operations overflowed, divided
    // by zero or was invalid (the processor's sticky exception flags, read
    // on every thread of the iteration), clear otherwise. Every value that
    // is not finite is born in such an operation, so while this stays
    // clear the fields of a finite start stay finite, and only an
    // iteration that sets it needs a scan (FindNonFinite).
    bool FloatAlarm = false;

    // The settings of the second model, in SI units (src/si), read from
    // and written to SI projects only; the classic iteration reads none of
    // them. A project without `Model = SI` leaves them at these defaults.
    struct TSiSettings {
        bool Si = false;                   // Model = SI
        double CellSize = 0.1;             // m, the side of every cell
        double AmbientTemperature = 20.0;  // degrees C
        double RadiativeFraction = 0.35;   // share of the fire's heat radiated away
        double SootYield = 0.05;           // kg of smoke per kg of fuel
        double VentSpeed = 1.0;            // m/s, the supply vents' speed
    } Si;

    // The heat released by the last iteration: the sum, over both
    // combustion passes and all cells, of the temperature increase that
    // combustion added (the term ((dT x 170) x Fuel) x w added to T).
    // Summed in this order, by every runner and thread count alike:
    //   S(p, i) = 0 + the increases of pass p in plane i, rows j = 2..M2
    //             in order, cells k = 2..M3 in order, one after another;
    //   H(p)    = 0 + S(p, 2) + S(p, 3) + ... + S(p, M1), left to right;
    //   LastHeat = H(1) + H(2).
    // HRR = LastHeat / dT. An iteration that refuses to run leaves it.
    double LastHeat = 0.0;
    // The project's devices and events, in file order (devices/devices.h):
    // read and written with the project, followed by the runners; no
    // routine here reads them. A load replaces them.
    std::vector<TDeviceDef> Devices;
    std::vector<TEventDef> Events;
};

// --- The fields ------------------------------------------------------------

// Every field of a model, once: its name (as the dump's readers, the
// set-up files, the checks, the probe's record and the chart name it), the
// member that holds it, and its place among the fields a dump holds (the
// seven results, in this order; the two work arrays are not dumped).
// Adding a field means a member of TModel and a row here.
enum class TFieldId : int { U1, U2, U3, P, Rho, T, Fuel, Work, Incr, Count };
constexpr int kFieldCount = int(TFieldId::Count);
constexpr int kDumpedFields = 7;  // U1 .. Fuel, places 0..6

struct TFieldRow {
    const char* Name;
    TMatrix TModel::*Member;
    bool Dumped;  // the field's id is then its place in the dump
};

inline constexpr TFieldRow kFieldTable[kFieldCount] = {
    {"U1", &TModel::U1, true},  {"U2", &TModel::U2, true},     {"U3", &TModel::U3, true},
    {"P", &TModel::P, true},    {"Rho", &TModel::Rho, true},   {"T", &TModel::T, true},
    {"Fuel", &TModel::Fuel, true}, {"Work", &TModel::Work, false}, {"Incr", &TModel::Incr, false},
};

inline TMatrix& FieldOf(TModel& m, TFieldId f) { return m.*kFieldTable[int(f)].Member; }
inline const TMatrix& FieldOf(const TModel& m, TFieldId f) { return m.*kFieldTable[int(f)].Member; }
inline TMatrix& FieldOf(TModel& m, int f) { return m.*kFieldTable[f].Member; }
inline const TMatrix& FieldOf(const TModel& m, int f) { return m.*kFieldTable[f].Member; }
inline const char* FieldName(int f) { return f >= 0 && f < kFieldCount ? kFieldTable[f].Name : "?"; }
// The dumped field called `name`, -1 if none is.
inline int DumpedFieldNamed(const std::string& name) {
    for (int f = 0; f < kDumpedFields; ++f)
        if (name == kFieldTable[f].Name) return f;
    return -1;
}
// The dumped fields' names in their order, `between` each two ("U1 U2 ... Fuel").
inline std::string DumpedFieldList(const char* between = " ") {
    std::string list;
    for (int f = 0; f < kDumpedFields; ++f) list += (f > 0 ? between : "") + std::string(kFieldTable[f].Name);
    return list;
}

// Raised when a grid cannot be allocated; the model is left as it was.
// Beside its text it keeps what was asked for, so that a program speaking
// another language can word it anew: the sizes, and for a lack of memory
// the bytes needed and available (0 when unknown).
struct AllocError : std::runtime_error {
    using std::runtime_error::runtime_error;
    int32_t N1 = 0, N2 = 0, N3 = 0;
    bool SizesOutside = false;  // a size outside 1..kMaxCells
    uint64_t Need = 0, Available = 0;
};

// --- Grid ----------------------------------------------------------------

// Sizes every array from N1, N2, N3, keeping every entry whose indices exist
// before and after and zeroing new ones. All or nothing: when a size is
// outside 1..kMaxCells or the memory cannot be had, it throws AllocError and
// restores N1..N3 to the sizes of the arrays it found, leaving every array
// untouched. Never recomputes M1..M3, Alpha, dT or codes.
void AllocateGrid(TModel& m);

// Whether every array (the nine fields, Cells and the sweep vectors) holds
// the cells of the sizes N1..N3, which are at least 1: what a routine must
// know before it reads or writes cell (i, j, k) with 1 <= i <= N1 and so
// on. After AllocateGrid it always holds; a model built by hand or moved
// from may not.
bool ArraysMatchSizes(const TModel& m);

// Bytes the nine fields, Cells and the vectors need for the given sizes.
uint64_t GridBytes(int32_t n1, int32_t n2, int32_t n3);

// Memory the allocator may use, in bytes (MemAvailable of the system unless
// a test has set a limit with SetMemoryLimitForTesting; 0 clears it).
uint64_t AvailableMemory();

// Hands the memory that freed blocks leave in the allocator's heap back to
// the system. After a large grid has given way to a small one, the pieces
// the allocator keeps for reuse would otherwise stay resident.
void ReleaseFreedMemory();
void SetMemoryLimitForTesting(uint64_t bytes);

// --- Cell codes and conditions --------------------------------------------

void ClearCells(TModel& m);
void ClearSources(TModel& m);
void MarkOuterBoundary(TModel& m);
// Rebuilds the list of coded cells first when CellsChanged is set (and
// clears the flag); a routine that writes Cells must set it.
void ApplyCellConditions(TModel& m);

// --- Reset ----------------------------------------------------------------

// A new calculation; also re-reads every cell code. Keeps dT and the fire
// curve's numbers; disarms the curve (FireArmed, FireStep, LastHeat
// cleared).
void ResetFields(TModel& m);

// The forward-elimination coefficients of the constant tridiagonal system
// (diagonal 1.002, off-diagonals -0.001) solved along every line of an
// axis of interior bound M, as the reset computes them; `alpha` holds
// N + 1 entries.
void SweepCoefficients(TVector& alpha, int32_t M);

// The state the program's start-up gives a model of n1 x n2 x n3 cells
// with the time step dT: the grid allocated, every code cleared but the
// outer faces' (2), the fields those of a new calculation, and the fuel
// seed pending for the first fire seat that appears. Throws AllocError as
// AllocateGrid does, leaving the model as it was.
void StartUpModel(TModel& m, int32_t n1, int32_t n2, int32_t n3, double dT);

// Ignition: T := kIgnitionTemperature in every interior fire-seat cell
// (bit 16; i in 2..M1, j in 2..M2, k in 2..M3). When a load has resized
// the arrays since the last reset, the interior of the current arrays is
// used instead of the stale bounds. Returns the number of cells lit.
// It also arms the fire curve: FireArmed = true, FireStep = 0.
int64_t Ignite(TModel& m);

// The fire curve's supply before one iteration, while it is armed: with
// t = FireStep x dT, q = FirePeak when FireGrowth <= 0, else
// min(FirePeak, (FireGrowth x t) x t); q = 0 once FireEnd > 0 and
// t >= FireEnd. When q > 0 every interior fire seat (bit 16; i in 2..M1,
// j in 2..M2, k in 2..M3) gets Fuel += dT x q. Then FireStep += 1.
// CalcIteration calls it first whenever FireArmed is set.
void FeedFire(TModel& m);

// The supply q per unit time of FeedFire before the iteration numbered
// `step` since ignition (0 and below: none).
double FireRate(const TModel& m, int64_t step);
// The same for a curve and a time step (every runner's).
double FireRate(const TFireCurve& c, double dT, int64_t step);
// The supply of the curve's next iteration, FireRate at FireStep; counts
// that iteration (FireStep += 1). The caller feeds it while armed.
double NextFireRate(TFireCurve& c, double dT);

// The heat-release rate of the last iteration: LastHeat / dT (0 when dT
// is 0).
double HeatReleaseRate(const TModel& m);

// --- What a run records ------------------------------------------------------

// Over the cells j = 1..n2, k = 1..n3 of one i plane of a field (`plane`
// points at its element (i, 0, 0); rows n3 + 1 apart): the sum, added one
// cell after another in scan order starting from 0, and the largest value
// (the first cell's, then any value greater than the largest so far).
double PlaneSum(const double* plane, int32_t n2, int32_t n3);
double PlaneMax(const double* plane, int32_t n2, int32_t n3);

// The fuel of all cells: PlaneSum of Fuel for i = 1..N1, the plane sums
// added in plane order starting from 0. The largest T of all cells:
// PlaneMax of T for i = 1..N1, then the first plane's, replaced by any
// greater one in plane order. Processes that hold some planes each give
// the same bits by the same rule. 0 when the arrays do not match N1..N3.
double TotalFuel(const TModel& m);
double HighestTemperature(const TModel& m);

// --- Values that are not finite --------------------------------------------

// The fields a run is checked over: the dumped ones, in the dump's order
// (the rows of kFieldTable).
enum TCheckedField : int { kCheckU1, kCheckU2, kCheckU3, kCheckP, kCheckRho, kCheckT, kCheckFuel, kCheckedFields };
static_assert(kCheckedFields == kDumpedFields && kCheckFuel == int(TFieldId::Fuel));
const char* CheckedFieldName(int field);  // "U1", ..., "Fuel"

struct TNonFinite {
    int Field = -1;            // TCheckedField
    int32_t I = 0, J = 0, K = 0;
    double Value = 0.0;        // the value found (an infinity or NaN)
};

// The first value that is not finite: the first field in the order above
// that holds one, and its first such cell in scan order (i outermost, k
// innermost, outer cells included). False when every value is finite or
// the arrays do not match N1..N3.
bool FindNonFinite(const TModel& m, TNonFinite& at);

// After an iteration: whether it raised the alarm and the fields now hold
// a value that is not finite (FindNonFinite); a scan only when the alarm
// rose.
bool IterationLeftNonFinite(const TModel& m, TNonFinite& at);

// --- Threads ----------------------------------------------------------------

// The thread count the numerical routines of this model use (Threads, or
// the default when it is 0).
int32_t ThreadsInUse(const TModel& m);

// The thread count one calculation iteration runs on: ThreadsInUse when
// Threads or FERLAN_THREADS names a count; otherwise the processors, but
// no more threads than the grid has cells to keep busy (small grids are
// faster on one core than shared between two). Where no count is named,
// CalcIteration may run fewer, as their measured pace says
// (TThreadChooser).
int32_t IterationThreads(const TModel& m);

// --- Transport ------------------------------------------------------------

void ExplicitOperator(TModel& m, const TMatrix& F, TMatrix& dest, double c);
void ImplicitSweeps(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta);
// The three directional solves of ImplicitSweeps, without the cell
// conditions that ImplicitSweeps imposes after each of them.
void SweepX(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta);
void SweepY(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta);
void SweepZ(TModel& m, TMatrix& F, const TMatrix& incr, TMatrix& beta);
void TransportField(TModel& m, TMatrix& F, double c);
void TransportStep(TModel& m);

// --- Divergence, copies, pressure, combustion -----------------------------

void ComputeDivergence(TModel& m);
void CopyFaces(TModel& m, TMatrix& A);
void CopyCorners(TModel& m, TMatrix& A);
void UpdatePressure(TModel& m);
// Returns the heat the pass released: per i plane the temperature
// increases of its burning cells added in scan order (j, then k), then the
// plane sums added in plane order, i = 2..M1.
double Combustion(TModel& m);

// --- One calculation iteration ---------------------------------------------

// True when M1..M3 and the sweep coefficients belong to the current arrays,
// so that a numerical step may run.
bool BoundsMatchArrays(const TModel& m);

// One iteration: TransportStep, then twice ComputeDivergence, UpdatePressure,
// Combustion. Refuses (returns false, touches nothing) when the bounds are
// stale; a new calculation (ResetFields) must come first.
bool CalcIteration(TModel& m);

}  // namespace ferlan
