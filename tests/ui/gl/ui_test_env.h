// Shared by the window tests: the main window and field comparison of
// tests/support, helpers to post commands so that they arrive inside a
// running calculation, modal dialogs, number locales.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QFile>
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

#include <functional>
#include <memory>
#include <vector>

#include "solver/model.h"
#include "support/display.h"
#include "support/event_loop.h"
#include "support/same_bits.h"
#include "support/window.h"
#include "ui/form_main.h"
#include "view/panel.h"

namespace ferlan::test {

using support::SameFields;
using support::Driver;
using support::kDepthField;
using support::kHeightField;
using support::kTimeStepField;
using support::kWidthField;
using support::TWindow;
using support::WaitFor;

// Gives f after `iterations` further iterations of the run of the test's
// window, between that iteration and the next; with 0, delivers it from the
// event queue, as a command given now arrives.
inline void PostAfter(int iterations, std::function<void()> f) {
    if (iterations > 0 && TWindow::Current()) {
        TWindow::Current()->AfterIterations(iterations, std::move(f));
        return;
    }
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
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

// The panel's pixel under model point (x, y) of the side view.
inline QPoint SidePixel(TFormMain& f, double x, double y) {
    const Panel* panel = Driver(f).FieldPanel();
    const double w = panel->width(), h = panel->height();
    const double unit = w / (2.0 * Driver(f).View().ViewHalfSize);
    return QPoint(int(std::floor(w / 2 + x * unit)), int(std::floor(h / 2 - y * unit)));
}

// Writes `bytes` as the whole file `path`; false when it cannot.
inline bool WriteFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The model after n more iterations.
inline TModel Advanced(TModel m, int n) {
    for (int s = 0; s < n; ++s) CalcIteration(m);
    return m;
}

// Sets the locale that numbers as text follow, for the lifetime of the
// object (set it before the window is made: the time-step field takes its
// initial text then).
// The program reads the user's regional settings from the environment
// (LC_ALL first), as every number text does; Qt's own default follows too.
struct TUserLocale {
    const char* Name;  // as LC_ALL takes it
    QLocale Qt;
};
inline TUserLocale CommaLocale() { return {"ru_RU.UTF-8", QLocale(QLocale::Russian, QLocale::Russia)}; }
inline TUserLocale PointLocale() { return {"en_US.UTF-8", QLocale(QLocale::English, QLocale::UnitedStates)}; }

struct TLocaleScope {
    explicit TLocaleScope(const TUserLocale& l) : saved(QLocale()) {
        if (const char* old = std::getenv("LC_ALL")) savedEnv = old, hadEnv = true;
        setenv("LC_ALL", l.Name, 1);
        QLocale::setDefault(l.Qt);
    }
    ~TLocaleScope() {
        if (hadEnv)
            setenv("LC_ALL", savedEnv.c_str(), 1);
        else
            unsetenv("LC_ALL");
        QLocale::setDefault(saved);
    }
    QLocale saved;
    std::string savedEnv;
    bool hadEnv = false;
};

}  // namespace ferlan::test
