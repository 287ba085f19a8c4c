// The SI model's project keys: read, written for SI projects only, and
// what a value that does not convert does.
#include <gtest/gtest.h>

#include <sstream>

#include "project/project_file.h"
#include "si_test_rooms.h"

namespace ferlan {
namespace {

// Parses short project texts into a fresh 4 x 3 x 2 model, with a comma as the decimal mark, and
// checks the SI fields that result. The tests cover a round trip through ProjectText, a load over
// a model that already holds SI settings, and values that must leave the defaults alone.
TModel Read(const std::string& text, TSkippedLines* skipped = nullptr) {
    TModel m = support::MakeModel(4, 3, 2, support::kGridOnly);
    std::istringstream in(text);
    ReadProject(in, m, ',', skipped);
    return m;
}

TEST(SiProjectKeys, ReadAndWrittenBackAsTheyWere) {
    const std::string head = "N1 = 4\r\nN2 = 3\r\nN3 = 2\r\ndT = 0,01\r\n";
    const std::string keys =
        "Model = SI\r\nCellSize = 0,05\r\nAmbientTemperature = 25\r\nRadiativeFraction = 0,3\r\n"
        "SootYield = 0,1\r\nVentSpeed = 1,5\r\n";
    const TModel m = Read(head + keys);
    EXPECT_TRUE(m.Si.Si);
    EXPECT_EQ(m.Si.CellSize, 0.05);
    EXPECT_EQ(m.Si.AmbientTemperature, 25.0);
    EXPECT_EQ(m.Si.RadiativeFraction, 0.3);
    EXPECT_EQ(m.Si.SootYield, 0.1);
    EXPECT_EQ(m.Si.VentSpeed, 1.5);
    // Only the leading part is compared, so the order of the keys, the decimal commas and the CRLF
    // ends must match, while whatever follows is free.
    EXPECT_EQ(ProjectText(m, ',').substr(0, head.size() + keys.size()), head + keys);
}

TEST(SiProjectKeys, AClassicProjectNeitherGetsNorKeepsThem) {
    // The keys are written for SI projects only, and a load starts classic.
    TModel m = Read("N1 = 4\r\nN2 = 3\r\nN3 = 2\r\ndT = 0,01\r\n");
    EXPECT_FALSE(m.Si.Si);
    EXPECT_EQ(ProjectText(m, ',').find("Model"), std::string::npos);
    // Set by hand, so that the second load, into this same model, has something to reset; Read
    // would start from a new one.
    m.Si.Si = true;
    m.Si.CellSize = 0.2;
    std::istringstream in("N1 = 4\r\nN2 = 3\r\nN3 = 2\r\n");
    ReadProject(in, m, ',');
    EXPECT_FALSE(m.Si.Si);
    EXPECT_EQ(m.Si.CellSize, 0.1);
}

TEST(SiProjectKeys, ValuesOutsideTheirRangeAreSkipped) {
    TSkippedLines skipped;
    const TModel m = Read(
        "N1 = 4\r\nModel = Classic\r\nCellSize = 0\r\nAmbientTemperature = -300\r\nRadiativeFraction = 1,5\r\n"
        "SootYield = -1\r\nVentSpeed = fast\r\n",
        &skipped);
    EXPECT_FALSE(m.Si.Si);
    EXPECT_EQ(m.Si.CellSize, 0.1);
    EXPECT_EQ(m.Si.AmbientTemperature, 20.0);
    EXPECT_EQ(m.Si.RadiativeFraction, 0.35);
    EXPECT_EQ(m.Si.SootYield, 0.05);
    EXPECT_EQ(m.Si.VentSpeed, 1.0);
    // Seven lines less N1: the five bad values, and Model = Classic, which counts as skipped too.
    EXPECT_EQ(skipped.Lines.size(), 6u);
}

}  // namespace
}  // namespace ferlan
