// A field seen without owning it: where its first plane starts, the
// distances between neighbouring i and j, and the grid's index of that
// first plane. A whole-grid TMatrix gives a view whose first plane is 0;
// a slab of planes Lo..Hi with one halo plane on each side gives one whose
// first plane is Lo - 1. Either way the view is addressed by the grid's
// own (i, j, k), so the same plane and row kernels (plane_kernels.h) run
// on both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "solver/model.h"

namespace ferlan {

template <typename E>
struct TArrayView {
    E* base = nullptr;             // element (i0, 0, 0)
    ptrdiff_t sI = 0, sJ = 0;      // elements between neighbouring i, j
    int32_t i0 = 0;                // the grid's index of the first plane held

    // Start of the k line (i, j).
    E* Row(int32_t i, int32_t j) const { return base + ptrdiff_t(i - i0) * sI + ptrdiff_t(j) * sJ; }
    E& operator()(int32_t i, int32_t j, int32_t k) const { return Row(i, j)[k]; }
    // Element offset of (i, j, k) from base.
    size_t At(int32_t i, int32_t j, int32_t k) const {
        return size_t(ptrdiff_t(i - i0) * sI + ptrdiff_t(j) * sJ + k);
    }
};

using TFieldView = TArrayView<double>;
using TCellView = TArrayView<const uint8_t>;

template <typename E>
TArrayView<E> ViewOf(TArray3<E>& a, int32_t i0 = 0) {
    return {a.v.data(), ptrdiff_t(a.strideI()), ptrdiff_t(a.strideJ()), i0};
}
template <typename E>
TArrayView<const E> ViewOf(const TArray3<E>& a, int32_t i0 = 0) {
    return {a.v.data(), ptrdiff_t(a.strideI()), ptrdiff_t(a.strideJ()), i0};
}

// The fields of one calculation as the kernels see them, with the sizes,
// the interior bounds, the time step and the sweep coefficients. Every
// field view shares the same strides and first plane; the planes the
// kernels may be asked to compute are those the views hold.
struct TGridView {
    int32_t N1 = 0, N2 = 0, N3 = 0, M1 = 0, M2 = 0, M3 = 0;
    double dT = 0.0;
    const double *Alpha1 = nullptr, *Alpha2 = nullptr, *Alpha3 = nullptr;
    // The fields by TFieldId (the rows of kFieldTable); whoever makes a
    // view fills them from the table.
    TFieldView Fields[kFieldCount];
    TCellView Cells;  // may start at another plane than the fields

    const TFieldView& operator[](TFieldId f) const { return Fields[int(f)]; }
    // The kernels' names of the fields.
    const TFieldView& U1() const { return (*this)[TFieldId::U1]; }
    const TFieldView& U2() const { return (*this)[TFieldId::U2]; }
    const TFieldView& U3() const { return (*this)[TFieldId::U3]; }
    const TFieldView& P() const { return (*this)[TFieldId::P]; }
    const TFieldView& Rho() const { return (*this)[TFieldId::Rho]; }
    const TFieldView& T() const { return (*this)[TFieldId::T]; }
    const TFieldView& Work() const { return (*this)[TFieldId::Work]; }
    const TFieldView& Incr() const { return (*this)[TFieldId::Incr]; }
    const TFieldView& Fuel() const { return (*this)[TFieldId::Fuel]; }
};

// The whole grid of a model.
inline TGridView GridViewOf(TModel& m) {
    TGridView g;
    g.N1 = m.N1, g.N2 = m.N2, g.N3 = m.N3, g.M1 = m.M1, g.M2 = m.M2, g.M3 = m.M3;
    g.dT = m.dT;
    g.Alpha1 = m.Alpha1.data(), g.Alpha2 = m.Alpha2.data(), g.Alpha3 = m.Alpha3.data();
    for (int f = 0; f < kFieldCount; ++f) g.Fields[f] = ViewOf(FieldOf(m, f));
    g.Cells = ViewOf(static_cast<const TBMatrix&>(m.Cells));
    return g;
}

}  // namespace ferlan
