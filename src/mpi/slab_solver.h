// The model split across the processes of an MPI run: each holds a slab
// of whole i planes with one halo plane on each side and runs the
// iteration on it, exchanging halo planes and passing the x sweeps'
// recurrences from process to process. Every cell's arithmetic is the
// single process's, in the same order, so the fields come out identical to
// the bit whatever the number of processes.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_def.h"
#include "solver/field_view.h"
#include "solver/model.h"

namespace ferlan::mpi {

// The fewest planes a slab holds: plane 1 and its copy source 2, and N1
// and its source N1 - 1, always lie on one process.
constexpr int32_t kMinSlabPlanes = 2;

// Planes Lo..Hi of the grid (empty when Lo > Hi), in rank order.
struct TSplit {
    int32_t Lo = 1, Hi = 0;
    bool empty() const { return Lo > Hi; }
    int32_t planes() const { return empty() ? 0 : Hi - Lo + 1; }
};

// How many of `ranks` processes hold planes: as many as have at least
// kMinSlabPlanes each (one for a grid of fewer planes than that); the rest
// wait for the others.
int ActiveRanks(int32_t n1, int ranks);
// Rank `rank`'s planes: N1 shared as evenly as whole planes allow, the
// larger slabs first.
TSplit SplitPlanes(int32_t n1, int rank, int ranks);

// One field on a slab: planes Lo - 1 .. Hi + 1 of the grid, addressed by
// the grid's own i. A process that holds the whole grid keeps its fields
// in a whole-grid model instead, and each slab field then refers to that
// model's field (planes 0..N1).
class TSlabField {
public:
    TSlabField() = default;
    TSlabField(const TSlabField&) = delete;  // a_ may refer to own_
    TSlabField& operator=(const TSlabField&) = delete;
    void Allocate(const TSplit& s, int32_t n2, int32_t n3);
    // Refers to a whole grid's field from now on; its own planes go.
    void Adopt(TMatrix& whole);
    double& operator()(int32_t i, int32_t j, int32_t k) { return (*a_)(i - base_, j, k); }
    double operator()(int32_t i, int32_t j, int32_t k) const { return (*a_)(i - base_, j, k); }
    double* Plane(int32_t i) { return a_->v.data() + size_t(i - base_) * a_->strideI(); }
    const double* Plane(int32_t i) const { return a_->v.data() + size_t(i - base_) * a_->strideI(); }
    size_t PlaneSize() const { return a_->strideI(); }
    const TMatrix& Local() const { return *a_; }  // plane i at i - (Lo - 1)
    // The slab as a view addressed by the grid's i, its first plane Lo - 1.
    TFieldView View() { return ViewOf(*a_, base_); }

private:
    TMatrix own_;
    TMatrix* a_ = &own_;
    int32_t base_ = 0;
};

// Bytes this process has sent in the iterations so far.
struct TTraffic {
    uint64_t Bytes = 0;
    uint64_t Messages = 0;
};

// A process's slab; its fire curve is its TFireCurve base, as the single
// process's TModel holds it: the plan's goes to every process whole; each
// process arms and counts alike.
struct TSlabModel : TFireCurve {
    int Rank = 0, Ranks = 1, Active = 1;
    TSplit Split;
    int32_t N1 = 0, N2 = 0, N3 = 0, M1 = 0, M2 = 0, M3 = 0;
    double dT = 0.0;
    TVector Alpha1, Alpha2, Alpha3;
    // The fields by TFieldId (the rows of kFieldTable; those of a dump and
    // of a set-up file are 0..6, kDumpedFields), and by name.
    TSlabField Field[kFieldCount];
    TSlabField& U1 = Field[int(TFieldId::U1)];
    TSlabField& U2 = Field[int(TFieldId::U2)];
    TSlabField& U3 = Field[int(TFieldId::U3)];
    TSlabField& P = Field[int(TFieldId::P)];
    TSlabField& Rho = Field[int(TFieldId::Rho)];
    TSlabField& T = Field[int(TFieldId::T)];
    TSlabField& Work = Field[int(TFieldId::Work)];
    TSlabField& Incr = Field[int(TFieldId::Incr)];
    TSlabField& Fuel = Field[int(TFieldId::Fuel)];
    TSlabModel() = default;
    TSlabModel(const TSlabModel&) = delete;  // the names refer to this model's own fields
    TSlabModel& operator=(const TSlabModel&) = delete;
    std::vector<uint8_t> Cells;  // planes Lo..Hi, (N2 + 1)(N3 + 1) each
    // The slab's coded cells (ListCodedCells of the solver's services, as
    // the single process lists its grid's), made at the start and again
    // before the iteration after an event changed the codes (CodesChanged).
    TCodedCells Coded;
    bool CodesChanged = false;
    // The fields, sizes and coefficients as the solver's kernels see them.
    TGridView Grid;
    // Threads of this process (FERLAN_THREADS, or the cores this machine
    // offers shared among the processes on it), each with its scratch.
    int Threads = 1;
    std::vector<std::vector<double>> Scratch;
    // The betas of the x sweeps' lines for the blocks of rows under way,
    // for two fields (Rho and T are swept together).
    std::vector<double> XBetas;
    // Processes on this machine times threads, when that exceeds its
    // cores on any machine of the run (0: no machine is oversubscribed);
    // the cores of that machine.
    int OversubscribedBy = 0, MachineCores = 0;
    // The fire seat that takes the fuel: set on the one process whose slab
    // holds the first seat of the whole grid in scan order, while the
    // grid's seed is still to be placed.
    uint8_t SeedHere = 0;
    // The grid's seed flag as a single process would hold it.
    uint8_t SeedFuel = 0;
    bool AnySeat = false;        // some rank does
    // The heat each of the slab's interior planes released in each
    // combustion pass of the last iteration: pass p's plane i at
    // p x (N1 + 1) + i (the other entries 0).
    std::vector<double> PlaneHeat;
    // The j rows of a block of lines the x sweeps are passed on in, per
    // thread: small blocks keep a block in cache from its forward
    // recurrences to its backward ones and keep the processes that wait at
    // the wave's start and end waiting briefly.
    int SweepRowsPerThread = 2;
    TTraffic Traffic;
    // The whole grid, on the one process that holds every plane (a run of
    // one process, or of a grid too thin to split): the iteration is then
    // the solver's own CalcIteration on it, fused across all of its
    // phases, and the slab fields refer to its fields. Null elsewhere.
    std::unique_ptr<TModel> Whole;
    // Set: the iterations leave Work and Incr as the single process's
    // solver does (the second pass's divergence, the last betas of T's y
    // and z sweeps on the faces j = N2 and k = N3), so that a state written
    // from the slabs is ferlan-batch's byte for byte. Clear, those stores
    // are left out: no later iteration reads them.
    bool KeepWork = false;
    MPI_Comm Comm = MPI_COMM_WORLD;

    uint8_t& Cell(int32_t i, int32_t j, int32_t k) { return Cells[CellAt(i, j, k)]; }
    uint8_t Cell(int32_t i, int32_t j, int32_t k) const { return Cells[CellAt(i, j, k)]; }
    size_t CellAt(int32_t i, int32_t j, int32_t k) const {
        return (size_t(i - Split.Lo) * size_t(N2 + 1) + size_t(j)) * size_t(N3 + 1) + size_t(k);
    }
};

// A new calculation on this process's slab of the plan that rank 0 holds
// (the other ranks pass null): the sizes and the time step go to every
// process, each slab's codes to its process; the fields are reset and the
// codes imposed as the single process's reset does it, the fuel seed at
// the first fire seat of the whole grid. Collective. Throws
// std::bad_alloc, on every process alike, when a slab cannot be had.
void StartSlab(const TModel* plan, TSlabModel& s, MPI_Comm comm);

// T = 100 in the fire seats of the slab's interior cells, as Ignite does;
// arms the fire curve as Ignite does. The number of cells lit in this slab.
long long IgniteSlab(TSlabModel& s);

// What one iteration leaves for the heat-release record.
struct THeatRecord {
    double Heat = 0.0;  // TModel::LastHeat, summed in its order
    double Fuel = 0.0;  // TotalFuel's sum: PlaneSum of Fuel, planes in order
    double TMax = 0.0;  // HighestTemperature's: PlaneMax of T, planes in order
};

// The record of the last iteration over the whole grid, on rank 0 (the
// other ranks' `r` is left alone): each process sends its planes' heat,
// fuel sums and largest T, and rank 0 adds them up in plane order as the
// single process does. Collective.
void SlabHeatRecord(TSlabModel& s, THeatRecord& r);


// An event's action on this process's part: the cells of a box that its
// slab holds (the coded-cell lists and the first fire seat follow at the
// next iteration), the fire curve's end. Every process applies the same
// events before the same iteration.
void ApplySlabEvent(TSlabModel& s, const TEventDef& e);

// Every device's value (before its lag) as DeviceValue gives it on the
// whole grid, on every process: each process takes the results of its
// planes (DevicePlaneResults) and every process combines them in plane
// order. Collective.
void SlabDeviceValues(const TSlabModel& s, const std::vector<TDeviceDef>& devices, std::vector<double>& values);

// One iteration, as CalcIteration computes it on the whole grid.
// Collective.
void SlabIteration(TSlabModel& s);

// The first value that is not finite over the whole grid, as
// FindNonFinite gives it; `scan` false on every process skips the scan
// (nothing overflowed). Collective.
bool SlabFindNonFinite(TSlabModel& s, bool scan, TNonFinite& at);

}  // namespace ferlan::mpi
