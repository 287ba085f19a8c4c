// The probe of the main window: the cell at a pointer position, and status
// panels 3 and 4 for a cell (its indices, and its values for the fields
// shown), read again with the frames of a run.
#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <optional>

#include "ui/window_part.h"
#include "view/plan_view.h"

namespace ferlan {

namespace si {
struct TSiModel;
}

class TCellProbe : public QObject {
    Q_OBJECT
public:
    TCellProbe(TWindowServices& window, QObject* parent);

    // The cell at a pointer position: with the plan editor on, in the side,
    // top and front views the cell drawn under it; else by the pick
    // extents (the indices of the axes the view does not map, 1 at first,
    // and the extents the mapped axes are spread over).
    void PickCell(int32_t x, int32_t y, int32_t& i, int32_t& j, int32_t& k) const;
    TPickExtents& PickExtents() { return Pick_; }
    // True when (i, j, k) is a cell of the grid and the arrays hold it
    // (before the first Apply they are empty and every clamped index is 0).
    bool CellInArrays(int32_t i, int32_t j, int32_t k) const;
    // Status panels 3 and 4 for the cell at a pointer position: in the side,
    // top and front views the cell drawn under it, else PickCell's.
    void ShowProbe(int32_t x, int32_t y);
    void ProbePick(int32_t x, int32_t y, int32_t& i, int32_t& j, int32_t& k) const;
    // During a run, each frame asked for: when the pointer rests over the
    // side, top or front view, the probe reads the cell under it again;
    // otherwise the cell panel 3 names is read again (RefreshProbe).
    void FollowProbe();
    // Panel 4 reads again the cell that panel 3 names (after a frame, a new
    // calculation, a load); a cell the grid no longer holds is forgotten.
    void RefreshProbe();
    // Status panels 3 and 4 for cell (i, j, k): its indices, and its values
    // for the fields shown, whatever else is on, in six digits (every digit
    // in the tool tip); nothing in panel 4 when no field is shown.
    void ShowProbeCell(int32_t i, int32_t j, int32_t k);

private:
    // An SI project's values in its units (si_run.cpp).
    void ShowSiProbe(const si::TSiModel& m, int32_t i, int32_t j, int32_t k);
    TWindowServices& Window_;
    TPickExtents Pick_;
    // The cell status panel 3 names, if any.
    std::optional<std::array<int32_t, 3>> ProbedCell_;
};

}  // namespace ferlan
