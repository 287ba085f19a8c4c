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
                    size_t nan = 0;
                    for (size_t n = 0; n < 4 * shown; ++n) nan += std::isnan(scene.Batches[kLayerPressure].Colours[n]);
                    EXPECT_GT(nan, 0u);  // NaN pressures give NaN colours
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
