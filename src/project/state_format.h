// What every part of a state file's code shares (state_file.h has the
// layout): the format's numbers, what a run holds beside the model, and
// what is wrong with a file. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "project/message.h"
#include "project/probe_history.h"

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

}  // namespace ferlan
