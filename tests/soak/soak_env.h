// Shared by the window soak and overflow tests: a main window on its own
// model, brought through its start-up, with the file dialog and the error
// box answered by the test; the process's resident memory.
#pragma once

#include <QAction>
#include <QApplication>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "solver/model.h"
#include "support/resident_memory.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "view/view_state.h"

namespace ferlan::soak {

namespace fs = std::filesystem;

#define FERLAN_SOAK_REQUIRE_DISPLAY()                                                  \
    do {                                                                               \
        if (QCoreApplication::instance() == nullptr) GTEST_SKIP() << "no X display"; \
    } while (0)

// Runs the event loop until the condition holds; gives up after `seconds`
// so that a broken build fails instead of hanging.
inline bool WaitFor(const std::function<bool()>& cond, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

// Delivers f from the event queue, as a user's command arrives: inside a
// running calculation it runs between two iterations.
inline void Post(std::function<void()> f) {
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
}

using support::ResidentKiB;

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The main window of the program on its own model and view state, started
// on an n1 x n2 x n3 grid. "Открыть проект" opens the files named in
// `projects` in turn; failures are collected instead of shown.
struct TWindow {
    TModel model;
    TViewState view;
    std::unique_ptr<TFormMain> form;
    std::unique_ptr<TFormAbout> about;
    std::vector<QString> errors;
    std::vector<fs::path> projects;
    size_t nextProject = 0;

    TWindow(int n1, int n2, int n3) {
        form = std::make_unique<TFormMain>(model, view);
        about = std::make_unique<TFormAbout>(form.get());
        form->FormAbout = about.get();
        form->ErrorBox = [this](QWidget*, const QString& text) { errors.push_back(text); };
        form->OpenProject = [this](QWidget*) {
            if (projects.empty()) return QString();
            return QString::fromStdString(projects[nextProject++ % projects.size()].string());
        };
        form->seNC->setValue(n1);
        form->seNL->setValue(n2);
        form->seNZ->setValue(n3);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_TRUE(WaitFor([this] { return form->State.StartupDone; }));
    }
    ~TWindow() {
        QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
        about.reset();
        form.reset();
    }
    // Display set exactly `flags`, through the display toggles.
    void ShowOnly(uint16_t flags) {
        for (uint16_t bit : {kShowBounds, kShowSpeeds, kShowPressure, kShowTemperature, kShowSources})
            if (((view.ShowFlags & bit) != 0) != ((flags & bit) != 0)) form->ToggleShow(bit);
        ASSERT_EQ(view.ShowFlags, flags);
    }
};

}  // namespace ferlan::soak
