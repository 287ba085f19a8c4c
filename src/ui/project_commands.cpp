// Project commands: open and save a project file through the file dialogs.
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>

#include <filesystem>
#include <string>

#include "project/project_file.h"
#include "ui/form_main.h"
#include "ui/plan_editor.h"

namespace ferlan {

void TFormMain::acProjectOpenExecute() {
    if (!MaySwitchPlan()) {
        FormPaint();
        return;
    }
    const QString path = OpenProject(this);
    if (path.isEmpty()) {
        FormPaint();
        return;
    }
    OpenProjectFile(path);
}

void TFormMain::OpenProjectFile(const QString& path) {
    const TModelGuard guard = Run_->Settle();
    TModel& model = guard.Model();
    const int32_t n1 = model.N1, n2 = model.N2, n3 = model.N3;  // a new grid is fitted into the view
    // The settings page shows what was loaded, so that Apply keeps the
    // loaded grid instead of resizing it back; what it shows is in force.
    const auto showLoaded = [this, &model] { ShowModelSettings(model); };
    const TBMatrix before = model.Cells;
    // What was read is one step of the history (a grid of other sizes
    // clears it); the plan is the file's, or a part of it that differs.
    const auto recordLoad = [this, &before, &path](bool whole) {
        PlanEditor->PushLoad(before, tr("Открыть проект"));
        if (whole) ProjectPath = path;
        StateName_.clear();
        SetModified(!whole);
        ShowTitle();
    };
    TSkippedLines skipped;
    try {
        // The file names its grid only as it is read, and a large grid takes
        // seconds: the load shows the busy cursor whatever the file holds.
        const TWaitCursor wait;
        // A failure part-way keeps every line read before it.
        LoadProjectFile(std::filesystem::path(QFile::encodeName(path).toStdString()), model,
                        SystemDecimalSeparator(), &skipped);
    } catch (const NotProjectError&) {
        // Nothing of it was applied: everything stays as it was. The
        // message names the file.
        throw;
    } catch (...) {
        recordLoad(false);
        showLoaded();
        FormPaint();  // show what was loaded before the failure
        throw;
    }
    recordLoad(true);
    showLoaded();
    // An SI project's readout and probe speak its units from the start.
    Run_->FollowProject(guard);
    FitIfSizesChanged(n1, n2, n3);
    {
        // The frame of a large grid takes seconds to build too.
        const TBusyGrid busy(*this, model.N1, model.N2, model.N3);
        FormPaint();
    }
    ShowRunReadout(kReadoutNow);
    // Lines whose value did not convert were skipped: said once, by number.
    if (!skipped.Lines.empty()) {
        QString lines;
        for (const std::string& line : skipped.Lines)
            lines += (lines.isEmpty() ? "" : "; ") + QString::fromStdString(line);
        // Named with the file, as every message about a file's content is.
        ErrorBox(this, QCoreApplication::translate(kMessagePlaceContext, kInFile.Own)
                           .arg(path, tr("Пропущены строки, значения которых не преобразуются (строка: текст): %1")
                                          .arg(lines)));
    }
}

void TFormMain::acProjectSaveExecute() {
    const QString path = SaveProject(this);
    if (path.isEmpty()) {
        FormPaint();
        return;
    }
    // The same writer as ferlan-batch's: the new file replaces an existing
    // one only once it is complete, and a failure is told with the system's
    // own text, as a failed load is.
    const TModelGuard guard = Run_->Settle();
    SaveProjectFile(std::filesystem::path(QFile::encodeName(path).toStdString()), guard.Model(),
                    SystemDecimalSeparator());
    ProjectPath = path;
    StateName_.clear();
    SetModified(false);
    ShowTitle();
}

}  // namespace ferlan
