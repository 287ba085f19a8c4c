// Cells open to the outside (code bit 32, the SI model's openings) in the
// plan layer of a built scene, in a colour of their own. The classic model
// ignores the bit; the plan shows it for both, as it shows every code the
// editor paints. No Qt, no GL.
#pragma once

#include "solver/model.h"
#include "view/scene.h"
#include "view/view_state.h"

namespace ferlan {

// Code bit 32: open to the outside.
constexpr uint8_t kOpening = 32;
// A cell that is open to the outside and no wall (a wall keeps its grey).
inline bool OpeningCell(uint8_t c) { return (c & kOpening) != 0 && (c & kWall) == 0; }
// Sky blue: off the fields' red-blue scale (it has green in it), and
// unlike the walls' grey, the seats' orange, the bounds' green and the
// devices' cyan.
constexpr float kOpeningColour[3] = {0.35f, 0.65f, 1.0f};

// Adds the openings to the plan layer of `scene`, as BuildScene just built
// it for `m` and `v` (call it right after): in a slice each opening is a
// filled square of one cell step, as a wall is; across the whole grid its
// faces toward cells that are neither plan cells nor openings are outlined.
// Nothing when the plan layer is not shown or the arrays do not hold the
// grid. The batch's vectors only grow, as the scene's own do.
void AddOpenings(const TModel& m, const TViewState& v, TScene& scene);

}  // namespace ferlan
