// The window tests' driver of TFormMain's own state: what the tool and the
// painting press (the plan editor's), the pointer and the calculation state
// are, and the pick extents of the view commands, which the window keeps
// private. The driver is the window's and the editor's friend; tests read
// and set that state through it only.
//
// It is also the tests' one way to the window's controls, which are private
// too: commands by their actions' object names (Trigger("acCalc")), typed
// look-ups of the controls by object name (the names the window's designer
// gave them), the settings page's fields and "Применить", the drawing panel,
// the chart window, and a settled view of the model.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QToolButton>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ui/form_chart.h"
#include "ui/form_main.h"
#include "ui/plan_editor.h"
#include "view/panel.h"

namespace ferlan::support {

// The settings page's fields by their object names.
inline constexpr const char* kWidthField = "seNC";   // N1, "Ширина"
inline constexpr const char* kHeightField = "seNL";  // N2, "Высота"
inline constexpr const char* kDepthField = "seNZ";   // N3, "Глубина"
inline constexpr const char* kTimeStepField = "edt";  // "Шаг по времени"

class TFormDriver {
public:
    explicit TFormDriver(TFormMain& form) : Form_(form) {}

    // Status panel 2's state: kCalcNew, kCalcRunning, kCalcStopped (None
    // before start-up).
    TCalcState CalcState() const { return Form_.Runs_->CalcState(); }
    // The cell code the plan tools paint with the left button.
    uint16_t Tool() const { return Form_.Plan_->Editor().Tool(); }
    // A painting press is in progress (a run skips its redraw meanwhile).
    bool Painting() const { return Form_.Plan_->Editor().Pressing(); }
    // Set: a painting press as the editor keeps one, without a stroke;
    // clear: no press.
    void SetPainting(bool on) {
        Form_.Plan_->Editor().Press_ = on ? TPlanEditor::TPress::Painting : TPlanEditor::TPress::None;
    }
    // The start-up sequence has run.
    bool StartupDone() const { return Form_.State.StartupDone; }
    // The pointer position the plan handlers saw last.
    int32_t MouseX() const { return Form_.Plan_->MouseX(); }
    int32_t MouseY() const { return Form_.Plan_->MouseY(); }
    // The view commands' pick: the index of each axis a view does not map,
    // and the extents the mapped axes are spread over.
    void SetPickX(int32_t i) { Form_.Probe_->PickExtents().X = i; }
    void SetPickY(int32_t j) { Form_.Probe_->PickExtents().Y = j; }
    void SetPickZ(int32_t k) { Form_.Probe_->PickExtents().Z = k; }
    void SetPickWidth(int32_t w) { Form_.Probe_->PickExtents().Width = w; }
    void SetPickHeight(int32_t h) { Form_.Probe_->PickExtents().Height = h; }

    // --- Controls by object name -----------------------------------------
    // The window's one descendant of type T named `name`: an action
    // ("acCalc", "mZUp", the tools' items "mSetStenka" …), a menu
    // ("mProject"), a tool button ("tbRun", "tbOcag" …), a settings field
    // ("seNL", "edt", "edFirePeak" …), "ToolBar", "PageControl", "TabField",
    // "TabInit", "Status". None or more than one is the test's own mistake:
    // it throws, and the test fails saying which name.
    template <class T>
    T* Child(const QString& name) const {
        const QList<T*> found = Form_.findChildren<T*>(name);
        if (found.size() != 1)
            throw std::logic_error("the window has " + std::to_string(found.size()) + " " +
                                   T::staticMetaObject.className() + " named " + name.toStdString());
        return found.front();
    }
    QAction* Action(const char* name) const { return Child<QAction>(QLatin1String(name)); }
    // Gives the command as its menu item or tool button does.
    void Trigger(const char* name) const { Action(name)->trigger(); }
    QMenu* Menu(const char* name) const { return Child<QMenu>(QLatin1String(name)); }
    QToolButton* ToolButton(const char* name) const { return Child<QToolButton>(QLatin1String(name)); }
    QSpinBox* SpinBox(const char* name) const { return Child<QSpinBox>(QLatin1String(name)); }
    QLineEdit* LineEdit(const char* name) const { return Child<QLineEdit>(QLatin1String(name)); }
    QComboBox* ComboBox(const char* name) const { return Child<QComboBox>(QLatin1String(name)); }
    // The plan tools' menu items and tool buttons, in tool order: wall,
    // source right, left, up and down, fire seat, opening to the outside.
    std::array<QAction*, kPlanTools> ToolItems() const {
        return {Action("mSetStenka"), Action("mIstRight"), Action("mIstLeft"), Action("mIstUp"),
                Action("mIstDown"),   Action("mOcag"),     Action("mOpening")};
    }
    std::array<QToolButton*, kPlanTools> ToolButtons() const {
        return {ToolButton("tbSetStenka"), ToolButton("tbIstRight"), ToolButton("tbIstLeft"), ToolButton("tbIstUp"),
                ToolButton("tbIstDown"),   ToolButton("tbOcag"),     ToolButton("tbOpening")};
    }
    // Status panel n (0..5) itself ("StatusPanel<n>").
    QLabel* StatusPanel(int n) const { return Child<QLabel>(QStringLiteral("StatusPanel%1").arg(n)); }
    // The drawing panel ("Panel").
    Panel* FieldPanel() const { return Form_.FieldPanel_; }

    // --- The settings page -------------------------------------------------
    // The grid's sizes typed into "Ширина", "Высота" and "Глубина" (N1, N2,
    // N3), not applied yet.
    void SetGridFields(int n1, int n2, int n3) const {
        SpinBox(kWidthField)->setValue(n1);
        SpinBox(kHeightField)->setValue(n2);
        SpinBox(kDepthField)->setValue(n3);
    }
    // The page's seven fields in its order: height, width, depth, the time
    // step, the fire curve's peak, growth and end.
    std::array<QWidget*, 7> SettingsFields() const {
        return {SpinBox(kHeightField),      SpinBox(kWidthField),         SpinBox(kDepthField),
                LineEdit(kTimeStepField),   LineEdit("edFirePeak"),       LineEdit("edFireGrowth"),
                LineEdit("edFireEnd")};
    }
    // The model's part of the page: "Модель" ("cbModel", 0 the classic
    // model, 1 the SI one) and the SI model's fields in the page's order
    // (cell size, ambient temperature, radiative fraction, soot yield,
    // vent speed); the fire curve's t² class ("cbFireClass").
    QComboBox* ModelChoice() const { return ComboBox("cbModel"); }
    std::array<QLineEdit*, 5> SiFields() const {
        return {LineEdit("edCellSize"), LineEdit("edAmbientTemperature"), LineEdit("edRadiativeFraction"),
                LineEdit("edSootYield"), LineEdit("edVentSpeed")};
    }
    QComboBox* FireClass() const { return ComboBox("cbFireClass"); }
    // "Применить" ("bInit"), and its click.
    QPushButton* ApplyButton() const { return Child<QPushButton>(QStringLiteral("bInit")); }
    void Apply() const { ApplyButton()->click(); }

    // --- What the window keeps ---------------------------------------------
    TViewState& View() const { return Form_.View_; }
    TPlanEditor& PlanEditor() const { return Form_.Plan_->Editor(); }
    // The window "График"; null until it is first asked for.
    TFormChart* Chart() const { return Form_.Results_->Chart(); }
    // The project file last opened or saved; empty: none.
    const QString& ProjectPath() const { return Form_.Projects_->ProjectPath(); }
    // Where a run's state is kept for its recovery, and how often (seconds
    // of the run's wall time; 0: never). Set them before start-up.
    void SetRecoveryFolder(const QString& folder) const { Form_.States_->SetRecoveryFolder(folder); }
    void SetRecoverySeconds(int seconds) const { Form_.States_->SetRecoverySeconds(seconds); }
    // The model between two iterations: taking the guard waits for the
    // iteration under way, and none starts while it lives.
    TModelGuard Settled() const { return Form_.Run().Settle(); }

private:
    TFormMain& Form_;
};

inline TFormDriver Driver(TFormMain& form) { return TFormDriver(form); }

}  // namespace ferlan::support
