// The real program under a long, busy session: started as a user starts it
// and driven through the X server (XTEST) with tool bar clicks, function
// keys and the project file dialog, while a calculation runs and draws.
// Its resident memory is sampled throughout and must stay flat; at the end
// the window is closed during a run and the program must exit with status 0.
//
// Runs under its own Xvfb (see CMakeLists.txt); skips without a display.
// FERLAN_SOAK_SECONDS sets the length (25 by default); figures are printed.
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros clash with other headers, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

extern char** environ;

extern "C" {
Bool XTestQueryExtension(Display*, int*, int*, int*, int*);
int XTestFakeKeyEvent(Display*, unsigned int, Bool, unsigned long);
int XTestFakeButtonEvent(Display*, unsigned int, Bool, unsigned long);
int XTestFakeMotionEvent(Display*, int, int, int, unsigned long);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& cond, double seconds = 30) {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (Clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct TRect {
    int x = 0, y = 0, w = 0, h = 0;
};

class TProgram {
public:
    ~TProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (display_) XCloseDisplay(display_);
        std::error_code ec;
        if (!keep_) fs::remove_all(dir_, ec);
    }

    bool Open() {
        // A window may go away between listing it and reading its
        // properties (a closing dialog or popup); such errors are no
        // failure of the program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        int ev, err, major, minor;
        if (!XTestQueryExtension(display_, &ev, &err, &major, &minor)) return false;
        // Only lower-case letters, digits, '/' and '.' in the path: it is typed.
        dir_ = fs::path("/tmp") / ("ferlansoak" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        status_ = dir_ / "status.txt";
        return true;
    }

    // Starts the program; `locale`, when given, becomes its regional setting.
    bool Start(const char* program, const char* locale) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (locale && (v.rfind("LC_", 0) == 0 || v.rfind("LANG=", 0) == 0 || v.rfind("LANGUAGE=", 0) == 0)) continue;
            env.push_back(v);
        }
        if (locale) {
            env.push_back(std::string("LANG=") + locale);
            env.push_back(std::string("LC_ALL=") + locale);
        }
        env.push_back("FERLAN_TEST_STATUS_FILE=" + status_.string());
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (dir_ / "ferlan.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char* argv[] = {const_cast<char*>(program), nullptr};
        const int rc = posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0;
    }

    // Status panel texts and control places from the program's test hook.
    std::string Panel(int n) const { return Hook().panels[n]; }
    bool HasPlace(const std::string& name) const { return Hook().places.count(name) > 0; }
    bool WaitPanel(int n, const std::string& text, double seconds = 30) {
        return WaitUntil([&] { return Panel(n) == text; }, seconds);
    }

    void Click(const std::string& control) {
        const TRect r = Hook().places.at(control);
        XTestFakeMotionEvent(display_, -1, r.x + r.w / 2, r.y + r.h / 2, 0);
        XTestFakeButtonEvent(display_, 1, True, 0);
        XTestFakeButtonEvent(display_, 1, False, 0);
        XSync(display_, False);
    }

    void Key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        XSync(display_, False);
    }

    void Type(const std::string& text) {
        for (char c : text) {
            const KeySym sym = c == '/' ? XK_slash : c == '.' ? XK_period : static_cast<KeySym>(c);
            Key(sym);
            Pause(5);
        }
    }

    // The program's viewable top-level windows, largest first.
    std::vector<Window> Windows() {
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        std::vector<std::pair<long, Window>> found;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) return {};
        for (unsigned int c = 0; c < n; ++c) {
            Atom type;
            int format;
            unsigned long items, rest;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[c], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &rest, &data) == Success &&
                data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid_) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display_, children[c], &a) && a.map_state == IsViewable)
                    found.push_back({-static_cast<long>(a.width) * a.height, children[c]});
            }
            if (data) XFree(data);
        }
        if (children) XFree(children);
        std::sort(found.begin(), found.end());
        std::vector<Window> w;
        for (auto& f : found) w.push_back(f.second);
        return w;
    }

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
        XRaiseWindow(display_, dialog);
        XSetInputFocus(display_, dialog, RevertToParent, CurrentTime);
        XSync(display_, False);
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

    void CloseMain() {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = main_;
        ev.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, main_, False, NoEventMask, &ev);
        XSync(display_, False);
    }

    bool FindMain() {
        const auto w = Windows();
        main_ = w.empty() ? 0 : w.front();
        return main_ != 0;
    }

    long ResidentKiB() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string key;
        long value = 0;
        while (in >> key) {
            if (key == "VmRSS:") {
                in >> value;
                return value;
            }
            std::getline(in, key);
        }
        return 0;
    }

    // Waits for the program to end; its exit status, or -1.
    int WaitExit(double seconds) {
        int status = 0;
        if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool Running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
    std::string Log() const {
        std::ifstream in(dir_ / "ferlan.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void Keep() { keep_ = true; }
    const fs::path& Dir() const { return dir_; }

private:
    struct THook {
        mutable std::map<int, std::string> panels;
        std::map<std::string, TRect> places;
    };
    THook Hook() const {
        THook h;
        std::ifstream in(status_);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::stringstream ss(line);
            std::string part;
            while (std::getline(ss, part, '\t')) f.push_back(part);
            if (line.rfind("panel", 0) == 0 && !f.empty())
                h.panels[f[0].back() - '0'] = f.size() > 1 ? f[1] : std::string();
            else if (f.size() == 6 && f[0] == "place")
                h.places[f[1]] = {std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5])};
        }
        return h;
    }

    Display* display_ = nullptr;
    pid_t pid_ = 0;
    Window main_ = 0;
    fs::path dir_, status_;
    bool keep_ = false;
};

int SoakSeconds() {
    const char* v = std::getenv("FERLAN_SOAK_SECONDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 25;
}

TEST(ProgramSoak, BusySessionKeepsMemoryFlatAndEndsCleanly) {
    const char* disp = std::getenv("DISPLAY");
    if (!disp || !*disp) GTEST_SKIP() << "no X display";
    TProgram p;
    ASSERT_TRUE(p.Open()) << "no X display with the XTEST extension";
    struct TKeepOnFailure {
        TProgram& p;
        ~TKeepOnFailure() {
            if (::testing::Test::HasFailure()) {
                p.Keep();
                std::cerr << "the program's output and status kept in " << p.Dir() << "\n" << p.Log();
            }
        }
    } keep{p};

    // Projects: two sizes, and the first size again with a time step that
    // overflows the running calculation to infinities and NaNs.
    std::ofstream(p.Dir() / "a.zvp", std::ios::binary)
        << "N1 = 30\r\nN2 = 16\r\ndT = 0,01\r\n\r\nPlan = {\r\n2\t2\t2\r\n2\t16\t1\t1\r\n2\t0\t6\t8\r\n}\r\n";
    std::ofstream(p.Dir() / "b.zvp", std::ios::binary) << "N1 = 24\r\nN2 = 20\r\n\r\nPlan = {\r\n1\t1\t16\r\n}\r\n";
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
    ASSERT_TRUE(WaitUntil([&] { return p.HasPlace("acCalc") && p.HasPlace("Panel"); }));
    ASSERT_TRUE(WaitUntil([&] { return p.FindMain(); }));
    // A smaller grid first, so that many iterations fit in the time.
    ASSERT_TRUE(p.OpenProject(projects[0]));

    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::seconds(SoakSeconds());
    std::vector<long> rss;
    int cycles = 0, loads = 1;
    double calcSeconds = 0;
    const KeySym keys[] = {XK_F2, XK_F5, XK_F6, XK_F3, XK_F7, XK_F4};
    const char* toggles[] = {"acShowTemp", "acShowPress", "acShowSpeed", "acShowBound", "acShowIst"};
    while (Clock::now() < end) {
        ++cycles;
        p.Click("acCalc");
        ASSERT_TRUE(p.WaitPanel(2, "Расчет")) << "cycle " << cycles;
        const auto runStart = Clock::now();
        for (int n = 0; n < 6; ++n) {
            Pause(150);
            p.Key(keys[(cycles + n) % 6]);
            if (n % 2 == 0) p.Click(toggles[(cycles + n) % 5]);
        }
        if (cycles % 3 == 0) {
            // A load while the calculation runs; a new size stops the run.
            ASSERT_TRUE(p.OpenProject(projects[loads++ % projects.size()])) << "cycle " << cycles;
        }
        if (cycles % 5 == 0) p.Click("acNew");
        p.Click("acPause");
        ASSERT_TRUE(p.WaitPanel(2, "Остановка") || p.Panel(2) == "Новый расчет") << "cycle " << cycles;
        calcSeconds += std::chrono::duration<double>(Clock::now() - runStart).count();
        Pause(100);
        rss.push_back(p.ResidentKiB());
        ASSERT_TRUE(p.Running());
    }
    ASSERT_GE(rss.size(), 8u) << "too few cycles to judge the memory";

    // The window closes during a run and the program ends cleanly.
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
