// The view commands of the main window: the fields and marks shown, the
// view direction, free-view rotation by dragging, zoom, the slice filter,
// the walls and devices shown, "Вписать" and the fit after a change of
// grid, and the name of the fields and slice in status panel 1. Rotation
// and zoom change only the camera: they redraw the scene last built and
// never wait for the iteration under way.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

#include "ui/window_part.h"
#include "view/view_state.h"

class QAction;

namespace ferlan {

class TViewControls : public QObject {
    Q_OBJECT
public:
    TViewControls(TWindowServices& window, QObject* parent);

    // The actions, for the window's menus and tool bar.
    QAction* acShowBound = nullptr;
    QAction* acShowSources = nullptr;
    QAction* acShowSpeed = nullptr;
    QAction* acShowPress = nullptr;
    QAction* acShowTemp = nullptr;
    QAction* acShowSmoke = nullptr;  // "Поле дыма"
    QAction* acShowPan = nullptr;
    QAction* acLayer = nullptr;
    QAction* acLayerNext = nullptr;
    QAction* acLayerPrev = nullptr;
    QAction* mZUp = nullptr;
    QAction* mZDn = nullptr;
    QAction* acFit = nullptr;
    QAction* acShowWalls = nullptr;
    QAction* acShowDevices = nullptr;  // on from the start

    // One bit toggles its action (pressure and temperature are never shown
    // together); any other set toggles none.
    void ToggleShow(TShowFlags code);
    void acShowBoundExecute() { ToggleShow(kShowBounds); }
    void acShowSourcesExecute() { ToggleShow(kShowSources); }
    void acShowSpeedExecute() { ToggleShow(kShowSpeeds); }
    void acShowPressExecute() { ToggleShow(kShowPressure); }
    void acShowTempExecute() { ToggleShow(kShowTemperature); }
    void acShowSmokeExecute() { ToggleShow(kShowSmoke); }
    // Status panel 1: the fields shown and the slice, or the editor's range.
    void ShowFieldName();
    void SetViewMode(TViewMode mode);
    void acShowPanExecute();
    // The rotation drag of the free view; in the other views without the
    // editor the left button picks the probed cell.
    void PanelMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void PanelMouseMove(Qt::MouseButtons buttons, int x, int y);
    void PanelMouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void mZUpClick();
    void mZDnClick();
    void acLayerExecute();
    void acLayerNextExecute();
    void acLayerPrevExecute();
    // "Показ стен": walls and fire seats drawn as filled cells.
    void acShowWallsExecute();
    void acShowDevicesExecute();
    void acFitExecute();
    // The zoom of "Вписать", without a frame.
    void FitView();
    // After an Apply or a load: when the grid's sizes differ from (n1, n2,
    // n3), the sizes before it, the view fits the new box as "Вписать" does
    // (true); otherwise the zoom stays. The caller's next frame shows it.
    bool FitIfSizesChanged(int32_t n1, int32_t n2, int32_t n3);

private:
    friend struct TViewTable;
    // "Слой z = 10 из 20" for the slice shown, with "(с ребра)" when the
    // view sees it edge-on; empty when every layer is shown.
    QString SliceText(int32_t n1, int32_t n2, int32_t n3) const;
    TWindowServices& Window_;
    // The last field set panel 1 named (kept while an unnamed set is shown).
    QString FieldName_;
};

}  // namespace ferlan
