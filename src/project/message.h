// Messages of the Qt-free layer kept as what they say rather than as one
// text: a kind, its arguments, the file and the line it concerns and the
// system's error number. Each kind has the program's own wording (Russian,
// the window's source text for its translation) and the English one of the
// headless runners. No Qt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "solver/model.h"

namespace ferlan {

// Every kind of message; the patterns' %1, %2, ... are the arguments in
// order, after them the system's description of Errno when it is not 0.
enum class TMessageKind : int {
    kText,  // %1 as it stands: a text from elsewhere, in whatever language it came
    // Number texts (their own wording is English; the window's Russian
    // translation words them in Russian).
    kNotInteger,  // the text
    kNotFloat,    // the text
    // Project files.
    kNotProject,
    kLayerOutside,   // the layer as written, N3
    kLayerUnnumbered,  // the key as written, N3
    kSizeOutside,    // key, value, least, most
    kLineTooLong,    // most MB
    kNotRegularFile,  // file
    kProjectWriteFailed,
    kProjectReadFailed,
    // The lines of the Devices and Events sections, in the order of
    // TDeviceFault (devices/devices.h).
    kDeviceForm,      // the line
    kDeviceName,      // the name
    kDeviceTwice,     // the name
    kDeviceQuantity,  // the word
    kDeviceStat,      // the word
    kDeviceBox,       // the name
    kDeviceNumber,    // the text
    kDeviceLag,       // the text
    kDeviceOutside,   // the name, N1, N2, N3
    kEventForm,       // the line
    kEventDevice,     // the name
    kEventBox,        // the line
    kEventOutside,    // N1, N2, N3
    kEventCode,       // the text
    // Files in general: the file, then the system's description.
    kCannotCreate,
    kCannotWrite,
    kCannotOpen,
    kCannotRead,
    kAlreadyWritten,  // file
    kStreamWriteFailed,
    // Saving and exporting.
    kNoGrid,
    kBadCellStep,   // the step
    kProbeOutside,  // i, j, k, N1, N2, N3
    // A grid that cannot be had (AllocError).
    kGridSizes,       // N1, N2, N3, most
    kGridMemoryNeed,  // N1, N2, N3, GiB needed, GiB available (decimal point)
    kGridMemory,      // N1, N2, N3
    // State files: the file first.
    kStateNotState,
    kStateVersion,   // file, its version, the program's version
    kStateTruncated,
    kStateSizes,     // file, what does not match
    kStateChecksum,  // file, block
    kStateContents,  // file, what makes no sense
    kCount
};

struct TMessage {
    TMessageKind Kind = TMessageKind::kText;
    std::vector<std::string> Args;
    std::string File;  // the file whose content it is about; empty: none
    int Line = 0;      // the line of that file, from 1; 0: none
    int Errno = 0;     // a failed system call's error number; 0: none

    TMessage() = default;
    TMessage(TMessageKind kind, std::vector<std::string> args = {}, int err = 0)
        : Kind(kind), Args(std::move(args)), Errno(err) {}
};

// The wordings of a kind.
struct TMessagePattern {
    const char* Context;  // the window's translation context
    const char* Own;      // the program's own text: the window's source text
    const char* English;  // the headless runners' text
    bool NamesFile;       // the text itself names the file (no "file:" before it)
    unsigned DecimalArgs;  // bit n: argument n + 1 is a number written with a point, a comma in Russian
};
const TMessagePattern& MessagePattern(TMessageKind kind);

// The places a message about a file's content is put in: file and line,
// file alone, line alone; %1, %2 the place, the last the message.
struct TMessagePlace {
    const char* Own;
    const char* English;
};
extern const char* const kMessagePlaceContext;
extern const TMessagePlace kInFileAtLine, kInFile, kAtLine;

// `pattern` with %1..%9 replaced by `args` in one pass (an argument holding
// "%2" stays as it is); a missing argument leaves its marker.
std::string Substituted(std::string_view pattern, const std::vector<std::string>& args);

// The arguments a message's pattern takes: Args, then the system's
// description of Errno (as `reason` words it) when it is not 0.
std::vector<std::string> MessageArgs(const TMessage& m, std::string (*reason)(int));

// The program's own wording ("Файл "x.zvp", строка 12: ..."), and the
// runners' English ("x.zvp:12: ..."). The system's description is the
// process locale's in the first, the C locale's in the second.
std::string OwnText(const TMessage& m);
std::string EnglishText(const TMessage& m);

// A grid that could not be had, as a message.
TMessage AllocMessage(const AllocError& e);

// Where a message about a file's content comes from, added on its way out
// of a reader: the file (unless the text names it already) and the line
// (unless it has one).
void PlaceMessage(TMessage& m, const std::string& file, int line);

}  // namespace ferlan
