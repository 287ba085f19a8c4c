// The real program, started as a user starts it, driven through the X
// server with pointer clicks and key presses (XTEST), and checked by what it
// shows: the status bar texts (read through the program's test hook file)
// and the pixels of the field view (read from the screen).
//
// Runs under its own Xvfb (see CMakeLists.txt); skips without a display.
// The pictures it takes are kept (as PPM files, with the program's output)
// when it fails or when FERLAN_E2E_KEEP is set.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Xlib defines macros (None, Status, Bool) that clash with other headers, so
// it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

extern char** environ;

// The XTEST calls used here (libXtst), declared directly so that only the
// run-time library is needed.
extern "C" {
Bool XTestQueryExtension(Display*, int*, int*, int*, int*);
int XTestFakeKeyEvent(Display*, unsigned int, Bool, unsigned long);
int XTestFakeButtonEvent(Display*, unsigned int, Bool, unsigned long);
int XTestFakeMotionEvent(Display*, int, int, int, unsigned long);
}

namespace {

namespace fs = std::filesystem;

struct TRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// What the program's status hook file says: panel texts and control places.
struct TStatus {
    std::map<int, std::string> panels;
    std::map<std::string, TRect> places;
    std::string panel(int n) const {
        auto it = panels.find(n);
        return it == panels.end() ? std::string() : it->second;
    }
};

TStatus ReadStatus(const fs::path& file) {
    TStatus s;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, '\t')) f.push_back(part);
        if (line.rfind("panel", 0) == 0 && !f.empty()) {
            s.panels[f[0].back() - '0'] = f.size() > 1 ? f[1] : std::string();
        } else if (f.size() == 6 && f[0] == "place") {
            s.places[f[1]] = {std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5])};
        }
    }
    return s;
}

// Polls until the condition holds; the bound only keeps a broken program
// from hanging the test.
bool WaitUntil(const std::function<bool()>& cond, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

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

class TSession {
public:
    ~TSession() {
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
        // properties (a closing popup); such errors are no failure of the
        // program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        int ev, err, major, minor;
        if (!XTestQueryExtension(display_, &ev, &err, &major, &minor)) return false;
        char tmpl[] = "/tmp/ferlan-e2e-XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir_ = tmpl;
        status_ = dir_ / "status.txt";
        return true;
    }

    bool Start(const char* program) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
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

    TStatus Hook() const { return ReadStatus(status_); }

    // Waits until status panel n reads `text`.
    bool WaitPanel(int n, const std::string& text) {
        return WaitUntil([&] { return Hook().panel(n) == text; });
    }

    // The program's mapped top-level window, found by its process id.
    Window FindWindow() {
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        Window best = 0;
        long bestArea = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) return 0;
        for (unsigned int c = 0; c < n; ++c) {
            Atom type;
            int format;
            unsigned long items, rest;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[c], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &rest, &data) == Success &&
                data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid_) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display_, children[c], &a) && a.map_state == IsViewable &&
                    static_cast<long>(a.width) * a.height > bestArea) {
                    best = children[c];
                    bestArea = static_cast<long>(a.width) * a.height;
                }
            }
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return best;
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

    // Asks the window to close, as a window manager does for its close box.
    void CloseWindow(Window w) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &ev);
        XSync(display_, False);
    }

    TShot Grab(const TRect& r) {
        TShot s;
        XImage* img = XGetImage(display_, DefaultRootWindow(display_), r.x, r.y, static_cast<unsigned>(r.w),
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
        const TRect r = Hook().places.at("Panel");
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
        last.savePpm(dir_ / (std::string(name) + ".ppm"));
        return last;
    }

    // Waits for the program to end; its exit status, or -1.
    int WaitExit() {
        int status = 0;
        const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!ended) return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Log() const {
        std::ifstream in(dir_ / "ferlan.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    void Keep() { keep_ = true; }
    const fs::path& Dir() const { return dir_; }
    Display* display() const { return display_; }

private:
    Display* display_ = nullptr;
    pid_t pid_ = 0;
    fs::path dir_;
    fs::path status_;
    bool keep_ = false;
};

TEST(EndToEnd, AUserRunsPausesTurnsZoomsAndClosesDuringARun) {
    const char* disp = std::getenv("DISPLAY");
    if (!disp || !*disp) GTEST_SKIP() << "no X display";
    TSession s;
    ASSERT_TRUE(s.Open()) << "no X display with the XTEST extension";
    ASSERT_TRUE(s.Start(FERLAN_EXE));
    struct TKeepOnFailure {
        TSession& s;
        ~TKeepOnFailure() {
            if (::testing::Test::HasFailure() || std::getenv("FERLAN_E2E_KEEP")) {
                s.Keep();
                std::cerr << "pictures and the program's output kept in " << s.Dir() << "\n" << s.Log();
            }
        }
    } keep{s};

    // Start-up: free view, new calculation, bounds, sources and speeds shown.
    ASSERT_TRUE(s.WaitPanel(0, "Вид со стороны"));
    ASSERT_TRUE(s.WaitPanel(2, "Новый расчет"));
    ASSERT_TRUE(WaitUntil([&] { return s.Hook().places.count("Panel") && s.Hook().places.count("acCalc"); }));
    const Window window = s.FindWindow();
    ASSERT_NE(window, 0u);
    const TShot start = s.SettledView("1-start");
    EXPECT_GT(start.count(Green), 100u) << "the box's edges";
    EXPECT_GT(start.count(Magenta), 100u) << "the source vectors' starts";
    EXPECT_GT(start.count(Red), 100u) << "the source vectors' tips";

    // Calc, then Pause, from the tool bar.
    s.Click("acCalc");
    ASSERT_TRUE(s.WaitPanel(2, "Расчет"));
    s.Click("acPause");
    ASSERT_TRUE(s.WaitPanel(2, "Остановка"));

    // F2: side view. F3: zoom in, the drawing grows by 1 / 0.9.
    s.Key(XK_F2);
    ASSERT_TRUE(s.WaitPanel(0, "Вид сбоку"));
    const TShot side = s.SettledView("2-side");
    s.Key(XK_F3);
    ASSERT_TRUE(s.WaitPanel(3, "x=1; y=1; z=1"));
    // F2 wrote the same probe text already, so wait for the zoomed frame
    // itself before letting the view settle.
    ASSERT_TRUE(WaitUntil([&] { return !(s.Grab(s.Hook().places.at("Panel")) == side); }, 20));
    const TShot zoomed = s.SettledView("3-zoomed");
    ASSERT_GT(side.drawnWidth(), 100);
    EXPECT_NEAR(static_cast<double>(zoomed.drawnWidth()) / side.drawnWidth(), 1 / 0.9, 0.03);

    // Bounds and sources off from the tool bar: speeds alone are named.
    s.Click("acShowBound");
    s.Click("acShowIst");
    ASSERT_TRUE(s.WaitPanel(1, "Поле скоростей"));
    const TShot speeds = s.SettledView("4-speeds");
    EXPECT_EQ(speeds.count(Green), 0u) << "no box any more";
    EXPECT_LT(speeds.count(Magenta), start.count(Magenta) / 10) << "no source vectors any more";

    // Closing the window while a calculation runs ends the program cleanly.
    s.Click("acCalc");
    ASSERT_TRUE(s.WaitPanel(2, "Расчет"));
    s.CloseWindow(window);
    EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace
