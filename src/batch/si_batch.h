// ferlan-batch's run of an SI project (src/si): the options the SI model
// takes, its outputs, and the energy budget of --hrr.
#pragma once

#include <string>

#include "batch/batch_setup.h"

namespace ferlan::si {
struct TSiModel;
}

namespace ferlan::batch {

// One step of the SI model as ferlan-batch and the Python module take it:
// the fire's rate at its start into `rate` (W, the rate --hrr writes), the
// step (with `toTime`, the last one ends on `until`). False when it left
// the fields not finite; SiOverflowText says so.
bool StepSiModel(si::TSiModel& m, bool toTime, double until, double& rate);
std::string SiOverflowText(const si::TSiModel& m);

// Runs the SI project set up in `project` (sizes, codes, fire curve, SI
// settings; the fire options already over the project's), or with
// o.restart the SI state it names. Returns the exit status.
int RunSiProject(const Options& o, const TModel& project);

// Whether --restart names an SI model's state.
bool RestartsSiModel(const Options& o);

}  // namespace ferlan::batch
