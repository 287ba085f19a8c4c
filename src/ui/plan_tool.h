// The plan tool of the main window: the plan editor (TPlanEditor) with its
// controls — the tools that paint a cell code (menu items and tool
// buttons), the device tool "Датчик", the shapes, the depth range, the
// layer copy, undo and redo, the underlay — the editor's own tool bar, its
// pointer handlers and what it draws over the panel. The window routes the
// panel's pointer to it while PlanPointer() holds.
#pragma once

#include <QImage>
#include <QObject>

#include <array>
#include <cstdint>
#include <vector>

#include "ui/window_part.h"
#include "view/view_state.h"

class QAction;
class QMenu;
class QSpinBox;
class QToolBar;
class QToolButton;

namespace ferlan {

// The plan tools the editor paints with: wall, source right, left, up and
// down, fire seat, opening to the outside.
inline constexpr size_t kPlanTools = 7;

class TPlanTool : public QObject {
    Q_OBJECT
public:
    TPlanTool(TWindowServices& window, QObject* parent);

    // The window's menus and tool bars: the menu "План" filled, the tool
    // buttons put on the main tool bar, the editor's own tool bar (below
    // the first) filled; then the panel's drawing over the cells.
    void FillPlanMenu(QMenu* menu);
    void AddToolButtons(QToolBar* bar);
    void FillPlanToolBar(QToolBar* bar);
    void AttachPanel();

    TPlanEditor& Editor() { return *PlanEditor_; }
    // The actions the window's menus and tool bar show.
    QAction* acPlanEditor = nullptr;

    void mSetRis(QObject* sender);
    // The tool the plan editor paints with (its code); the menu items and
    // tool buttons show it.
    void SelectTool(uint16_t code);
    void PaintCell(int32_t x, int32_t y, uint8_t code);
    // Whether the panel's pointer events go to the plan handlers now: the
    // editor is on and the view is the side, top or front view.
    bool PlanPointer() const;
    // The plan pointer handlers: paint the current tool with the left
    // button and 0 with the right one; the device tool places a device.
    void Image1MouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void Image1MouseMove(Qt::MouseButtons buttons, int x, int y);
    void Image1MouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    bool DeviceToolOn() const;
    // The plan tool "Датчик" pressed at (x, y): a one-cell T device at the
    // picked cell, named as the user answers.
    void PlaceDevice(int x, int y);
    void acPlanEditorExecute();
    void acShapeBrushExecute();
    void acShapeLineExecute();
    void acShapeRectExecute();
    void acShapeFrameExecute();
    void acAllLayersExecute();
    void acCopySliceExecute();
    void acUndoExecute();
    void acRedoExecute();
    void acDeviceToolExecute();
    // Escape: a shape being dragged is dropped.
    void CancelPlanDrag();
    // The range fields and the slice panel show the range in force.
    void ShowPlanRange();
    // "Подложка…": a PNG or JPEG floor plan stretched over the grid's
    // extent in the view shown (side, top or front; the top view when the
    // free view is shown), drawn half-transparent in that view; "Убрать
    // подложку" removes it. A view setting only.
    void acUnderlayExecute();
    void acUnderlayOffExecute();
    bool HasUnderlay() const { return !Underlay_.isNull(); }
    // The last pointer position the plan pointer handlers saw.
    int32_t MouseX() const { return MouseX_; }
    int32_t MouseY() const { return MouseY_; }
    TViewMode UnderlayView() const { return UnderlayView_; }

private:
    friend struct TPlanTables;
    void SelectShape(int shape);
    // The plan tools with their code, menu item and tool button.
    struct TToolControls {
        uint16_t Code;
        QAction* Item;
        QToolButton* Button;
    };
    std::array<TToolControls, kPlanTools> ToolControls() const;

    TWindowServices& Window_;
    // The tool, the painting press, shapes, depth range, the painting and
    // its history.
    TPlanEditor* PlanEditor_ = nullptr;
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
    QAction* acDeviceTool = nullptr;  // the plan tool "Датчик"
    std::array<QAction*, kPlanTools> ToolItems_{};        // the menu items, in tool order
    std::array<QToolButton*, kPlanTools> ToolButtons_{};  // the tool buttons
    std::array<QAction*, kPlanTools> PlanToolActions_{};  // the tool bar's places of the tool buttons
    std::vector<QAction*> PlanEditActions_;  // the editor's tool bar's shape, range and history controls
    QMenu* mPlane = nullptr;
    QToolBar* PlanToolBar = nullptr;
    QSpinBox* seLayerFrom = nullptr;  // "Слои с"
    QSpinBox* seLayerTo = nullptr;    // "по"
    int32_t MouseX_ = 0, MouseY_ = 0;
    bool ShowingRange_ = false;  // the range fields are being set by the part
    QImage Underlay_;
    TViewMode UnderlayView_ = TViewMode::None;
};

}  // namespace ferlan
