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
// push) does nothing.
class TCellsStep : public QUndoCommand {
public:
    TCellsStep(TModel& m, TCellChanges&& changes, const QString& text, std::function<void()> restored)
        : QUndoCommand(text), Model_(m), Changes(std::move(changes)), Restored_(std::move(restored)) {}
    void undo() override { Put(false); }
    void redo() override {
        if (Done_) {
            Done_ = false;
            return;
        }
        Put(true);
    }
    TCellChanges Changes;

private:
    void Put(bool redo) {
        if (redo ? Changes.Redo(Model_) : Changes.Undo(Model_)) {
            if (Restored_) Restored_();
        }
    }
    TModel& Model_;
    bool Done_ = true;
    std::function<void()> Restored_;
};

}  // namespace

TPlanEditor::TPlanEditor(TModel& model, TViewState& view, uint16_t& tool, bool& drawing, QObject* parent)
    : QObject(parent), Model_(model), View_(view), Tool_(tool), Drawing_(drawing), Stack_(new QUndoStack(this)) {
    connect(Stack_, &QUndoStack::indexChanged, this, [this] {
        if (!Clearing_) emit Modified();
    });
}

TPlanEditor::~TPlanEditor() = default;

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
    TPlanAxes axes;
    if (!PlanAxesFor(View_.ViewMode, axes)) return {1, 1};
    const int32_t n = axes.Depth == 0 ? Model_.N1 : axes.Depth == 1 ? Model_.N2 : Model_.N3;
    if (AllLayers_) return ClampDepthRange(1, n, n);
    if (Follow_) {
        const int32_t slice = axes.Depth == 0 ? View_.LayerX : axes.Depth == 1 ? View_.LayerY : View_.LayerZ;
        return ClampDepthRange(slice, slice, n);
    }
    return ClampDepthRange(From_, To_, n);
}

void TPlanEditor::SetRange(int32_t from, int32_t to) {
    From_ = from;
    To_ = to;
    Follow_ = false;
}

void TPlanEditor::PaintCells(const std::vector<TPlanCell>& cells) {
    TPlanAxes axes;
    if (!PlanAxesFor(View_.ViewMode, axes)) return;
    const TDepthRange r = Range();
    // Left: the tool's code; right: 0; both held, the tool's and then 0.
    if (Buttons_ & Qt::LeftButton) PaintPlanCells(Model_, axes, cells, r, static_cast<uint8_t>(Tool_ & 0xFF), Stroke_);
    if (Buttons_ & Qt::RightButton) PaintPlanCells(Model_, axes, cells, r, 0, Stroke_);
}

// A view without a plane (the free view) paints the cell it picked, with
// the buttons of the press.
void TPlanEditor::PaintPicked(int32_t i, int32_t j, int32_t k) {
    if (!ProbeCellInside(Model_, i, j, k)) return;
    if (Buttons_ & Qt::LeftButton) Stroke_.Write(Model_, i, j, k, static_cast<uint8_t>(Tool_ & 0xFF));
    if (Buttons_ & Qt::RightButton) Stroke_.Write(Model_, i, j, k, 0);
}

void TPlanEditor::Press(Qt::MouseButtons buttons, int x, int y) {
    Drawing_ = true;
    Buttons_ = buttons;
    Stroke_ = TCellChanges();
    Last_.reset();
    Drag_.reset();
    Outline_.reset();
    TPlanCell c;
    int32_t i = 0, j = 0, k = 0;
    if (!PlaneCell(x, y, c, i, j, k)) {
        PaintPicked(i, j, k);
        return;
    }
    if (Shape_ == TPlanShape::Brush) {
        PaintCells({c});
        Last_ = c;
    } else {
        Drag_ = c;
        Outline_ = TOutline{Shape_, c, c};
    }
}

void TPlanEditor::Move(Qt::MouseButtons, int x, int y) {
    if (!Drawing_) return;
    TPlanCell c;
    int32_t i = 0, j = 0, k = 0;
    if (!PlaneCell(x, y, c, i, j, k)) {
        PaintPicked(i, j, k);
        return;
    }
    if (Drag_) {
        Outline_ = TOutline{Shape_, *Drag_, c};
        return;
    }
    // The brush paints every cell between the last position and this one.
    PaintCells(Last_ ? LineCells(*Last_, c) : std::vector<TPlanCell>{c});
    Last_ = c;
}

void TPlanEditor::Release(int x, int y) {
    if (!Drawing_) return;
    if (Drag_) {
        TPlanCell c;
        int32_t i = 0, j = 0, k = 0;
        if (PlaneCell(x, y, c, i, j, k)) PaintCells(ShapeCells(Shape_, *Drag_, c));
    }
    EndPress();
}

void TPlanEditor::EndPress() {
    if (!Drawing_) return;
    Drawing_ = false;
    Drag_.reset();
    Outline_.reset();
    Last_.reset();
    Stroke_.Finish();
    if (!Stroke_.Empty()) {
        static const char* const kNames[] = {QT_TR_NOOP("Кисть"), QT_TR_NOOP("Линия"), QT_TR_NOOP("Прямоугольник"),
                                             QT_TR_NOOP("Рамка")};
        Push(std::move(Stroke_), tr(kNames[static_cast<int>(Shape_)]));
    }
    Stroke_ = TCellChanges();
}

bool TPlanEditor::CancelDrag() {
    if (!Drawing_ || !Drag_) return false;
    Drawing_ = false;
    Drag_.reset();
    Outline_.reset();
    Stroke_ = TCellChanges();
    return true;
}

void TPlanEditor::CopySlice() {
    TPlanAxes axes;
    if (!PlanAxesFor(View_.ViewMode, axes)) return;
    const int32_t slice = axes.Depth == 0 ? View_.LayerX : axes.Depth == 1 ? View_.LayerY : View_.LayerZ;
    TCellChanges changes;
    CopyPlanLayer(Model_, axes, slice, Range(), changes);
    changes.Finish();
    if (!changes.Empty()) Push(std::move(changes), tr("Копировать слой"));
}

void TPlanEditor::PushLoad(const TBMatrix& before, const QString& text) {
    if (before.e1 != Model_.Cells.e1 || before.e2 != Model_.Cells.e2 || before.e3 != Model_.Cells.e3 ||
        before.v.size() != Model_.Cells.v.size()) {
        // The cells before cannot be put back into a grid of other sizes.
        ClearHistory();
        return;
    }
    TCellChanges changes;
    DiffCells(before, Model_, changes);
    changes.Finish();
    if (!changes.Empty()) Push(std::move(changes), text);
}

void TPlanEditor::ClearHistory() {
    // Forgetting the steps changes no cell.
    Clearing_ = true;
    Stack_->clear();
    Clearing_ = false;
}

size_t TPlanEditor::HistoryBytes() const {
    size_t bytes = 0;
    for (int n = 0; n < Stack_->count(); ++n)
        bytes += static_cast<const TCellsStep*>(Stack_->command(n))->Changes.Bytes();
    return bytes;
}

void TPlanEditor::Push(TCellChanges&& changes, const QString& text) {
    Stack_->push(new TCellsStep(Model_, std::move(changes), text, CellsRestored));
    if (HistoryBytes() <= Cap_) return;
    // Over the cap: the oldest steps go. The stack cannot drop its first
    // commands, so the newest that fit are taken out and pushed again (their
    // cells are as they left them: pushing again changes nothing).
    std::vector<std::pair<QString, TCellChanges>> kept;
    size_t bytes = 0;
    for (int n = Stack_->count(); n-- > 0;) {
        auto* step = static_cast<TCellsStep*>(const_cast<QUndoCommand*>(Stack_->command(n)));
        bytes += step->Changes.Bytes();
        if (bytes > Cap_ && !kept.empty()) break;
        kept.emplace_back(step->text(), std::move(step->Changes));
    }
    Clearing_ = true;
    Stack_->clear();
    Clearing_ = false;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        Stack_->push(new TCellsStep(Model_, std::move(it->second), it->first, CellsRestored));
}

}  // namespace ferlan
