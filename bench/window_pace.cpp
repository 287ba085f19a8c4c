// The window's pace against the plain iteration: the main window of the
// program, on a grid and at a window size given on the command line, runs
// a calculation for some seconds from its own event loop; the same
// iteration then runs as ferlan-batch runs it (no window, same thread
// count) for as long. Prints iterations and frames a second of both and
// their ratio, measured in one process so that the ratio holds on a busy
// machine. Needs an X display (run under xvfb-run -a).
//
//   window_pace [N1 N2 N3 [WIDTH HEIGHT [SECONDS]]]
//   window_pace --large N1 N2 N3
//
// With no grid given the start-up grid is used. With --large: the resident
// memory on the start-up grid, the time Apply takes to make the large grid
// until its first frame is on the screen (and what its allocation and reset
// alone take), and the resident memory once Apply has gone back to the
// start-up grid.
#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "solver/model.h"
#include "support/resident_memory.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "view/panel.h"
#include "view/view_state.h"

namespace {

using namespace ferlan;
using TClock = std::chrono::steady_clock;
using support::ResidentKiB;

struct TFrameCounter : QObject {
    int frames = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++frames;
        return false;
    }
};

// Runs the event loop for `seconds`.
void RunFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Apply with the spin fields at n1 x n2 x n3; seconds until the frame of
// the new grid is on the screen.
double ApplyAndShow(TFormMain& form, int n1, int n2, int n3) {
    form.seNC->setValue(n1);
    form.seNL->setValue(n2);
    form.seNZ->setValue(n3);
    bool shown = false;
    auto presented = form.FieldPanel->FramePresented;
    form.FieldPanel->FramePresented = [&](TClock::time_point start, TClock::time_point end) {
        shown = true;
        presented(start, end);
    };
    const auto t0 = TClock::now();
    form.bInit->click();
    while (!shown) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double seconds = std::chrono::duration<double>(TClock::now() - t0).count();
    form.FieldPanel->FramePresented = presented;
    RunFor(0.5);
    return seconds;
}

int Large(TFormMain& form, int n1, int n2, int n3) {
    const int d1 = form.seNC->value(), d2 = form.seNL->value(), d3 = form.seNZ->value();
    RunFor(1.0);
    const long fresh = ResidentKiB();
    const double apply = ApplyAndShow(form, n1, n2, n3);
    const long large = ResidentKiB();
    const double back = ApplyAndShow(form, d1, d2, d3);
    RunFor(1.0);
    const long after = ResidentKiB();
    // The allocation and the reset alone, on a model of their own (the
    // window's is back on the start-up grid by now).
    TModel m;
    m.N1 = n1, m.N2 = n2, m.N3 = n3;
    const auto t0 = TClock::now();
    AllocateGrid(m);
    MarkOuterBoundary(m);
    const auto t1 = TClock::now();
    m.SeedFuel = 1;
    ResetFields(m);
    const auto t2 = TClock::now();
    std::printf("resident on %d x %d x %d at start %.0f MiB\n", d1, d2, d3, fresh / 1024.0);
    std::printf("Apply %d x %d x %d until its frame is shown: %.1f s; resident then %.0f MiB\n", n1, n2, n3, apply,
                large / 1024.0);
    std::printf("  of which allocation %.1f s and reset %.1f s alone\n",
                std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
    std::printf("Apply back to %d x %d x %d: %.1f s; resident then %.0f MiB (%+.1f %% of the start)\n", d1, d2, d3,
                back, after / 1024.0, 100.0 * (after - fresh) / fresh);
    return 0;
}

// Iterations a second of the plain iteration on a copy of `start`.
double BatchRate(const TModel& start, double seconds) {
    TModel m = start;
    const auto t0 = TClock::now();
    int n = 0;
    double elapsed = 0;
    do {
        CalcIteration(m);
        ++n;
        elapsed = std::chrono::duration<double>(TClock::now() - t0).count();
    } while (elapsed < seconds);
    return n / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool large = argc >= 5 && std::string(argv[1]) == "--large";
    const bool grid = !large && argc >= 4;
    const int width = argc >= 6 ? std::atoi(argv[4]) : 696;
    const int height = argc >= 6 ? std::atoi(argv[5]) : 480;
    const double seconds = argc >= 7 ? std::atof(argv[6]) : 10.0;

    TModel model;
    TViewState view;
    TFormMain form(model, view);
    TFormAbout about(&form);
    form.FormAbout = &about;
    if (grid) {
        form.seNC->setValue(std::atoi(argv[1]));
        form.seNL->setValue(std::atoi(argv[2]));
        form.seNZ->setValue(std::atoi(argv[3]));
    }
    form.resize(width, height);
    form.show();
    form.activateWindow();
    while (!form.State.StartupDone) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    RunFor(1.0);  // the first frames compile the renderer's code
    if (large) return Large(form, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));

    const TModel start = model;
    const double batchBefore = BatchRate(start, seconds / 2);

    TFrameCounter counter;
    form.FieldPanel->installEventFilter(&counter);
    // The frames' own cost, from the start of their drawing to the screen.
    double frameSeconds = 0;
    auto presented = form.FieldPanel->FramePresented;
    form.FieldPanel->FramePresented = [&](TClock::time_point start, TClock::time_point end) {
        frameSeconds += std::chrono::duration<double>(end - start).count();
        presented(start, end);
    };
    const uint64_t before = form.State.Iterations;
    const auto t0 = TClock::now();
    form.acCalc->trigger();
    RunFor(seconds);
    form.acPause->trigger();
    const double elapsed = std::chrono::duration<double>(TClock::now() - t0).count();
    RunFor(0.3);
    const uint64_t iterations = form.State.Iterations - before;
    const int frames = counter.frames;

    const double batchAfter = BatchRate(start, seconds / 2);
    const double batch = (batchBefore + batchAfter) / 2;
    const double window = iterations / elapsed;
    std::printf("grid %d x %d x %d, window %d x %d (panel %d x %d), %.1f s\n", model.N1, model.N2, model.N3,
                form.width(), form.height(), form.FieldPanel->width(), form.FieldPanel->height(), elapsed);
    std::printf("batch   %8.1f it/s (%.1f before, %.1f after)\n", batch, batchBefore, batchAfter);
    std::printf("window  %8.1f it/s, %.1f frames/s, %llu iterations, %d frames\n", window, frames / elapsed,
                static_cast<unsigned long long>(iterations), frames);
    std::printf("frame   %8.1f ms on average, drawing %.0f %% of the time\n", frames ? 1000 * frameSeconds / frames : 0.0,
                100 * frameSeconds / elapsed);
    std::printf("ratio   %8.1f %%, every iteration drawn: %s\n", 100.0 * window / batch,
                static_cast<uint64_t>(frames) >= iterations ? "yes" : "no");
    form.close();
    return 0;
}
