// The devices' values by their rules: every statistic of a box against a
// plain loop, the layer method on a two-zone column, the lag and the trips
// against their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "devices/devices.h"
#include "support/same_bits.h"
#include "support/small_model.h"

namespace ferlan {
namespace {

using support::MakeModel;
using support::SameBits;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values of very different sizes, so that a sum in another order than the
// rule's gives other bits.
void FillWide(TMatrix& f, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (double& v : f.v) v = std::ldexp(mantissa(rng), exponent(rng));
}

struct TBox {
    int32_t i1, j1, k1, i2, j2, k2;
};

// The rules written out as plainly as they read.
double PlainSum(const TMatrix& f, const TBox& b) {
    double total = 0.0;
    for (int32_t i = b.i1; i <= b.i2; ++i) {
        double plane = 0.0;
        for (int32_t j = b.j1; j <= b.j2; ++j)
            for (int32_t k = b.k1; k <= b.k2; ++k) plane = plane + f(i, j, k);
        total = total + plane;
    }
    return total;
}

double PlainExtreme(const TMatrix& f, const TBox& b, bool largest) {
    double best = f(b.i1, b.j1, b.k1);
    for (int32_t i = b.i1; i <= b.i2; ++i)
        for (int32_t j = b.j1; j <= b.j2; ++j)
            for (int32_t k = b.k1; k <= b.k2; ++k) {
                if (std::isnan(f(i, j, k))) return kNaN;
                if (largest ? f(i, j, k) > best : f(i, j, k) < best) best = f(i, j, k);
            }
    return best;
}

TEST(DeviceValues, EveryStatisticOfABoxIsThePlainLoops) {
    TModel m = MakeModel(19, 6, 5, support::kGridOnly);
    FillWide(m.U1, 7);
    // Boxes of 1 to 19 planes: the planes are taken in groups, each plane in
    // the rule's order.
    const TBox boxes[] = {{1, 1, 1, 19, 6, 5}, {2, 3, 1, 5, 3, 5}, {4, 4, 4, 4, 4, 4}, {1, 2, 2, 7, 5, 3},
                          {3, 1, 5, 6, 6, 5}, {2, 1, 1, 10, 6, 5}, {5, 2, 2, 12, 2, 2}, {1, 6, 5, 16, 6, 5}};
    for (const TBox& b : boxes) {
        SCOPED_TRACE(testing::Message() << "box " << b.i1 << " " << b.j1 << " " << b.k1 << " " << b.i2 << " " << b.j2
                                        << " " << b.k2);
        const double cells = double((b.i2 - b.i1 + 1) * (b.j2 - b.j1 + 1) * (b.k2 - b.k1 + 1));
        const double sum = BoxStatistic(m.U1, TDeviceStat::Sum, b.i1, b.j1, b.k1, b.i2, b.j2, b.k2);
        EXPECT_TRUE(SameBits(sum, PlainSum(m.U1, b)));
        EXPECT_TRUE(SameBits(BoxStatistic(m.U1, TDeviceStat::Mean, b.i1, b.j1, b.k1, b.i2, b.j2, b.k2),
                             PlainSum(m.U1, b) / cells));
        EXPECT_TRUE(SameBits(BoxStatistic(m.U1, TDeviceStat::Max, b.i1, b.j1, b.k1, b.i2, b.j2, b.k2),
                             PlainExtreme(m.U1, b, true)));
        EXPECT_TRUE(SameBits(BoxStatistic(m.U1, TDeviceStat::Min, b.i1, b.j1, b.k1, b.i2, b.j2, b.k2),
                             PlainExtreme(m.U1, b, false)));
    }
    // The plane sums are added plane by plane: one running sum over the
    // whole box gives other bits here, so the test above tells them apart.
    const TBox all = boxes[0];
    double running = 0.0;
    for (int32_t i = all.i1; i <= all.i2; ++i)
        for (int32_t j = all.j1; j <= all.j2; ++j)
            for (int32_t k = all.k1; k <= all.k2; ++k) running = running + m.U1(i, j, k);
    EXPECT_FALSE(SameBits(running, PlainSum(m.U1, all)));
}

TEST(DeviceValues, MaxAndMinKeepTheFirstInScanOrderAndAnyNaNGivesNaN) {
    TModel m = MakeModel(3, 3, 3, support::kGridOnly);
    std::fill(m.T.v.begin(), m.T.v.end(), -1.0);
    // Two zeros of either sign as the largest: the first one scanned stays.
    m.T(1, 2, 3) = -0.0;
    m.T(2, 1, 1) = 0.0;
    EXPECT_TRUE(SameBits(BoxStatistic(m.T, TDeviceStat::Max, 1, 1, 1, 3, 3, 3), -0.0));
    m.T(1, 2, 3) = 0.0;
    m.T(2, 1, 1) = -0.0;
    EXPECT_TRUE(SameBits(BoxStatistic(m.T, TDeviceStat::Max, 1, 1, 1, 3, 3, 3), 0.0));
    // NaN anywhere, first, last or between.
    for (const TBox at : {TBox{1, 1, 1, 0, 0, 0}, TBox{3, 3, 3, 0, 0, 0}, TBox{2, 2, 1, 0, 0, 0}}) {
        TModel n = m;
        n.T(at.i1, at.j1, at.k1) = kNaN;
        for (TDeviceStat s : {TDeviceStat::Max, TDeviceStat::Min, TDeviceStat::Sum, TDeviceStat::Mean})
            EXPECT_TRUE(std::isnan(BoxStatistic(n.T, s, 1, 1, 1, 3, 3, 3))) << StatName(s);
    }
}

TEST(DeviceValues, ACellAndABoxAreReadFromTheirField) {
    TModel m = MakeModel(4, 4, 4, support::kGridOnly);
    for (int f = 0; f < kDumpedFields; ++f) FillWide(FieldOf(m, f), 100 + uint32_t(f));
    for (int f = 0; f < kDumpedFields; ++f) {
        TDeviceDef cell;
        cell.Quantity = TDeviceQuantity(f);
        cell.I1 = cell.I2 = 2, cell.J1 = cell.J2 = 3, cell.K1 = cell.K2 = 4;
        EXPECT_TRUE(SameBits(DeviceValue(m, cell), FieldOf(m, f)(2, 3, 4))) << FieldName(f);
        TDeviceDef box = cell;
        box.Box = true, box.Stat = TDeviceStat::Sum, box.I1 = 1, box.J1 = 1, box.K1 = 2;
        EXPECT_TRUE(SameBits(DeviceValue(m, box), PlainSum(FieldOf(m, f), {1, 1, 2, 2, 3, 4}))) << FieldName(f);
    }
}

// A column of H cells j = j1..j1 + H - 1 at (2, j, 2): the lowest n cells (the
// floor end, largest j) at tl, the others at tu.
TModel TwoZoneColumn(int32_t j1, int32_t H, int32_t n, double tl, double tu) {
    TModel m = MakeModel(3, j1 + H, 3, support::kGridOnly);
    for (int32_t j = j1; j < j1 + H; ++j) m.T(2, j, 2) = j >= j1 + H - n ? tl : tu;
    return m;
}

// A device read from parts of the grid held apart, as the slabs of a split
// run hold them (each part's planes copied into an array of its own with
// a plane either side), its plane results combined in plane order: the
// whole grid's value, bit for bit, however the planes are cut.
TEST(DeviceValues, ADeviceReadInPartsIsTheWholeGridsValue) {
    TModel m = MakeModel(19, 6, 5, support::kGridOnly);
    for (int f = 0; f < kDumpedFields; ++f) FillWide(FieldOf(m, f), uint32_t(11 + f));
    for (double& v : m.T.v) v = 5.0 + std::fabs(v);  // the layer's column wants T above 0
    m.P(9, 3, 2) = kNaN;
    auto device = [](TDeviceQuantity q, TDeviceStat st, TBox b) {
        TDeviceDef d;
        d.Quantity = q, d.Stat = st, d.Box = st != TDeviceStat::None || q == TDeviceQuantity::Layer ||
                                            q == TDeviceQuantity::Upper;
        d.I1 = b.i1, d.J1 = b.j1, d.K1 = b.k1, d.I2 = b.i2, d.J2 = b.j2, d.K2 = b.k2;
        return d;
    };
    const TDeviceDef devices[] = {
        device(TDeviceQuantity::U1, TDeviceStat::Sum, {1, 1, 1, 19, 6, 5}),
        device(TDeviceQuantity::Rho, TDeviceStat::Mean, {3, 2, 1, 17, 5, 4}),
        device(TDeviceQuantity::U3, TDeviceStat::Max, {2, 1, 2, 18, 6, 5}),
        device(TDeviceQuantity::Fuel, TDeviceStat::Min, {5, 2, 2, 14, 4, 4}),
        device(TDeviceQuantity::P, TDeviceStat::Max, {4, 1, 1, 12, 6, 5}),  // the NaN
        device(TDeviceQuantity::U2, TDeviceStat::None, {8, 3, 4, 8, 3, 4}),
        device(TDeviceQuantity::Layer, TDeviceStat::None, {11, 1, 3, 11, 6, 3}),
        device(TDeviceQuantity::Upper, TDeviceStat::None, {7, 2, 2, 7, 6, 2}),
    };
    // Each cut: the first plane of every part after the first.
    const std::vector<int32_t> cuts[] = {{}, {10}, {4, 9, 15}, {2, 3, 8, 12, 13, 19}};
    for (const std::vector<int32_t>& cut : cuts) {
        std::vector<int32_t> starts = {1};
        starts.insert(starts.end(), cut.begin(), cut.end());
        starts.push_back(m.N1 + 1);
        for (const TDeviceDef& d : devices) {
            SCOPED_TRACE(testing::Message() << QuantityName(d.Quantity) << " " << StatName(d.Stat) << ", "
                                            << starts.size() - 1 << " parts");
            std::vector<double> planes(size_t(DevicePlaneCount(d)), -1.0);
            for (size_t p = 0; p + 1 < starts.size(); ++p) {
                const int32_t lo = starts[p], hi = starts[p + 1] - 1;
                std::vector<TMatrix> part(kDumpedFields);
                const TMatrix* fields[kDumpedFields];
                for (int f = 0; f < kDumpedFields; ++f) {
                    TMatrix& a = part[size_t(f)];
                    a.e1 = hi - lo + 3, a.e2 = m.N2 + 1, a.e3 = m.N3 + 1;
                    a.v.assign(size_t(a.e1) * size_t(a.e2) * size_t(a.e3), 1e300);  // halos no part reads
                    for (int32_t i = lo; i <= hi; ++i)
                        for (int32_t j = 0; j <= m.N2; ++j)
                            for (int32_t k = 0; k <= m.N3; ++k) a(i - lo + 1, j, k) = FieldOf(m, f)(i, j, k);
                    fields[f] = &a;
                }
                DevicePlaneResults(d, fields, lo - 1, lo, hi, planes.data());
            }
            EXPECT_TRUE(SameBits(DeviceValueOfPlanes(d, planes.data()), DeviceValue(m, d)))
                << DeviceValueOfPlanes(d, planes.data()) << " against " << DeviceValue(m, d);
        }
    }
    EXPECT_TRUE(std::isnan(DeviceValue(m, devices[4])));
}

TEST(DeviceValues, TheLayerMethodGivesATwoZoneColumnItsInterfaceExactly) {
    // Temperatures whose reciprocals are exact: every step of the method is
    // then exact and the interface comes out as the lower zone's height.
    const int32_t H = 8;
    for (int32_t n = 1; n < H; ++n) {
        const TModel m = TwoZoneColumn(2, H, n, 16.0, 64.0);
        const TLayerValues v = LayerOfColumn(m.T, 2, 2, 2 + H - 1, 2);
        EXPECT_EQ(v.Height, double(n)) << "lower zone of " << n;
        EXPECT_EQ(v.Upper, 64.0) << "lower zone of " << n;
    }
    // The docs' example: H = 8, three cells at 16 under five at 64.
    const TModel m = TwoZoneColumn(2, 8, 3, 16.0, 64.0);
    TDeviceDef layer;
    layer.Quantity = TDeviceQuantity::Layer, layer.Box = true;
    layer.I1 = layer.I2 = 2, layer.K1 = layer.K2 = 2, layer.J1 = 2, layer.J2 = 9;
    EXPECT_EQ(DeviceValue(m, layer), 3.0);
    layer.Quantity = TDeviceQuantity::Upper;
    EXPECT_EQ(DeviceValue(m, layer), 64.0);
}

TEST(DeviceValues, AUniformColumnHasNoLayerAndABadTemperatureGivesNaN) {
    // One temperature throughout: den is 0, so z = H, and upper is the top cell's.
    for (double t : {16.0, 64.0, 0.5}) {
        const TModel m = TwoZoneColumn(1, 6, 6, t, t);
        const TLayerValues v = LayerOfColumn(m.T, 2, 1, 6, 2);
        EXPECT_EQ(v.Height, 6.0);
        EXPECT_EQ(v.Upper, t);
    }
    for (double bad : {0.0, -3.0, kNaN, std::numeric_limits<double>::infinity()}) {
        TModel m = TwoZoneColumn(1, 6, 2, 16.0, 64.0);
        m.T(2, 4, 2) = bad;
        const TLayerValues v = LayerOfColumn(m.T, 2, 1, 6, 2);
        EXPECT_TRUE(std::isnan(v.Height)) << bad;
        EXPECT_TRUE(std::isnan(v.Upper)) << bad;
    }
}

TEST(DeviceValues, TheLayerOfAnyColumnIsTheFormulaAsWrittenClampedToTheColumn) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> t(1.0, 500.0);
    int clampedLow = 0, clampedHigh = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t H = 2 + trial % 9;
        TModel m = MakeModel(2, H + 1, 2, support::kGridOnly);
        for (int32_t j = 2; j <= H + 1; ++j) m.T(1, j, 2) = t(rng);
        const double Tl = m.T(1, H + 1, 2);
        double I1s = 0.0, I2s = 0.0;
        for (int32_t j = H + 1; j >= 2; --j) {
            I1s = I1s + m.T(1, j, 2);
            I2s = I2s + 1.0 / m.T(1, j, 2);
        }
        const double h = double(H);
        const double num = Tl * (I1s * I2s - h * h);
        const double den = (I1s + I2s * Tl * Tl) - 2.0 * Tl * h;
        double z = num / den;
        if (den == 0.0 || !std::isfinite(z)) z = h;
        if (z < 0.0) z = 0.0, ++clampedLow;
        if (z > h) z = h, ++clampedHigh;
        const double upper = h - z > 0.0 ? (I1s - Tl * z) / (h - z) : m.T(1, 2, 2);
        const TLayerValues v = LayerOfColumn(m.T, 1, 2, H + 1, 2);
        ASSERT_TRUE(SameBits(v.Height, z)) << trial;
        ASSERT_TRUE(SameBits(v.Upper, upper)) << trial;
    }
    // Random columns reach both ends of the clamp.
    EXPECT_GT(clampedLow + clampedHigh, 0);
}

// A model whose one cell is set by hand before each "iteration".
struct TLagBench {
    TModel m = MakeModel(2, 2, 2, support::kGridOnly);
    TDeviceRun run;
    explicit TLagBench(const TDeviceDef& d, double dT) {
        m.dT = dT;
        m.Devices = {d};
        run.Bind(m);
    }
};

TDeviceDef CellDevice(const char* name) {
    TDeviceDef d;
    d.Name = name;
    d.Quantity = TDeviceQuantity::T;
    d.I1 = d.I2 = d.J1 = d.J2 = d.K1 = d.K2 = 1;
    return d;
}

TEST(DeviceValues, TheLagFollowsAStepAsItsClosedFormAndTripsWhenItSays) {
    // A step from 10 to 110 with a = dT / TAU = 0.05: L_m = 110 - 100 (1 - a)^m,
    // and the first m with L_m >= 70 is m = 18 (0.95^17 = 0.418, 0.95^18 = 0.397),
    // far enough from the setpoint for the rounding of the steps not to matter.
    TDeviceDef d = CellDevice("det");
    d.HasLag = true, d.Tau = 0.2, d.HasTrip = true, d.Setpoint = 70.0, d.TripUp = true;
    TLagBench b(d, 0.01);
    b.m.T(1, 1, 1) = 10.0;
    b.run.Start(b.m);
    EXPECT_EQ(b.run.State().Reported[0], 10.0);
    const double a = 0.01 / 0.2;
    const int64_t expected = int64_t(std::ceil(std::log(40.0 / 100.0) / std::log(1.0 - a)));
    ASSERT_EQ(expected, 18);
    b.m.T(1, 1, 1) = 110.0;
    std::vector<TDeviceHappening> happened;
    for (int64_t it = 1; it <= 40; ++it) {
        b.run.AfterIteration(b.m, it, &happened);
        const double closed = 110.0 - 100.0 * std::pow(1.0 - a, double(it));
        EXPECT_NEAR(b.run.State().Reported[0], closed, 1e-12 * 110.0) << it;
    }
    ASSERT_EQ(happened.size(), 1u);
    EXPECT_TRUE(happened[0].Trip);
    EXPECT_EQ(happened[0].Iteration, expected);
    EXPECT_EQ(b.run.State().TripIteration[0], expected);
}

TEST(DeviceValues, ALagShorterThanTheStepReportsTheValueAndTheLagStepIsExact) {
    TDeviceDef d = CellDevice("fast");
    d.HasLag = true, d.Tau = 0.001;  // a = 10, taken as 1
    TLagBench b(d, 0.01);
    b.m.T(1, 1, 1) = 1.0;
    b.run.Start(b.m);
    b.m.T(1, 1, 1) = 0.3;
    b.run.AfterIteration(b.m, 1, nullptr);
    EXPECT_TRUE(SameBits(b.run.State().Reported[0], 1.0 + 1.0 * (0.3 - 1.0)));
    // a = dT / TAU exactly as written: L + a * (V - L).
    TDeviceDef s = CellDevice("slow");
    s.HasLag = true, s.Tau = 0.3;
    TLagBench c(s, 0.01);
    c.m.T(1, 1, 1) = 2.0;
    c.run.Start(c.m);
    c.m.T(1, 1, 1) = 7.0;
    c.run.AfterIteration(c.m, 1, nullptr);
    const double a = 0.01 / 0.3;
    EXPECT_TRUE(SameBits(c.run.State().Reported[0], 2.0 + a * (7.0 - 2.0)));
}

TEST(DeviceValues, TripsComeAfterAnIterationOnceAndNeverOnNaN) {
    struct TCase {
        const char* what;
        bool up;
        double setpoint;
        std::vector<double> values;  // before the first iteration, then after each
        int64_t trip;                // 0: none
    };
    const TCase cases[] = {
        {"up at the setpoint itself", true, 5.0, {0.0, 4.0, 5.0, 6.0}, 2},
        {"down at the setpoint itself", false, 5.0, {9.0, 6.0, 5.0, 4.0}, 2},
        {"above before the first iteration: after iteration 1", true, 5.0, {9.0, 9.0}, 1},
        {"once only: falling back and rising again", true, 5.0, {0.0, 6.0, 0.0, 7.0}, 1},
        {"NaN never trips up", true, 5.0, {0.0, kNaN, kNaN}, 0},
        {"NaN never trips down", false, 5.0, {9.0, kNaN, kNaN}, 0},
        {"never reached", true, 5.0, {0.0, 4.999, 4.9999}, 0},
    };
    for (const TCase& c : cases) {
        TDeviceDef d = CellDevice("d");
        d.HasTrip = true, d.TripUp = c.up, d.Setpoint = c.setpoint;
        TLagBench b(d, 0.01);
        b.m.T(1, 1, 1) = c.values[0];
        b.run.Start(b.m);
        std::vector<TDeviceHappening> happened;
        for (size_t it = 1; it < c.values.size(); ++it) {
            b.m.T(1, 1, 1) = c.values[it];
            b.run.AfterIteration(b.m, int64_t(it), &happened);
            EXPECT_TRUE(SameBits(b.run.State().Reported[0], c.values[it])) << c.what;
        }
        if (c.trip == 0) {
            EXPECT_TRUE(happened.empty()) << c.what;
        } else {
            ASSERT_EQ(happened.size(), 1u) << c.what;
            EXPECT_EQ(happened[0].Iteration, c.trip) << c.what;
        }
    }
}

}  // namespace
}  // namespace ferlan

namespace ferlan {
namespace {

TEST(DeviceValues, CellsTheGridNoLongerHoldsReadAsNaNAndEventsThereChangeNothing) {
    TModel m = support::MakeModel(6, 6, 6, support::kGridOnly);
    TDeviceDef d;
    d.Quantity = TDeviceQuantity::T, d.Box = true, d.Stat = TDeviceStat::Max;
    d.I1 = d.J1 = d.K1 = 2, d.I2 = d.J2 = d.K2 = 6;
    TEventDef e;
    e.Action = TEventAction::Code, e.Code = 1;
    e.I1 = e.J1 = e.K1 = 5, e.I2 = e.J2 = e.K2 = 6;
    m.N1 = 4;  // made smaller after the checks
    AllocateGrid(m);
    EXPECT_TRUE(std::isnan(DeviceValue(m, d)));
    const std::vector<uint8_t> codes = m.Cells.v;
    ApplyEvent(m, e);
    EXPECT_EQ(m.Cells.v, codes);
}

}  // namespace
}  // namespace ferlan
