// The plane kernels on a slab of planes with one halo plane on each side,
// addressed through a view whose first plane is not 0, against the same
// kernels on the whole grid: every value of the slab's planes bit for bit.
// A view that adds its first plane once too often or not at all, a halo
// read from the wrong side or a stride taken from the wrong axis shows.
// The four-double vectors of the sweep kernels pass between inline helpers
// only (see src/solver/CMakeLists.txt).
#pragma GCC diagnostic ignored "-Wpsabi"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "solver/field_view.h"
#include "solver/plane_kernels.h"
#include "support/distinct_model.h"
#include "support/same_bits.h"

namespace ferlan {
namespace {

using support::DistinctModel;
using support::SameBits;

// Planes lo - 1 .. hi + 1 of a whole grid's fields and codes, the planes
// beyond the grid NaN (codes 0), and the views of the kernels on them.
struct TSlabCopy {
    TMatrix field[kFieldCount];
    std::vector<uint8_t> cells;
    TGridView g;

    TSlabCopy(TModel& m, int32_t lo, int32_t hi) {
        const size_t plane = m.U1.strideI();
        const int32_t planes = hi - lo + 3;
        for (int f = 0; f < kFieldCount; ++f) {
            TMatrix& a = field[f];
            a.e1 = planes, a.e2 = m.U1.e2, a.e3 = m.U1.e3;
            a.v.assign(size_t(planes) * plane, std::numeric_limits<double>::quiet_NaN());
            for (int32_t i = lo - 1; i <= hi + 1; ++i)
                if (i >= 0 && i <= m.N1)
                    std::copy_n(FieldOf(m, f).line(i, 0), plane, a.v.data() + size_t(i - lo + 1) * plane);
        }
        cells.assign(size_t(planes) * plane, 0);
        for (int32_t i = lo - 1; i <= hi + 1; ++i)
            if (i >= 0 && i <= m.N1) std::copy_n(m.Cells.line(i, 0), plane, cells.data() + size_t(i - lo + 1) * plane);
        g = GridViewOf(m);
        for (int f = 0; f < kFieldCount; ++f) g.Fields[f] = ViewOf(field[f], lo - 1);
        g.Cells = TCellView{cells.data(), ptrdiff_t(plane), ptrdiff_t(m.U1.strideJ()), lo - 1};
    }
};

// The kernels of one iteration's kinds, plane by plane over planes lo..hi
// of the grid that g sees, with scratch for the sweeps; returns the heat of
// the combustion, planes added in order.
double RunKernels(const TGridView& g, int32_t lo, int32_t hi) {
    std::vector<double> scratch(detail::PlaneSweepScratch(g));
    const int32_t a = std::max(2, lo), b = std::min(g.M1, hi);
    for (int32_t i = a; i <= b; ++i) detail::ExplicitPlane(g, g.T(), g.Incr(), i, 1.0);
    for (int32_t q = a; q <= b; ++q) detail::SweepXForward(g, g.T(), g.Incr(), g.Work(), q, 2, g.M2);
    for (int32_t q = std::min(hi, g.N1); q >= std::max(lo + 1, 2); --q)
        detail::SweepXBack(g, g.T(), g.Work(), q, 2, g.M2);
    double heat = 0.0;
    for (int32_t i = a; i <= b; ++i) {
        detail::ExplicitPlane(g, g.Rho(), g.Incr(), i, 0.5);
        detail::YSweepPlane(g, g.Rho(), g.Incr(), i, nullptr, scratch.data());
        detail::ZSweepPlane(g, g.Rho(), g.Incr(), i, nullptr, scratch.data() + detail::ZSweepOffset(g));
        detail::DivergencePlane(g, i);
        detail::DensityPressurePlane(g, i);
        detail::CopyFacesInPlane(g, g.P(), i);
        detail::FeedFirePlane(g, i, 0.25);
    }
    for (int32_t i = a; i <= b; ++i) {
        detail::MomentumPlane(g, i);
        heat += detail::CombustionPlane(g, i);
    }
    return heat;
}

TEST(FieldView, SlabWithHalosGivesTheWholeGridsBits) {
    const struct {
        int32_t n1, n2, n3, lo, hi;
    } cases[] = {
        {9, 8, 12, 1, 3},  // the first slab: plane 1 and no lower neighbour
        {9, 8, 12, 4, 6},  // a middle slab
        {9, 8, 12, 7, 9},  // the last slab
        {9, 8, 12, 1, 9},  // the whole grid as one slab
        {9, 6, 4, 3, 5},   // rows too short for the vector kernels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n1 << "x" << c.n2 << "x" << c.n3 << " planes " << c.lo << ".." << c.hi);
        TModel whole = DistinctModel(c.n1, c.n2, c.n3);
        whole.M1 = c.n1 - 1, whole.M2 = c.n2 - 1, whole.M3 = c.n3 - 1;
        whole.dT = 0.01;
        SweepCoefficients(whole.Alpha1, whole.M1);
        SweepCoefficients(whole.Alpha2, whole.M2);
        SweepCoefficients(whole.Alpha3, whole.M3);
        for (TFieldId f : {TFieldId::Work, TFieldId::Incr}) std::fill(FieldOf(whole, f).v.begin(), FieldOf(whole, f).v.end(), 0.0);
        TSlabCopy slab(whole, c.lo, c.hi);
        const double wholeHeat = RunKernels(GridViewOf(whole), c.lo, c.hi);
        const double slabHeat = RunKernels(slab.g, c.lo, c.hi);
        EXPECT_TRUE(SameBits(wholeHeat, slabHeat)) << wholeHeat << " " << slabHeat;
        EXPECT_GT(wholeHeat, 0.0);
        int differ = 0, notANumber = 0;
        for (int f = 0; f < kDumpedFields; ++f) {
            const TFieldView s = ViewOf(slab.field[f], c.lo - 1);
            for (int32_t i = c.lo; i <= c.hi; ++i)
                for (int32_t j = 1; j <= c.n2; ++j)
                    for (int32_t k = 1; k <= c.n3; ++k) {
                        const double w = FieldOf(whole, f)(i, j, k);
                        differ += !SameBits(w, s(i, j, k));
                        notANumber += std::isnan(w);
                    }
        }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(notANumber, 0);
    }
}

}  // namespace
}  // namespace ferlan
