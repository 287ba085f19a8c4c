// The devices' part of a state file: written only with devices or events
// (version 2), read back bit for bit; version 1 reads as none.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "devices/devices.h"
#include "project/device_section.h"
#include "project/run_text.h"
#include "project/state_file.h"
#include "support/same_bits.h"
#include "support/small_model.h"
#include "support/temp_dir.h"

namespace ferlan {
namespace {

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t VersionOf(const std::string& bytes) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + 8, 4);
    return v;
}

TEST(DeviceState, TheDevicesStateIsKeptBitForBitAndOnlyWhenThereAreDevices) {
    const support::TTempDir tmp("ferlan-devstate");
    TModel m = support::MakeModel(9, 7, 6, {.outer = true});
    TRunState run;
    run.Iterations = 12;
    TModelClock clock;  // the model time that 12 steps of dT give
    clock.AddRepeated(m.dT, run.Iterations);
    run.ModelTime = clock.Time();
    SaveStateFile(tmp / "none.zvs", m, run);
    EXPECT_EQ(VersionOf(Slurp(tmp / "none.zvs")), kStateVersionWithoutDevices);

    AddDeviceLine(m, "a T 2 2 2 trip 0.30000000000000004 up lag 0.1", '.');
    AddDeviceLine(m, "b layer 3 1 3 3 7 3", '.');
    AddEventLine(m, "on a open 1 1 1 2 2 2", '.');
    AddEventLine(m, "at 0.07 stop", '.');
    run.DevicesStarted = true;
    run.Devices.Reported = {1.0 / 3.0, std::numeric_limits<double>::quiet_NaN()};
    run.Devices.Lagged = {0.1 + 0.2, -0.0};
    run.Devices.Tripped = {1, 0};
    run.Devices.TripIteration = {11, 0};
    run.Devices.EventDone = {0, 1};
    SaveStateFile(tmp / "devices.zvs", m, run);
    const std::string bytes = Slurp(tmp / "devices.zvs");
    EXPECT_EQ(VersionOf(bytes), kStateVersion);
    // Before the devices' block the file is the one without them but for
    // its header.
    const std::string none = Slurp(tmp / "none.zvs");
    EXPECT_EQ(bytes.substr(16, none.size() - 16), none.substr(16));

    TModel back;
    TRunState r;
    LoadStateFile(tmp / "devices.zvs", back, r);
    ASSERT_EQ(back.Devices.size(), 2u);
    ASSERT_EQ(back.Events.size(), 2u);
    EXPECT_TRUE(support::SameBits(back.Devices[0].Setpoint, 0.1 + 0.2));
    EXPECT_EQ(DeviceSectionsText(back, '.'), DeviceSectionsText(m, '.'));
    EXPECT_TRUE(r.DevicesStarted);
    for (size_t d = 0; d < 2; ++d) {
        EXPECT_TRUE(support::SameBits(r.Devices.Reported[d], run.Devices.Reported[d]));
        EXPECT_TRUE(support::SameBits(r.Devices.Lagged[d], run.Devices.Lagged[d]));
    }
    EXPECT_EQ(r.Devices.Tripped, run.Devices.Tripped);
    EXPECT_EQ(r.Devices.TripIteration, run.Devices.TripIteration);
    EXPECT_EQ(r.Devices.EventDone, run.Devices.EventDone);

    // A version 1 file is a state without devices, whatever the model had.
    LoadStateFile(tmp / "none.zvs", back, r);
    EXPECT_TRUE(back.Devices.empty());
    EXPECT_TRUE(back.Events.empty());
    EXPECT_FALSE(r.DevicesStarted);

    // A damaged devices' block is refused, the model kept.
    std::string damaged = bytes;
    damaged[bytes.size() - 20] = char(damaged[bytes.size() - 20] ^ 0x04);
    std::ofstream(tmp / "damaged.zvs", std::ios::binary) << damaged;
    try {
        LoadStateFile(tmp / "damaged.zvs", back, r);
        ADD_FAILURE() << "read";
    } catch (const StateError& e) {
        EXPECT_EQ(e.Fault, StateError::kChecksum);
        EXPECT_NE(std::string(e.what()).find("DEVC"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(back.Devices.empty());
    // One byte short: refused.
    std::string cut = bytes.substr(0, bytes.size() - 1);
    std::ofstream(tmp / "cut.zvs", std::ios::binary) << cut;
    EXPECT_THROW(LoadStateFile(tmp / "cut.zvs", back, r), StateError);
}

}  // namespace
}  // namespace ferlan
