// The main window of the program: menus, tool bar, the field view and the
// settings page, the status bar, and every command handler. The simulation
// model and the view state are owned by the caller (the program entry) and
// passed in by reference. The model is handed to the run controller, and
// the window reaches it only through the controller's guard (Settle), which
// waits for the iteration under way; the window keeps its pointer state in
// one plain struct.
#pragma once

#include <QImage>
#include <QMainWindow>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "project/probe_history.h"
#include "project/run_text.h"
#include "solver/model.h"
#include "ui/probe_recorder.h"
#include "ui/run_controller.h"
#include "ui/project_commands.h"
#include "ui/cell_probe.h"
#include "ui/device_page.h"
#include "ui/plan_tool.h"
#include "ui/results.h"
#include "ui/run_control.h"
#include "ui/settings.h"
#include "ui/view_controls.h"
#include "ui/state_commands.h"
#include "ui/window_part.h"
#include "view/frame_pacing.h"
#include "view/plan_view.h"
#include "view/si_scene.h"
#include "view/view_state.h"

class QAction;
class QCoreApplication;
class QTranslator;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QLockFile;
class QTimer;
class QToolBar;
class QToolButton;

namespace ferlan {

class Panel;
class TFormAbout;
class TFormChart;
class TModelSettings;
class TPlanEditor;



// Pointer and start-up state of the main window (the run's state is the
// run controller's; the tool and the painting press are the plan editor's).
struct TWindowState {
    bool StartupDone = false;  // the start-up sequence has run (first activation only)
    bool AboutShown = false;   // the About dialog has been shown once
    int WheelRest = 0;         // wheel angle not yet turned into zoom steps
};

// The standard dialogs: the project file dialogs (default extension "zvp",
// project files and all files) and the error box (caption "Ферлан", error
// icon).
QString AskOpenProject(QWidget* parent);
QString AskSaveProject(QWidget* parent);
// Save dialogs of the results: a PNG picture, a VTK image data file, a CSV
// table (each with its default extension).
QString AskSavePicture(QWidget* parent);
QString AskExportFields(QWidget* parent);
QString AskSaveCsv(QWidget* parent);
// The state file dialogs (default extension "zvs", state files and all files).
QString AskOpenState(QWidget* parent);
QString AskSaveState(QWidget* parent);
// Where the window keeps the state of a run for its recovery:
// $XDG_STATE_HOME/ferlan, or ~/.local/state/ferlan when that is not set (or
// not an absolute path).
QString DefaultRecoveryFolder();
// How often a run's state is saved for its recovery, in seconds of wall time
// while the run goes on: FERLAN_RECOVERY_SECONDS when it holds a whole
// number (0 turns the saves off), else 600.
int RecoverySecondsFromEnvironment();
void StandardErrorBox(QWidget* parent, const QString& text);

// Loads the toolkit's own translations for the user's locale, so that the
// standard dialogs and buttons speak the user's language; the program's
// own texts are not touched; the file dialog's type column, which this
// release's files lack under the context it asks for, gets the words they
// hold for the dialog. Returns the translator (owned by `app`), or null
// when there are none for that locale. Call it once.
QTranslator* InstallToolkitTranslations(QCoreApplication& app);

// The names status panels 0 and 2 give a view direction and a calculation
// state; null for a code without one.
const char* ViewModeName(TViewMode mode);
const char* CalcStateName(TCalcState state);
// The name status panel 1 gives a set of fields shown; null for a set without one.
const char* FieldSetName(TShowFlags flags);

// Status panel 3 of an SI project: the cell's indices, then its centre in
// metres ("x=5; y=3; z=2 · x=0,45; h=1,75; z=0,15 м").
QString ProbeCellMetresText(const QString& indices, const TCellMetres& at);

// R(d) of the rotation drag: d / 100 rounded to the nearest integer, halves
// to the even neighbour, computed exactly.
int64_t DragDegrees(int64_t d);

// An SI project's scene from its fields, into the panel's scene to build
// (si_run.cpp); `arrays` keeps the fields as the scene takes them.
void BuildSiScene(const TModelGuard& guard, const TViewState& view, Panel& panel, TSiSceneArrays& arrays,
                  const std::vector<uint8_t>& tripped);

class TFormMain;

namespace support {
class TFormDriver;  // the tests' door to the window's state
}

// The window's dialogs and hooks (TWindowSeams) are its public seams: the
// program entry leaves them as made, tests answer them. Every widget and
// every piece of state is private; the window tests reach them through
// their driver (support::TFormDriver), controls by their object names. The
// features live in parts (TProjectCommands …) that speak to the window
// through TWindowServices.
class TFormMain : public QMainWindow, public TWindowSeams, private TWindowServices {
    Q_OBJECT
public:
    TFormMain(TModel& model, TViewState& view, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The About dialog "О программе" shows (the program entry's).
    void SetAboutDialog(TFormAbout* about) { FormAbout = about; }
    // The start-up sequence has run (the first activation).
    bool Started() const { return State.StartupDone; }

    // The project commands: open, save, the project named on the command line.
    TProjectCommands& Projects() override { return *Projects_; }

    // Text of status panel 0..5.
    QString PanelText(int panel) const;
    // Puts `text` into the run readout's panel and onto the screen at once,
    // ahead of work that holds the window's thread for a while.
    void ShowBusyText(const QString& text) override;
    // The run: its state, and the guard through which the model is reached.
    TRunController& Run() override { return *Run_; }
    const TRunController& Run() const { return *Run_; }
    static constexpr int kPanels = 6;

    // --- Run control ---------------------------------------------------
    // The run commands: the calculation states, new calculation, run,
    // pause, ignition, the readout and the window's part of a run.
    TRunCommands& Runs() override { return *Runs_; }
    void acExitExecute();
    void FormClose();

    // --- View commands and About -----------------------------------------
    TViewControls& Views() override { return *Views_; }
    void acHelpAboutExecute();

    // --- The plan tool and the probe ----------------------------------------
    TPlanTool& Plan() override { return *Plan_; }
    // The probe: the cell at a pointer position, status panels 3 and 4.
    TCellProbe& Probe() override { return *Probe_; }
    // The plan differs from the project file (or there is none): "[*]".
    void SetModified(bool on) override { setWindowModified(on); }
    bool Modified() const override { return isWindowModified(); }

    // --- The results: legend scale, filled slices, picture, fields, probe history
    TResults& Results() override { return *Results_; }

    // --- Settings page and start-up --------------------------------------
    TSettingsPage& Settings() override { return *Settings_; }
    void FormActivate();

    // Redraws the field view: builds the scene from the settled model and
    // hands it to the panel, whose frame the event loop draws while the
    // run's next iteration goes on.
    void FormPaint() override;
    // The view commands' redraw: the scene last built shown with the view's
    // camera now (zoom, fit, rotation); what depends on the angles is built
    // again only when no iteration is under way, else at the next frame.
    void RedrawView() override;
    void PageControlChange();

    // Runs one command handler; a failure that escapes it is shown in the
    // error box and ends only that command. Handlers that touch the model
    // take the run controller's guard themselves; view commands do not.
    template <class THandler>
    void RunCommand(THandler&& handler) {
        RunGuarded(*this, std::forward<THandler>(handler));
    }

private:
    // The views and the About dialog the window shows.
    TViewState& View_;
    TFormAbout* FormAbout = nullptr;
    TRunCommands* Runs_ = nullptr;  // the run commands and the readout
    TProjectCommands* Projects_ = nullptr;
    TStateCommands* States_ = nullptr;  // the state files and the recovery
    TResults* Results_ = nullptr;  // the picture, the export, the histories and the chart
    TSettingsPage* Settings_ = nullptr;  // the page "Настройки"
    TPlanTool* Plan_ = nullptr;
    TDevicePage* Devices_ = nullptr;  // the page "Датчики"
    TViewControls* Views_ = nullptr;  // the view commands
    TCellProbe* Probe_ = nullptr;  // the probe of status panels 3 and 4  // the plan editor with its tools and controls

    // --- Controls (object names as the designer named them) -----------------
    QAction* acExit = nullptr;
    QAction* acHelpAbout = nullptr;



    QToolBar* ToolBar = nullptr;
    QTabWidget* PageControl = nullptr;
    Panel* FieldPanel_ = nullptr;  // the drawing panel "Panel"

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    friend class support::TFormDriver;
    friend struct TFormTables;  // the action and tool tables that wire the controls (form_main.cpp)
    // The pointer and the start-up: the window's own state.
    TWindowState State;

    // The actions, menus, tool bar, pages and status bar, in that order.
    void CreateWidgets();
    // The panel's text, and its tool tip (the whole text, by default the same).
    void SetPanelText(int panel, const QString& text, const QString& tip = QString()) override;

    TSiSceneArrays SiScene_;  // an SI project's fields as the scene takes them

    // The services the parts ask for (TWindowServices).
    QWidget* Window() override { return this; }
    TWindowSeams& Seams() override { return *this; }
    void ShowFailure(const std::exception& e) override;
    TViewState& View() override { return View_; }
    Panel& FieldPanel() override { return *FieldPanel_; }
    TStateCommands& States() override { return *States_; }
    TDevicePage& Devices() override { return *Devices_; }

    void RoutePanelPress(Qt::MouseButton b, Qt::MouseButtons bs, int x, int y);
    void RoutePanelMove(Qt::MouseButtons bs, int x, int y);
    void RoutePanelRelease(Qt::MouseButton b, Qt::MouseButtons bs, int x, int y);


    QLabel* StatusPanels_[kPanels] = {};
    std::unique_ptr<TRunController> Run_;
    int64_t FramedCells_ = 0;         // cells of the grid of the last frame asked for
    bool ReleaseAfterFrame_ = false;  // the grid was made smaller: free memory after its frame
    bool SceneStale_ = false;  // a rotation waits for the angles' part of the scene
};

}  // namespace ferlan
