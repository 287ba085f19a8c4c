// The plan editor: while it is on, the drawing panel's pointer events in
// the side, top and front views come here. It owns the shape the tools
// paint, the painting press, the range of layers a stroke paints into and
// the undo history of the cells, and does the painting. The main window
// gives it the tool, picks the cells, settles the run before each command
// and wires the actions.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "solver/model.h"
#include "view/plan_shapes.h"
#include "view/view_state.h"

class QUndoStack;
class QPainter;

namespace ferlan {

class TPlanEditor : public QObject {
    Q_OBJECT
public:
    // `tool` and `drawing` live in the window's state, which the run loop
    // and the window's readers look at; the editor is what writes them.
    TPlanEditor(TModel& model, TViewState& view, uint16_t& tool, bool& drawing, QObject* parent = nullptr);
    ~TPlanEditor() override;

    // The grid cell drawn under a pointer position (the window's pick).
    std::function<void(int x, int y, int32_t& i, int32_t& j, int32_t& k)> Pick;
    // After the cells changed by undo or redo: conditions imposed, frame asked.
    std::function<void()> CellsRestored;

    // --- The pointer ---------------------------------------------------
    // A press with `buttons` held: the left button paints the tool's code,
    // the right one 0 (both: the tool's, then 0).
    void Press(Qt::MouseButtons buttons, int x, int y);
    void Move(Qt::MouseButtons buttons, int x, int y);
    // The release: a shape is painted now; the step goes onto the history.
    void Release(int x, int y);
    // Escape: a shape being dragged is dropped, nothing painted.
    bool CancelDrag();
    // The press under way ends as if released where it was (the editor is
    // switched off, say).
    void EndPress();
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
    void Push(TCellChanges&& changes, const QString& text);
    void PaintStroke(TPlanCell from, TPlanCell to);
    bool PlaneCell(int x, int y, TPlanCell& c, int32_t& i, int32_t& j, int32_t& k) const;
    void PaintPicked(int32_t i, int32_t j, int32_t k);
    void PaintCells(const std::vector<TPlanCell>& cells);

    TModel& Model_;
    TViewState& View_;
    uint16_t& Tool_;
    bool& Drawing_;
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
