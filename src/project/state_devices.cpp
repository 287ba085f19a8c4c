// The devices' block of a state file.
#include "project/state_devices.h"

#include <bit>
#include <charconv>

#include "project/project_file.h"

namespace ferlan {

namespace {

constexpr size_t kDeviceStateBytes = 8 + 8 + 8 + 8;

// Shifts take the low byte first whatever the machine's own order: 258 goes out as 02 01 00 00.
void Put32(std::string& out, uint32_t u) {
    for (int b = 0; b < 4; ++b) out.push_back(char((u >> (8 * b)) & 0xFF));
}
void Put64(std::string& out, uint64_t u) {
    for (int b = 0; b < 8; ++b) out.push_back(char((u >> (8 * b)) & 0xFF));
}

// Numbers of the lines with every bit: shortest round-trip text.
std::string ExactNumber(double v) {
    // The longest shortest-form double has 24 characters, so 32 are enough. to_chars adds no
    // terminator; the end is r.ptr.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The point is fixed to match to_chars, which writes one whatever the locale.
bool PointNumber(std::string_view text, double& v) { return TextToFloat(text, '.', v); }

void PutText(std::string& out, const std::string& text) {
    Put32(out, uint32_t(text.size()));
    out += text;
}

// A cursor over the block's bytes. It keeps references to both strings, so they must outlive it.
// Each take is first checked against what is left, and running short ends in StateError.
class TBytes {
public:
    TBytes(const std::string& file, const std::string& data) : file_(file), d_(data) {}
    uint64_t Take(int bytes) {
        Need(size_t(bytes));
        uint64_t u = 0;
        // From the last byte down, so that the first ends up lowest: 02 01 00 00 gives 258.
        for (int n = bytes - 1; n >= 0; --n) u = (u << 8) | uint8_t(d_[at_ + size_t(n)]);
        at_ += size_t(bytes);
        return u;
    }
    std::string Text() {
        const size_t n = size_t(Take(4));
        Need(n);
        std::string s = d_.substr(at_, n);
        at_ += n;
        return s;
    }
    bool AtEnd() const { return at_ == d_.size(); }
    [[noreturn]] void Bad() const { throw StateError(StateError::kContents, file_, "the devices' block"); }

private:
    void Need(size_t n) const {
        // at_ never passes the size, so this difference cannot wrap.
        if (n > d_.size() - at_) Bad();
    }
    const std::string& file_;
    const std::string& d_;
    size_t at_ = 0;
};

}  // namespace

std::string StateDevicesData(const TModel& m, const TRunState& run) {
    const TDeviceRunState& st = run.Devices;
    const size_t nd = m.Devices.size(), ne = m.Events.size();
    // Values go out only when every list has one entry per device or event. Otherwise the flag is
    // 0 and the lines stand alone, so the loops never index past a shorter list.
    const bool started = run.DevicesStarted && st.Reported.size() == nd && st.Lagged.size() == nd &&
                         st.Tripped.size() == nd && st.TripIteration.size() == nd && st.EventDone.size() == ne;
    std::string s;
    Put32(s, uint32_t(nd));
    Put32(s, uint32_t(ne));
    s.push_back(char(started ? 1 : 0));
    // The reader takes the flag and these zeros as one number, so a padding byte other than 0
    // makes it exceed 1 and is refused.
    s.append(3, '\0');
    for (size_t d = 0; d < nd; ++d) {
        PutText(s, DeviceLineText(m.Devices[d], ExactNumber));
        if (!started) continue;
        Put64(s, std::bit_cast<uint64_t>(st.Reported[d]));
        Put64(s, std::bit_cast<uint64_t>(st.Lagged[d]));
        s.push_back(char(st.Tripped[d] ? 1 : 0));
        // Read back together with the flag as one 8-byte number, which must be 0 or 1.
        s.append(7, '\0');
        Put64(s, uint64_t(st.TripIteration[d]));
    }
    for (size_t e = 0; e < ne; ++e) {
        PutText(s, EventLineText(m.Events[e], ExactNumber));
        if (started) s.push_back(char(st.EventDone[e] ? 1 : 0));
    }
    return s;
}

void ParseStateDevices(const std::string& file, const std::string& data, TModel& m, TRunState& run) {
    TBytes in(file, data);
    const uint64_t nd = in.Take(4), ne = in.Take(4);
    const uint64_t started = in.Take(4);
    // Each line costs at least the 4 bytes of its length, so a count above the block's size cannot
    // be true.
    if (started > 1 || nd > data.size() || ne > data.size()) in.Bad();
    // Built in locals and moved out after the last check, so a refused block leaves m and run as
    // they were.
    std::vector<TDeviceDef> devices;
    std::vector<TEventDef> events;
    TDeviceRunState st;
    try {
        for (uint64_t d = 0; d < nd; ++d) {
            devices.push_back(ParseDeviceLine(in.Text(), PointNumber));
            if (!started) continue;
            st.Reported.push_back(std::bit_cast<double>(in.Take(8)));
            st.Lagged.push_back(std::bit_cast<double>(in.Take(8)));
            const uint64_t tripped = in.Take(8);
            if (tripped > 1) in.Bad();
            st.Tripped.push_back(uint8_t(tripped));
            st.TripIteration.push_back(int64_t(in.Take(8)));
        }
        for (uint64_t e = 0; e < ne; ++e) {
            events.push_back(ParseEventLine(in.Text(), PointNumber));
            if (!started) continue;
            const uint64_t done = in.Take(1);
            if (done > 1) in.Bad();
            st.EventDone.push_back(uint8_t(done));
        }
        CheckDeviceNames(devices);
        // m must have its grid sizes by now. Events come last because they are checked against the
        // complete list of devices.
        for (const TDeviceDef& d : devices) CheckDeviceInGrid(d, m.N1, m.N2, m.N3);
        for (const TEventDef& e : events) CheckEvent(e, devices, m.N1, m.N2, m.N3);
    } catch (const DeviceLineError&) {
        in.Bad();
    }
    if (!in.AtEnd()) in.Bad();
    m.Devices = std::move(devices);
    m.Events = std::move(events);
    run.DevicesStarted = started != 0;
    run.Devices = std::move(st);
}

}  // namespace ferlan
