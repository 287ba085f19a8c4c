// The window's pace against the plain iteration: the main window of the
// program, on a grid and at a window size given on the command line, runs
// a calculation for some seconds from its own event loop; the same
// iteration then runs as ferlan-batch runs it (no window, same thread
// count) for as long. Prints iterations and frames a second of both and
// their ratio, measured in one process so that the ratio holds on a busy
// machine. Needs an X display (run under xvfb-run -a).
//
//   window_pace [N1 N2 N3 [WIDTH HEIGHT [SECONDS]]]
//
// With no grid given the start-up grid is used.
#include <QApplication>
#include <QEvent>
#include <QSpinBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "solver/model.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "view/panel.h"
#include "view/view_state.h"

namespace {

using namespace ferlan;
using TClock = std::chrono::steady_clock;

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
    const bool grid = argc >= 4;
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
