// The project keys of the SI model (src/si): Model = SI, CellSize,
// AmbientTemperature, RadiativeFraction, SootYield, VentSpeed. Read into
// TModel::Si and written for SI projects only, so a classic project's file
// stays as it always was.
#pragma once

#include <string>
#include <string_view>

#include "solver/model.h"

namespace ferlan {

bool IsSiProjectKey(std::string_view key);

// Applies one SI key; false when the value does not convert or lies
// outside its range (Model other than "SI"; CellSize not above 0;
// AmbientTemperature at or below absolute zero; RadiativeFraction outside
// 0..1; SootYield below 0), and nothing changes then. Numbers are read as
// dT is: `sep` first, else the other separator.
bool ApplySiProjectKey(TModel& m, std::string_view key, const std::string& value, char sep);

// The SI keys' lines (CR LF ends), empty for a classic project.
std::string SiProjectText(const TModel& m, char sep);

}  // namespace ferlan
