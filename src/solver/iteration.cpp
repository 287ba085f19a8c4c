// One calculation iteration and the check that guards it.
#include "solver/model.h"

namespace ferlan {

bool BoundsMatchArrays(const TModel& m) {
    auto fits = [](const TMatrix& a, const TModel& md) {
        return a.e1 == md.N1 + 1 && a.e2 == md.N2 + 1 && a.e3 == md.N3 + 1;
    };
    if (!m.BoundsCurrent) return false;
    if (m.M1 != m.N1 - 1 || m.M2 != m.N2 - 1 || m.M3 != m.N3 - 1) return false;
    if (m.N1 < 1 || m.N2 < 1 || m.N3 < 1) return false;
    return fits(m.U1, m) && fits(m.U2, m) && fits(m.U3, m) && fits(m.P, m) && fits(m.Rho, m) &&
           fits(m.T, m) && fits(m.Work, m) && fits(m.Incr, m) && fits(m.Fuel, m) &&
           m.Cells.e1 == m.N1 + 1 && m.Cells.e2 == m.N2 + 1 && m.Cells.e3 == m.N3 + 1 &&
           m.Alpha1.size() == static_cast<size_t>(m.N1 + 1) &&
           m.Alpha2.size() == static_cast<size_t>(m.N2 + 1) &&
           m.Alpha3.size() == static_cast<size_t>(m.N3 + 1);
}

bool CalcIteration(TModel& m) {
    if (!BoundsMatchArrays(m)) return false;
    TransportStep(m);
    for (int pass = 0; pass < 2; ++pass) {
        ComputeDivergence(m);
        UpdatePressure(m);
        Combustion(m);
    }
    return true;
}

}  // namespace ferlan
