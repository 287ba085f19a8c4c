// The plan editor: while it is on, the drawing panel's pointer events in
// the side, top and front views come here. It owns the tool (the cell code
// the left button paints), the painting press, the shape the tools paint,
// the range of layers a stroke paints into and the undo history of the
// cells, and does the painting. The main window picks the cells, routes
// the pointer, imposes the cells' conditions after a step and wires the
// actions.
//
// The model: the editor holds no reference to it. Every call that reads or
// writes the cells (the painting, the range's extent, the layer copy, a
// load's step, undo and redo) takes the run controller's guard itself, so
// no path here reaches the model while an iteration runs; within a command
// that holds a guard already, another is free.
//
// Threads: the window's thread only.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "solver/model.h"
#include "ui/run_controller.h"
#include "view/plan_shapes.h"
#include "view/view_state.h"

class QUndoStack;
class QPainter;

namespace ferlan {

namespace support {
class TFormDriver;  // the window tests' door to the press
}

class TPlanEditor : public QObject {
    Q_OBJECT
public:
    TPlanEditor(TRunController& run, TViewState& view, QObject* parent = nullptr);
    ~TPlanEditor() override;

    // The grid cell drawn under a pointer position (the window's pick).
    std::function<void(int x, int y, int32_t& i, int32_t& j, int32_t& k)> Pick;
    // After the cells changed by undo or redo: conditions imposed, frame asked.
    std::function<void()> CellsRestored;

    // --- The tool ------------------------------------------------------
    // The cell code the left button paints.
    void SetTool(uint16_t code) { Tool_ = code; }
    uint16_t Tool() const { return Tool_; }

    // --- The pointer ---------------------------------------------------
    // The press the editor took lasts from its press to the release of its
    // last button. While it paints (Pressing), a run skips its redraw and
    // undo and redo wait. Its painting may end before the release (the
    // editor is switched off, Escape drops the shape); the rest of the
    // press is still the editor's (HoldsPress), so its moves paint nothing
    // and its release goes nowhere else.
    bool Pressing() const { return Press_ == TPress::Painting; }
    bool HoldsPress() const { return Press_ != TPress::None; }
    // A press with `buttons` held: the left button paints the tool's code,
    // the right one 0 (both: the tool's, then 0).
    void Press(Qt::MouseButtons buttons, int x, int y);
    void Move(Qt::MouseButtons buttons, int x, int y);
    // The last button's release: a shape is painted now; the step goes onto
    // the history; the press is over.
    void Release(int x, int y);
    // Escape: a shape being dragged is dropped, nothing painted.
    bool CancelDrag();
    // The painting under way ends as if released where it was (the editor
    // is switched off, say); the press stays the editor's until released.
    void EndPress();
    // The press is no longer the editor's (a later button's press went to
    // the view): a shape being dragged is dropped, a stroke becomes a step.
    // True when a painting ended here.
    bool LetGo();
    bool Dragging() const { return Drag_.has_value(); }

    // --- Shape, depth range, layer copy ---------------------------------
    void SetShape(TPlanShape s) { Shape_ = s; }
    TPlanShape Shape() const { return Shape_; }
    // The range along the shown view's depth: every layer, a chosen range,
    // or (the default) the shown slice alone.
    void SetAllLayers(bool on) { AllLayers_ = on; }
    bool AllLayers() const { return AllLayers_; }
    void SetRange(int32_t from, int32_t to);
    void FollowSlice() { Follow_ = true; }
    bool FollowsSlice() const { return Follow_; }
    // The range in force for the shown view (1..1 without a depth axis).
    TDepthRange Range() const;
    // Copies the shown slice into every layer of the range, one step.
    void CopySlice();

    // --- History ------------------------------------------------------
    QUndoStack* Stack() const { return Stack_; }
    // A step made outside the pointer (a load, a new project): the cells
    // differing from `before`, which must be of the same extents as the
    // model's cells now; otherwise the history is cleared.
    void PushLoad(const TBMatrix& before, const QString& text);
    void ClearHistory();
    // Bytes the history keeps, and the cap beyond which its oldest steps go.
    size_t HistoryBytes() const;
    static constexpr size_t kHistoryCap = size_t(64) << 20;
    void SetHistoryCap(size_t bytes) { Cap_ = bytes; }

    // The shape being dragged, for its outline over the view: its press
    // and present plane cells; empty when nothing is dragged.
    struct TOutline {
        TPlanShape Shape;
        TPlanCell A, B;
    };
    const std::optional<TOutline>& Outline() const { return Outline_; }

signals:
    // A step was made, undone or redone: the plan differs from the file.
    void Modified();

private:
    friend class support::TFormDriver;
    enum class TPress : uint8_t {
        None,      // no press is the editor's
        Painting,  // its stroke or shape is under way
        Spent,     // its painting ended; its buttons are still held
    };

    void Push(TCellChanges&& changes, const QString& text);
    bool PlaneCell(int x, int y, TPlanCell& c, int32_t& i, int32_t& j, int32_t& k) const;
    TDepthRange RangeIn(const TModel& m) const;
    void PaintPicked(const TModelGuard& guard, int32_t i, int32_t j, int32_t k);
    void PaintCells(const TModelGuard& guard, const std::vector<TPlanCell>& cells);

    TRunController& Run_;
    TViewState& View_;
    uint16_t Tool_ = 0;
    TPress Press_ = TPress::None;
    QUndoStack* Stack_ = nullptr;
    size_t Cap_ = kHistoryCap;
    TPlanShape Shape_ = TPlanShape::Brush;
    bool Clearing_ = false;  // the history is being emptied: not a change of the plan
    bool AllLayers_ = false;
    bool Follow_ = true;
    int32_t From_ = 1, To_ = 1;
    Qt::MouseButtons Buttons_ = Qt::NoButton;
    TCellChanges Stroke_;
    std::optional<TPlanCell> Last_;  // the brush's last plane cell
    std::optional<TPlanCell> Drag_;  // a shape's press cell
    std::optional<TOutline> Outline_;
};

}  // namespace ferlan
