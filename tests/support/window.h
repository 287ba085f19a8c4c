// The main window on its own model and view state, shown, activated and
// brought through its start-up, for the window tests and the window soak.
// Start-up applies the settings page, so the grid is the one asked for here.
// Failures go to `errors` instead of a message box; "Открыть проект" opens
// the files named in `projects` in turn (with none named, it asks as the
// program does). The recovery of a run is kept in a folder of the test
// process's own, and its offer is declined unless a test answers it (the
// questions asked are kept). Link ferlan_test_window.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>
#include <memory>
#include <vector>

#include "solver/model.h"
#include "support/event_loop.h"
#include "support/form_driver.h"
#include "support/view_codes.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "view/view_state.h"

namespace ferlan::support {

struct TWindow {
    TModel model;
    TViewState view;
    std::unique_ptr<TFormMain> form;
    std::unique_ptr<TFormAbout> about;
    std::vector<QString> errors;
    // "Сохранить изменения в проекте …?": the questions asked and the answer given.
    std::vector<QString> saveQuestions;
    QMessageBox::StandardButton saveAnswer = QMessageBox::Discard;
    std::vector<std::filesystem::path> projects;
    // "Восстановить расчёт, прерванный …?": the questions asked and the answer given.
    std::vector<QString> recoverQuestions;
    bool recoverAnswer = false;
    size_t nextProject = 0;
    // Commands to give after so many further iterations of a run, each in
    // the pause between that iteration and the next (see AfterIterations).
    std::vector<std::pair<int, std::function<void()>>> afterIterations;

    // The window made last and still alive, for helpers that give commands
    // to "the" window of a test.
    static TWindow*& Current() {
        static TWindow* current = nullptr;
        return current;
    }

    // With `start` false the window is made but not shown (Start() does it).
    explicit TWindow(int n1 = 20, int n2 = 10, int n3 = 8, bool start = true) {
        form = std::make_unique<TFormMain>(model, view);
        about = std::make_unique<TFormAbout>(form.get());
        form->SetAboutDialog(about.get());
        form->ErrorBox = [this](QWidget*, const QString& text) { errors.push_back(text); };
        form->OpenProject = [this, ask = form->OpenProject](QWidget* parent) {
            if (projects.empty()) return ask(parent);
            return QString::fromStdString(projects[nextProject++ % projects.size()].string());
        };
        // The results' save dialogs, the underlay's and the state files' are
        // cancelled unless a test answers them.
        form->SavePicture = form->ExportFields = form->SaveCsv = form->OpenUnderlay = form->OpenState =
            form->SaveState = [](QWidget*) { return QString(); };
        // A modified plan is discarded unless a test answers the question.
        form->AskSaveChanges = [this](QWidget*, const QString& text) {
            saveQuestions.push_back(text);
            return int(saveAnswer);
        };
        form->IterationDone = [this] { RunAfterIterations(); };
        // Never the user's own state folder.
        Driver(*form).SetRecoveryFolder(RecoveryFolderOfTests());
        form->AskRecover = [this](QWidget*, const QString& text) {
            recoverQuestions.push_back(text);
            return recoverAnswer;
        };
        Current() = this;
        Driver(*form).SetGridFields(n1, n2, n3);
        if (start) Start();
    }
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;
    ~TWindow() {
        if (Current() == this) Current() = nullptr;
        // Commands still queued for this window must not outlive it.
        QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
        about.reset();
        form.reset();
    }
    void Start() {
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_TRUE(WaitFor([this] { return Driver(*form).StartupDone(); }));
    }
    QString Panel(int n) const { return form->PanelText(n); }
    // The folder the windows of this test process keep a run's recovery in.
    static QString RecoveryFolderOfTests() {
        static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ferlan-window-state-XXXXXX"));
        return dir.path();
    }
    // Gives f after `iterations` further iterations of a run, between that
    // iteration and the next, as a command arriving then would be given.
    void AfterIterations(int iterations, std::function<void()> f) {
        afterIterations.emplace_back(iterations, std::move(f));
    }
    void RunAfterIterations() {
        std::vector<std::function<void()>> due;
        for (auto it = afterIterations.begin(); it != afterIterations.end();) {
            if (--it->first <= 0) {
                due.push_back(std::move(it->second));
                it = afterIterations.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& f : due) f();
    }
    // Display set exactly `flags`, through the display toggles.
    void ShowOnly(TShowFlags flags) {
        for (TShowFlags bit : {kShowBounds, kShowSpeeds, kShowPressure, kShowTemperature, kShowSources, kShowSmoke})
            if (bool(view.ShowFlags & bit) != bool(flags & bit)) form->Views().ToggleShow(bit);
        ASSERT_EQ(view.ShowFlags, flags);
    }
};

}  // namespace ferlan::support
