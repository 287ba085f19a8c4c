// The scene builder on fields that a run has driven to NaNs and infinities:
// every view, display set and slice builds a frame with one vertex per
// shown cell and passes the values on as they are.
#include <cmath>

#include <gtest/gtest.h>

#include "solver/model.h"
#include "support/overflow_model.h"
#include "support/view_codes.h"
#include "view/scene.h"
#include "view/view_state.h"

namespace ferlan {
namespace {

TModel OverflowedModel() {
    TModel m = support::FireSeatRunStart();
    for (int s = 0; s < 8; ++s) CalcIteration(m);
    // Infinities of both signs besides the NaNs the run gave.
    m.U1(5, 5, 3) = INFINITY;
    m.U2(5, 5, 3) = -INFINITY;
    m.T(4, 4, 4) = INFINITY;
    m.P(3, 3, 3) = -INFINITY;
    return m;
}

TEST(SceneOverflow, EveryViewBuildsFromNonFiniteFields) {
    const TModel m = OverflowedModel();
    size_t nonFinite = 0;
    for (double v : m.P.v) nonFinite += !std::isfinite(v);
    ASSERT_GT(nonFinite, 100u);

    TScene scene;
    TViewState v;
    const size_t cells = static_cast<size_t>(m.N1) * m.N2 * m.N3;
    for (support::TShowNumber flags : {31, 1 | 2 | 4 | 16, 1 | 2 | 8 | 16, 4, 8})
        for (support::TViewNumber mode : {1, 2, 3, 4})
            for (support::TSliceNumber layer : {0, 1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << "flags " << flags << " mode " << mode << " layer " << layer);
                v.ShowFlags = flags;
                v.ViewMode = mode;
                v.LayerMode = layer;
                v.LayerX = v.LayerY = v.LayerZ = 4;
                BuildScene(m, v, scene);
                const size_t shown = layer == 0 ? cells : layer == 1 ? 9 * 7 : layer == 2 ? 12 * 7 : 12 * 9;
                if (flags & kShowPressure) {
                    EXPECT_EQ(scene.Batches[kLayerPressure].Count, shown);
                    // NaN pressures are drawn magenta, and the legend says so
                    // when it is the pressure's.
                    size_t magenta = 0, nan = 0;
                    const std::vector<float>& c = scene.Batches[kLayerPressure].Colours;
                    for (size_t n = 0; n < shown; ++n) {
                        magenta += c[4 * n] == kNotANumberColour[0] && c[4 * n + 1] == kNotANumberColour[1] &&
                                   c[4 * n + 2] == kNotANumberColour[2];
                        for (int k = 0; k < 3; ++k) nan += std::isnan(c[4 * n + k]);
                    }
                    EXPECT_GT(magenta, 0u);
                    EXPECT_EQ(nan, 0u);
                    if (!(flags & kShowTemperature)) EXPECT_TRUE(scene.Legend.NotANumber);
                }
                if (flags & kShowTemperature) {
                    EXPECT_EQ(scene.Batches[kLayerTemperature].Count, shown);
                }
                if ((flags & kShowSpeeds) && (flags & kShowSources)) {
                    // Every shown cell is either a source or an ordinary cell.
                    EXPECT_EQ(scene.Batches[kLayerSpeeds].Count + scene.Batches[kLayerSources].Count, 2 * shown);
                }
                // Positions of the cells themselves stay finite: only the
                // vector tips carry the field values.
                const TBatch& speeds = scene.Batches[kLayerSpeeds];
                for (size_t n = 0; n + 1 < speeds.Count; n += 2)
                    for (int c = 0; c < 3; ++c) ASSERT_TRUE(std::isfinite(speeds.Positions[3 * n + c]));
            }
}

}  // namespace
}  // namespace ferlan
