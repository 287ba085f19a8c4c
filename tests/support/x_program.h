// The real program driven through the X server as a user drives it: started
// with its status hook (FERLAN_TEST_STATUS_FILE) and its output in a folder
// of the session's own, its windows found by process id, clicks on the
// controls whose places the hook reports and key presses through XTEST,
// waits on what the hook reports, and the child killed at the end.
//
// Shared by the end-to-end test (tests/ui/gl) and the program soak
// (tests/soak); each runs under its own Xvfb and adds its own steps by
// deriving from TXProgram. Link ferlan_test_x_program (libX11, libXtst).
//
// Xlib defines macros (None, Status, Bool) that clash with other headers:
// include this file after all the others.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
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

namespace ferlan::support {

namespace fs = std::filesystem;

// Polls the condition every `poll` until it holds; the bound only keeps a
// broken program from hanging the test.
inline bool WaitUntil(const std::function<bool()>& cond, double seconds, std::chrono::milliseconds poll) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(poll);
    }
    return cond();
}

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct TRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// What the program's status hook file says: panel texts and control places.
struct TXStatus {
    std::map<int, std::string> panels;
    std::map<std::string, TRect> places;
    std::string panel(int n) const {
        auto it = panels.find(n);
        return it == panels.end() ? std::string() : it->second;
    }
};

inline TXStatus ReadStatus(const fs::path& file) {
    TXStatus s;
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

class TXProgram {
public:
    // Waits last `waitSeconds` unless a call gives its own bound, and look
    // at their condition every `poll`.
    TXProgram(double waitSeconds, std::chrono::milliseconds poll) : waitSeconds_(waitSeconds), poll_(poll) {}
    TXProgram(const TXProgram&) = delete;
    TXProgram& operator=(const TXProgram&) = delete;

    ~TXProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (display_) XCloseDisplay(display_);
        std::error_code ec;
        if (!keep_ && !dir_.empty()) fs::remove_all(dir_, ec);
    }

    // Connects to the display, which must have XTEST, and makes the
    // session's folder: `dir` itself, emptied first, or, when `dir` ends in
    // XXXXXX, a new folder named from it as mkdtemp names it.
    bool Open(const std::string& dir) {
        // A window may go away between listing it and reading its
        // properties (a closing dialog or popup); such errors are no
        // failure of the program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        int ev, err, major, minor;
        if (!XTestQueryExtension(display_, &ev, &err, &major, &minor)) return false;
        const std::string unique = "XXXXXX";
        if (dir.size() >= unique.size() && dir.compare(dir.size() - unique.size(), unique.size(), unique) == 0) {
            std::string tmpl = dir;
            if (!mkdtemp(tmpl.data())) return false;
            dir_ = tmpl;
        } else {
            dir_ = dir;
            fs::remove_all(dir_);
            fs::create_directories(dir_);
        }
        status_ = dir_ / "status.txt";
        return true;
    }

    // Starts the program with its output in ferlan.log and its state folder
    // (XDG_STATE_HOME) in the session's folder; `locale`, when given,
    // becomes its regional setting in place of the inherited one.
    bool Start(const char* program, const char* locale = nullptr) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (locale && (v.rfind("LC_", 0) == 0 || v.rfind("LANG=", 0) == 0 || v.rfind("LANGUAGE=", 0) == 0)) continue;
            if (v.rfind("XDG_STATE_HOME=", 0) == 0) continue;
            env.push_back(v);
        }
        if (locale) {
            env.push_back(std::string("LANG=") + locale);
            env.push_back(std::string("LC_ALL=") + locale);
        }
        env.push_back("FERLAN_TEST_STATUS_FILE=" + status_.string());
        // A run's recovery file in the session's folder, never the user's.
        env.push_back("XDG_STATE_HOME=" + (dir_ / "state").string());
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

    // The status hook as it reads now.
    TXStatus Hook() const { return ReadStatus(status_); }
    std::string Panel(int n) const { return Hook().panel(n); }
    bool HasPlace(const std::string& control) const { return Hook().places.count(control) > 0; }
    TRect Place(const std::string& control) const { return Hook().places.at(control); }

    bool WaitUntil(const std::function<bool()>& cond) const { return WaitUntil(cond, waitSeconds_); }
    bool WaitUntil(const std::function<bool()>& cond, double seconds) const {
        return support::WaitUntil(cond, seconds, poll_);
    }

    // Waits until status panel n reads `text`.
    bool WaitPanel(int n, const std::string& text) { return WaitPanel(n, text, waitSeconds_); }
    bool WaitPanel(int n, const std::string& text, double seconds) {
        return WaitUntil([&] { return Panel(n) == text; }, seconds);
    }

    // The program's viewable top-level windows, largest first.
    std::vector<Window> Windows() {
        std::vector<std::pair<long, Window>> found;
        for (const auto& [area, w] : Viewable()) found.push_back({-area, w});
        std::sort(found.begin(), found.end());
        std::vector<Window> w;
        for (auto& f : found) w.push_back(f.second);
        return w;
    }

    // The program's largest viewable top-level window (the first of equals
    // in stacking order), or 0.
    Window FindWindow() {
        Window best = 0;
        long bestArea = 0;
        for (const auto& [area, w] : Viewable())
            if (area > bestArea) {
                best = w;
                bestArea = area;
            }
        return best;
    }

    void Click(const std::string& control) {
        const TRect r = Place(control);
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

    // Types lower-case letters, digits, '/' and '.'.
    void Type(const std::string& text) {
        for (char c : text) {
            const KeySym sym = c == '/' ? XK_slash : c == '.' ? XK_period : static_cast<KeySym>(c);
            Key(sym);
            Pause(5);
        }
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

    // Waits for the program to end; its exit status, or -1.
    int WaitExit() { return WaitExit(waitSeconds_); }
    int WaitExit(double seconds) {
        int status = 0;
        if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool Running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
    pid_t Pid() const { return pid_; }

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
    // The program's viewable top-level windows with their areas, in
    // stacking order.
    std::vector<std::pair<long, Window>> Viewable() {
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
                    found.push_back({static_cast<long>(a.width) * a.height, children[c]});
            }
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return found;
    }

    double waitSeconds_;
    std::chrono::milliseconds poll_;
    Display* display_ = nullptr;
    pid_t pid_ = 0;
    fs::path dir_, status_;
    bool keep_ = false;
};

// At the end of a test that failed (or whenever the environment variable
// `keepVar` is set), keeps the session's folder and prints where it is with
// the program's output. `what` names what the folder holds.
struct TKeepOnFailure {
    TXProgram& program;
    const char* what;
    const char* keepVar = nullptr;
    ~TKeepOnFailure() {
        if (::testing::Test::HasFailure() || (keepVar && std::getenv(keepVar))) {
            program.Keep();
            std::cerr << what << " kept in " << program.Dir() << "\n" << program.Log();
        }
    }
};

}  // namespace ferlan::support
