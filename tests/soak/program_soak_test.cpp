// The real program under a long, busy session: started as a user starts it
// and driven through the X server (XTEST) with tool bar clicks, function
// keys and the project file dialog, while a calculation runs and draws.
// Its resident memory is sampled throughout and must stay flat; at the end
// the window is closed during a run and the program must exit with status 0.
//
// Runs under its own Xvfb (see CMakeLists.txt); skips without a display.
// FERLAN_SOAK_SECONDS sets the length (25 by default); figures are printed.
#include <locale.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/display.h"

// Brings in Xlib, whose macros clash with other headers, so it comes last.
#include "support/resident_memory.h"
#include "support/x_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ferlan::support::Pause;

// The program with the soak's own steps: the project file dialog, closing
// the main window, and its resident memory.
class TProgram : public ferlan::support::TXProgram {
public:
    TProgram() : TXProgram(30, std::chrono::milliseconds(20)) {}

    // "Открыть проект": the dialog comes up over the main window, gets the
    // focus as a window manager would give it, and takes a typed path.
    bool OpenProject(const fs::path& file) {
        const size_t before = Windows().size();
        Click("acProjectOpen");
        if (!WaitUntil([&] { return Windows().size() > before; }, 20)) {
            std::fprintf(stderr, "the open dialog did not come up\n");
            return false;
        }
        Pause(500);
        const std::vector<Window> w = Windows();
        Window dialog = 0;
        for (Window x : w)
            if (x != main_) dialog = x;
        if (!dialog) return false;
        XRaiseWindow(display(), dialog);
        XSetInputFocus(display(), dialog, RevertToParent, CurrentTime);
        XSync(display(), False);
        Pause(200);
        Type(file.string());
        // The name field's completer may show a list of matches, which takes
        // the first Return; the next one accepts the dialog.
        for (int attempt = 0; attempt < 5; ++attempt) {
            Key(XK_Return);
            if (WaitUntil([&] { return Windows().size() == before; }, 4)) return true;
        }
        return false;
    }

    // Closes with Escape whatever window the program shows over the main
    // one (the overflow guard's message when a loaded time step overflows
    // the run), as a user reading it would.
    void DismissMessages() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const Window extra = MessageWindow();
            if (!extra) return;
            XRaiseWindow(display(), extra);
            XSetInputFocus(display(), extra, RevertToParent, CurrentTime);
            XSync(display(), False);
            Pause(100);
            Key(XK_Escape);
            WaitUntil([&] { return MessageWindow() == 0; }, 2);
        }
    }

    // A window of the program's over the main one that is large enough to
    // be a message (tool tips of the tool bar's buttons are not), or 0.
    Window MessageWindow() {
        for (Window w : Windows()) {
            XWindowAttributes a{};
            if (w != main_ && XGetWindowAttributes(display(), w, &a) && long(a.width) * a.height >= 20000) return w;
        }
        return 0;
    }

    void CloseMain() { CloseWindow(main_); }

    bool FindMain() {
        const auto w = Windows();
        main_ = w.empty() ? 0 : w.front();
        return main_ != 0;
    }

    long ResidentKiB() const { return ferlan::support::ResidentKiB(Pid()); }

private:
    Window main_ = 0;
};

int SoakSeconds() {
    const char* v = std::getenv("FERLAN_SOAK_SECONDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 25;
}

TEST(ProgramSoak, BusySessionKeepsMemoryFlatAndEndsCleanly) {
    FERLAN_REQUIRE_DISPLAY();
    TProgram p;
    // Only lower-case letters, digits, '/' and '.' in the path: it is typed.
    ASSERT_TRUE(p.Open("/tmp/ferlansoak" + std::to_string(::getpid()))) << "no X display with the XTEST extension";
    ferlan::support::TKeepOnFailure keep{p, "the program's output and status"};

    // Projects: two sizes, and the first size again with a time step that
    // overflows the running calculation to infinities and NaNs.
    std::ofstream(p.Dir() / "a.zvp", std::ios::binary)
        << "N1 = 30\r\nN2 = 16\r\ndT = 0,01\r\n\r\nPlan = {\r\n2\t2\t2\r\n2\t16\t1\t1\r\n2\t0\t6\t8\r\n}\r\n";
    // The time step holds until a file sets another, so the files after the
    // huge one set theirs.
    std::ofstream(p.Dir() / "b.zvp", std::ios::binary)
        << "N1 = 24\r\nN2 = 20\r\ndT = 0,01\r\n\r\nPlan = {\r\n1\t1\t16\r\n}\r\n";
    std::ofstream(p.Dir() / "c.zvp", std::ios::binary) << "N1 = 24\r\nN2 = 20\r\ndT = 1E300\r\n";
    const std::vector<fs::path> projects = {p.Dir() / "a.zvp", p.Dir() / "b.zvp", p.Dir() / "c.zvp"};

    // Under the comma locale, which the project files' time steps are
    // written in, when it is installed.
    locale_t ru = newlocale(LC_ALL_MASK, "ru_RU.UTF-8", static_cast<locale_t>(nullptr));
    if (ru != static_cast<locale_t>(nullptr)) freelocale(ru);
    const char* locale = ru != static_cast<locale_t>(nullptr) ? "ru_RU.UTF-8" : nullptr;
    if (!locale) std::printf("[ note ] ru_RU.UTF-8 is not installed: the program runs in the inherited locale\n");
    ASSERT_TRUE(p.Start(FERLAN_EXE, locale));
    ASSERT_TRUE(p.WaitPanel(2, "Новый расчет"));
    ASSERT_TRUE(p.WaitUntil([&] { return p.HasPlace("acCalc") && p.HasPlace("Panel"); }));
    ASSERT_TRUE(p.WaitUntil([&] { return p.FindMain(); }));
    // A smaller grid first, so that many iterations fit in the time.
    ASSERT_TRUE(p.OpenProject(projects[0]));

    const auto t0 = Clock::now();
    // The session lasts its time, and on a slow machine (a sanitizer build
    // on a busy host) goes on until enough cycles to judge the memory have
    // been sampled, within four times the time.
    const auto end = t0 + std::chrono::seconds(SoakSeconds());
    const auto hardEnd = t0 + std::chrono::seconds(5 * SoakSeconds());
    std::vector<long> rss;
    std::string cycleLog;
    int cycles = 0, loads = 1;
    double calcSeconds = 0;
    const KeySym keys[] = {XK_F2, XK_F5, XK_F6, XK_F3, XK_F7, XK_F4};
    const char* toggles[] = {"acShowTemp", "acShowPress", "acShowSpeed", "acShowBound", "acShowIst"};
    while (Clock::now() < end || (rss.size() < 8 && Clock::now() < hardEnd)) {
        ++cycles;
        const auto cycleStart = Clock::now();
        p.DismissMessages();
        p.Click("acCalc");
        // The run starts, or a time step that overflows at once pauses it
        // with the guard's message.
        ASSERT_TRUE(p.WaitUntil([&] { return p.Panel(2) == "Расчет" || p.MessageWindow() != 0; }))
            << "cycle " << cycles;
        const bool started = p.Panel(2) == "Расчет";
        const auto runStart = Clock::now();
        for (int n = 0; n < 6; ++n) {
            Pause(150);
            p.Key(keys[(cycles + n) % 6]);
            if (n % 2 == 0) p.Click(toggles[(cycles + n) % 5]);
        }
        if (cycles % 3 == 0) {
            // A load while the calculation runs; a new size stops the run,
            // and the huge time step pauses it with a message.
            p.DismissMessages();
            ASSERT_TRUE(p.OpenProject(projects[loads++ % projects.size()])) << "cycle " << cycles;
        }
        if (cycles % 5 == 0) p.Click("acNew");
        p.Click("acPause");
        ASSERT_TRUE(p.WaitPanel(2, "Остановка") || p.Panel(2) == "Новый расчет") << "cycle " << cycles;
        calcSeconds += std::chrono::duration<double>(Clock::now() - runStart).count();
        Pause(100);
        rss.push_back(p.ResidentKiB());
        ASSERT_TRUE(p.Running());
        char line[96];
        std::snprintf(line, sizeof line, " %d:%.1fs%s", cycles,
                      std::chrono::duration<double>(Clock::now() - cycleStart).count(), started ? "" : "(message)");
        cycleLog += line;
    }
    ASSERT_GE(rss.size(), 8u) << "too few cycles to judge the memory; cycle times:" << cycleLog;

    // The window closes during a run and the program ends cleanly: on the
    // first project, whose time step keeps the run going.
    p.DismissMessages();
    ASSERT_TRUE(p.OpenProject(projects[0]));
    p.Click("acCalc");
    ASSERT_TRUE(p.WaitPanel(2, "Расчет"));
    Pause(300);
    p.CloseMain();
    EXPECT_EQ(p.WaitExit(30), 0) << p.Log();

    const size_t half = rss.size() / 2, lastQuarter = rss.size() - rss.size() / 4;
    const long early = *std::max_element(rss.begin() + 2, rss.begin() + static_cast<long>(half));
    const long late = *std::max_element(rss.begin() + static_cast<long>(lastQuarter), rss.end());
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::string trend;
    for (int tenth = 0; tenth <= 10; ++tenth)
        trend += ' ', trend += std::to_string(rss[std::min(rss.size() - 1, rss.size() * tenth / 10)] / 1024);
    std::printf("[ soak ] resident memory in MiB at every tenth of the session:%s\n", trend.c_str());
    std::printf("[ soak ] real program: %.0f s, %d cycles (%.0f s calculating), %d project loads; resident memory "
                "%ld KiB after the first cycle, %ld KiB highest in the first half, %ld KiB highest in the last "
                "quarter (%+ld KiB); exit status 0\n",
                secs, cycles, calcSeconds, loads, rss.front(), early, late, late - early);
#if defined(__SANITIZE_ADDRESS__)
    // The program is built with the same flags as this test: under the
    // sanitizer its quarantine holds freed memory, so the figure means little.
    std::printf("[ soak ] sanitizer build: the memory figure is not checked\n");
#else
    EXPECT_LT(late - early, 8192) << "the program's resident memory grew during the session";
#endif
}

}  // namespace
