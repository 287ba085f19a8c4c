// The project commands of the main window: "Новый проект", "Открыть
// проект", "Сохранить проект", the question before a modified plan is
// replaced, the project named on the command line, and the title that
// names the project (or the state file the plan came from).
#pragma once

#include <QObject>
#include <QString>

#include "ui/window_part.h"

class QAction;

namespace ferlan {

class TProjectCommands : public QObject {
    Q_OBJECT
public:
    TProjectCommands(TWindowServices& window, QObject* parent);

    // The actions, for the window's menus and tool bar.
    QAction* acProjectNew = nullptr;
    QAction* acProjectOpen = nullptr;
    QAction* acProjectSave = nullptr;

    void acProjectNewExecute();
    void acProjectOpenExecute();
    void acProjectSaveExecute();
    // Reads a project file as "Открыть проект" does once its dialog is answered.
    void OpenProjectFile(const QString& path);
    // Before the plan is replaced or the window closes: with the plan
    // modified, asks whether to save it first. False: the user cancelled
    // (or the save failed), and nothing may change.
    bool MaySwitchPlan();
    // A project file named on the command line, opened after the start-up
    // sequence (OpenStartupProject); empty: none. Set it before start-up.
    void SetStartupProject(const QString& path) { StartupProject_ = path; }
    void OpenStartupProject();

    // The project file last opened or saved; empty: none.
    const QString& ProjectPath() const { return ProjectPath_; }
    // The plan's names: the project file that holds it and the state file it
    // came from when no project file does (either empty); the title follows.
    void SetNames(const QString& project, const QString& state);
    // The title: the project file's name with the modified mark, and the program.
    void ShowTitle();

private:
    friend struct TProjectTable;
    TWindowServices& Window_;
    QString ProjectPath_;
    // The state file the plan came from when no project file holds it (the
    // title names it); empty otherwise.
    QString StateName_;
    QString StartupProject_;
};

}  // namespace ferlan
