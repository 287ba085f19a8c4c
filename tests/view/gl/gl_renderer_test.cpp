// The renderer drawing for real into an offscreen compatibility-profile
// context: where the projection puts things, how the light shades them, and
// that both ways of submitting a scene give the same pixels.
#include "gl_test_env.h"

#include "view/gl_renderer.h"

#include <cmath>
#include <string>

#include "support/small_model.h"

namespace ferlan {
namespace {

using test::LitColour;
using support::MakeModel;
using test::TOffscreenGL;
using test::TPixels;
using test::TRgb;
using test::TVec3;
using test::Turn;

class GLRender : public ::testing::Test {
protected:
    void Open(int width, int height) {
        ASSERT_TRUE(gl.Create(width, height)) << "no compatibility profile context";
        w = width, h = height;
        InitGL();
    }
    TPixels Draw(const TModel& m, const TViewState& v, TSubmitPath path = TSubmitPath::BufferObjects) {
        SetProjection(v, w, h);
        renderer.Path = path;
        BuildScene(m, v, renderer.Scene);
        RenderScene(renderer.Scene, renderer.Path, renderer.Buffers);
        return gl.Read();
    }
    void SetUp() override { FERLAN_REQUIRE_DISPLAY(); }
    void TearDown() override {
        if (w > 0) DoneGL(renderer.Buffers);
    }

    TOffscreenGL gl;
    TRenderer renderer;
    int w = 0, h = 0;
};

TEST_F(GLRender, NothingShownGivesAWhiteFrame) {
    Open(64, 48);
    TModel m;
    MakeModel(m, 8, 6, 4, {.outer = true});
    TViewState v;
    v.ViewMode = kViewFree;
    v.ShowFlags = kShowBounds | kShowSpeeds | kShowSources;
    TPixels p = Draw(m, v);
    ASSERT_GT(p.nonWhite(), 0u);
    // The same context after a drawn frame: the clear must wipe it all.
    v.ShowFlags = TShowFlags();
    p = Draw(m, v);
    EXPECT_EQ(p.nonWhite(), 0u);
    EXPECT_TRUE(p.at(0, 0).white());
}

// Panel 300 x 200 with S = 100: 1.5 pixels per model unit, origin at pixel
// (150, 100). Odd model coordinates then land on pixel centres, so a line
// there covers exactly one column or row.
TEST_F(GLRender, SideViewPutsTheBoxWhereTheProjectionSays) {
    Open(300, 200);
    TModel m;
    // x from -19 to 21; y from 9 (j = 1, at the top) down to -11 (j = 11).
    MakeModel(m, 21, 11, 3, {.outer = true});
    TViewState v;
    v.ViewMode = kViewSide;
    v.ViewHalfSize = 100.0;
    v.ShowFlags = kShowBounds;
    const TPixels p = Draw(m, v);

    const int left = 121, right = 181, bottom = 83, top = 113;  // 1.5 * c + origin
    const int midX = 151, midY = 101;
    for (const auto& [x, y] : {std::pair{left, midY}, {right, midY}, {midX, bottom}, {midX, top},
                               {left + 5, bottom}, {right, top - 5}}) {
        const TRgb c = p.at(x, y);
        EXPECT_FALSE(c.white()) << x << "," << y;
        EXPECT_GT(c.g, c.r) << x << "," << y;
        EXPECT_GT(c.g, c.b) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{left - 1, midY}, {left + 1, midY}, {right - 1, midY},
                               {right + 1, midY}, {midX, bottom - 1}, {midX, bottom + 1},
                               {midX, top - 1}, {midX, top + 1}, {midX, midY}, {left - 1, bottom - 1},
                               {right + 1, top + 1}})
        EXPECT_TRUE(p.at(x, y).white()) << x << "," << y;
    const TPixels::TBox box = p.drawnBox();
    EXPECT_EQ(box.x0, left);
    EXPECT_EQ(box.x1, right);
    EXPECT_EQ(box.y0, bottom);
    EXPECT_EQ(box.y1, top);
}

TEST_F(GLRender, ZoomStepScalesTheProjectedBox) {
    Open(300, 200);
    TModel m;
    MakeModel(m, 21, 11, 3, {.outer = true});
    TViewState v;
    v.ViewMode = kViewSide;
    v.ShowFlags = kShowBounds;
    v.ViewHalfSize = 100.0;
    const TPixels::TBox a = Draw(m, v).drawnBox();
    v.ViewHalfSize = 100.0 * 0.9;
    const TPixels::TBox b = Draw(m, v).drawnBox();
    // 60 x 30 pixels become 66.7 x 33.3; rasterisation rounds to a pixel.
    EXPECT_NEAR(b.x1 - b.x0, (a.x1 - a.x0) / 0.9, 1.0);
    EXPECT_NEAR(b.y1 - b.y0, (a.y1 - a.y0) / 0.9, 1.0);
    EXPECT_GT(b.x1 - b.x0, a.x1 - a.x0);
}

struct TLitCase {
    const char* name;
    TViewMode mode;
    double ax, ay, az;
    int32_t n3, layerZ;  // a 1 x 1 x n3 grid, one slice along k shown
    TShowFlags flag;     // pressure or temperature
    double value;
    TVec3 colour;        // the unlit colour the value gives
};

// One point per frame: found as the only drawn pixel, at the projected
// position, in the colour the light gives it rather than its own.
TEST_F(GLRender, PointsAreLitByTheFixedLight) {
    Open(200, 200);
    const TLitCase cases[] = {
        {"side, normal away from the light", kViewSide, 0, 0, 0, 1, 1, kShowPressure, 0.0, {0, 0, 1}},
        {"side, light grazing", kViewSide, 0, 0, 0, 5, 1, kShowTemperature, 10.0, {0.5, 0, 0.5}},
        {"top", kViewTop, 90, 0, 0, 1, 1, kShowPressure, 1000.0, {1, 0, 0}},
        {"front, normal toward the light", kViewFront, 0, 90, 0, 1, 1, kShowTemperature, 10.0, {0.5, 0, 0.5}},
        {"free, start angles", kViewFree, 30, -30, 0, 5, 5, kShowPressure, 500.0, {0.5, 0, 0.5}},
        {"free, all three angles", kViewFree, -40, 60, 30, 5, 2, kShowTemperature, 20.0, {1, 0, 0}},
        {"free, highlight", kViewFree, -45, 45, 0, 1, 1, kShowPressure, 250.0, {0.25, 0, 0.75}},
    };
    for (const TLitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TModel m;
        MakeModel(m, 1, 1, c.n3, {.outer = true});
        TViewState v;
        v.ViewMode = c.mode;
        v.AngleX = c.ax, v.AngleY = c.ay, v.AngleZ = c.az;
        v.ShowFlags = c.flag;
        v.LayerMode = kSliceZ;
        v.LayerZ = c.layerZ;
        (c.flag == kShowPressure ? m.P : m.T)(1, 1, c.layerZ) = c.value;
        const TPixels p = Draw(m, v);

        ASSERT_EQ(p.nonWhite(), 1u);
        const TPixels::TBox box = p.drawnBox();
        const TVec3 model = {ModelX(m, v, 1), ModelY(m, v, 1), ModelZ(m, v, c.layerZ)};
        const TVec3 eye = Turn(model, c.ax, c.ay, c.az);
        // Window position: 200 pixels for 2S = 400 model units.
        EXPECT_NEAR(box.x0 + 0.5, eye[0] * 0.5 + 100.0, 0.5 + 1e-9);
        EXPECT_NEAR(box.y0 + 0.5, eye[1] * 0.5 + 100.0, 0.5 + 1e-9);

        const TVec3 lit = LitColour(eye, Turn({0, 0, 1}, c.ax, c.ay, c.az), c.colour);
        const TRgb got = p.at(box.x0, box.y0);
        EXPECT_NEAR(got.r, lit[0] * 255.0, 2.0) << got;
        EXPECT_NEAR(got.g, lit[1] * 255.0, 2.0) << got;
        EXPECT_NEAR(got.b, lit[2] * 255.0, 2.0) << got;
        // Lit, not the plain colour.
        EXPECT_GT(std::abs(got.r - c.colour[0] * 255) + std::abs(got.b - c.colour[2] * 255), 10) << got;
    }
}

TEST_F(GLRender, VectorLinesAreLitAndBlendToRed) {
    // One source cell at (1, 1, 1), centred at (1, -1, 1), with the source
    // speed 10 along +x: a line from window x 100.5 to 105.5 on row 99,
    // magenta to red, both ends lit with the normal turned away from the
    // light (ambient only).
    Open(200, 200);
    TModel m;
    MakeModel(m, 1, 1, 1, {.outer = true});
    ASSERT_EQ(m.U1(1, 1, 1), 10.0);
    TViewState v;
    v.ViewMode = kViewSide;
    v.ShowFlags = kShowSources;
    const TPixels p = Draw(m, v);

    const TVec3 start = LitColour({1, -1, 1}, {0, 0, 1}, {1, 0, 1});
    const TVec3 end = LitColour({11, -1, 1}, {0, 0, 1}, {1, 0, 0});
    EXPECT_EQ(p.nonWhite(), 5u);
    int lastBlue = 256;
    for (int x = 100; x <= 104; ++x) {
        const TRgb c = p.at(x, 99);
        SCOPED_TRACE(x);
        EXPECT_NEAR(c.r, start[0] * 255.0, 2.0) << c;
        EXPECT_NEAR(c.r, end[0] * 255.0, 2.0) << c;
        EXPECT_EQ(c.g, 0);
        EXPECT_LT(c.b, lastBlue) << c;
        EXPECT_LE(c.b, start[2] * 255.0 + 2.0) << c;
        lastBlue = c.b;
    }
    EXPECT_TRUE(p.at(99, 99).white());
    EXPECT_TRUE(p.at(105, 99).white());
}

TEST_F(GLRender, NearerPointHidesTheFartherWhateverTheOrder) {
    // Two cells one behind the other on the viewing axis: k = 1 blue, k = 2
    // red. k = 2 is drawn last; turned half round, it is also the farther
    // one, and the depth test must keep the earlier point.
    Open(100, 100);
    TModel m;
    MakeModel(m, 1, 1, 2, {.outer = true});
    m.T(1, 1, 1) = 0.0;
    m.T(1, 1, 2) = 20.0;
    TViewState v;
    v.ViewMode = kViewFree;
    v.AngleX = 0.0, v.AngleZ = 0.0;
    v.ShowFlags = kShowTemperature;
    for (const auto& [angleY, redWins] : {std::pair{0.0, true}, {180.0, false}}) {
        SCOPED_TRACE(angleY);
        v.AngleY = angleY;
        const TPixels p = Draw(m, v);
        ASSERT_EQ(p.nonWhite(), 1u);
        const TPixels::TBox b = p.drawnBox();
        const TRgb c = p.at(b.x0, b.y0);
        EXPECT_EQ(c.r > c.b, redWins) << c;
    }
}

TEST_F(GLRender, AtEqualDepthWhatIsDrawnFirstStays) {
    // The outer faces are sources with speed 10 along +x, so the vectors of
    // the top row of the front face (j = 1, k = N3) run along the box's
    // edge at the same depth. The box is drawn first and must stay green.
    Open(300, 200);
    TModel m;
    MakeModel(m, 21, 11, 3, {.outer = true});
    TViewState v;
    v.ViewMode = kViewSide;
    v.ViewHalfSize = 100.0;
    v.ShowFlags = kShowBounds | kShowSources;
    const TPixels p = Draw(m, v);
    for (int x = 122; x <= 180; ++x) {
        const TRgb c = p.at(x, 113);
        ASSERT_GT(c.g, c.r) << x << " " << c;
        ASSERT_GT(c.g, c.b) << x << " " << c;
    }
    // Just below the edge the vectors of j = 2 show in their own colours.
    EXPECT_GT(p.at(130, 110).r, p.at(130, 110).g);
}

// A model with varied fields and codes, negative and over-range colours
// included.
void FillVaried(TModel& m, int32_t n1, int32_t n2, int32_t n3) {
    MakeModel(m, n1, n2, n3, {.outer = true});
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k) {
                m.U1(i, j, k) = std::sin(0.7 * i + j) * 6.0;
                m.U2(i, j, k) = std::cos(0.3 * j * k) * 4.0;
                m.U3(i, j, k) = (k - 3) * 1.5;
                m.P(i, j, k) = ((i * 37 + j * 11 + k * 5) % 1400) - 200.0;
                m.T(i, j, k) = ((i * 7 + j * 3 + k) % 26) - 3.0;
                if ((i * j + k) % 5 == 0) m.Cells(i, j, k) = static_cast<uint8_t>(1 << ((i + k) % 5));
            }
}

size_t PixelsThatDiffer(const TPixels& a, const TPixels& b) {
    size_t differ = 0;
    for (size_t n = 0; n < a.rgba.size(); ++n) differ += a.rgba[n] != b.rgba[n];
    return differ;
}

TEST_F(GLRender, EverySubmitPathGivesTheSamePixels) {
    Open(240, 180);
    TModel m;
    FillVaried(m, 14, 9, 7);
    const TShowFlags flagSets[] = {kShowBounds | kShowSources | kShowSpeeds | kShowTemperature,
                                   kShowBounds | kShowSpeeds | kShowPressure};
    for (TViewMode mode : {kViewSide, kViewTop, kViewFront, kViewFree})
        for (TShowFlags flags : flagSets)
            for (TSliceMode layerMode : {kSliceAll, kSliceY}) {
                SCOPED_TRACE("mode " + std::to_string(int(mode)) + " flags " + std::to_string(flags.Bits()) +
                             " layer mode " + std::to_string(int(layerMode)));
                TViewState v;
                v.ViewHalfSize = 30.0;
                v.ViewMode = mode;
                v.ShowFlags = flags;
                v.LayerMode = layerMode;
                v.LayerY = 4;
                const TPixels buffers = Draw(m, v, TSubmitPath::BufferObjects);
                const TPixels arrays = Draw(m, v, TSubmitPath::VertexArrays);
                const TPixels immediate = Draw(m, v, TSubmitPath::Immediate);
                EXPECT_GT(immediate.nonWhite(), 200u);
                EXPECT_EQ(PixelsThatDiffer(arrays, immediate), 0u);
                EXPECT_EQ(PixelsThatDiffer(buffers, immediate), 0u);
            }
}

// The buffer objects are refilled in place on one grid, regrown for a
// larger one, cut down for a much smaller one and emptied for a layer
// switched off: every frame of such a sequence shows what a fresh
// immediate-mode frame shows, and no layer keeps more storage than its
// batch needs twice over.
TEST_F(GLRender, BufferObjectsFollowTheSceneFrameByFrame) {
    Open(240, 180);
    struct {
        int32_t n1, n2, n3;
        TShowFlags flags;
    } frames[] = {
        {14, 9, 7, kShowBounds | kShowSpeeds | kShowTemperature},
        {14, 9, 7, kShowBounds | kShowSpeeds | kShowTemperature},  // in place
        {30, 20, 12, kShowBounds | kShowSpeeds | kShowTemperature},  // grown
        {6, 5, 4, kShowBounds | kShowSpeeds | kShowTemperature},     // cut down
        {6, 5, 4, kShowBounds | kShowSources},                       // layers off and on
        {14, 9, 7, kShowBounds | kShowSpeeds | kShowPressure},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(std::to_string(f.n1) + " x " + std::to_string(f.n2) + " x " + std::to_string(f.n3) +
                     " flags " + std::to_string(f.flags.Bits()));
        TModel m;
        FillVaried(m, f.n1, f.n2, f.n3);
        TViewState v;
        v.ViewHalfSize = 40.0;
        v.ViewMode = kViewFree;
        v.ShowFlags = f.flags;
        const TPixels buffers = Draw(m, v, TSubmitPath::BufferObjects);
        TRenderer fresh;
        fresh.Path = TSubmitPath::Immediate;
        SetProjection(v, w, h);
        BuildScene(m, v, fresh.Scene);
        RenderScene(fresh.Scene, fresh.Path, fresh.Buffers);
        const TPixels immediate = gl.Read();
        EXPECT_GT(immediate.nonWhite(), 100u);
        EXPECT_EQ(PixelsThatDiffer(buffers, immediate), 0u);
        for (size_t layer = 0; layer < kLayerCount; ++layer) {
            const size_t count = renderer.Scene.Batches[layer].Count;
            EXPECT_LE(renderer.Buffers.Bytes[layer][0], 2 * 3 * sizeof(float) * count) << layer;
            EXPECT_LE(renderer.Buffers.Bytes[layer][1], 2 * 4 * sizeof(float) * count) << layer;
            EXPECT_EQ(renderer.Buffers.Bytes[layer][0] > 0, count > 0) << layer;
        }
    }
}

TEST(SubmitPath, SoftwareRenderersDrawInImmediateModeAndOthersFromBufferObjects) {
    const struct {
        const char* renderer;
        TSubmitPath path;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", TSubmitPath::Immediate},
        {"softpipe", TSubmitPath::Immediate},
        {"Software Rasterizer", TSubmitPath::Immediate},
        {"Mesa DRI swrast", TSubmitPath::Immediate},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", TSubmitPath::BufferObjects},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", TSubmitPath::BufferObjects},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", TSubmitPath::BufferObjects},
        {"", TSubmitPath::BufferObjects},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseSubmitPath(c.renderer), c.path) << c.renderer;
}

TEST_F(GLRender, ProjectionFollowsSizeAndZoom) {
    Open(32, 32);
    struct {
        int width, height;
        double s;
        int vpWidth, vpHeight;  // the viewport actually set
    } cases[] = {
        {300, 200, 200.0, 300, 200},
        {300, 0, 200.0, 300, 1},   // a collapsed panel is one pixel high
        {0, 200, 200.0, 1, 200},   // and one pixel wide
        {-5, -7, 200.0, 1, 1},
        {640, 480, 180.0, 640, 480},
        {640, 480, 162.0, 640, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " S " + std::to_string(c.s));
        TViewState v;
        v.ViewHalfSize = c.s;
        SetProjection(v, c.width, c.height);
        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(vp[0], 0);
        EXPECT_EQ(vp[1], 0);
        EXPECT_EQ(vp[2], c.vpWidth);
        EXPECT_EQ(vp[3], c.vpHeight);
        // glOrtho(-S, S, -S h / w, S h / w, -S, S): 2S across, the height
        // following the aspect, depth +-S.
        GLdouble pm[16];
        glGetDoublev(GL_PROJECTION_MATRIX, pm);
        const double w = c.vpWidth, h = c.vpHeight;
        EXPECT_NEAR(pm[0], 1.0 / c.s, 1e-7 / c.s);
        EXPECT_NEAR(pm[5], w / (c.s * h), 1e-7 * w / (c.s * h));
        EXPECT_NEAR(pm[10], -1.0 / c.s, 1e-7 / c.s);
        EXPECT_NEAR(pm[12], 0.0, 1e-12);
        EXPECT_NEAR(pm[13], 0.0, 1e-12);
        EXPECT_NEAR(pm[14], 0.0, 1e-12);
        EXPECT_EQ(pm[15], 1.0);
        GLint matrixMode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        EXPECT_EQ(matrixMode, GL_MODELVIEW);
    }
}

TEST_F(GLRender, OddViewValuesDrawWithoutFailing) {
    // A zero, negative or non-finite half-size or cell step and huge angles
    // are nonsense, but a frame with them must still come out.
    Open(64, 64);
    TModel m;
    MakeModel(m, 6, 5, 4, {.outer = true});
    const double nan = std::nan(""), inf = INFINITY;
    for (const double s : {0.0, -50.0, nan, inf})
        for (const double step : {2.0, 0.0, nan, -inf}) {
            TViewState v;
            v.ViewMode = kViewFree;
            v.AngleX = 1e300;
            v.AngleY = nan;
            v.ViewHalfSize = s;
            v.CellStep = step;
            v.ShowFlags = kShowBounds | kShowSources | kShowSpeeds | kShowPressure;
            const TPixels p = Draw(m, v);
            EXPECT_EQ(p.rgba.size(), 64u * 64u * 4u);
            while (glGetError() != GL_NO_ERROR) {
            }
        }
}

TEST_F(GLRender, DepthRangeClipsWhatLiesBeyondS) {
    // Side view, a 1 x 1 x 15 column of points: z runs from -13 to 15. All
    // fall on one pixel; the nearest one not clipped is the one seen.
    Open(100, 100);
    TModel m;
    MakeModel(m, 1, 1, 15, {.outer = true});
    for (int32_t k = 1; k <= 15; ++k) m.T(1, 1, k) = k <= 12 ? 0.0 : 20.0;  // z <= 9 blue, z >= 11 red
    TViewState v;
    v.ViewMode = kViewSide;
    v.ShowFlags = kShowTemperature;
    for (const auto& [s, redSeen] : {std::pair{200.0, true}, {16.0, true}, {10.0, false}}) {
        SCOPED_TRACE(s);
        v.ViewHalfSize = s;
        const TPixels p = Draw(m, v);
        ASSERT_EQ(p.nonWhite(), 1u);
        const TPixels::TBox b = p.drawnBox();
        const TRgb c = p.at(b.x0, b.y0);
        EXPECT_EQ(c.r > c.b, redSeen) << c;
    }
}

}  // namespace
}  // namespace ferlan
