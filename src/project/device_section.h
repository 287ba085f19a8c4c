// The project file's "Devices = {" and "Events = {" sections: their lines
// read with the project's number rules and checked with its messages, and
// written as the project writes them. The rules of the lines are
// devices/devices.h's.
#pragma once

#include <string>
#include <string_view>

#include "devices/devices.h"
#include "project/message.h"
#include "solver/model.h"

namespace ferlan {

// A line's fault as a message (the line it names, when it has one).
TMessage DeviceFaultMessage(const DeviceLineError& e);

// One line of a section, its numbers with `sep` as the decimal separator
// or else the other; ProjectError (DeviceFaultMessage) when it breaks the
// rules of a line alone.
TDeviceDef DeviceFromText(std::string_view line, char sep);
TEventDef EventFromText(std::string_view line, char sep);

// After a load (or an addition): every name once, every device's cells
// and every event's box inside the grid, every event's device known.
// ProjectError naming the line of the first that is not.
void CheckDevicesAndEvents(const TModel& m);

// A device or an event given as a line outside a file (ferlan-batch's
// --device and --event, the Python module), added after the model's own
// once its checks hold against the grid as it stands; ProjectError
// otherwise, the model unchanged.
void AddDeviceLine(TModel& m, std::string_view line, char sep);
void AddEventLine(TModel& m, std::string_view line, char sep);

// The devices and events as a panel edits them, all or nothing: the line
// of device (event) `index` replaced, or the device (event) removed, once
// every device and event left passes the checks of CheckDevicesAndEvents
// against the grid as it stands (a device an "on" event waits for cannot
// go); ProjectError otherwise, the model unchanged.
void ReplaceDeviceLine(TModel& m, size_t index, std::string_view line, char sep);
void RemoveDevice(TModel& m, size_t index);
void ReplaceEventLine(TModel& m, size_t index, std::string_view line, char sep);
void RemoveEvent(TModel& m, size_t index);

// The devices and events that pass CheckDevicesAndEvents's checks against
// the model as it stands: the first device of each name whose cells lie
// inside the grid, the events whose box lies inside it and whose device is
// among those. A load that stopped part-way, or a grid made smaller since,
// may have left others.
void SoundDevicesAndEvents(const TModel& m, std::vector<TDeviceDef>& devices, std::vector<TEventDef>& events);

// The sections as the writer gives them ("" without devices and events):
// "Devices = {", one line per device, "}", then the same for "Events",
// each section only when it has lines; tokens separated by one tab,
// numbers as the dT line's (FormatFloat with `sep`), every line ended by
// CR LF. Only the sound ones (SoundDevicesAndEvents): a file written is one
// the reader takes.
std::string DeviceSectionsText(const TModel& m, char sep);

}  // namespace ferlan
