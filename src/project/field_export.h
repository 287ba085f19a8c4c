// The fields for other programs: VTK XML ImageData files (.vti) and the
// collection file (.pvd) that plays a series of them as a run in time, as
// ParaView and every VTK reader open them. Numbers in these files are
// written with a point and in full, whatever the user's locale. No Qt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "project/message.h"
#include "solver/model.h"

namespace ferlan {

// The distance between neighbouring cell centres in the 3-D view's model
// coordinates. It must equal the default of TViewState::CellStep
// (src/view/view_state.h), so that an exported field lies where the view
// draws it; the view is not a dependency of this library, hence the copy.
constexpr double kDefaultCellStep = 2.0;

// Shortest text that reads back (strtod) to the same double: a point as
// the decimal separator, an exponent where that is shorter ("1e-05"),
// "inf", "-inf" and "nan" for values that are not finite. Never depends on
// the process locale.
std::string RoundTripText(double v);

// Writes the model as a VTK XML ImageData file (version 1.0, little-endian,
// UInt64 block headers). The N1 x N2 x N3 cells are the image's cells:
// WholeExtent "0 N1 0 N2 0 N3", Spacing `cellStep` along every axis, and
// the Origin puts the centre of cell (i, j, k) at the view's model
// coordinates ((i - N1/2) cellStep, -(j - N2/2) cellStep, (k - N3/2)
// cellStep): the model's up (-y, towards j = 1) is the image's +y, as
// other programs draw it, so image row 1 holds j = N2 (VtiRowJ). Cell
// data, in this order: "U" (U1, -U2, U3 per cell: the flow in the image's
// axes), "P", "Rho", "T", "Fuel" as Float64 and the cell codes "Cells" as
// UInt8, raw in the appended block, each after its UInt64 byte count,
// cells in VTK's order (i fastest, then image rows, then k). Streamed:
// beyond the header, no more than a small buffer is held. Throws
// ProjectError when the arrays do not hold the grid, `cellStep` is not a
// positive finite number, or the stream fails.
void WriteVti(std::ostream& out, const TModel& m, double cellStep);

// The parts of that file for a writer that puts the values in place
// itself (the processes of an MPI run, each its own cells): the text up to
// and including the "_" that begins the appended data, the six arrays (U,
// P, Rho, T, Fuel, Cells) each as a UInt64 byte count followed by that many
// bytes, then the tail.
constexpr int kVtiArrays = 6;
// The model's j of image row `row` (1..N2, upwards in the image).
inline int32_t VtiRowJ(int32_t row, int32_t n2) { return n2 + 1 - row; }
// The image's y component of the flow at a cell: U2 points towards larger
// j, which is down in the image.
inline double VtiUpward(double u2) { return -u2; }
std::string VtiHeader(int32_t n1, int32_t n2, int32_t n3, double cellStep);
uint64_t VtiArrayBytes(int array, uint64_t cells);
inline constexpr const char* kVtiTail = "\n  </AppendedData>\n</VTKFile>\n";

// Creates (or replaces) the file with WriteVti, in one step (atomic_file.h):
// a failure leaves a file that stood there as it was. False with the
// message in `error` (the project save's wording: "Не удалось записать
// файл "…": <system description>") on a failure, as a message or in the
// program's own words.
bool SaveVtiFile(const std::filesystem::path& path, const TModel& m, double cellStep, TMessage& error);
bool SaveVtiFile(const std::filesystem::path& path, const TModel& m, double cellStep, std::string& error);

// One data set of a collection: its model time and its file name,
// relative to the folder of the .pvd.
struct TPvdEntry {
    double Time = 0.0;
    std::string File;
};

// The collection file: a VTKFile of type "Collection" (version 0.1) with
// one DataSet line per entry (timestep with RoundTripText, group "",
// part 0, the file name escaped for XML). Throws ProjectError when the
// stream fails.
void WritePvd(std::ostream& out, const std::vector<TPvdEntry>& entries);

// The collection written in one step; false with the message in `error`.
bool SavePvdFile(const std::filesystem::path& path, const std::vector<TPvdEntry>& entries, TMessage& error);
bool SavePvdFile(const std::filesystem::path& path, const std::vector<TPvdEntry>& entries, std::string& error);

// The file of a series at an iteration: PREFIX_000010.vti, the iteration
// in six digits or more where it needs them.
std::string NumberedVtiName(const std::string& prefix, long long iteration);

}  // namespace ferlan
