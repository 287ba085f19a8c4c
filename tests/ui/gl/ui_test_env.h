// Shared by the window tests: a main window on its own model and view
// state, brought through its start-up; helpers to post commands so that
// they arrive inside a running calculation, and to compare fields.
#pragma once

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMetaObject>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "solver/model.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "view/view_state.h"

namespace ferlan::test {

#define FERLAN_REQUIRE_DISPLAY()                                                       \
    do {                                                                               \
        if (QCoreApplication::instance() == nullptr) GTEST_SKIP() << "no X display"; \
    } while (0)

// Runs the event loop (at least once, so that posted commands arrive) until
// the condition holds; gives up after about ten seconds so that a broken
// build fails instead of hanging.
inline bool WaitFor(const std::function<bool()>& cond) {
    for (int n = 0; n < 1000; ++n) {
        QCoreApplication::processEvents();
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// Delivers f from the event queue after `passes` further dispatches: each
// pass re-posts it once, and a post made during a dispatch is delivered by
// the next one. Inside a calculation every loop pass dispatches once, so
// f runs after that many more iterations.
inline void PostAfter(int passes, std::function<void()> f) {
    QMetaObject::invokeMethod(
        qApp,
        [passes, f = std::move(f)]() mutable {
            if (passes <= 0)
                f();
            else
                PostAfter(passes - 1, std::move(f));
        },
        Qt::QueuedConnection);
}

inline void PostTrigger(QAction* a) { PostAfter(0, [a] { a->trigger(); }); }

// Runs `open`, which shows a modal dialog, and hands the dialog to `inspect`
// once it is up; `inspect` must close it.
inline void WithModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inspect) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget(); m && m->isVisible()) {
            poll.stop();
            seen = true;
            inspect(m);
        }
    });
    poll.start();
    open();
    poll.stop();
    EXPECT_TRUE(seen);
}

// Bitwise equality of the fields a calculation advances (NaN-safe).
inline bool SameFields(const TModel& a, const TModel& b) {
    auto same = [](const TMatrix& x, const TMatrix& y) {
        return x.e1 == y.e1 && x.e2 == y.e2 && x.e3 == y.e3 &&
               std::memcmp(x.v.data(), y.v.data(), x.v.size() * sizeof(double)) == 0;
    };
    return same(a.U1, b.U1) && same(a.U2, b.U2) && same(a.U3, b.U3) && same(a.P, b.P) && same(a.Rho, b.Rho) &&
           same(a.T, b.T) && same(a.Fuel, b.Fuel);
}

// The model after n more iterations.
inline TModel Advanced(TModel m, int n) {
    for (int s = 0; s < n; ++s) CalcIteration(m);
    return m;
}

// A main window on its own model, shown, activated and through its start-up.
// Start-up applies the settings page, so the grid is the one asked for here.
// Failures go to `errors` instead of a message box.
struct TWindow {
    TModel model;
    TViewState view;
    std::unique_ptr<TFormMain> form;
    std::unique_ptr<TFormAbout> about;
    std::vector<QString> errors;

    explicit TWindow(int n1 = 20, int n2 = 10, int n3 = 8, bool start = true) {
        form = std::make_unique<TFormMain>(model, view);
        about = std::make_unique<TFormAbout>(form.get());
        form->FormAbout = about.get();
        form->ErrorBox = [this](QWidget*, const QString& text) { errors.push_back(text); };
        form->seNC->setValue(n1);
        form->seNL->setValue(n2);
        form->seNZ->setValue(n3);
        if (start) Start();
    }
    ~TWindow() {
        // Commands still queued for this window must not outlive it.
        QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
        about.reset();
        form.reset();
    }
    void Start() {
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_TRUE(WaitFor([this] { return form->State.StartupDone; }));
    }
    QString Panel(int n) const { return form->PanelText(n); }
};

// Sets the locale that numbers as text follow, for the lifetime of the
// object (set it before the window is made: the time-step field takes its
// initial text then).
struct TLocaleScope {
    explicit TLocaleScope(const QLocale& l) : saved(QLocale()) { QLocale::setDefault(l); }
    ~TLocaleScope() { QLocale::setDefault(saved); }
    QLocale saved;
};

inline QLocale CommaLocale() { return QLocale(QLocale::Russian, QLocale::Russia); }
inline QLocale PointLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

}  // namespace ferlan::test
