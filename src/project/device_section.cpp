// The Devices and Events sections of a project file.
#include "project/device_section.h"

#include "project/project_file.h"

namespace ferlan {

namespace {

// The reader keeps its own copy of `sep`, so it stays valid after this call returns.
TNumberReader ReaderFor(char sep) {
    return [sep](std::string_view text, double& out) { return TextToFloatEitherSeparator(text, sep, out); };
}

// Runs `parse` and hands back its result. A DeviceLineError thrown inside leaves as a
// ProjectError; any other exception passes through unchanged.
template <typename Parse>
auto Parsed(Parse parse) {
    try {
        return parse();
    } catch (const DeviceLineError& e) {
        throw ProjectError(DeviceFaultMessage(e));
    }
}

}  // namespace

TMessage DeviceFaultMessage(const DeviceLineError& e) {
    // The kind is found by offset: a fault of value 0 gives kDeviceForm, one of value 2 the kind
    // two places after it. The kinds from kDeviceForm on must therefore stay in the order of
    // TDeviceFault.
    TMessage m(TMessageKind(int(TMessageKind::kDeviceForm) + int(e.Fault)), e.Args);
    m.Line = e.Line;
    return m;
}

TDeviceDef DeviceFromText(std::string_view line, char sep) {
    return Parsed([&] { return ParseDeviceLine(line, ReaderFor(sep)); });
}

TEventDef EventFromText(std::string_view line, char sep) {
    return Parsed([&] { return ParseEventLine(line, ReaderFor(sep)); });
}

void CheckDevicesAndEvents(const TModel& m) {
    Parsed([&] {
        CheckDeviceNames(m.Devices);
        for (const TDeviceDef& d : m.Devices) CheckDeviceInGrid(d, m.N1, m.N2, m.N3);
        for (const TEventDef& e : m.Events) CheckEvent(e, m.Devices, m.N1, m.N2, m.N3);
        return 0;
    });
}

void AddDeviceLine(TModel& m, std::string_view line, char sep) {
    TDeviceDef d = DeviceFromText(line, sep);
    Parsed([&] {
        // Thrown inside Parsed, so a repeated name reaches the caller as a ProjectError like the
        // other faults.
        for (const TDeviceDef& other : m.Devices)
            if (other.Name == d.Name) throw DeviceLineError(TDeviceFault::kDeviceTwice, {d.Name});
        CheckDeviceInGrid(d, m.N1, m.N2, m.N3);
        return 0;
    });
    m.Devices.push_back(std::move(d));
}

void AddEventLine(TModel& m, std::string_view line, char sep) {
    TEventDef e = EventFromText(line, sep);
    Parsed([&] {
        // The event is checked against the devices already in the model, so a device has to be
        // added before an event that waits for it.
        CheckEvent(e, m.Devices, m.N1, m.N2, m.N3);
        return 0;
    });
    m.Events.push_back(std::move(e));
}

namespace {

// Checks the two new lists against each other, not against those in the model, and stores them
// only when nothing has thrown.
void SetLists(TModel& m, std::vector<TDeviceDef> devices, std::vector<TEventDef> events) {
    Parsed([&] {
        CheckDeviceNames(devices);
        for (const TDeviceDef& d : devices) CheckDeviceInGrid(d, m.N1, m.N2, m.N3);
        for (const TEventDef& e : events) CheckEvent(e, devices, m.N1, m.N2, m.N3);
        return 0;
    });
    m.Devices = std::move(devices);
    m.Events = std::move(events);
}

}  // namespace

// The line is parsed before `index` is looked at: a bad line throws even for an index past the
// end, which otherwise changes nothing.
void ReplaceDeviceLine(TModel& m, size_t index, std::string_view line, char sep) {
    TDeviceDef d = DeviceFromText(line, sep);
    std::vector<TDeviceDef> devices = m.Devices;
    if (index >= devices.size()) return;
    // The events that waited for the old name wait for the new one.
    std::vector<TEventDef> events = m.Events;
    // With device A's line replaced by one named B, an event waiting for A now waits for B; left
    // alone, it would name an unknown device. This has to run before the assignment below, which
    // overwrites the old name and moves from `d`.
    for (TEventDef& e : events)
        if (e.OnDevice && e.Device == devices[index].Name) e.Device = d.Name;
    devices[index] = std::move(d);
    SetLists(m, std::move(devices), std::move(events));
}

void RemoveDevice(TModel& m, size_t index) {
    if (index >= m.Devices.size()) return;
    std::vector<TDeviceDef> devices = m.Devices;
    devices.erase(devices.begin() + ptrdiff_t(index));
    // The events go along unchanged, so one that still waits for the removed device fails the
    // check and the removal is refused.
    SetLists(m, std::move(devices), m.Events);
}

void ReplaceEventLine(TModel& m, size_t index, std::string_view line, char sep) {
    TEventDef e = EventFromText(line, sep);
    if (index >= m.Events.size()) return;
    std::vector<TEventDef> events = m.Events;
    events[index] = std::move(e);
    SetLists(m, m.Devices, std::move(events));
}

void RemoveEvent(TModel& m, size_t index) {
    if (index >= m.Events.size()) return;
    std::vector<TEventDef> events = m.Events;
    events.erase(events.begin() + ptrdiff_t(index));
    SetLists(m, m.Devices, std::move(events));
}

void SoundDevicesAndEvents(const TModel& m, std::vector<TDeviceDef>& devices, std::vector<TEventDef>& events) {
    devices.clear();
    events.clear();
    for (const TDeviceDef& d : m.Devices) {
        bool named = false;
        // Only devices already accepted claim a name: if the first of two devices named A lies
        // outside the grid, the second can still be kept.
        for (const TDeviceDef& other : devices) named = named || other.Name == d.Name;
        try {
            CheckDeviceInGrid(d, m.N1, m.N2, m.N3);
            if (!named) devices.push_back(d);
        } catch (const DeviceLineError&) {
        }
    }
    // Runs after the device loop because events are checked against the filtered list: dropping a
    // device also drops the events that wait for it.
    for (const TEventDef& e : m.Events) {
        try {
            CheckEvent(e, devices, m.N1, m.N2, m.N3);
            events.push_back(e);
        } catch (const DeviceLineError&) {
        }
    }
}

std::string DeviceSectionsText(const TModel& m, char sep) {
    if (m.Devices.empty() && m.Events.empty()) return std::string();
    const TNumberWriter number = [sep](double v) { return FormatFloat(v, sep); };
    std::vector<TDeviceDef> devices;
    std::vector<TEventDef> events;
    SoundDevicesAndEvents(m, devices, events);
    std::string s;
    // Tests the filtered list, which may be empty although the model has devices; the heading is
    // then left out too.
    if (!devices.empty()) {
        s += "Devices = {\r\n";
        for (const TDeviceDef& d : devices) s += DeviceLineText(d, number) + "\r\n";
        s += "}\r\n";
    }
    if (!events.empty()) {
        s += "Events = {\r\n";
        for (const TEventDef& e : events) s += EventLineText(e, number) + "\r\n";
        s += "}\r\n";
    }
    return s;
}

}  // namespace ferlan
