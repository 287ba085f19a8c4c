// The plan editor's controls in the window: the shapes, the depth range,
// the layer copy, undo and redo; the modified flag of the plan and the
// question before it is replaced.
#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPen>
#include <QSpinBox>
#include <QToolBar>
#include <QUndoStack>

#include <algorithm>
#include <stdexcept>

#include "solver/model.h"
#include "ui/form_main.h"
#include "ui/plan_editor.h"
#include "view/panel.h"
#include "view/plan_view.h"
#include "view/plan_shapes.h"

namespace ferlan {

void TFormMain::CreatePlanEditor() {
    // The editor reaches the model through the run controller's guard.
    PlanEditor_ = new TPlanEditor(*Run_, View_, this);
    PlanEditor_->Pick = [this](int x, int y, int32_t& i, int32_t& j, int32_t& k) { PickCell(x, y, i, j, k); };
    PlanEditor_->CellsRestored = [this] {
        ApplyCellConditions(Run_->Settle().Model());
        FormPaint();
    };
    connect(PlanEditor_, &TPlanEditor::Modified, this, [this] { SetModified(true); });
    QUndoStack* stack = PlanEditor_->Stack();
    acUndo->setEnabled(false);
    acRedo->setEnabled(false);
    acRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(stack, &QUndoStack::canUndoChanged, acUndo, &QAction::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, acRedo, &QAction::setEnabled);
    acShapeBrush->setChecked(true);

    // The underlay of the view shown, and the outline of a shape being
    // dragged over the cells it will paint.
    FieldPanel_->DrawOverWanted = [this] {
        return (HasUnderlay() && View_.ViewMode == UnderlayView_) ||
               (View_.PlanEditor && PlanEditor_->Outline().has_value());
    };
    FieldPanel_->DrawOver = [this](QPainter& p) {
        const auto& outline = PlanEditor_->Outline();
        const bool underlay = HasUnderlay() && View_.ViewMode == UnderlayView_;
        if (!(outline && View_.PlanEditor) && !underlay) return;
        // Drawn within the paint, which never waits for an iteration: the
        // sizes as the model last stood settled.
        const TSettledSizes n = Run_->Sizes();
        const TPickFrame f = PickFrameFor(n.N1, n.N2, n.N3, View_, FieldPanel_->width(), FieldPanel_->height());
        if (f.X.Axis < 0 || f.Y.Axis < 0) return;
        auto size = [n](int axis) { return axis == 0 ? n.N1 : axis == 1 ? n.N2 : n.N3; };
        // The pixel edge before cell c along a pointer axis.
        auto edge = [&](const TPickAxis& a, int32_t c) { return a.Origin + (c - 1) * a.Extent / std::max(size(a.Axis), 1); };
        if (underlay) {
            // Over the grid's whole extent in this view, the cells showing through.
            const QRectF extent(QPointF(edge(f.X, 1), edge(f.Y, 1)),
                                QPointF(edge(f.X, size(f.X.Axis) + 1), edge(f.Y, size(f.Y.Axis) + 1)));
            p.setOpacity(0.4);
            p.drawImage(extent.normalized(), Underlay_);
            p.setOpacity(1.0);
        }
        if (!(outline && View_.PlanEditor)) return;
        auto cellRect = [&](TPlanCell c) {
            return QRectF(QPointF(edge(f.X, c.U), edge(f.Y, c.V)), QPointF(edge(f.X, c.U + 1), edge(f.Y, c.V + 1)))
                .normalized();
        };
        p.setPen(QPen(QColor(255, 0, 255), 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        if (outline->Shape == TPlanShape::Line || outline->Shape == TPlanShape::Brush) {
            for (const TPlanCell& c : LineCells(outline->A, outline->B)) p.drawRect(cellRect(c));
        } else {
            p.drawRect(cellRect(outline->A).united(cellRect(outline->B)));
        }
    };

    // Escape drops a shape being dragged.
    auto* cancel = new QAction(this);
    cancel->setObjectName(QStringLiteral("acCancelShape"));
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(cancel);
    connect(cancel, &QAction::triggered, this, [this] { RunCommand([this] { CancelPlanDrag(); }); });

    // The editor's controls, on a tool bar of their own below the first,
    // so that each stays readable in a window of the start-up size; it is
    // shown while the editor is on.
    addToolBarBreak();
    PlanToolBar = addToolBar(QStringLiteral("PlanToolBar"));
    PlanToolBar->setObjectName(QStringLiteral("PlanToolBar"));
    PlanToolBar->setMovable(false);
    PlanToolBar->setFloatable(false);
    PlanToolBar->setIconSize(QSize(16, 16));
    PlanToolBar->setFixedHeight(29);
    PlanToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    PlanToolBar->toggleViewAction()->setVisible(false);
    PlanToolBar->setVisible(false);
    auto add = [this](QAction* a) { PlanEditActions_.push_back(a); };
    auto separator = [&](int width) {
        auto* line = new QFrame(PlanToolBar);
        line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
        line->setFixedWidth(width);
        add(PlanToolBar->addWidget(line));
    };
    auto button = [&](QAction* a, const char* name) {
        PlanToolBar->addAction(a);
        PlanToolBar->widgetForAction(a)->setObjectName(QLatin1String(name));
        add(a);
    };
    separator(8);
    button(acShapeBrush, "tbShapeBrush");
    button(acShapeLine, "tbShapeLine");
    button(acShapeRect, "tbShapeRect");
    button(acShapeFrame, "tbShapeFrame");
    separator(16);
    auto* fromLabel = new QLabel(tr("Слои с"), PlanToolBar);
    fromLabel->setObjectName(QStringLiteral("lbLayerFrom"));
    add(PlanToolBar->addWidget(fromLabel));
    seLayerFrom = new QSpinBox(PlanToolBar);
    seLayerFrom->setObjectName(QStringLiteral("seLayerFrom"));
    add(PlanToolBar->addWidget(seLayerFrom));
    auto* toLabel = new QLabel(tr("по"), PlanToolBar);
    toLabel->setObjectName(QStringLiteral("lbLayerTo"));
    add(PlanToolBar->addWidget(toLabel));
    seLayerTo = new QSpinBox(PlanToolBar);
    seLayerTo->setObjectName(QStringLiteral("seLayerTo"));
    add(PlanToolBar->addWidget(seLayerTo));
    for (QSpinBox* s : {seLayerFrom, seLayerTo}) {
        s->setRange(1, kMaxCells);
        s->setKeyboardTracking(false);
        // A value typed by the user fixes the range; the fields set by the
        // window (following the slice) do not.
        connect(s, &QSpinBox::valueChanged, this, [this] {
            if (ShowingRange_) return;
            RunCommand([this] {
                const TModelGuard guard = Run_->Settle();
                PlanEditor_->SetRange(seLayerFrom->value(), seLayerTo->value());
                ShowPlanRange();
            });
        });
    }
    button(acAllLayers, "tbAllLayers");
    button(acCopySlice, "tbCopySlice");
    separator(16);
    button(acUndo, "tbUndo");
    button(acRedo, "tbRedo");
    for (QAction* a : PlanEditActions_) a->setVisible(false);
}

void TFormMain::SelectShape(int shape) {
    PlanEditor_->SetShape(static_cast<TPlanShape>(shape));
    const QAction* const shapes[] = {acShapeBrush, acShapeLine, acShapeRect, acShapeFrame};
    for (int n = 0; n < 4; ++n) const_cast<QAction*>(shapes[n])->setChecked(n == shape);
}

void TFormMain::acShapeBrushExecute() { SelectShape(static_cast<int>(TPlanShape::Brush)); }
void TFormMain::acShapeLineExecute() { SelectShape(static_cast<int>(TPlanShape::Line)); }
void TFormMain::acShapeRectExecute() { SelectShape(static_cast<int>(TPlanShape::Rect)); }
void TFormMain::acShapeFrameExecute() { SelectShape(static_cast<int>(TPlanShape::Frame)); }

void TFormMain::acAllLayersExecute() {
    const bool on = !acAllLayers->isChecked();
    acAllLayers->setChecked(on);
    PlanEditor_->SetAllLayers(on);
    ShowPlanRange();
}

void TFormMain::acCopySliceExecute() {
    const TModelGuard guard = Run_->Settle();
    TModel& model = guard.Model();
    PlanEditor_->CopySlice();
    ApplyCellConditions(model);
    FormPaint();
}

void TFormMain::acUndoExecute() {
    if (PlanEditor_->Pressing()) return;  // not in the middle of a press
    const TModelGuard guard = Run_->Settle();
    PlanEditor_->Stack()->undo();
}

void TFormMain::acRedoExecute() {
    if (PlanEditor_->Pressing()) return;
    const TModelGuard guard = Run_->Settle();
    PlanEditor_->Stack()->redo();
}

void TFormMain::CancelPlanDrag() {
    if (PlanEditor_->CancelDrag()) FieldPanel_->update();
}

void TFormMain::ShowPlanRange() {
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    if (!View_.PlanEditor) return;
    TPlanAxes axes;
    if (!PlanAxesFor(View_.ViewMode, axes)) return;
    const char axis = "xyz"[axes.Depth];
    const int32_t n = axes.Depth == 0 ? model.N1 : axes.Depth == 1 ? model.N2 : model.N3;
    const TDepthRange r = PlanEditor_->Range();
    ShowingRange_ = true;
    seLayerFrom->setMaximum(std::max(n, 1));
    seLayerTo->setMaximum(std::max(n, 1));
    seLayerFrom->setValue(r.From);
    seLayerTo->setValue(r.To);
    ShowingRange_ = false;
    const QString text = r.From == r.To && !PlanEditor_->AllLayers()
                             ? tr("Слой %1 = %2 из %3").arg(QLatin1Char(axis)).arg(r.From).arg(n)
                             : tr("Слои %1 = %2…%3").arg(QLatin1Char(axis)).arg(r.From).arg(r.To);
    SetPanelText(1, text);
}

void TFormMain::acUnderlayExecute() {
    const QString path = OpenUnderlay(this);
    if (path.isEmpty()) return;
    QImage image;
    if (!image.load(path))
        throw std::runtime_error(tr("Не удалось прочитать рисунок %1").arg(QFileInfo(path).fileName()).toStdString());
    Underlay_ = image;
    // A floor plan given in the free view belongs to the top view.
    UnderlayView_ = DepthLayerMode(View_.ViewMode) != kSliceAll ? View_.ViewMode : kViewTop;
    FieldPanel_->update();
}

void TFormMain::acUnderlayOffExecute() {
    Underlay_ = QImage();
    UnderlayView_ = TViewMode::None;
    FieldPanel_->update();
}

// The window's own flag is the one record of unsaved changes; MaySwitchPlan reads it back.
void TFormMain::SetModified(bool on) {
    setWindowModified(on);
}


}  // namespace ferlan
