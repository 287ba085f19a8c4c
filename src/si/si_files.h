// The SI model's files: its state (exact continuation), its dump and its
// fields as a VTK image in metres. Each names the model in its first bytes,
// so no reader of the classic model's files takes one for its own.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>

#include "si/si_model.h"

namespace ferlan::si {

// A state file that cannot be read, or is not an SI model's: the reason in
// English, naming the file.
struct TSiFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The state: "FERLSIS1", the sizes, the settings and numerics, the clock
// and the energy record, the codes, every field with its ghosts, and a
// CRC-32 of all before it. A load continues the run to the bit.
// With devices or events (`devices` not empty: their block, written and
// read by the runners) or a fire stopped by an event, a block "DEVC"
// follows the fields before the CRC: uint8 FireStopped, uint64 the
// devices' length, their bytes. Without, the file is as before.
constexpr const char* kSiStateMagic = "FERLSIS1";
void WriteSiState(std::ostream& out, const TSiModel& m, const std::string& devices = {});
// All or nothing: on any fault `m` is left as it was. The threads are
// `m`'s (a state does not keep them). `devices`: the devices' block (empty
// without one).
void ReadSiState(std::istream& in, TSiModel& m, const std::string& name, std::string* devices = nullptr);
// Whether the file starts as an SI state does (false when it cannot be read).
bool IsSiStateFile(const std::string& path);

// The dump: "FERLDSI1", int32 N1, N2, N3, float64 cell size (m), then the
// fields of kSiFieldTable in its order as little-endian float64 for
// i = 1..N1 (outermost), j, k (innermost), in their units.
constexpr const char* kSiDumpMagic = "FERLDSI1";
void WriteSiDump(std::ostream& out, const TSiModel& m);

// VTK XML image data: the cells as an image with spacing of the cell size
// in metres, the image's +y the model's up (rows from j = N2 upwards, U's y
// component negated), arrays U (m/s), P (Pa), T (degrees C), Smoke
// (mg/m3), HRR (kW/m3) and the cell codes.
void WriteSiVti(std::ostream& out, const TSiModel& m);

}  // namespace ferlan::si
