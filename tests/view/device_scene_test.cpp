// The devices drawn by the scene builder: a cell as a small cross, a box as
// the outline of its cells, a column as a line with a layer's interface as
// a level bar at the height LayerOfColumn gives, tripped ones red.
#include "view/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devices/devices.h"
#include "support/small_model.h"

namespace ferlan::test {
namespace {

using support::MakeModel;

struct TPoint {
    double i, j, k;  // in cells
    float r, g, b;
};

// The vertices of the devices' layer back in cell units (the view's y runs against j).
std::vector<TPoint> DevicePoints(const TModel& m, const TViewState& v, const TScene& s) {
    std::vector<TPoint> p;
    const TBatch& b = s.Batches[kLayerDevices];
    for (size_t n = 0; n < b.Count; ++n) {
        const float* x = b.Positions.data() + 3 * n;
        const float* c = b.Colours.data() + 4 * n;
        p.push_back({x[0] / v.CellStep + m.N1 / 2.0, -x[1] / v.CellStep + m.N2 / 2.0, x[2] / v.CellStep + m.N3 / 2.0,
                     c[0], c[1], c[2]});
    }
    return p;
}

TDeviceDef Device(const char* name, TDeviceQuantity q, int32_t i1, int32_t j1, int32_t k1, int32_t i2, int32_t j2,
                  int32_t k2, bool box) {
    TDeviceDef d;
    d.Name = name;
    d.Quantity = q;
    d.Box = box;
    d.Stat = box ? TDeviceStat::Sum : TDeviceStat::None;
    d.I1 = i1, d.J1 = j1, d.K1 = k1, d.I2 = i2, d.J2 = j2, d.K2 = k2;
    return d;
}

TEST(DeviceScene, EachKindIsDrawnWhereItsCellsAreAndTrippedOnesRed) {
    TModel m = MakeModel(8, 10, 6);
    m.Devices = {Device("cell", TDeviceQuantity::T, 3, 4, 2, 3, 4, 2, false),
                 Device("box", TDeviceQuantity::U1, 2, 3, 1, 4, 5, 2, true),
                 Device("col", TDeviceQuantity::Layer, 6, 2, 3, 6, 9, 3, false)};
    // A two-zone column: cold below j = 6, hot above (up is -j).
    for (int32_t j = 2; j <= 9; ++j) m.T(6, j, 3) = j <= 5 ? 40.0 : 10.0;
    TViewState v;
    TScene s;
    BuildScene(m, v, s);
    EXPECT_FALSE(s.Shown[kLayerDevices]);
    EXPECT_EQ(s.Batches[kLayerDevices].Count, 0u) << "off unless asked for";

    v.ShowDevices = true;
    const std::vector<uint8_t> tripped = {0, 1, 0};
    BuildScene(m, v, s, &tripped);
    ASSERT_TRUE(s.Shown[kLayerDevices]);
    EXPECT_EQ(s.Batches[kLayerDevices].Primitive, TPrimitive::Lines);
    const std::vector<TPoint> p = DevicePoints(m, v, s);
    // The cross (6), the box's 12 edges (24), the column (2) and its bar (4).
    ASSERT_EQ(p.size(), 6u + 24u + 2u + 4u);
    for (size_t n = 0; n < 6; ++n) {
        EXPECT_NEAR(std::fabs(p[n].i - 3) + std::fabs(p[n].j - 4) + std::fabs(p[n].k - 2), kDeviceMarker, 1e-5);
        EXPECT_EQ(p[n].r, kDeviceColour[0]);
        EXPECT_EQ(p[n].g, kDeviceColour[1]);
    }
    for (size_t n = 6; n < 30; ++n) {
        // Every corner of the box's outer faces, red: it has tripped.
        EXPECT_TRUE(std::fabs(p[n].i - 1.5) < 1e-5 || std::fabs(p[n].i - 4.5) < 1e-5) << n;
        EXPECT_TRUE(std::fabs(p[n].j - 2.5) < 1e-5 || std::fabs(p[n].j - 5.5) < 1e-5) << n;
        EXPECT_TRUE(std::fabs(p[n].k - 0.5) < 1e-5 || std::fabs(p[n].k - 2.5) < 1e-5) << n;
        EXPECT_EQ(p[n].r, kTrippedColour[0]);
        EXPECT_EQ(p[n].g, kTrippedColour[1]);
    }
    EXPECT_NEAR(p[30].j, 1.5, 1e-5);
    EXPECT_NEAR(p[31].j, 9.5, 1e-5);
    // The interface of the two zones: 4 cells above the floor end's face.
    const double z = LayerOfColumn(m.T, 6, 2, 9, 3).Height;
    EXPECT_NEAR(z, 4.0, 1e-9);
    for (size_t n = 32; n < 36; ++n) {
        EXPECT_NEAR(p[n].j, 9.5 - z, 1e-5);
        EXPECT_EQ(p[n].r, kInterfaceColour[0]);
        EXPECT_EQ(p[n].b, kInterfaceColour[2]);
    }
    EXPECT_NEAR(std::fabs(p[32].i - p[33].i), 2 * kDeviceBar, 1e-5) << "across x: seen in the side view";
    EXPECT_NEAR(std::fabs(p[34].k - p[35].k), 2 * kDeviceBar, 1e-5) << "across z: seen in the front view";

    // Live: the layer's bar follows the temperatures as they stand.
    for (int32_t j = 2; j <= 9; ++j) m.T(6, j, 3) = j <= 7 ? 40.0 : 10.0;
    BuildScene(m, v, s, &tripped);
    const std::vector<TPoint> q = DevicePoints(m, v, s);
    EXPECT_NEAR(q[32].j, 9.5 - 2.0, 1e-5);
    // A device outside the grid (a grid made smaller) is left out.
    m.Devices.push_back(Device("far", TDeviceQuantity::T, 20, 1, 1, 20, 1, 1, false));
    BuildScene(m, v, s, &tripped);
    EXPECT_EQ(s.Batches[kLayerDevices].Count, 36u);
}

}  // namespace
}  // namespace ferlan::test
