// Project commands: a new project, open and save a project file through
// the file dialogs, the question before a modified plan is left, the title.
#include "ui/project_commands.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <filesystem>
#include <string>

#include "project/project_file.h"
#include "project/run_text.h"
#include "ui/form_main.h"
#include "ui/plan_editor.h"
#include "ui/run_control.h"
#include "ui/run_controller.h"
#include "ui/results.h"
#include "ui/view_controls.h"
#include "ui/settings.h"

namespace ferlan {

struct TProjectTable {
    static const TCommandRow<TProjectCommands> kRows[];
};

const TCommandRow<TProjectCommands> TProjectTable::kRows[] = {
    {&TProjectCommands::acProjectNew, "acProjectNew", QT_TRANSLATE_NOOP("TFormMain", "Новый проект"), 0,
     kNoKey, &TProjectCommands::acProjectNewExecute, false},
    {&TProjectCommands::acProjectOpen, "acProjectOpen", QT_TRANSLATE_NOOP("TFormMain", "Открыть проект"), 2,
     kNoKey, &TProjectCommands::acProjectOpenExecute, false},
    {&TProjectCommands::acProjectSave, "acProjectSave", QT_TRANSLATE_NOOP("TFormMain", "Сохранить проект"), 3,
     kNoKey, &TProjectCommands::acProjectSaveExecute, false},
};

TProjectCommands::TProjectCommands(TWindowServices& window, QObject* parent) : QObject(parent), Window_(window) {
    setObjectName(QStringLiteral("ProjectCommands"));
    CreateCommands(*this, Window_, TProjectTable::kRows);
}

void TProjectCommands::acProjectNewExecute() {
    if (!MaySwitchPlan()) return;
    const TModelGuard guard = Window_.Run().Settle();
    const TBMatrix before = guard.Model().Cells;
    ClearCells(guard.Model());
    Window_.Runs().acNewExecute();
    // The cleared plan is one step of the history; it has no file yet.
    Window_.Plan().Editor().PushLoad(before, QCoreApplication::translate("TFormMain", "Новый проект"));
    Window_.SetModified(false);
    SetNames(QString(), QString());
}

void TProjectCommands::SetNames(const QString& project, const QString& state) {
    ProjectPath_ = project;
    StateName_ = state;
    ShowTitle();
}

void TProjectCommands::ShowTitle() {
    const QString program = QCoreApplication::translate("TFormMain", "Ферлан. Версия 3.7");
    // The project file's name, or that of the state file the plan came from.
    const QString name = !ProjectPath_.isEmpty() ? QFileInfo(ProjectPath_).fileName() : StateName_;
    Window_.Window()->setWindowTitle(name.isEmpty() ? program + QStringLiteral("[*]")
                                                    : name + QStringLiteral("[*] — ") + program);
}

bool TProjectCommands::MaySwitchPlan() {
    if (!Window_.Modified()) return true;
    const QString name = ProjectPath_.isEmpty() ? QCoreApplication::translate("TFormMain", "без имени")
                                                : QFileInfo(ProjectPath_).fileName();
    const QString question = QCoreApplication::translate("TFormMain", "Сохранить изменения в проекте %1?");
    const int answer = Window_.Seams().AskSaveChanges(Window_.Window(), question.arg(name));
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Discard) return true;
    acProjectSaveExecute();
    return !Window_.Modified();  // a cancelled or failed save keeps the plan
}

void TProjectCommands::OpenStartupProject() {
    if (!StartupProject_.isEmpty()) OpenProjectFile(StartupProject_);
}

void TProjectCommands::acProjectOpenExecute() {
    if (!MaySwitchPlan()) {
        Window_.FormPaint();
        return;
    }
    const QString path = Window_.Seams().OpenProject(Window_.Window());
    if (path.isEmpty()) {
        Window_.FormPaint();
        return;
    }
    OpenProjectFile(path);
}

void TProjectCommands::OpenProjectFile(const QString& path) {
    const TModelGuard guard = Window_.Run().Settle();
    TModel& model = guard.Model();
    const int32_t n1 = model.N1, n2 = model.N2, n3 = model.N3;  // a new grid is fitted into the view
    const TBMatrix before = model.Cells;
    // What was read is one step of the history (a grid of other sizes
    // clears it); the plan is the file's, or a part of it that differs.
    const auto recordLoad = [this, &before, &path](bool whole) {
        Window_.Plan().Editor().PushLoad(before, QCoreApplication::translate("TFormMain", "Открыть проект"));
        Window_.SetModified(!whole);
        SetNames(whole ? path : ProjectPath_, QString());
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
        // The settings page shows what was loaded, so that Apply keeps the
        // loaded grid instead of resizing it back; what it shows is in force.
        Window_.Settings().ShowModelSettings(model);
        Window_.FormPaint();  // show what was loaded before the failure
        throw;
    }
    recordLoad(true);
    Window_.Settings().ShowModelSettings(model);
    // An SI project's readout and probe speak its units from the start.
    Window_.Run().FollowProject(guard);
    Window_.Views().FitIfSizesChanged(n1, n2, n3);
    {
        // The frame of a large grid takes seconds to build too.
        const TBusyGrid busy(Window_, model.N1, model.N2, model.N3);
        Window_.FormPaint();
    }
    Window_.Runs().ShowRunReadout(TRunCommands::kReadoutNow);
    // Lines whose value did not convert were skipped: said once, by number.
    if (!skipped.Lines.empty()) {
        QString lines;
        for (const std::string& line : skipped.Lines)
            lines += (lines.isEmpty() ? "" : "; ") + QString::fromStdString(line);
        // Named with the file, as every message about a file's content is.
        Window_.Seams().ErrorBox(
            Window_.Window(),
            QCoreApplication::translate(kMessagePlaceContext, kInFile.Own)
                .arg(path, QCoreApplication::translate(
                               "TFormMain", "Пропущены строки, значения которых не преобразуются (строка: текст): %1")
                               .arg(lines)));
    }
}

void TProjectCommands::acProjectSaveExecute() {
    const QString path = Window_.Seams().SaveProject(Window_.Window());
    if (path.isEmpty()) {
        Window_.FormPaint();
        return;
    }
    // The same writer as ferlan-batch's: the new file replaces an existing
    // one only once it is complete, and a failure is told with the system's
    // own text, as a failed load is.
    const TModelGuard guard = Window_.Run().Settle();
    SaveProjectFile(std::filesystem::path(QFile::encodeName(path).toStdString()), guard.Model(),
                    SystemDecimalSeparator());
    Window_.SetModified(false);
    SetNames(path, QString());
}

}  // namespace ferlan
