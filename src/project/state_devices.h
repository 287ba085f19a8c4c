// The devices' block of a state file (state_file.h), apart from the rest
// of the format.
#pragma once

#include <string>

#include "project/state_format.h"
#include "solver/model.h"

namespace ferlan {

// DEVC's data: the model's devices and events, and run.Devices when
// run.DevicesStarted and its sizes match them.
std::string StateDevicesData(const TModel& m, const TRunState& run);
// The data read back into m.Devices, m.Events and run; StateError
// (kContents) when it does not read.
void ParseStateDevices(const std::string& file, const std::string& data, TModel& m, TRunState& run);

}  // namespace ferlan
