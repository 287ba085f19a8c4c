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

#include "devices/devices.h"
#include "project/message.h"
#include "project/probe_history.h"
#include "solver/model.h"

namespace ferlan {

constexpr uint32_t kStateVersion = 2;
constexpr uint32_t kStateVersionWithoutDevices = 1;
constexpr size_t kStateHeadBytes = 96;
constexpr size_t kStateFileHeader = 16;   // magic, version, block count
constexpr size_t kStateBlockFrame = 12;   // tag and length before the data
constexpr size_t kStateBlockTrailer = 4;  // the CRC after it
// CELL and the nine arrays.
constexpr int kStateArrays = 10;
// The window's calculation states, 0 to 3 (the batch runners write 0).
constexpr int32_t kStateCalcStates = 4;
// The most iterations a state may count: 2^53, where a count stops being
// exact in a double (model times, the records' times); at a microsecond
// an iteration, centuries of running.
constexpr int64_t kMaxStateIterations = int64_t(1) << 53;

// What a run holds beside the model.
struct TRunState {
    int64_t Iterations = 0;  // since the new calculation
    double ModelTime = 0.0;  // the sum of their time steps
    int32_t CalcState = 0;   // the window's calculation state; the batch writes 0
    bool HasProbe = false;
    int32_t ProbeI = 0, ProbeJ = 0, ProbeK = 0;
    std::vector<TProbeSample> ProbeHistory;
    // Where the devices and events stand (devices.h); DevicesStarted false:
    // their values not yet taken in this calculation.
    bool DevicesStarted = false;
    TDeviceRunState Devices;
};

// What is wrong with a state file; what() is the English text
// "'<file>': <what is wrong>".
struct StateError : std::runtime_error {
    enum TFault {
        kSystem,     // open, read or write failed: Errno
        kNotState,   // no magic word
        kVersion,    // another format version: Detail holds it
        kTruncated,  // shorter than its blocks say
        kSizes,      // sizes outside the program's range, or blocks that do not match them
        kChecksum,   // a block's CRC does not match: Detail names the block
        kContents,   // values that make no sense (a probe outside the grid, ...)
    };
    StateError(TFault fault, std::string file, std::string detail, int err = 0);
    TFault Fault;
    std::string File;
    std::string Detail;
    int Errno;
};

// The same as a message (message.h), and in the program's own words, for
// the window: "Файл состояния "<file>": ...".
TMessage StateMessage(const StateError& e);
std::string StateErrorText(const StateError& e);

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
