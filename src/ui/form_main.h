// The main window of the program: menus, tool bar, the field view and the
// settings page, the status bar, and every command handler. The simulation
// model and the view state are owned by the caller (the program entry) and
// passed in by reference; the window keeps its own run and pointer state in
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
#include "view/frame_pacing.h"
#include "view/plan_view.h"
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
class QTimer;
class QToolBar;
class QToolButton;

namespace ferlan {

class Panel;
class TFormAbout;
class TFormChart;
class TPlanEditor;
class TIterationWorker;

// Calculation states shown in status panel 2.
enum : uint16_t {
    kCalcNew = 1,
    kCalcRunning = 2,
    kCalcStopped = 3,
};

// Run, tool and pointer state of the main window.
struct TWindowState {
    uint16_t CalcState = 0;  // 0 until start-up sets state 1
    bool Running = false;    // the calculation loop goes on while this holds
    bool Drawing = false;    // a plan-painting press is in progress: the loop skips its redraw
    uint16_t Tool = 0;       // cell code that plan painting writes with the left button
    int32_t MouseX = 0, MouseY = 0;  // last pointer position seen by the plan pointer handlers
    int32_t PickX = 0, PickY = 0, PickZ = 0;  // index of an axis that the view does not map
    int32_t PickWidth = 0, PickHeight = 0;    // extents the mapped axes are spread over
    bool RunActive = false;    // a run is scheduled: its timer gives the next iteration
    bool StartupDone = false;  // the start-up sequence has run (first activation only)
    bool AboutShown = false;   // the About dialog has been shown once
    int WheelRest = 0;         // wheel angle not yet turned into zoom steps
    uint64_t Iterations = 0;   // calculation iterations run since the window was created
    uint64_t RunIterations = 0;  // iterations since the last new calculation
    TModelClock ModelTime;       // the sum of dT over those iterations
    double HeatRate = 0.0;       // the heat release rate of the last settled iteration
    bool OverflowReported = false;  // the run's first value that is not finite has been reported
    bool PaintingPress = false;  // the press in progress went to the plan handlers
};

// Asks the user for a project file name; an empty result means cancel.
using TPathDialog = std::function<QString(QWidget* parent)>;
// Shows a failure text (already ending with a full stop) to the user.
using TErrorBox = std::function<void(QWidget* parent, const QString& text)>;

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
void StandardErrorBox(QWidget* parent, const QString& text);

// Loads the toolkit's own translations for the user's locale, so that the
// standard dialogs and buttons speak the user's language; the program's
// own texts are not touched. Returns the translator (owned by `app`), or
// null when there are none for that locale. Call it once.
QTranslator* InstallToolkitTranslations(QCoreApplication& app);

// The names status panels 0 and 2 give a view direction and a calculation
// state; null for a code without one.
const char* ViewModeName(uint16_t mode);
const char* CalcStateName(uint16_t state);

// R(d) of the rotation drag: d / 100 rounded to the nearest integer, halves
// to the even neighbour, computed exactly.
int64_t DragDegrees(int64_t d);

class TFormMain;

// The busy cursor for the life of the object.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// While a grid of kLargeGridCells cells or more is made (Apply, a project
// load): the busy cursor, and a text in the run readout's panel until the
// new calculation writes the readout again.
class TBusyGrid {
public:
    static constexpr int64_t kLargeGridCells = 10'000'000;
    TBusyGrid(TFormMain& form, int64_t n1, int64_t n2, int64_t n3);
    ~TBusyGrid();
    TBusyGrid(const TBusyGrid&) = delete;
    TBusyGrid& operator=(const TBusyGrid&) = delete;

private:
    std::optional<TWaitCursor> Cursor_;
};

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    TFormMain(TModel& model, TViewState& view, QWidget* parent = nullptr);
    ~TFormMain() override;

    TModel& Model;
    TViewState& View;
    TWindowState State;
    TFormAbout* FormAbout = nullptr;  // set by the program entry

    // File dialogs and the error box; replaceable so that tests can answer them.
    TPathDialog OpenProject;
    TPathDialog SaveProject;
    TPathDialog SavePicture;   // PNG
    TPathDialog ExportFields;  // VTK image data
    TPathDialog SaveCsv;       // the probe history
    TErrorBox ErrorBox;

    // Text of status panel 0..5.
    QString PanelText(int panel) const;
    // Puts `text` into the run readout's panel and onto the screen at once,
    // ahead of work that holds the window's thread for a while.
    void ShowBusyText(const QString& text);
    // Called whenever a status panel's text has been set; empty in normal use.
    std::function<void()> StatusChanged;
    // Called after every iteration of a run, its frame (if due) drawn and
    // before the next; empty in normal use.
    std::function<void()> IterationDone;
    // When a run draws (tests set its cheap-frame bound).
    TFramePacer& FramePacer() { return Pacer_; }
    static constexpr int kPanels = 6;

    // --- Run control ---------------------------------------------------
    void SetCalcState(uint16_t state);
    void acNewExecute();
    void acProjectNewExecute();
    void acCalcExecute();
    void acPauseExecute();
    void acExitExecute();
    void FormClose();
    // Lights the fire seats; on bounds that a load has made stale it sets
    // up a new calculation on the loaded grid first, as Calc does.
    void acIgniteExecute();

    // --- View controls -------------------------------------------------
    void SetViewMode(uint16_t mode);
    void acShowPanExecute();
    void PanelMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void PanelMouseMove(Qt::MouseButtons buttons, int x, int y);
    void PanelMouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void mZUpClick();
    void mZDnClick();
    void acLayerExecute();
    void acLayerNextExecute();
    void acLayerPrevExecute();

    // --- Display toggles and About ---------------------------------------
    void ToggleShow(uint16_t code);
    void ShowFieldName();
    void acShowBoundExecute() { ToggleShow(kShowBounds); }
    void acShowIstExecute() { ToggleShow(kShowSources); }
    void acShowSpeedExecute() { ToggleShow(kShowSpeeds); }
    void acShowPressExecute() { ToggleShow(kShowPressure); }
    void acShowTempExecute() { ToggleShow(kShowTemperature); }
    void acHelpAboutExecute();

    // --- Plan tools and probe --------------------------------------------
    void mSetRis(QObject* sender);
    void SelectTool(uint16_t code);
    void PickCell(int32_t x, int32_t y, int32_t& i, int32_t& j, int32_t& k) const;
    void PaintCell(int32_t x, int32_t y, uint8_t code);
    void ShowProbe(int32_t x, int32_t y);
    // During a run, each frame asked for: when the pointer rests over the
    // field view, the probe reads the cell under it again.
    void FollowProbe();
    // Status panels 3 and 4 for cell (i, j, k): its indices, and its values
    // for the fields shown (with `fieldsOnly`, whatever else is on too).
    void ShowProbeCell(int32_t i, int32_t j, int32_t k, bool fieldsOnly);
    void Image1MouseDown(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
    void Image1MouseMove(Qt::MouseButtons shift, int x, int y);
    void Image1MouseUp(Qt::MouseButton button, Qt::MouseButtons shift, int x, int y);
    void acPlanEditorExecute();
    // Whether the panel's pointer events go to the plan handlers now: the
    // editor is on and the view is the side, top or front view.
    bool PlanPointer() const;
    // The plan editor: shapes, depth range, the painting and its history.
    TPlanEditor* PlanEditor = nullptr;
    void acShapeBrushExecute();
    void acShapeLineExecute();
    void acShapeRectExecute();
    void acShapeFrameExecute();
    void acAllLayersExecute();
    void acCopySliceExecute();
    void acUndoExecute();
    void acRedoExecute();
    // Escape: a shape being dragged is dropped.
    void CancelPlanDrag();
    // The range fields and the slice panel show the range in force.
    void ShowPlanRange();
    // The plan differs from the project file (or there is none): "[*]".
    void SetModified(bool on);
    bool Modified() const { return isWindowModified(); }
    // Before the plan is replaced or the window closes: with the plan
    // modified, asks whether to save it first. False: the user cancelled
    // (or the save failed), and nothing may change.
    bool MaySwitchPlan();
    // Answers "Сохранить изменения в проекте …?": QMessageBox::Save,
    // Discard or Cancel; replaceable so that tests can answer it.
    std::function<int(QWidget* parent, const QString& text)> AskSaveChanges;
    // The project file last opened or saved; empty: none.
    QString ProjectPath;
    // "Подложка…": a PNG or JPEG floor plan stretched over the grid's
    // extent in the view shown (side, top or front; the top view when the
    // free view is shown), drawn half-transparent in that view; "Убрать
    // подложку" removes it. A view setting only.
    void acUnderlayExecute();
    void acUnderlayOffExecute();
    TPathDialog OpenUnderlay;
    bool HasUnderlay() const { return !Underlay_.isNull(); }
    uint16_t UnderlayView() const { return UnderlayView_; }
    // The title: the project file's name with the modified mark, and the program.
    void ShowTitle();

    // --- Results: legend scale, filled slices, fit, picture, fields, probe history
    void acAutoScaleExecute();
    void acFillSliceExecute();
    void acFitExecute();
    // The zoom of "Вписать", without a frame.
    void FitView();
    // After an Apply or a load: when the grid's sizes differ from (n1, n2,
    // n3), the sizes before it, the view fits the new box as "Вписать" does
    // (true); otherwise the zoom stays. The caller's next frame shows it.
    bool FitIfSizesChanged(int32_t n1, int32_t n2, int32_t n3);
    // "Показ стен": walls and fire seats drawn as filled cells.
    void acShowWallsExecute();
    // "Подпись изображения": the saved picture gets its caption strip.
    void acPictureCaptionExecute();
    // The caption of a saved picture: the fields shown, the iteration, the
    // model time and the slice.
    QString PictureCaption() const;
    void acSavePictureExecute();
    void acExportFieldsExecute();
    void acChartExecute();
    // A click in the side, top or front view without the plan editor: the
    // cell drawn under the pointer becomes the probed cell, whose history
    // starts over from its present values.
    void PickProbeCell(int32_t x, int32_t y);
    // The probed cell, if any, and its history since it was picked or the
    // calculation started over.
    bool HasProbeCell() const { return ProbeCell_.has_value(); }
    std::array<int32_t, 3> ProbeCell() const { return ProbeCell_.value_or(std::array<int32_t, 3>{0, 0, 0}); }
    const std::vector<TProbeSample>& ProbeHistory() const { return ProbeHistory_; }
    // (model time, heat release rate) after every iteration since the last
    // new calculation, starting with (0, 0).
    const std::vector<std::pair<double, double>>& HeatHistory() const { return HeatHistory_; }
    // Writes the probed cell's history as CSV (the chart's "Сохранить CSV…").
    void SaveProbeCsv();
    TFormChart* FormChart = nullptr;  // the window "График", made on first use

    // --- Project commands ------------------------------------------------
    void acProjectOpenExecute();
    void acProjectSaveExecute();
    // Reads a project file as "Открыть проект" does once its dialog is answered.
    void OpenProjectFile(const QString& path);
    // A project file named on the command line, opened after the start-up
    // sequence; empty: none.
    QString StartupProject;

    // --- Settings page and start-up --------------------------------------
    // Apply: the sizes, the time step and the fire curve. Every text is
    // converted before anything changes; unchanged sizes keep the cell codes.
    void bInitClick();
    // Whether a settings field holds text that Apply (or a load) has not
    // taken yet; such a field has its marker shown and "Применить" is
    // highlighted.
    bool SettingsPending() const;
    bool SettingPending(const QWidget* field) const;
    void FormActivate();

    // Redraws the field view: asks for a frame, which the event loop draws
    // before the run's next iteration while frames are cheap, and as the
    // run's pace allows when they are dear.
    void FormPaint();
    void PageControlChange();

    // Runs one command handler; a failure that escapes it is shown in the
    // error box and ends only that command.
    void RunCommand(const std::function<void()>& handler);

    // --- Controls ----------------------------------------------------------
    QAction* acProjectNew = nullptr;
    QAction* acProjectOpen = nullptr;
    QAction* acProjectSave = nullptr;
    QAction* acExit = nullptr;
    QAction* acNew = nullptr;
    QAction* acCalc = nullptr;
    QAction* acPause = nullptr;
    QAction* acHelpAbout = nullptr;
    QAction* acShowBound = nullptr;
    QAction* acShowIst = nullptr;
    QAction* acShowSpeed = nullptr;
    QAction* acShowPress = nullptr;
    QAction* acShowTemp = nullptr;
    QAction* acShowPan = nullptr;
    QAction* acLayer = nullptr;
    QAction* acLayerNext = nullptr;
    QAction* acLayerPrev = nullptr;
    QAction* mZUp = nullptr;
    QAction* mZDn = nullptr;
    QAction* acIgnite = nullptr;
    QAction* acPlanEditor = nullptr;
    QAction* acAutoScale = nullptr;
    QAction* acFillSlice = nullptr;
    QAction* acFit = nullptr;
    QAction* acShowWalls = nullptr;
    QAction* acPictureCaption = nullptr;
    QAction* acSavePicture = nullptr;
    QAction* acExportFields = nullptr;
    QAction* acChart = nullptr;
    QAction* acShapeBrush = nullptr;
    QAction* acShapeLine = nullptr;
    QAction* acShapeRect = nullptr;
    QAction* acShapeFrame = nullptr;
    QAction* acAllLayers = nullptr;
    QAction* acCopySlice = nullptr;
    QAction* acUndo = nullptr;
    QAction* acRedo = nullptr;
    QAction* acUnderlay = nullptr;
    QAction* acUnderlayOff = nullptr;
    QSpinBox* seLayerFrom = nullptr;  // "Слои с"
    QSpinBox* seLayerTo = nullptr;    // "по"

    QMenu* mProject = nullptr;
    QMenu* mCalc = nullptr;
    QMenu* mPlane = nullptr;
    QMenu* mView = nullptr;
    QMenu* mHelp = nullptr;

    // The six plan tools: menu items and tool buttons, in tool order.
    QAction* mSetStenka = nullptr;
    QAction* mIstRight = nullptr;
    QAction* mIstLeft = nullptr;
    QAction* mIstUp = nullptr;
    QAction* mIstDown = nullptr;
    QAction* mOcag = nullptr;
    QToolButton* tbSetStenka = nullptr;
    QToolButton* tbIstRight = nullptr;
    QToolButton* tbIstLeft = nullptr;
    QToolButton* tbIstUp = nullptr;
    QToolButton* tbIstDown = nullptr;
    QToolButton* tbOcag = nullptr;

    QToolBar* ToolBar = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* TabField = nullptr;
    QWidget* TabInit = nullptr;
    QFrame* Box1 = nullptr;
    Panel* FieldPanel = nullptr;  // the drawing panel "Panel"
    QFrame* Box2 = nullptr;
    QGroupBox* BoxSetka = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QSpinBox* seNL = nullptr;
    QSpinBox* seNC = nullptr;
    QSpinBox* seNZ = nullptr;
    QLineEdit* edt = nullptr;
    QGroupBox* GroupFire = nullptr;
    QLineEdit* edFirePeak = nullptr;    // "Пиковая подача топлива"
    QLineEdit* edFireGrowth = nullptr;  // "Рост (t²)"
    QLineEdit* edFireEnd = nullptr;     // "Конец горения"
    QPushButton* bInit = nullptr;
    QStatusBar* Status = nullptr;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreatePages();
    void CreateSettingsPage();
    void CreateStatusBar();
    void SetPanelText(int panel, const QString& text);
    void SettleSpinField(QSpinBox* field);
    // The settings fields with their markers, and the text each held when
    // Apply or a load last took it.
    struct TSettingField {
        QWidget* Field;
        QLabel* Mark;
        QString Taken;
    };
    std::vector<TSettingField> SettingFields_;
    void AddSettingField(QWidget* field);
    // The settings fields show what is in force now (after Apply or a load).
    void SettingsTaken();
    void ShowPendingSettings();
    // The history of the heat release rate against model time since the
    // last new calculation, for the chart "Тепловыделение".
    void RecordHeat();
    void RestartHeatHistory();
    std::vector<std::pair<double, double>> HeatHistory_;
    bool ProbeInArrays(int32_t i, int32_t j, int32_t k) const;
    // Status panel 5: iterations, model time and iteration rate of the run,
    // written when at least `after` has passed since it was last written.
    void ShowRunReadout(std::chrono::milliseconds after);
    static constexpr std::chrono::milliseconds kReadoutNow{0};
    static constexpr std::chrono::milliseconds kReadoutWithFrame{100};
    static constexpr std::chrono::milliseconds kReadoutAlone{240};
    void ResetRunReadout();
    // After an iteration: the first value that is not finite, once per
    // calculation; it pauses the run and fills `text` with the report.
    bool OverflowFound(QString& text);
    // The run: a zero-interval timer starts each iteration on the worker
    // thread from the event loop, so no event loop runs inside a command;
    // the window's thread draws and takes commands meanwhile. Every command
    // first waits for the iteration under way and settles it (counts,
    // readout, overflow, frame), so commands only ever see the model
    // between two iterations.
    void RunTick();
    void LaunchIteration();
    void IterationLanded(uint64_t id);
    void SettleIteration();
    void ContinueRun();
    void EndRun();
    // A modal dialog or an open menu holds the run.
    bool RunHeld() const;
    void RoutePanelPress(Qt::MouseButton b, Qt::MouseButtons bs, int x, int y);
    void RoutePanelMove(Qt::MouseButtons bs, int x, int y);
    void RoutePanelRelease(Qt::MouseButton b, Qt::MouseButtons bs, int x, int y);

    // The six plan tools with their code, menu item and tool button.
    struct TToolControls {
        uint16_t Code;
        QAction* Item;
        QToolButton* Button;
    };
    std::array<TToolControls, 6> ToolControls() const;

    // The probe history: a sample of the probed cell now, and the chart
    // brought up to date (at most four times a second while a run goes on,
    // at once otherwise).
    void RecordProbe();
    void RestartProbeHistory();
    void UpdateChart(bool now);
    std::optional<std::array<int32_t, 3>> ProbeCell_;
    std::vector<TProbeSample> ProbeHistory_;
    std::chrono::steady_clock::time_point ChartShown_{};
    bool ChartBehind_ = false;  // samples were recorded since the chart last showed them

    QLabel* StatusPanels_[kPanels] = {};
    std::array<QAction*, 6> PlanToolActions_{};  // the tool bar's places of the plan tool buttons
    std::vector<QAction*> PlanEditActions_;  // the tool bar's shape, range and history controls
    void CreatePlanEditor();
    void SelectShape(int shape);
    bool ShowingRange_ = false;  // the range fields are being set by the window
    QImage Underlay_;
    uint16_t UnderlayView_ = 0;
    std::deque<std::chrono::steady_clock::time_point> RecentIterations_;  // the last second's
    std::chrono::steady_clock::time_point LastReadout_{};
    QTimer* RunTimer_ = nullptr;
    std::unique_ptr<TIterationWorker> Worker_;
    uint64_t Launched_ = 0;  // iterations started on the worker
    std::chrono::steady_clock::time_point IterationStart_{}, IterationEnd_{};
    int CommandDepth_ = 0;   // command handlers on the stack
    int64_t FramedCells_ = 0;         // cells of the grid of the last frame asked for
    bool ReleaseAfterFrame_ = false;  // the grid was made smaller: free memory after its frame
    TFramePacer Pacer_;
    bool FrameBehind_ = false;   // an iteration ran since the last frame was asked for
    bool FramePending_ = false;  // a frame was asked for and is not on the screen yet
    std::chrono::steady_clock::time_point FrameRequested_{};
};

}  // namespace ferlan
