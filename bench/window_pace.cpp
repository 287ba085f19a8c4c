// The window's pace against the plain iteration: the main window of the
// program, on a grid and at a window size given on the command line, runs
// a calculation for some seconds from its own event loop; the same
// iteration then runs as ferlan-batch runs it (no window, same thread
// count) for as long. Prints iterations and frames a second of both and
// their ratio, measured in one process so that the ratio holds on a busy
// machine. Needs an X display (run under xvfb-run -a).
//
//   window_pace [N1 N2 N3 [WIDTH HEIGHT [SECONDS]]]
//   window_pace --project FILE [SECONDS [--picture PNG]]
//   window_pace --drag N1 N2 N3 [SECONDS]
//   window_pace --large N1 N2 N3
//
// With --project the project file is opened (its grid, plan and fire
// curve) and the run is measured on it at the start-up window size. An SI
// project (Model = SI) runs the SI model in the window and alone (a model
// made from the same project, the same thread count) for as long each, from
// the same start, before and after the window's run: it prints the
// simulated seconds per wall second and the steps a second of both and the
// ratio of the simulated seconds, with the smoke in the seat's slice,
// filled, and the flow's vectors, from the side; --picture saves the frame the
// run stopped at, with its caption. With
// --drag a run goes on while the pointer turns the free view: a press in
// the middle of the panel, then a move every 16 ms (a pointer at 60 Hz),
// 3 pixels further each time, for the seconds given (5 by default); it
// prints the frames a second shown during the drag, the longest gap
// between two frames on the screen and the longest the window's thread
// spent on one move.
//
// With no grid given the start-up grid is used. With --large: the resident
// memory on the start-up grid, the time Apply takes to make the large grid
// until its first frame is on the screen (and what its allocation and reset
// alone take), and the resident memory once Apply has gone back to the
// start-up grid.
//
// The window is driven as its tests drive it (support/form_driver.h): its
// controls by their object names.
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

#include "si/si_model.h"
#include "solver/model.h"
#include "support/form_driver.h"
#include "support/resident_memory.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "view/legend_image.h"
#include "view/panel.h"
#include "view/view_state.h"

namespace {

using namespace ferlan;
using TClock = std::chrono::steady_clock;
using support::Driver;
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
    Driver(form).SetGridFields(n1, n2, n3);
    bool shown = false;
    Panel* panel = Driver(form).FieldPanel();
    auto presented = panel->FramePresented;
    panel->FramePresented = [&](TClock::time_point start, TClock::time_point end) {
        shown = true;
        presented(start, end);
    };
    const auto t0 = TClock::now();
    Driver(form).Apply();
    while (!shown) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double seconds = std::chrono::duration<double>(TClock::now() - t0).count();
    panel->FramePresented = presented;
    RunFor(0.5);
    return seconds;
}

int Large(TFormMain& form, int n1, int n2, int n3) {
    const support::TFormDriver d(form);
    const int d1 = d.SpinBox(support::kWidthField)->value(), d2 = d.SpinBox(support::kHeightField)->value(),
              d3 = d.SpinBox(support::kDepthField)->value();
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

// Iterations a second of the plain iteration on a copy of `start`. Only
// finite iterations count: after the first that leaves a value that is
// not finite (the window pauses there) the copy starts again from `start`.
double BatchRate(const TModel& start, double seconds) {
    TModel m = start;
    const auto t0 = TClock::now();
    int n = 0;
    double elapsed = 0, lost = 0;
    do {
        const auto i0 = TClock::now();
        CalcIteration(m);
        if (m.FloatAlarm) {
            lost += std::chrono::duration<double>(TClock::now() - i0).count();
            m = start;
        } else {
            ++n;
        }
        elapsed = std::chrono::duration<double>(TClock::now() - t0).count();
    } while (elapsed < seconds);
    return n / (elapsed - lost);
}

// Runs the event loop for `seconds` or until the run stops by itself (the
// overflow pauses it); the seconds it ran.
double RunWhileRunning(TFormMain& form, double seconds) {
    const auto t0 = TClock::now();
    for (;;) {
        const double elapsed = std::chrono::duration<double>(TClock::now() - t0).count();
        if (elapsed >= seconds || !form.Run().Running()) return elapsed;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The SI model made from `project` and stepped alone for `seconds`: its
// simulated seconds per wall second, and its steps.
double SiBatchRate(const TModel& project, double seconds, int64_t& steps) {
    si::TSiModel m = si::MakeSiModel(project);
    const auto t0 = TClock::now();
    double elapsed = 0;
    do {
        si::SiStep(m);
        elapsed = std::chrono::duration<double>(TClock::now() - t0).count();
    } while (elapsed < seconds);
    steps = m.Steps;
    return m.Time / elapsed;
}

int SiPace(TFormMain& form, const TModel& model, TViewState& view, double seconds, const char* picture) {
    // As the README's picture shows it: from the side, the smoke in the
    // seat's slice, filled, with the flow's vectors scaled.
    form.Views().SetViewMode(kViewSide);
    if (view.ShowFlags & kShowSources) form.Views().ToggleShow(kShowSources);
    if (!(view.ShowFlags & kShowSpeeds)) form.Views().ToggleShow(kShowSpeeds);
    form.Views().ToggleShow(kShowSmoke);
    Driver(form).Trigger("acAutoScale");
    Driver(form).Trigger("acFillSlice");
    for (int n = 0; n < 3 && view.LayerMode != kSliceZ; ++n) Driver(form).Trigger("acLayer");
    view.LayerZ = 10;  // the seat's slice
    Driver(form).Trigger("acFit");
    RunFor(0.5);
    const TModel start = model;
    int64_t stepsBefore = 0, stepsAfter = 0;
    const double before = SiBatchRate(start, seconds, stepsBefore);
    TFrameCounter counter;
    Panel* panel = Driver(form).FieldPanel();
    panel->installEventFilter(&counter);
    const auto t0 = TClock::now();
    Driver(form).Trigger("acCalc");
    RunFor(seconds);
    Driver(form).Trigger("acPause");
    const double elapsed = std::chrono::duration<double>(TClock::now() - t0).count();
    RunFor(0.3);
    const double window = form.Run().SiTime() / elapsed;
    const uint64_t steps = form.Run().RunIterations();
    const int frames = counter.frames;
    if (picture) {
        // The frame as the run stopped, with its caption, as "Сохранить
        // изображение" saves it.
        form.FormPaint();
        RunFor(0.5);
        QImage image = panel->grabFramebuffer();
        CaptionedPicture(image, form.Results().PictureCaption()).save(QString::fromLocal8Bit(picture), "PNG");
    }
    const double after = SiBatchRate(start, seconds, stepsAfter);
    const double batch = (before + after) / 2;
    std::printf("SI model, grid %d x %d x %d of %g m, window %d x %d (panel %d x %d), %.1f s each\n", model.N1,
                model.N2, model.N3, model.Si.CellSize, form.width(), form.height(), panel->width(), panel->height(),
                elapsed);
    std::printf("batch   %8.2f x real time (%.2f before, %.2f after), %.0f steps/s\n", batch, before, after,
                (stepsBefore + stepsAfter) / (2 * seconds));
    std::printf("window  %8.2f x real time, t = %.2f s, %.0f steps/s, %.1f frames/s\n", window, form.Run().SiTime(),
                steps / elapsed, frames / elapsed);
    std::printf("ratio   %8.1f %%\n", 100.0 * window / batch);
    form.close();
    return 0;
}

// Sends a pointer event to the panel as the window system delivers it.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

int Drag(TFormMain& form, const TModel& model, double seconds) {
    form.Views().SetViewMode(kViewFree);
    RunFor(0.5);
    // Frames on the screen: the gaps between them.
    std::vector<TClock::time_point> shown;
    Panel* panel = Driver(form).FieldPanel();
    auto presented = panel->FramePresented;
    panel->FramePresented = [&](TClock::time_point start, TClock::time_point end) {
        shown.push_back(end);
        presented(start, end);
    };
    Driver(form).Trigger("acCalc");
    RunFor(1.0);
    const uint64_t before = form.Run().Iterations();
    const QPoint centre(panel->width() / 2, panel->height() / 2);
    SendMouse(panel, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    shown.clear();
    double longestMove = 0;
    int moves = 0;
    const auto t0 = TClock::now();
    QTimer pointer;
    pointer.setInterval(16);
    QObject::connect(&pointer, &QTimer::timeout, [&] {
        ++moves;
        const QPoint at(centre.x() + 3 * (moves % 200), centre.y() + (moves % 50));
        const auto m0 = TClock::now();
        SendMouse(panel, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        longestMove = std::max(longestMove, std::chrono::duration<double>(TClock::now() - m0).count());
    });
    pointer.start();
    RunFor(seconds);
    pointer.stop();
    const auto t1 = TClock::now();
    const double elapsed = std::chrono::duration<double>(t1 - t0).count();
    const uint64_t iterations = form.Run().Iterations() - before;
    SendMouse(panel, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    Driver(form).Trigger("acPause");
    RunFor(0.3);
    double longestGap = 0;
    TClock::time_point last = t0;
    int frames = 0;
    for (const auto& t : shown) {
        if (t > t1) break;
        longestGap = std::max(longestGap, std::chrono::duration<double>(t - last).count());
        last = t;
        ++frames;
    }
    longestGap = std::max(longestGap, std::chrono::duration<double>(t1 - last).count());
    std::printf("drag on %d x %d x %d during a run, %.1f s, %d moves\n", model.N1, model.N2, model.N3, elapsed, moves);
    std::printf("frames  %8.1f /s (%d), longest gap between frames %.0f ms, longest move %.0f ms, %.1f it/s\n",
                frames / elapsed, frames, 1000 * longestGap, 1000 * longestMove, iterations / elapsed);
    panel->FramePresented = presented;
    form.close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool large = argc >= 5 && std::string(argv[1]) == "--large";
    const bool drag = argc >= 5 && std::string(argv[1]) == "--drag";
    const bool project = argc >= 3 && std::string(argv[1]) == "--project";
    const bool grid = !large && !drag && !project && argc >= 4;
    const int width = grid && argc >= 6 ? std::atoi(argv[4]) : 696;
    const int height = grid && argc >= 6 ? std::atoi(argv[5]) : 480;
    const double seconds = grid && argc >= 7  ? std::atof(argv[6])
                           : drag && argc >= 6 ? std::atof(argv[5])
                           : drag              ? 5.0
                           : project && argc >= 4 ? std::atof(argv[3])
                                                  : 10.0;

    TModel model;
    TViewState view;
    TFormMain form(model, view);
    TFormAbout about(&form);
    form.SetAboutDialog(&about);
    // A failure or an overflow is printed, not shown in a box that would
    // hold the run.
    form.ErrorBox = [](QWidget*, const QString& text) { std::fprintf(stderr, "error: %s\n", qPrintable(text)); };
    if (grid || drag) {
        const int first = drag ? 2 : 1;
        Driver(form).SetGridFields(std::atoi(argv[first]), std::atoi(argv[first + 1]), std::atoi(argv[first + 2]));
    }
    form.resize(width, height);
    form.show();
    form.activateWindow();
    while (!form.Started()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    RunFor(1.0);  // the first frames compile the renderer's code
    if (large) return Large(form, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (drag) return Drag(form, model, seconds);
    if (project) {
        // Opened, set up as a new calculation and lit, as a user starts it.
        form.Projects().OpenProjectFile(QString::fromLocal8Bit(argv[2]));
        Driver(form).Trigger("acNew");
        if (model.Si.Si) return SiPace(form, model, view, seconds, argc >= 6 && std::string(argv[4]) == "--picture" ? argv[5] : nullptr);
        Driver(form).Trigger("acIgnite");
        RunFor(1.0);
    }

    const TModel start = model;
    const double batchBefore = BatchRate(start, seconds / 2);

    TFrameCounter counter;
    Panel* panel = Driver(form).FieldPanel();
    panel->installEventFilter(&counter);
    // The frames' own cost, from the start of their drawing to the screen.
    double frameSeconds = 0;
    auto presented = panel->FramePresented;
    panel->FramePresented = [&](TClock::time_point start, TClock::time_point end) {
        frameSeconds += std::chrono::duration<double>(end - start).count();
        presented(start, end);
    };
    const uint64_t before = form.Run().Iterations();
    const auto t0 = TClock::now();
    Driver(form).Trigger("acCalc");
    // A run that overflows pauses there: its count stops with it.
    const double ran = RunWhileRunning(form, seconds);
    const bool stopped = !form.Run().Running();
    if (!stopped) Driver(form).Trigger("acPause");
    const double elapsed = stopped ? ran : std::chrono::duration<double>(TClock::now() - t0).count();
    RunFor(0.3);
    const uint64_t iterations = form.Run().Iterations() - before;
    const int frames = counter.frames;
    if (stopped)
        std::printf("the run stopped by itself after %.1f s (%llu iterations): counted up to there\n", elapsed,
                    static_cast<unsigned long long>(iterations));

    const double batchAfter = BatchRate(start, seconds / 2);
    const double batch = (batchBefore + batchAfter) / 2;
    const double window = iterations / elapsed;
    std::printf("grid %d x %d x %d, window %d x %d (panel %d x %d), %.1f s\n", model.N1, model.N2, model.N3,
                form.width(), form.height(), panel->width(), panel->height(), elapsed);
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
