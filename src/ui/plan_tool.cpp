// The plan tool: the tools that paint a code and the device tool, the
// editor's shapes, depth range, layer copy, undo and redo, the underlay,
// the editor's tool bar, the plan pointer handlers and the outline and
// underlay drawn over the panel.
#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QToolButton>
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
#include <iterator>
#include <string>
#include <stdexcept>

#include "solver/model.h"
#include "ui/cell_probe.h"
#include "ui/form_main.h"
#include "ui/plan_tool.h"
#include "ui/run_controller.h"
#include "project/device_section.h"
#include "project/project_file.h"
#include "ui/language.h"
#include "ui/plan_editor.h"
#include "view/panel.h"
#include "view/plan_openings.h"
#include "view/plan_view.h"
#include "view/plan_shapes.h"

namespace ferlan {

// The tables of the plan tool's actions and of the tools that paint a code.
struct TPlanTables {
    struct TToolDef;
    static const TCommandRow<TPlanTool> kActions[];
    static const TToolDef kTools[];
};

const TCommandRow<TPlanTool> TPlanTables::kActions[] = {
    {&TPlanTool::acPlanEditor, "acPlanEditor", QT_TRANSLATE_NOOP("TFormMain", "Редактор плана"), 13, kNoKey, &TPlanTool::acPlanEditorExecute, true},
    {&TPlanTool::acDeviceTool, "acDeviceTool", QT_TRANSLATE_NOOP("TFormMain", "Датчик"), -1, kNoKey,
     &TPlanTool::acDeviceToolExecute, true},
    {&TPlanTool::acShapeBrush, "acShapeBrush", QT_TRANSLATE_NOOP("TFormMain", "Кисть"), -1, kNoKey, &TPlanTool::acShapeBrushExecute, true},
    {&TPlanTool::acShapeLine, "acShapeLine", QT_TRANSLATE_NOOP("TFormMain", "Линия"), -1, kNoKey, &TPlanTool::acShapeLineExecute, true},
    {&TPlanTool::acShapeRect, "acShapeRect", QT_TRANSLATE_NOOP("TFormMain", "Прямоугольник"), -1, kNoKey, &TPlanTool::acShapeRectExecute, true},
    {&TPlanTool::acShapeFrame, "acShapeFrame", QT_TRANSLATE_NOOP("TFormMain", "Рамка"), -1, kNoKey, &TPlanTool::acShapeFrameExecute, true},
    {&TPlanTool::acAllLayers, "acAllLayers", QT_TRANSLATE_NOOP("TFormMain", "Все слои"), -1, kNoKey, &TPlanTool::acAllLayersExecute, true},
    {&TPlanTool::acCopySlice, "acCopySlice", QT_TRANSLATE_NOOP("TFormMain", "Копировать слой"), -1, kNoKey, &TPlanTool::acCopySliceExecute, false},
    {&TPlanTool::acUndo, "acUndo", QT_TRANSLATE_NOOP("TFormMain", "Отменить"), -1, QKeyCombination(Qt::CTRL, Qt::Key_Z), &TPlanTool::acUndoExecute,
     false},
    {&TPlanTool::acUnderlay, "acUnderlay", QT_TRANSLATE_NOOP("TFormMain", "Подложка…"), -1, kNoKey, &TPlanTool::acUnderlayExecute, false},
    {&TPlanTool::acUnderlayOff, "acUnderlayOff", QT_TRANSLATE_NOOP("TFormMain", "Убрать подложку"), -1, kNoKey, &TPlanTool::acUnderlayOffExecute,
     false},
    {&TPlanTool::acRedo, "acRedo", QT_TRANSLATE_NOOP("TFormMain", "Повторить"), -1, QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z),
     &TPlanTool::acRedoExecute, false},

};

// The plan tools, in tool order: the cell code each paints, its menu
// item with caption and its tool button with hint and picture. The one
// description of the tools: menus, tool bar, selection and painting all
// read it.
struct TPlanTables::TToolDef {
    uint16_t Code;
    const char* ItemName;
    const char* Caption;
    const char* ButtonName;
    const char* Hint;
    int Image;
};

const TPlanTables::TToolDef TPlanTables::kTools[] = {
    {kWall, "mSetStenka", QT_TRANSLATE_NOOP("TFormMain", "Установка стенок"), "tbSetStenka",
     QT_TRANSLATE_NOOP("TFormMain", "Установка стенки"), 10},
    {kSourceA, "mIstRight", QT_TRANSLATE_NOOP("TFormMain", "Источник вправо"), "tbIstRight",
     QT_TRANSLATE_NOOP("TFormMain", "Установка источника вправо"), 14},
    {kSourceB, "mIstLeft", QT_TRANSLATE_NOOP("TFormMain", "Источник влево"), "tbIstLeft",
     QT_TRANSLATE_NOOP("TFormMain", "Установка источника влево"), 15},
    {kSourceA | kSourceB, "mIstUp", QT_TRANSLATE_NOOP("TFormMain", "Источник вверх"), "tbIstUp", QT_TRANSLATE_NOOP("TFormMain", "Установка источника вверх"),
     16},
    {kSourceC, "mIstDown", QT_TRANSLATE_NOOP("TFormMain", "Источник вниз"), "tbIstDown",
     QT_TRANSLATE_NOOP("TFormMain", "Установка источника вниз"), 17},
    {kFireSeat, "mOcag", QT_TRANSLATE_NOOP("TFormMain", "Источник температуры"), "tbOcag",
     QT_TRANSLATE_NOOP("TFormMain", "Установка источника температуры"), 18},
    // Open to the outside: the SI model's openings; the classic model
    // ignores the bit.
    {kOpening, "mOpening", QT_TRANSLATE_NOOP("TFormMain", "Проём наружу"),
     "tbOpening", QT_TRANSLATE_NOOP("TFormMain", "Установка проёма наружу"), 19},
};

static_assert(std::size(TPlanTables::kTools) == kPlanTools, "the plan tools, as TPlanTool::ToolControls has them");

std::array<TPlanTool::TToolControls, kPlanTools> TPlanTool::ToolControls() const {
    std::array<TToolControls, kPlanTools> tools{};
    for (size_t n = 0; n < tools.size(); ++n) tools[n] = {TPlanTables::kTools[n].Code, ToolItems_[n], ToolButtons_[n]};
    return tools;
}

void TPlanTool::FillPlanMenu(QMenu* menu) {
    mPlane = menu;
    for (size_t n = 0; n < kPlanTools; ++n) {
        const TPlanTables::TToolDef& t = TPlanTables::kTools[n];
        auto* item = mPlane->addAction(WindowText(t.Caption));
        item->setObjectName(QLatin1String(t.ItemName));
        item->setCheckable(true);
        if (t.Image >= 0) item->setIcon(QIcon(QLatin1String(CommandImage(t.Image))));
        ToolItems_[n] = item;
        connect(item, &QAction::triggered, this, [this, item] { RunGuarded(Window_, [this, item] { mSetRis(item); }); });
    }
    // Not a code to paint: a device placed at the picked cell.
    mPlane->addAction(acDeviceTool);
    mPlane->addSeparator();
    mPlane->addActions({acShapeBrush, acShapeLine, acShapeRect, acShapeFrame});
    mPlane->addSeparator();
    mPlane->addActions({acAllLayers, acCopySlice});
    mPlane->addSeparator();
    mPlane->addActions({acUndo, acRedo});
    mPlane->addSeparator();
    mPlane->addActions({acUnderlay, acUnderlayOff});
    mPlane->menuAction()->setVisible(false);
}

void TPlanTool::AddToolButtons(QToolBar* bar) {
    for (size_t n = 0; n < kPlanTools; ++n) {
        const TPlanTables::TToolDef& t = TPlanTables::kTools[n];
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(t.ButtonName));
        b->setToolTip(WindowText(t.Hint));
        b->setText(WindowText(t.Hint));
        b->setCheckable(true);
        b->setAutoRaise(true);
        if (t.Image >= 0) b->setIcon(QIcon(QLatin1String(CommandImage(t.Image))));
        ToolButtons_[n] = b;
        connect(b, &QToolButton::clicked, this, [this, b] { RunGuarded(Window_, [this, b] { mSetRis(b); }); });
        PlanToolActions_[n] = bar->addWidget(b);
        PlanToolActions_[n]->setVisible(false);
    }
    bar->addAction(acDeviceTool);
    bar->widgetForAction(acDeviceTool)->setObjectName(QStringLiteral("tbDeviceTool"));
    acDeviceTool->setVisible(false);
}

bool TPlanTool::DeviceToolOn() const { return acDeviceTool->isChecked(); }

TPlanTool::TPlanTool(TWindowServices& window, QObject* parent) : QObject(parent), Window_(window) {
    setObjectName(QStringLiteral("PlanTool"));
    CreateCommands(*this, Window_, TPlanTables::kActions);
    // The editor reaches the model through the run controller's guard.
    PlanEditor_ = new TPlanEditor(Window_.Run(), Window_.View(), this);
    PlanEditor_->Pick = [this](int x, int y, int32_t& i, int32_t& j, int32_t& k) {
        Window_.Probe().PickCell(x, y, i, j, k);
    };
    PlanEditor_->CellsRestored = [this] {
        ApplyCellConditions(Window_.Run().Settle().Model());
        Window_.FormPaint();
    };
    connect(PlanEditor_, &TPlanEditor::Modified, this, [this] { Window_.SetModified(true); });
    QUndoStack* stack = PlanEditor_->Stack();
    acUndo->setEnabled(false);
    acRedo->setEnabled(false);
    acRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(stack, &QUndoStack::canUndoChanged, acUndo, &QAction::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, acRedo, &QAction::setEnabled);
    acShapeBrush->setChecked(true);
}

void TPlanTool::AttachPanel() {
    // The underlay of the view shown, and the outline of a shape being
    // dragged over the cells it will paint.
    Window_.FieldPanel().DrawOverWanted = [this] {
        return (HasUnderlay() && Window_.View().ViewMode == UnderlayView_) ||
               (Window_.View().PlanEditor && PlanEditor_->Outline().has_value());
    };
    Window_.FieldPanel().DrawOver = [this](QPainter& p) {
        const auto& outline = PlanEditor_->Outline();
        const bool underlay = HasUnderlay() && Window_.View().ViewMode == UnderlayView_;
        if (!(outline && Window_.View().PlanEditor) && !underlay) return;
        // Drawn within the paint, which never waits for an iteration: the
        // sizes as the model last stood settled.
        const TSettledSizes n = Window_.Run().Sizes();
        const TPickFrame f = PickFrameFor(n.N1, n.N2, n.N3, Window_.View(), Window_.FieldPanel().width(), Window_.FieldPanel().height());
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
        if (!(outline && Window_.View().PlanEditor)) return;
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
    Window_.Window()->addAction(cancel);
    connect(cancel, &QAction::triggered, this, [this] { RunGuarded(Window_, [this] { CancelPlanDrag(); }); });

}

void TPlanTool::FillPlanToolBar(QToolBar* bar) {
    // The editor's controls, on a tool bar of their own below the first,
    // so that each stays readable in a window of the start-up size; it is
    // shown while the editor is on.
    PlanToolBar = bar;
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
    auto* fromLabel = new QLabel(QCoreApplication::translate("TFormMain", "Слои с"), PlanToolBar);
    fromLabel->setObjectName(QStringLiteral("lbLayerFrom"));
    add(PlanToolBar->addWidget(fromLabel));
    seLayerFrom = new QSpinBox(PlanToolBar);
    seLayerFrom->setObjectName(QStringLiteral("seLayerFrom"));
    add(PlanToolBar->addWidget(seLayerFrom));
    auto* toLabel = new QLabel(QCoreApplication::translate("TFormMain", "по"), PlanToolBar);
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
            RunGuarded(Window_, [this] {
                const TModelGuard guard = Window_.Run().Settle();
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

void TPlanTool::SelectShape(int shape) {
    PlanEditor_->SetShape(static_cast<TPlanShape>(shape));
    const QAction* const shapes[] = {acShapeBrush, acShapeLine, acShapeRect, acShapeFrame};
    for (int n = 0; n < 4; ++n) const_cast<QAction*>(shapes[n])->setChecked(n == shape);
}

void TPlanTool::acShapeBrushExecute() { SelectShape(static_cast<int>(TPlanShape::Brush)); }
void TPlanTool::acShapeLineExecute() { SelectShape(static_cast<int>(TPlanShape::Line)); }
void TPlanTool::acShapeRectExecute() { SelectShape(static_cast<int>(TPlanShape::Rect)); }
void TPlanTool::acShapeFrameExecute() { SelectShape(static_cast<int>(TPlanShape::Frame)); }

void TPlanTool::acAllLayersExecute() {
    const bool on = !acAllLayers->isChecked();
    acAllLayers->setChecked(on);
    PlanEditor_->SetAllLayers(on);
    ShowPlanRange();
}

void TPlanTool::acCopySliceExecute() {
    const TModelGuard guard = Window_.Run().Settle();
    TModel& model = guard.Model();
    PlanEditor_->CopySlice();
    ApplyCellConditions(model);
    Window_.FormPaint();
}

void TPlanTool::acUndoExecute() {
    if (PlanEditor_->Pressing()) return;  // not in the middle of a press
    const TModelGuard guard = Window_.Run().Settle();
    PlanEditor_->Stack()->undo();
}

void TPlanTool::acRedoExecute() {
    if (PlanEditor_->Pressing()) return;
    const TModelGuard guard = Window_.Run().Settle();
    PlanEditor_->Stack()->redo();
}

void TPlanTool::CancelPlanDrag() {
    if (PlanEditor_->CancelDrag()) Window_.FieldPanel().update();
}

void TPlanTool::ShowPlanRange() {
    const TModelGuard guard = Window_.Run().Settle();
    const TModel& model = guard.Model();
    if (!Window_.View().PlanEditor) return;
    TPlanAxes axes;
    if (!PlanAxesFor(Window_.View().ViewMode, axes)) return;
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
                             ? QCoreApplication::translate("TFormMain", "Слой %1 = %2 из %3").arg(QLatin1Char(axis)).arg(r.From).arg(n)
                             : QCoreApplication::translate("TFormMain", "Слои %1 = %2…%3").arg(QLatin1Char(axis)).arg(r.From).arg(r.To);
    Window_.SetPanelText(1, text);
}

void TPlanTool::acUnderlayExecute() {
    const QString path = Window_.Seams().OpenUnderlay(Window_.Window());
    if (path.isEmpty()) return;
    QImage image;
    if (!image.load(path))
        throw std::runtime_error(QCoreApplication::translate("TFormMain", "Не удалось прочитать рисунок %1").arg(QFileInfo(path).fileName()).toStdString());
    Underlay_ = image;
    // A floor plan given in the free view belongs to the top view.
    UnderlayView_ = DepthLayerMode(Window_.View().ViewMode) != kSliceAll ? Window_.View().ViewMode : kViewTop;
    Window_.FieldPanel().update();
}

void TPlanTool::acUnderlayOffExecute() {
    Underlay_ = QImage();
    UnderlayView_ = TViewMode::None;
    Window_.FieldPanel().update();
}



void TPlanTool::mSetRis(QObject* sender) {
    for (const TToolControls& t : ToolControls()) {
        if (sender == t.Item || sender == t.Button) {
            SelectTool(t.Code);
            return;
        }
    }
}

void TPlanTool::SelectTool(uint16_t code) {
    PlanEditor_->SetTool(code);
    acDeviceTool->setChecked(false);
    const auto tools = ToolControls();
    for (const TToolControls& t : tools) t.Item->setChecked(false);
    for (const TToolControls& t : tools) {
        if (t.Code == PlanEditor_->Tool()) t.Item->setChecked(true);
    }
    // Each button shows the state of its own menu item.
    for (const TToolControls& t : tools) t.Button->setChecked(t.Item->isChecked());
}

void TPlanTool::PaintCell(int32_t x, int32_t y, uint8_t code) {
    const TModelGuard guard = Window_.Run().Settle();
    TModel& model = guard.Model();
    int32_t i = 0, j = 0, k = 0;
    Window_.Probe().PickCell(x, y, i, j, k);
    if (!Window_.Probe().CellInArrays(i, j, k)) return;
    model.Cells(i, j, k) = code;
    model.CellsChanged = true;
}

// The plan pointer handlers. The drawing panel routes its pointer events
// here while the plan editor is on in the side, top and front views (and
// to the rotation otherwise); they paint the current tool with the left
// button and 0 with the right one.
void TPlanTool::Image1MouseDown(Qt::MouseButton, Qt::MouseButtons buttons, int x, int y) {
    const TModelGuard guard = Window_.Run().Settle();  // the editor paints
    PlanEditor_->Press(buttons, x, y);
    Window_.FormPaint();
}

void TPlanTool::Image1MouseMove(Qt::MouseButtons buttons, int x, int y) {
    const TModelGuard guard = Window_.Run().Settle();  // the probe reads, the editor paints
    MouseX_ = x;
    MouseY_ = y;
    Window_.Probe().ShowProbe(x, y);
    if (PlanEditor_->Pressing()) {
        PlanEditor_->Move(buttons, x, y);
        // A shape's outline follows the pointer; its cells wait for the release.
        if (PlanEditor_->Dragging()) Window_.FieldPanel().update();
    }
}

void TPlanTool::Image1MouseUp(Qt::MouseButton, Qt::MouseButtons, int x, int y) {
    const TModelGuard guard = Window_.Run().Settle();
    TModel& model = guard.Model();
    PlanEditor_->Release(x, y);
    ApplyCellConditions(model);
    Window_.FormPaint();
}

bool TPlanTool::PlanPointer() const { return Window_.View().PlanEditor && DepthLayerMode(Window_.View().ViewMode) != kSliceAll; }

void TPlanTool::acPlanEditorExecute() {
    const TModelGuard guard = Window_.Run().Settle();
    TModel& model = guard.Model();
    const bool on = !acPlanEditor->isChecked();
    acPlanEditor->setChecked(on);
    Window_.View().PlanEditor = on;
    mPlane->menuAction()->setVisible(on);
    for (QAction* a : PlanToolActions_) a->setVisible(on);
    acDeviceTool->setVisible(on);
    for (QAction* a : PlanEditActions_) a->setVisible(on);
    PlanToolBar->setVisible(on);
    if (on) PlanEditor_->FollowSlice();
    // The probe follows the pointer while the editor is on.
    Window_.FieldPanel().setMouseTracking(on);
    if (on) ClampDepthSlice(model, Window_.View());
    if (!on && PlanEditor_->Pressing()) {
        // A painting press that outlives the editor ends here: a shape
        // being dragged is dropped, a brush stroke becomes a step. The rest
        // of the press stays the editor's, so its release rotates nothing.
        PlanEditor_->CancelDrag();
        PlanEditor_->EndPress();
        ApplyCellConditions(model);
    }
    Window_.FormPaint();
}

// A press goes to the plan handlers or to the rotation; the moves and the
// release of that press follow it, whatever changes meanwhile. The editor
// keeps what became of the press (TPlanEditor::HoldsPress, Pressing).
void TPlanTool::acDeviceToolExecute() {
    const bool on = !acDeviceTool->isChecked();
    if (!on) {
        // Back to the code the editor paints.
        SelectTool(PlanEditor_->Tool());
        return;
    }
    acDeviceTool->setChecked(true);
    for (const TToolControls& t : ToolControls()) {
        t.Item->setChecked(false);
        t.Button->setChecked(false);
    }
}

void TPlanTool::PlaceDevice(int x, int y) {
    int32_t i = 0, j = 0, k = 0;
    Window_.Probe().PickCell(x, y, i, j, k);
    if (!Window_.Probe().CellInArrays(i, j, k)) return;
    // The first of T1, T2, ... no device has yet.
    QString suggested;
    {
        const TModelGuard guard = Window_.Run().Settle();
        for (int n = 1;; ++n) {
            suggested = QStringLiteral("T%1").arg(n);
            bool used = false;
            for (const TDeviceDef& d : guard.Model().Devices) used = used || d.Name == suggested.toStdString();
            if (!used) break;
        }
    }
    const QString name = Window_.Seams().AskDeviceName(Window_.Window(), suggested);
    if (name.isEmpty()) return;
    const TModelGuard guard = Window_.Run().Settle();
    const std::string line = name.toStdString() + " T " + std::to_string(i) + ' ' + std::to_string(j) + ' ' +
                             std::to_string(k);
    try {
        AddDeviceLine(guard.Model(), line, SystemDecimalSeparator());
    } catch (const std::exception& e) {
        Window_.Seams().ErrorBox(Window_.Window(), ErrorInLanguage(e));
        return;
    }
    Window_.SetModified(true);
    Window_.FormPaint();
}

}  // namespace ferlan
