// The window tests' driver of TFormMain's own state: what the tool and the
// painting press (the plan editor's), the pointer and the calculation state
// are, and the pick extents of the view commands, which the window keeps
// private. The driver is the window's and the editor's friend; tests read
// and set that state through it only.
#pragma once

#include <cstdint>

#include "ui/form_main.h"
#include "ui/plan_editor.h"

namespace ferlan::support {

class TFormDriver {
public:
    explicit TFormDriver(TFormMain& form) : Form_(form) {}

    // Status panel 2's state: kCalcNew, kCalcRunning, kCalcStopped (None
    // before start-up).
    TCalcState CalcState() const { return Form_.State.CalcState; }
    // The cell code the plan tools paint with the left button.
    uint16_t Tool() const { return Form_.PlanEditor->Tool(); }
    // A painting press is in progress (a run skips its redraw meanwhile).
    bool Painting() const { return Form_.PlanEditor->Pressing(); }
    // Set: a painting press as the editor keeps one, without a stroke;
    // clear: no press.
    void SetPainting(bool on) {
        Form_.PlanEditor->Press_ = on ? TPlanEditor::TPress::Painting : TPlanEditor::TPress::None;
    }
    // The start-up sequence has run.
    bool StartupDone() const { return Form_.State.StartupDone; }
    // The pointer position the plan handlers saw last.
    int32_t MouseX() const { return Form_.State.MouseX; }
    int32_t MouseY() const { return Form_.State.MouseY; }
    // The view commands' pick: the index of each axis a view does not map,
    // and the extents the mapped axes are spread over.
    void SetPickX(int32_t i) { Form_.State.PickX = i; }
    void SetPickY(int32_t j) { Form_.State.PickY = j; }
    void SetPickZ(int32_t k) { Form_.State.PickZ = k; }
    void SetPickWidth(int32_t w) { Form_.State.PickWidth = w; }
    void SetPickHeight(int32_t h) { Form_.State.PickHeight = h; }

private:
    TFormMain& Form_;
};

inline TFormDriver Driver(TFormMain& form) { return TFormDriver(form); }

}  // namespace ferlan::support
