// ferlan-batch's run of an SI project (src/si): the options the SI model
// takes, its outputs, and the energy budget of --hrr.
#pragma once

#include "batch/batch_setup.h"

namespace ferlan::batch {

// Runs the SI project set up in `project` (sizes, codes, fire curve, SI
// settings; the fire options already over the project's), or with
// o.restart the SI state it names. Returns the exit status.
int RunSiProject(const Options& o, const TModel& project);

// Whether --restart names an SI model's state.
bool RestartsSiModel(const Options& o);

}  // namespace ferlan::batch
