// The real program, started as a user starts it, driven through the X
// server with pointer clicks and key presses (XTEST), and checked by what it
// shows: the status bar texts (read through the program's test hook file)
// and the pixels of the field view (read from the screen).
//
// Runs under its own Xvfb (see CMakeLists.txt); skips without a display.
// The pictures it takes are kept (as PPM files, with the program's output)
// when it fails or when FERLAN_E2E_KEEP is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/display.h"

// Brings in Xlib, whose macros (None, Status, Bool) clash with other
// headers, so it comes last, with Xutil after it.
#include "support/x_program.h"

#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using ferlan::support::TRect;

struct TPixel {
    int r, g, b;
};

struct TShot {
    int w = 0, h = 0;
    std::vector<TPixel> px;
    bool operator==(const TShot& o) const {
        return w == o.w && h == o.h &&
               std::equal(px.begin(), px.end(), o.px.begin(), o.px.end(),
                          [](const TPixel& a, const TPixel& b) { return a.r == b.r && a.g == b.g && a.b == b.b; });
    }
    size_t count(const std::function<bool(const TPixel&)>& pred) const {
        return static_cast<size_t>(std::count_if(px.begin(), px.end(), pred));
    }
    // Width of the span of columns holding drawn (non-white) pixels.
    int drawnWidth() const {
        int x0 = w, x1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TPixel& p = px[static_cast<size_t>(y) * w + x];
                if (p.r < 245 || p.g < 245 || p.b < 245) x0 = std::min(x0, x), x1 = std::max(x1, x);
            }
        return x1 < x0 ? 0 : x1 - x0 + 1;
    }
    void savePpm(const fs::path& file) const {
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        for (const TPixel& p : px) out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
    }
};

bool Green(const TPixel& p) { return p.g > 90 && p.g > p.r + 50 && p.g > p.b + 50; }
bool Magenta(const TPixel& p) { return p.r > 90 && p.b > 60 && p.g + 50 < p.r && p.g + 40 < p.b; }
bool Red(const TPixel& p) { return p.r > 120 && p.r > p.g + 70 && p.r > p.b + 70; }

// The program with the end-to-end test's own steps: pictures of the field
// view taken from the screen.
class TSession : public ferlan::support::TXProgram {
public:
    TSession() : TXProgram(60, std::chrono::milliseconds(50)) {}

    TShot Grab(const TRect& r) {
        TShot s;
        XImage* img = XGetImage(display(), DefaultRootWindow(display()), r.x, r.y, static_cast<unsigned>(r.w),
                                static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
        if (!img) return s;
        s.w = r.w;
        s.h = r.h;
        s.px.reserve(static_cast<size_t>(r.w) * r.h);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                const unsigned long v = XGetPixel(img, x, y);
                s.px.push_back({static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                                static_cast<int>(v & 255)});
            }
        XDestroyImage(img);
        return s;
    }

    // The field view once it has stopped changing (two equal grabs in a row).
    TShot SettledView(const char* name) {
        const TRect r = Place("Panel");
        TShot last = Grab(r);
        WaitUntil(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                TShot now = Grab(r);
                const bool same = now == last;
                last = std::move(now);
                return same;
            },
            20);
        last.savePpm(Dir() / (std::string(name) + ".ppm"));
        return last;
    }
};

TEST(EndToEnd, AUserRunsPausesTurnsZoomsAndClosesDuringARun) {
    FERLAN_REQUIRE_DISPLAY();
    TSession s;
    ASSERT_TRUE(s.Open("/tmp/ferlan-e2e-XXXXXX")) << "no X display with the XTEST extension";
    ASSERT_TRUE(s.Start(FERLAN_EXE));
    ferlan::support::TKeepOnFailure keep{s, "pictures and the program's output", "FERLAN_E2E_KEEP"};

    // Start-up: free view, new calculation, bounds, sources and speeds shown.
    ASSERT_TRUE(s.WaitPanel(0, "Вид со стороны"));
    ASSERT_TRUE(s.WaitPanel(2, "Новый расчет"));
    ASSERT_TRUE(s.WaitUntil([&] { return s.HasPlace("Panel") && s.HasPlace("acCalc"); }));
    const Window window = s.FindWindow();
    ASSERT_NE(window, 0u);
    const TShot start = s.SettledView("1-start");
    EXPECT_GT(start.count(Green), 100u) << "the box's edges";
    EXPECT_GT(start.count(Magenta), 100u) << "the source vectors' starts";
    EXPECT_GT(start.count(Red), 100u) << "the source vectors' tips";

    // Bounds and sources off from the tool bar before any run: speeds alone
    // are named, and still zero inside. Then both on again.
    s.Click("acShowBound");
    s.Click("acShowIst");
    ASSERT_TRUE(s.WaitPanel(1, "Поле скоростей"));
    ASSERT_TRUE(s.WaitUntil([&] { return !(s.Grab(s.Place("Panel")) == start); }, 20));
    const TShot speeds = s.SettledView("2-speeds");
    EXPECT_EQ(speeds.count(Green), 0u) << "no box any more";
    EXPECT_LT(speeds.count(Magenta), start.count(Magenta) / 10) << "no source vectors any more";
    s.Click("acShowBound");
    s.Click("acShowIst");
    ASSERT_TRUE(s.WaitUntil([&] { return s.Grab(s.Place("Panel")) == start; }, 20));

    // Calc, then Pause, from the tool bar.
    s.Click("acCalc");
    ASSERT_TRUE(s.WaitPanel(2, "Расчет"));
    s.Click("acPause");
    ASSERT_TRUE(s.WaitPanel(2, "Остановка"));

    // F2: side view. F3: zoom in, the drawing grows by 1 / 0.9.
    s.Key(XK_F2);
    ASSERT_TRUE(s.WaitPanel(0, "Вид сбоку"));
    const TShot side = s.SettledView("3-side");
    s.Key(XK_F3);
    // The probe at the stored position (0, 0): the side view's drawn cell
    // nearest to it, in the start-up slice z = 15 of the default grid.
    ASSERT_TRUE(s.WaitPanel(3, "x=1; y=1; z=15"));
    // F2 wrote the same probe text already, so wait for the zoomed frame
    // itself before letting the view settle.
    ASSERT_TRUE(s.WaitUntil([&] { return !(s.Grab(s.Place("Panel")) == side); }, 20));
    const TShot zoomed = s.SettledView("4-zoomed");
    ASSERT_GT(side.drawnWidth(), 100);
    EXPECT_NEAR(static_cast<double>(zoomed.drawnWidth()) / side.drawnWidth(), 1 / 0.9, 0.03);

    // Closing the window while a calculation runs ends the program cleanly.
    s.Click("acCalc");
    ASSERT_TRUE(s.WaitPanel(2, "Расчет"));
    s.CloseWindow(window);
    EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace
