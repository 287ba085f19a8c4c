/*
 * Turns pointer presses into changes of cell codes and keeps them as undoable steps. A press
 * starts an empty stroke; the brush writes into it at once, while the other shapes move an outline
 * and write their cells on release. Ending the press closes the stroke and pushes it onto the undo
 * stack. Layer copies and loads reach the same stack, which is trimmed to a byte cap after a push.
 * A press goes from painting to spent to none, and the pointer methods test that state before they
 * act.
 */
#include "ui/plan_editor.h"

#include <QUndoCommand>
#include <QUndoStack>

#include <utility>

#include "project/probe_history.h"
#include "view/plan_view.h"

namespace ferlan {

namespace {

// One step of the history: the cells it changed, with their codes before
// and after. Made after the cells were painted, so its first redo (the
// push) does nothing; undo and redo put the codes back under a guard.
class TCellsStep : public QUndoCommand {
public:
    TCellsStep(TRunController& run, TCellChanges&& changes, const QString& text, std::function<void()> restored)
        : QUndoCommand(text), Changes(std::move(changes)), Run_(run), Restored_(std::move(restored)) {}
    void undo() override { Put(false); }
    void redo() override {
        if (Done_) {
            Done_ = false;
            return;
        }
        Put(true);
    }
    // Public because HistoryBytes weighs it and Push moves it into a new step when trimming. A
    // step emptied that way must be cleared from the stack, not undone.
    TCellChanges Changes;

private:
    void Put(bool redo) {
        const TModelGuard guard = Run_.Settle();
        // The callback runs with the guard still held, and is skipped when the changes report
        // false.
        if (redo ? Changes.Redo(guard.Model()) : Changes.Undo(guard.Model())) {
            if (Restored_) Restored_();
        }
    }
    TRunController& Run_;
    bool Done_ = true;
    std::function<void()> Restored_;
};

}  // namespace

TPlanEditor::TPlanEditor(TRunController& run, TViewState& view, QObject* parent)
    : QObject(parent), Run_(run), View_(view), Stack_(new QUndoStack(this)) {
    // The index moves on a push, an undo and a redo, all of which change the plan. It also moves
    // when the stack is cleared, which Clearing_ keeps from counting as a change.
    connect(Stack_, &QUndoStack::indexChanged, this, [this] {
        if (!Clearing_) emit Modified();
    });
}

TPlanEditor::~TPlanEditor() = default;

// The three indexes are filled even when the result is false, since PaintPicked needs them in a
// view without a plane. With U = 0 and V = 2, a pick of (4, 7, 9) gives the plane cell (4, 9).
bool TPlanEditor::PlaneCell(int x, int y, TPlanCell& c, int32_t& i, int32_t& j, int32_t& k) const {
    i = j = k = 0;
    if (Pick) Pick(x, y, i, j, k);
    TPlanAxes axes;
    if (!PlanAxesFor(View_.ViewMode, axes)) return false;
    const int32_t idx[3] = {i, j, k};
    c = {idx[axes.U], idx[axes.V]};
    return true;
}

TDepthRange TPlanEditor::Range() const {
    const TModelGuard guard = Run_.Settle();
    return RangeIn(guard.Model());
}

// All layers wins over the followed slice, and that over the chosen range. Following with a depth
// of 2 and LayerZ at 5 asks for 5..5.
TDepthRange TPlanEditor::RangeIn(const TModel& m) const {
    TPlanAxes axes;
    if (!PlanAxesFor(View_.ViewMode, axes)) return {1, 1};
    const int32_t n = axes.Depth == 0 ? m.N1 : axes.Depth == 1 ? m.N2 : m.N3;
    if (AllLayers_) return ClampDepthRange(1, n, n);
    if (Follow_) {
        const int32_t slice = axes.Depth == 0 ? View_.LayerX : axes.Depth == 1 ? View_.LayerY : View_.LayerZ;
        return ClampDepthRange(slice, slice, n);
    }
    return ClampDepthRange(From_, To_, n);
}

// Stored as given: RangeIn clamps at each use, so the pair adapts when the grid or the view's
// depth changes.
void TPlanEditor::SetRange(int32_t from, int32_t to) {
    From_ = from;
    To_ = to;
    Follow_ = false;
}

void TPlanEditor::PaintCells(const TModelGuard& guard, const std::vector<TPlanCell>& cells) {
    TModel& m = guard.Model();
    TPlanAxes axes;
    if (!PlanAxesFor(View_.ViewMode, axes)) return;
    const TDepthRange r = RangeIn(m);
    // Left: the tool's code; right: 0; both held, the tool's and then 0.
    if (Buttons_ & Qt::LeftButton) PaintPlanCells(m, axes, cells, r, static_cast<uint8_t>(Tool_ & 0xFF), Stroke_);
    if (Buttons_ & Qt::RightButton) PaintPlanCells(m, axes, cells, r, 0, Stroke_);
}

// A view without a plane (the free view) paints the cell it picked, with
// the buttons of the press.
void TPlanEditor::PaintPicked(const TModelGuard& guard, int32_t i, int32_t j, int32_t k) {
    TModel& m = guard.Model();
    if (!ProbeCellInside(m, i, j, k)) return;
    // One byte of the tool's code is written: 0x0102 would paint 0x02.
    if (Buttons_ & Qt::LeftButton) Stroke_.Write(m, i, j, k, static_cast<uint8_t>(Tool_ & 0xFF));
    if (Buttons_ & Qt::RightButton) Stroke_.Write(m, i, j, k, 0);
}

// Whatever an earlier press left is dropped first. The buttons are kept for the whole press; later
// moves do not change them.
void TPlanEditor::Press(Qt::MouseButtons buttons, int x, int y) {
    const TModelGuard guard = Run_.Settle();
    Press_ = TPress::Painting;
    Buttons_ = buttons;
    Stroke_ = TCellChanges();
    Last_.reset();
    Drag_.reset();
    Outline_.reset();
    TPlanCell c;
    int32_t i = 0, j = 0, k = 0;
    if (!PlaneCell(x, y, c, i, j, k)) {
        PaintPicked(guard, i, j, k);
        return;
    }
    if (Shape_ == TPlanShape::Brush) {
        PaintCells(guard, {c});
        Last_ = c;
    } else {
        // No cell is painted yet; the outline starts as the single pressed cell.
        Drag_ = c;
        Outline_ = TOutline{Shape_, c, c};
    }
}

void TPlanEditor::Move(Qt::MouseButtons, int x, int y) {
    if (!Pressing()) return;
    const TModelGuard guard = Run_.Settle();
    TPlanCell c;
    int32_t i = 0, j = 0, k = 0;
    if (!PlaneCell(x, y, c, i, j, k)) {
        PaintPicked(guard, i, j, k);
        return;
    }
    // A drag changes its outline alone, so the shape can still be dropped without restoring cells.
    if (Drag_) {
        Outline_ = TOutline{Shape_, *Drag_, c};
        return;
    }
    // The brush paints every cell between the last position and this one.
    PaintCells(guard, Last_ ? LineCells(*Last_, c) : std::vector<TPlanCell>{c});
    // The next move's line starts here; fast pointer moves would leave gaps without it.
    Last_ = c;
}

// The shape ends at the release position, not at the last move's. A press already spent paints
// nothing and is just let go.
void TPlanEditor::Release(int x, int y) {
    if (Pressing()) {
        if (Drag_) {
            const TModelGuard guard = Run_.Settle();
            TPlanCell c;
            int32_t i = 0, j = 0, k = 0;
            if (PlaneCell(x, y, c, i, j, k)) PaintCells(guard, ShapeCells(Shape_, *Drag_, c));
        }
        EndPress();
    }
    Press_ = TPress::None;
}

bool TPlanEditor::LetGo() {
    // Read first, because both calls below change the state. For a shape, CancelDrag leaves the
    // press spent and EndPress then does nothing; for the brush, CancelDrag refuses and EndPress
    // makes the step.
    const bool painting = Pressing();
    if (painting) {
        CancelDrag();
        EndPress();
    }
    Press_ = TPress::None;
    return painting;
}

void TPlanEditor::EndPress() {
    if (!Pressing()) return;
    Press_ = TPress::Spent;
    Drag_.reset();
    Outline_.reset();
    Last_.reset();
    Stroke_.Finish();
    if (!Stroke_.Empty()) {
        // Indexed by the shape's number, so the names must keep the order of TPlanShape's values.
        static const char* const kNames[] = {QT_TR_NOOP("Кисть"), QT_TR_NOOP("Линия"), QT_TR_NOOP("Прямоугольник"),
                                             QT_TR_NOOP("Рамка")};
        Push(std::move(Stroke_), tr(kNames[static_cast<int>(Shape_)]));
    }
    // The stroke may have been moved from, so a fresh one takes its place.
    Stroke_ = TCellChanges();
}

bool TPlanEditor::CancelDrag() {
    // A brush stroke has no drag cell, so it is not cancelled here.
    if (!Pressing() || !Drag_) return false;
    Press_ = TPress::Spent;
    Drag_.reset();
    Outline_.reset();
    Stroke_ = TCellChanges();
    return true;
}

// While the range follows the slice, source and target are the same layer; a copy into others
// needs a chosen range or all layers.
void TPlanEditor::CopySlice() {
    TPlanAxes axes;
    if (!PlanAxesFor(View_.ViewMode, axes)) return;
    const TModelGuard guard = Run_.Settle();
    TModel& m = guard.Model();
    const int32_t slice = axes.Depth == 0 ? View_.LayerX : axes.Depth == 1 ? View_.LayerY : View_.LayerZ;
    TCellChanges changes;
    CopyPlanLayer(m, axes, slice, RangeIn(m), changes);
    changes.Finish();
    if (!changes.Empty()) Push(std::move(changes), tr("Копировать слой"));
}

// To be called once the new cells are in the model, because the pushed step does not write them
// itself.
void TPlanEditor::PushLoad(const TBMatrix& before, const QString& text) {
    const TModelGuard guard = Run_.Settle();
    const TModel& m = guard.Model();
    if (before.e1 != m.Cells.e1 || before.e2 != m.Cells.e2 || before.e3 != m.Cells.e3 ||
        before.v.size() != m.Cells.v.size()) {
        // The cells before cannot be put back into a grid of other sizes.
        ClearHistory();
        return;
    }
    TCellChanges changes;
    DiffCells(before, m, changes);
    changes.Finish();
    if (!changes.Empty()) Push(std::move(changes), text);
}

void TPlanEditor::ClearHistory() {
    // Forgetting the steps changes no cell.
    Clearing_ = true;
    Stack_->clear();
    Clearing_ = false;
}

// The cast holds because Push puts nothing but TCellsStep on the stack; another kind of command
// pushed through Stack() would break it.
size_t TPlanEditor::HistoryBytes() const {
    size_t bytes = 0;
    for (int n = 0; n < Stack_->count(); ++n)
        bytes += static_cast<const TCellsStep*>(Stack_->command(n))->Changes.Bytes();
    return bytes;
}

void TPlanEditor::Push(TCellChanges&& changes, const QString& text) {
    Stack_->push(new TCellsStep(Run_, std::move(changes), text, CellsRestored));
    if (HistoryBytes() <= Cap_) return;
    // Over the cap: the oldest steps go. The stack cannot drop its first
    // commands, so the newest that fit are taken out and pushed again (their
    // cells are as they left them: pushing again changes nothing).
    std::vector<std::pair<QString, TCellChanges>> kept;
    size_t bytes = 0;
    for (int n = Stack_->count(); n-- > 0;) {
        auto* step = static_cast<TCellsStep*>(const_cast<QUndoCommand*>(Stack_->command(n)));
        bytes += step->Changes.Bytes();
        // The newest step stays even if it alone exceeds the cap. With a cap of 64 and steps of 30
        // each, the sums run 30, 60, 90, so two are kept.
        if (bytes > Cap_ && !kept.empty()) break;
        kept.emplace_back(step->text(), std::move(step->Changes));
    }
    Clearing_ = true;
    Stack_->clear();
    Clearing_ = false;
    // Collected newest first, so walked backwards to restore the order. Each new step skips its
    // first redo, leaving the cells untouched.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        Stack_->push(new TCellsStep(Run_, std::move(it->second), it->first, CellsRestored));
}

}  // namespace ferlan
