// The SI model's fields as the scene builder reads them: copies at the
// cell centres in the classic arrays' layout (cells 1..N, index 0 unused),
// made from the SI model between two of its steps, and the field source
// (TSceneFields) over them with the SI model's units and scales. The codes
// and the devices are the project's (the plan as the editor holds it).
//
// No Qt, no GL in this file.
#pragma once

#include "si/si_model.h"
#include "view/scene.h"

namespace ferlan {

struct TSiSceneArrays {
    TMatrix U1, U2, U3, P, T, Kelvin, Smoke;  // m/s, Pa, °C, K, mg/m3
    double CellSize = 0.0;                    // m
    double Ambient = 20.0;                    // °C
};

// The cell-centred fields of `m` (SiFieldValue's: the face velocities
// averaged to the centres, the pressure, T in °C and in K, the smoke in
// mg/m3). The buffers keep their memory across calls on one grid.
void FillSiScene(const si::TSiModel& m, TSiSceneArrays& out);

// The scene's source: the arrays' fields with the codes and devices of
// `project`; when the project's sizes are not those of the arrays, the
// builder draws no cell (as for a classic model in between).
TSceneFields SiSceneFields(const TSiSceneArrays& a, const TModel& project);

// The names the legend gives the SI model and its units (translated in
// the window under the context "TLegend").
extern const char* const kSiModelName;      // "СИ"
extern const char* const kSiTemperatureUnit;  // "°C"
extern const char* const kSiPressureUnit;   // "Па"

}  // namespace ferlan
