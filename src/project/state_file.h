// State files (extension "zvs"): everything a calculation needs to go on
// from where it stood, so that N iterations, a save, a load and M more give
// the same bytes as N + M iterations in one go. No Qt.
//
// The layout, every number little-endian:
//   "FERLSTAT", uint32 version (kStateVersion), uint32 number of blocks,
//   then the blocks, each: 4-byte tag, uint64 length of its data, the data,
//   uint32 CRC-32 (zlib's) of the data.
// The blocks, in this order:
//   "HEAD" (kStateHeadBytes): int32 N1, N2, N3, calculation state; float64
//          dT, FirePeak, FireGrowth, FireEnd, LastHeat, model time; int64
//          FireStep, iterations; uint8 SeedFuel, FireArmed, probe present,
//          0; int32 the probe's I, J, K.
//   "CELL": the codes, (N1+1)(N2+1)(N3+1) bytes in the arrays' own order
//          (i outermost, k innermost, index 0 included).
//   "U1  ", "U2  ", "U3  ", "P   ", "RHO ", "T   ", "FUEL", "WORK", "INCR":
//          the arrays, (N1+1)(N2+1)(N3+1) float64 each in the same order.
//   "PROB": uint64 rows, then per row int64 iteration and float64 time,
//          U1, U2, U3, P, Rho, T, Fuel.
//   "DEVC" (version 2 only, the last block): the devices and events and
//          where the run stands with them: uint32 devices, uint32 events,
//          uint8 started (their values taken), 3 zero bytes; per device
//          uint32 length and its line (devices.h, numbers with a point and
//          round-trip digits), then when started float64 reported value,
//          float64 L, uint8 tripped, 7 zero bytes, int64 trip iteration;
//          per event uint32 length and its line, then when started uint8
//          happened.
// A model without devices and events is written as version 1, without
// DEVC; version 1 reads as a state without them.
// Every block but the last lies at an offset the sizes alone give
// (StateLayout), so that processes that each hold some planes can write
// and read their parts in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "project/state_format.h"
#include "solver/model.h"

namespace ferlan {

// Where each block lies in a file of these sizes.
struct TStateLayout {
    uint64_t Cells = 0;           // extents' product: bytes of CELL, values of each array
    uint64_t HeadAt = 0;          // offset of HEAD's data
    uint64_t ArrayAt[kStateArrays] = {};  // offset of each array block's data (CELL first)
    uint64_t ArrayBytes[kStateArrays] = {};
    uint64_t ProbeAt = 0;         // offset of PROB's data
};
TStateLayout StateLayout(int32_t n1, int32_t n2, int32_t n3);
// The tags of the array blocks, CELL first.
extern const char* const kStateArrayTags[kStateArrays];
// The tags of the first block and of the last.
constexpr const char* kStateHeadTag = "HEAD";
constexpr const char* kStateProbeTag = "PROB";

// The arrays of `m` in block order, CELL's as bytes.
const void* StateArrayData(const TModel& m, int a);
void* StateArrayData(TModel& m, int a);

// Blocks framed as the file holds them.
std::string StateHeadData(const TModel& m, const TRunState& run);
std::string StateProbeData(const TRunState& run);
// The tag, length, data and CRC of a whole block.
std::string StateBlock(const char* tag, const std::string& data);
std::string StateFileHeader();
// The header of a version 2 file (with the devices' block).
std::string StateFileHeaderWithDevices();
// The CRC-32 of `n` bytes, continued from `crc` (0 to start).
uint32_t StateCrc(uint32_t crc, const void* data, uint64_t n);
// The CRC of two pieces from the CRCs of each and the length of the second.
uint32_t StateCrcCombine(uint32_t first, uint32_t second, uint64_t secondBytes);

// The HEAD's numbers, read back; StateError when they make no sense. The
// fire curve is its TFireCurve base, the model's whole.
struct TStateHead : TFireCurve {
    int32_t N1 = 0, N2 = 0, N3 = 0;
    double dT = 0, LastHeat = 0;
    uint8_t SeedFuel = 0;
    uint32_t Version = kStateVersionWithoutDevices;
    TRunState Run;  // without the probe's history
};
TStateHead ParseStateHead(const std::string& file, const std::string& data);

// Writes the state in one step (atomic_file.h). Throws StateError (kSystem)
// on a failure; what stood under the name stays.
void SaveStateFile(const std::filesystem::path& path, const TModel& m, const TRunState& run);

// Reads a state into `m` and `run`: all or nothing, the model is replaced
// only once the whole file has been read and checked. `m` keeps its thread
// count. Throws StateError.
void LoadStateFile(const std::filesystem::path& path, TModel& m, TRunState& run);

// For runs split over processes: the parts of a state file that one process
// reads whole, checked as LoadStateFile checks them. The header and HEAD;
// CELL into `plan` (given the sizes, time step and fire curve, a plan of
// codes only: PlanOnly); the frames of the nine arrays, whose data the
// processes read in parts at StateLayout's offsets and check against
// ArrayCrc; PROB into Head.Run; DEVC (version 2) into plan's devices and
// events and Head.Run. Throws StateError.
struct TStateOutline {
    TStateHead Head;                       // Head.Run with the probe's history
    uint32_t ArrayCrc[kStateArrays] = {};  // the CRCs the file holds, CELL's checked already
};
TStateOutline ReadStateOutline(const std::filesystem::path& path, TModel& plan);

// A state is put into a model in three steps: PrepareStateModel sets the
// sizes, time step and fire curve and allocates the arrays (AllocError);
// the caller puts CELL's bytes into Cells; ResetForState resets the fields
// for those codes (coded-cell lists, bounds, sweep coefficients); the
// caller puts the nine arrays in; FinishStateModel sets the seed and the
// fire curve's state over the reset's.
void PrepareStateModel(TModel& m, const TStateHead& head);
void ResetForState(TModel& m);
void FinishStateModel(TModel& m, const TStateHead& head);

}  // namespace ferlan
