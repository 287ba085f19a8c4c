// The SI model's verification and validation cases, as a table of case,
// quantity, expected, measured, tolerance and pass, in Markdown.
//
//   si_validation [--fast] [--out FILE] [--plume [--fine]] [--cs C] [--filling]
//
// --plume runs the plume cases alone (--fine: at 0.05 m), --cs sets their
// Smagorinsky constant; --filling runs the filling room alone.
// Without --fast every case runs as docs/validation.md describes it
// (about 20 minutes on six threads, most of it the plume at 0.05 m);
// --fast runs shortened forms of the cases that check the method (at
// rest, energy, divergence, restart) in some seconds, for the test suite. The exit status is 1 when a row of a fast
// case fails; the rows of the validation against correlations are
// reported whatever they measure.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "project/project_file.h"
#include "si/si_files.h"
#include "si/si_model.h"

using namespace ferlan;
using namespace ferlan::si;

namespace {

struct TRow {
    std::string Case, Quantity, Expected, Measured, Tolerance;
    bool Pass;
    bool Checked;  // a failure makes the exit status 1
};
std::vector<TRow> g_rows;
double g_cs = 0.0;  // --cs: the Smagorinsky constant of the plume's runs (0: the model's)
std::vector<std::string> g_notes;

std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

void Row(const std::string& c, const std::string& q, const std::string& e, const std::string& m,
         const std::string& t, bool pass, bool checked = true) {
    g_rows.push_back({c, q, e, m, t, pass, checked});
    std::fprintf(stderr, "%s | %s | %s | %s | %s | %s\n", c.c_str(), q.c_str(), e.c_str(), m.c_str(), t.c_str(),
                 pass ? "yes" : "no");
}

TModel ExampleRoom() {
    TModel m;
    StartUpModel(m, 100, 50, 50, 0.01);
    LoadProjectFile(FERLAN_EXAMPLES "/room.zvp", m, '.');
    m.Si = TModel::TSiSettings{};
    m.Si.Si = true;
    m.FirePeak = m.FireGrowth = m.FireEnd = 0.0;
    return m;
}

double AmbientKelvin(const TSiModel& m) { return m.Settings.AmbientTemperature + kKelvin; }

double MaxSpeed(const TSiModel& m) {
    double most = 0.0;
    for (int d = 0; d < 3; ++d)
        for (double u : m.U[d]) most = std::max(most, std::abs(u));
    return most;
}

// --- 1. At rest ----------------------------------------------------------
void AtRest(bool fast) {
    const int steps = fast ? 100 : 1000;
    const std::string name = "1. At rest (sealed example room, " + std::to_string(steps) + " steps)";
    {
        TSiModel m = MakeSiModel(ExampleRoom());
        double worst = 0.0;
        for (int s = 0; s < steps; ++s) SiStep(m), worst = std::max(worst, MaxSpeed(m));
        Row(name, "max |u| with T = T0", "0 exactly", Fmt("%.3g m/s", worst), "0", worst == 0.0);
    }
    {
        TSiModel m = MakeSiModel(ExampleRoom());
        for (size_t c = 0; c < m.Theta.size(); ++c)
            if (m.Kind[c] == kGas) m.Theta[c] = 100.0;
        double worst = 0.0;
        for (int s = 0; s < steps; ++s) SiStep(m), worst = std::max(worst, MaxSpeed(m));
        Row(name, "max |u| with T = T0 + 100 K", "≤ 1e-3 m/s", Fmt("%.3g m/s", worst), "1e-3 m/s", worst <= 1e-3);
    }
}

// --- 2. and 3. Energy and divergence ---------------------------------------
void Energy(bool fast) {
    const double seconds = fast ? 1.0 : 60.0;
    struct TFire {
        const char* name;
        double peak, growth;
    };
    double worstDiv = 0.0, tolerance = 0.0;
    for (const TFire& f : {TFire{"steady 50 kW", 50.0, 0.0}, TFire{"medium t² (0.0117 kW/s²)", 1000.0, 0.0117}}) {
        TModel room = ExampleRoom();
        room.FirePeak = f.peak, room.FireGrowth = f.growth;
        TSiModel m = MakeSiModel(room);
        while (m.Time < seconds) {
            SiStep(m, seconds - m.Time);
            worstDiv = std::max(worstDiv, m.Last.Divergence);
        }
        tolerance = m.Numerics.Tolerance;
        const double heat = SiGasHeat(m), rel = std::abs(heat - m.Released) / m.Released;
        Row("2. Energy (sealed example room, " + std::string(f.name) + ", " + Fmt("%g", seconds) + " s)",
            "gas heat against the convective heat released", Fmt("%.6g kJ", m.Released / 1e3),
            Fmt("%.6g kJ", heat / 1e3) + " (relative " + Fmt("%.1e", rel) + ")", "1e-9 relative", rel <= 1e-9);
    }
    Row("3. Divergence (the runs of case 2, every step)", "max |div u| Δ / max |u| after each projection",
        "≤ tolerance", Fmt("%.2g", worstDiv), Fmt("%g", tolerance), worstDiv <= tolerance);
}

// --- 4. Plume --------------------------------------------------------------
// 3 x 4 x 3 m: floor a wall, the top and the four sides open over their
// whole height (the entrained air comes in from the sides, as round a
// free plume), a 0.4 m square burner in the middle of the floor. 15 s to
// set up, then 40 s of averages: the plume puffs and meanders, and its
// slowest swings take some 10 s. At 0.05 m (eight times the cells, twice
// the steps) 10 s and 20 s, to keep the full run within the hour.
void Plume(double q, double h) {
    const int32_t n1 = int32_t(std::lround(3.0 / h)), n2 = int32_t(std::lround(4.0 / h)), n3 = n1;
    // The burner's cells, centred on the middle of the floor.
    const int32_t b = int32_t(std::lround(0.4 / h)), b0 = n1 / 2 + 1 - b / 2, b1 = b0 + b - 1;
    const int32_t c0 = n1 / 2, c1 = n1 / 2 + 1;  // the central columns
    TModel room;
    StartUpModel(room, n1, n2, n3, 0.01);
    ClearCells(room);
    for (int32_t i = 1; i <= n1; ++i)
        for (int32_t j = 1; j <= n2; ++j)
            for (int32_t k = 1; k <= n3; ++k) {
                uint8_t c = 0;
                if (i == 1 || i == n1 || k == 1 || k == n3 || j == 1) c = 32;
                if (j == n2) c = kWall;
                if (j == n2 - 1 && i >= b0 && i <= b1 && k >= b0 && k <= b1) c = kFireSeat;
                room.Cells(i, j, k) = c;
            }
    room.Si = TModel::TSiSettings{};
    room.Si.Si = true;
    room.Si.CellSize = h;
    room.FirePeak = q;
    TSiModel m = MakeSiModel(room);
    if (g_cs > 0.0) m.Numerics.Smagorinsky = g_cs;
    const double spin = h < 0.075 ? 10.0 : 15.0, average = h < 0.075 ? 20.0 : 40.0;
    while (m.Time < spin) SiStep(m);
    const double qc = (1.0 - m.Settings.RadiativeFraction) * q, D = std::sqrt(4.0 * 0.16 / M_PI);
    const double z0 = 0.083 * std::pow(q, 0.4) - 1.02 * D, flame = 0.235 * std::pow(q, 0.4) - 1.02 * D;
    // The planes of the heat flux, above the flame height, where all of the
    // heat has been released: row j's low face.
    std::vector<int32_t> planes;
    for (double z : {flame + 0.3, 0.5 * (flame + 0.3 + 3.5), 3.5}) planes.push_back(int32_t(std::lround(n2 - 1 - z / h + 1.0)));
    // Time averages of the centreline (the 2 x 2 central columns) and of
    // the heat through the planes, as the step carried it: its advective
    // flux (the model's flux-limited form, from the temperature and the
    // velocities at the step's start) and its diffusive flux.
    std::vector<double> theta(n2 + 1, 0.0), up(n2 + 1, 0.0), flux(planes.size(), 0.0);
    std::vector<double> theta0, v0;
    double time = 0.0;
    const double courant = 1.0 / h;
    auto limited = [](double down, double upw) {
        const double p = down * upw;
        return p > 0.0 ? 2.0 * p / (down + upw) : 0.0;
    };
    while (m.Time < spin + average) {
        theta0 = m.Theta, v0 = m.U[1];
        SiStep(m);
        const double dt = m.Last.Dt;
        time += dt;
        for (int32_t j = 1; j <= n2; ++j) {
            double t = 0.0, v = 0.0;
            for (int32_t i = c0; i <= c1; ++i)
                for (int32_t k = c0; k <= c1; ++k)
                    t += m.Theta[m.Index(i - 1, j - 1, k - 1)], v -= SiFieldValue(m, kSiU2, i, j, k);
            theta[j] += dt * t / 4.0, up[j] += dt * v / 4.0;
        }
        for (size_t p = 0; p < planes.size(); ++p) {
            double f = 0.0;  // towards -j, up
            for (int32_t i = 2; i < n1; ++i)
                for (int32_t k = 2; k < n3; ++k) {
                    const int64_t c = m.Index(i - 1, planes[p] - 1, k - 1), sy = m.Sy;
                    const double a = v0[c];
                    if (a != 0.0) {
                        const int64_t upc = a > 0.0 ? c - sy : c, dn = a > 0.0 ? c : c - sy, uu = a > 0.0 ? c - 2 * sy : c + sy;
                        double value = theta0[upc];
                        if (m.Kind[upc] == kGas && m.Kind[dn] == kGas && m.Kind[uu] == kGas)
                            value += 0.5 * (1.0 - std::abs(a) * dt * courant) *
                                     limited(theta0[dn] - theta0[upc], theta0[upc] - theta0[uu]);
                        f -= a * value;
                    }
                    const double alpha = 0.5 * (m.Nu[c] + m.Nu[c - sy]) / kTurbulentPrandtl;
                    f += alpha * (theta0[c] - theta0[c - sy]) / h;
                }
            flux[p] += dt * f * kRho0 * kCp * h * h;
        }
    }
    const double t0 = AmbientKelvin(m);
    const std::string name = "4. Plume " + Fmt("%g", q) + " kW, D = 0.4 m, Δ = " + Fmt("%g", h) + " m, C_s = " +
                             Fmt("%g", m.Numerics.Smagorinsky) + " (D*/Δ = " +
                             Fmt("%.1f", std::pow(q / (kRho0 * kCp / 1000 * t0 * std::sqrt(kGravity)), 0.4) / h) + ")";
    for (double z : {1.25, 1.75, 2.25, 2.75, 3.25}) {
        if (z < flame) continue;
        // Row j holds z = (n2 - 1 - j + 0.5) h above the floor's top.
        const int32_t j = int32_t(std::lround(n2 - 1 + 0.5 - z / h));
        const double zc = (n2 - 1 - j + 0.5) * h;
        const double dT = 25.0 * std::pow(qc, 2.0 / 3.0) * std::pow(zc - z0, -5.0 / 3.0) * t0 / 293.15;
        const double u0 = 3.4 * std::cbrt(kGravity / (1.005 * kRho0 * t0)) * std::cbrt(qc) * std::pow(zc - z0, -1.0 / 3.0);
        const double mdT = theta[j] / time, mu = up[j] / time;
        Row(name, Fmt("ΔT0 at z = %.2f m", zc), Fmt("%.1f K", dT), Fmt("%.1f K", mdT) + " (" + Fmt("%.2f", mdT / dT) + ")",
            "±30 %", std::abs(mdT / dT - 1.0) <= 0.3, false);
        Row(name, Fmt("u0 at z = %.2f m", zc), Fmt("%.2f m/s", u0), Fmt("%.2f m/s", mu) + " (" + Fmt("%.2f", mu / u0) + ")",
            "±30 %", std::abs(mu / u0 - 1.0) <= 0.3, false);
    }
    for (size_t p = 0; p < planes.size(); ++p) {
        const double f = flux[p] / time / 1000.0;
        Row(name, Fmt("heat through z = %.2f m", (n2 - planes[p]) * h), Fmt("Q_c = %.1f kW", qc),
            Fmt("%.1f kW", f) + " (" + Fmt("%+.1f %%", 100.0 * (f / qc - 1.0)) + ")", "1 %",
            std::abs(f / qc - 1.0) <= 0.01, false);
    }
}

// The layer's interface height above the floor and its upper temperature
// in one column by the integral method (He et al., 1998).
void Layer(const TSiModel& m, int32_t i, int32_t k, int32_t jCeiling, int32_t jFloor, double& zi, double& tu) {
    const double h = m.Settings.CellSize, t0 = AmbientKelvin(m);
    const int32_t rows = jFloor - jCeiling + 1;
    const double H = rows * h;
    double i1 = 0.0, i2 = 0.0;
    std::vector<double> T(static_cast<size_t>(rows));
    for (int32_t r = 0; r < rows; ++r) {
        T[size_t(r)] = t0 + m.Theta[m.Index(i - 1, jFloor - r - 1, k - 1)];
        i1 += T[size_t(r)] * h, i2 += h / T[size_t(r)];
    }
    const double tl = T[0];
    zi = tl * (i1 * i2 - H * H) / (i1 + i2 * tl * tl - 2.0 * tl * H);
    zi = std::clamp(zi, 0.0, H);
    double sum = 0.0, len = 0.0;
    for (int32_t r = 0; r < rows; ++r)
        if ((r + 0.5) * h >= zi) sum += T[size_t(r)] * h, len += h;
    tu = len > 0.0 ? sum / len - kKelvin : tl - kKelvin;
}

// --- 5. A filling room -------------------------------------------------------
// The example room's burner is one cell; the same room is also run with a
// burner of 3 x 3 cells centred on it. The estimates: the filling box of
// the fire's room alone (A1 = 2.2 x 1.8 m²), and a two-stage one: A1 down
// to the door's top (1.1 m above the floor), then the layer stays there
// while the plume's flow at that height fills the other room (A2 = 1.5 x
// 1.8 m²) down to the same height, then both come down together (A1 + A2).
void FillingRoom() {
    const double times[] = {2.0, 4.0, 6.0, 8.0, 10.0, 15.0, 20.0, 30.0, 45.0, 60.0};
    const int nt = int(std::size(times));
    const double qc = 0.65 * 50.0, a1 = 2.2 * 1.8, a2 = 1.5 * 1.8, H = 1.8, door = 1.1;
    // The plume's mass flow at height z above a virtual origin z0, kg/s.
    auto plume = [&](double z, double z0) { return z > z0 ? 0.071 * std::cbrt(qc) * std::pow(z - z0, 5.0 / 3.0) : 0.0; };
    auto twoStage = [&](double z0) {
        std::vector<double> out;
        double z = H, spill = kRho0 * a2 * (H - door), s = 0.0;  // spill: kg the other room takes first
        for (double t : times) {
            for (; s < t - 1e-12; s += 0.01) {
                const double ds = std::min(0.01, t - s);
                if (z > door) z = std::max(door, z - ds * plume(z, z0) / (kRho0 * a1));
                else if (spill > 0.0) spill -= ds * plume(z, z0);
                else z = std::max(0.0, z - ds * plume(z, z0) / (kRho0 * (a1 + a2)));
            }
            out.push_back(z);
        }
        return out;
    };
    std::vector<double> one;
    {
        double z = H, s = 0.0;
        for (double t : times) {
            for (; s < t - 1e-12; s += 0.01) z = std::max(0.0, z - std::min(0.01, t - s) * plume(z, 0.0) / (kRho0 * a1));
            one.push_back(z);
        }
    }
    // Heskestad's virtual origin of each burner: z0 = 0.083 Q^(2/5) - 1.02 D.
    auto origin = [](int cells) { return 0.083 * std::pow(50.0, 0.4) - 1.02 * std::sqrt(4.0 * cells * 0.01 / M_PI); };
    const std::vector<double> two = twoStage(0.0), twoOne = twoStage(origin(1)), twoNine = twoStage(origin(9));
    struct TRun {
        const char* name;
        int half;  // the burner's cells: (2 half + 1)^2 round the example room's
        std::vector<double> zi, tu;
    };
    TRun runs[] = {{"1 cell", 0, {}, {}}, {"3 × 3 cells", 1, {}, {}}};
    for (TRun& r : runs) {
        TModel room = ExampleRoom();
        room.FirePeak = 50.0;
        for (int32_t i = 10 - r.half; i <= 10 + r.half; ++i)
            for (int32_t k = 10 - r.half; k <= 10 + r.half; ++k) room.Cells(i, 19, k) = kFireSeat;
        TSiModel m = MakeSiModel(room);
        bool down = false, warm = false;
        for (int n = 0; n < nt; ++n) {
            while (m.Time < times[n]) SiStep(m, times[n] - m.Time);
            double zi, tu;
            Layer(m, 5, 5, 2, 19, zi, tu);  // a column 0.3 m from two walls of the fire's room
            r.zi.push_back(zi), r.tu.push_back(tu);
            down = down || zi < r.zi[0] - 0.2;
            warm = warm || tu > r.tu[0] + 5.0;
        }
        const std::string name = std::string("5. Filling room (sealed example room, 50 kW, burner of ") + r.name + ")";
        Row(name, "the interface comes down", "yes", down ? "yes" : "no", "–", down, false);
        Row(name, "the upper layer warms", "yes", warm ? "yes" : "no", "–", warm, false);
    }
    std::ostringstream table;
    table << "| t (s) | interface, 1 cell (m) | interface, 3 × 3 (m) | filling box, one room (m) | two-stage (m) | "
             "two-stage from z0, 1 cell / 3 × 3 (m) | difference from the two-stage, 1 cell / 3 × 3 (m) | "
             "difference from the two-stage from z0, 1 cell / 3 × 3 (m) | upper layer T, 1 cell / 3 × 3 (°C) |\n"
             "|---|---|---|---|---|---|---|---|---|\n";
    for (int n = 0; n < nt; ++n) {
        const size_t u = size_t(n);
        const double a = runs[0].zi[u], b = runs[1].zi[u];
        table << "| " << times[n] << " | " << Fmt("%.2f", a) << " | " << Fmt("%.2f", b) << " | " << Fmt("%.2f", one[u])
              << " | " << Fmt("%.2f", two[u]) << " | " << Fmt("%.2f", twoOne[u]) << " / " << Fmt("%.2f", twoNine[u])
              << " | " << Fmt("%+.2f", a - two[u]) << " / " << Fmt("%+.2f", b - two[u]) << " | "
              << Fmt("%+.2f", a - twoOne[u]) << " / " << Fmt("%+.2f", b - twoNine[u]) << " | "
              << Fmt("%.1f", runs[0].tu[u]) << " / " << Fmt("%.1f", runs[1].tu[u]) << " |\n";
    }
    g_notes.push_back("Case 5, the interface (integral method, column i = 5, k = 5 of the fire's room) against the "
                      "filling-box estimates with dz/dt = −0.071 Q_c^(1/3) z^(5/3) / (ρ0 A), z from the floor, "
                      "ρ0 = 1.2 kg/m³ as the Boussinesq model has it: the fire's room alone (A = 2.2 × 1.8 m², the "
                      "door ignored), and in two stages (the fire's room down to the door's top at 1.1 m; there "
                      "until the plume's flow has filled the other room, 1.5 × 1.8 m², down to the same height; "
                      "then both rooms together), with z from the floor as the estimate has it, and from Heskestad's "
                      "virtual origin z0 = 0.083 Q^(2/5) − 1.02 D of each burner (" +
                      Fmt("%.2f m", origin(1)) + " for 1 cell, " + Fmt("%.2f m", origin(9)) + " for 3 × 3):\n\n" +
                      table.str());
}

// --- 6. A room with a window -------------------------------------------------
void WindowRoom() {
    TModel room = ExampleRoom();
    for (int32_t j = 3; j <= 10; ++j)
        for (int32_t k = 6; k <= 15; ++k) room.Cells(40, j, k) = 32;
    room.FirePeak = 50.0;
    TSiModel m = MakeSiModel(room);
    // Long enough for the walls' gas to stop warming (adiabatic walls: only
    // the window lets heat go).
    const double end = 300.0, from = 270.0;
    while (m.Time < from) SiStep(m, from - m.Time);
    const double out0 = m.HeatOut, heat0 = SiGasHeat(m);
    // The door: cells of the inner wall (i = 24) that are gas; the
    // time-averaged x velocity through their high faces, row by row.
    std::vector<double> door(21, 0.0);
    std::vector<int> doorCells(21, 0);
    for (int32_t j = 1; j <= 20; ++j)
        for (int32_t k = 1; k <= 20; ++k)
            if (m.Kind[m.Index(23, j - 1, k - 1)] == kGas) ++doorCells[size_t(j)];
    double time = 0.0;
    while (m.Time < end) {
        SiStep(m, end - m.Time);
        time += m.Last.Dt;
        for (int32_t j = 1; j <= 20; ++j)
            for (int32_t k = 1; k <= 20; ++k) {
                const int64_t c = m.Index(23, j - 1, k - 1);
                if (m.Kind[c] == kGas) door[size_t(j)] += m.Last.Dt * m.U[0][c + m.Sx];
            }
    }
    const double qc = 0.65 * 50.0;
    const double outRate = (m.HeatOut - out0) / (end - from) / 1000.0,
                 storage = (SiGasHeat(m) - heat0) / (end - from) / 1000.0;
    Row("6. Room with a window (50 kW, 270–300 s)", "heat leaving through the window", Fmt("Q_c = %.1f kW", qc),
        Fmt("%.1f kW", outRate) + Fmt(" (gas heat changing by %+.1f kW)", storage), "5 %",
        std::abs(outRate / qc - 1.0) <= 0.05, false);
    // The neutral plane: where the row-averaged door velocity changes sign.
    double neutral = -1.0;
    for (int32_t j = 19; j > 1; --j) {
        if (!doorCells[size_t(j)] || !doorCells[size_t(j - 1)]) continue;
        const double lo = door[size_t(j)] / doorCells[size_t(j)], hi = door[size_t(j - 1)] / doorCells[size_t(j - 1)];
        if ((lo < 0.0) != (hi < 0.0)) {
            const double zl = (19 - j + 0.5) * 0.1;
            neutral = zl + 0.1 * lo / (lo - hi);
            break;
        }
    }
    double topV = 0.0, bottomV = 0.0;
    for (int32_t j = 1; j <= 20; ++j)
        if (doorCells[size_t(j)]) {
            const double v = door[size_t(j)] / doorCells[size_t(j)] / time;
            if (topV == 0.0) topV = v;
            bottomV = v;
        }
    Row("6. Room with a window (50 kW, 270–300 s)", "the door's neutral plane", "0.6–0.9 m",
        neutral < 0.0 ? std::string("none") : Fmt("%.2f m", neutral), "–", neutral >= 0.6 && neutral <= 0.9, false);
    Row("6. Room with a window (50 kW, 270–300 s)", "door: out at the top, in at the bottom",
        "top u > 0, bottom u < 0", Fmt("%+.2f", topV) + Fmt(" / %+.2f m/s", bottomV), "–", topV > 0.0 && bottomV < 0.0,
        false);
    double zLeft, tuLeft, zRight, tuRight;
    Layer(m, 5, 5, 2, 19, zLeft, tuLeft);
    Layer(m, 36, 5, 2, 19, zRight, tuRight);
    Row("6. Room with a window (50 kW, 270–300 s)", "the layer settles (interface at 300 s, fire's room / other room)",
        "above the floor", Fmt("%.2f m", zLeft) + Fmt(" / %.2f m", zRight), "–", zLeft > 0.05 && zRight > 0.05, false);
}

// --- 7. Determinism and restart ------------------------------------------------
void Restart(bool fast) {
    TModel room = ExampleRoom();
    room.FirePeak = 50.0;
    const int n = fast ? 20 : 200, k = fast ? 20 : 200;
    TSiModel whole = MakeSiModel(room), again = MakeSiModel(room), part = MakeSiModel(room);
    for (int s = 0; s < n + k; ++s) SiStep(whole), SiStep(again);
    for (int s = 0; s < n; ++s) SiStep(part);
    std::stringstream file;
    WriteSiState(file, part);
    TSiModel loaded;
    ReadSiState(file, loaded, "state");
    for (int s = 0; s < k; ++s) SiStep(loaded);
    std::stringstream a, b, c;
    WriteSiState(a, whole), WriteSiState(b, loaded), WriteSiState(c, again);
    Row("7. Determinism and restart (example room, 50 kW)", "two runs of " + std::to_string(n + k) + " steps",
        "the same bits", a.str() == c.str() ? "the same bits" : "differ", "0", a.str() == c.str());
    Row("7. Determinism and restart (example room, 50 kW)",
        std::to_string(n) + " steps, save, load, " + std::to_string(k) + " against " + std::to_string(n + k),
        "the same bits", a.str() == b.str() ? "the same bits" : "differ", "0", a.str() == b.str());
    bool same = true;
    for (int threads : {1, 2, 3, 8}) {
        TSiModel t = MakeSiModel(room);
        t.Numerics.Threads = threads;
        t.Numerics.CellsPerThread = 500;  // shared among all of them
        for (int s = 0; s < n + k; ++s) SiStep(t);
        std::stringstream d;
        WriteSiState(d, t);
        same = same && d.str() == a.str();
    }
    Row("7. Determinism and restart (example room, 50 kW)", "1, 2, 3 and 8 threads, " + std::to_string(n + k) + " steps",
        "the same bits", same ? "the same bits" : "differ", "0", same);
}

}  // namespace

int main(int argc, char** argv) {
    bool fast = false, plumeOnly = false, fine = false, fillingOnly = false;
    std::string out;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--fast") fast = true;
        else if (arg == "--out" && a + 1 < argc) out = argv[++a];
        else if (arg == "--cs" && a + 1 < argc) g_cs = std::atof(argv[++a]);
        else if (arg == "--plume") plumeOnly = true;
        else if (arg == "--fine") fine = true;
        else if (arg == "--filling") fillingOnly = true;
    }
    if (plumeOnly) {
        Plume(100.0, fine ? 0.05 : 0.1);
        Plume(300.0, fine ? 0.05 : 0.1);
    } else if (fillingOnly) {
        FillingRoom();
    } else {
        AtRest(fast);
        Energy(fast);
        if (!fast) {
            for (double h : {0.1, 0.05}) Plume(100.0, h), Plume(300.0, h);
            FillingRoom();
            WindowRoom();
        }
        Restart(fast);
    }
    std::ostringstream md;
    md << "| Case | Quantity | Expected | Measured | Tolerance | Pass |\n|---|---|---|---|---|---|\n";
    bool ok = true;
    // A bar inside a cell would end it.
    auto cell = [](const std::string& t) {
        std::string e;
        for (char c : t) e += c == '|' ? std::string("\\|") : std::string(1, c);
        return e;
    };
    for (const TRow& r : g_rows) {
        md << "| " << cell(r.Case) << " | " << cell(r.Quantity) << " | " << cell(r.Expected) << " | "
           << cell(r.Measured) << " | " << cell(r.Tolerance) << " | " << (r.Pass ? "yes" : "**no**") << " |\n";
        if (r.Checked && !r.Pass) ok = false;
    }
    for (const std::string& n : g_notes) md << "\n" << n;
    if (out.empty()) {
        std::cout << md.str();
    } else {
        // A file that holds the markers gets the table between them; the
        // text around it stays.
        const std::string begin = "<!-- si_validation: begin -->\n", end = "<!-- si_validation: end -->";
        std::string text;
        {
            std::ifstream in(out, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const size_t b = text.find(begin), e = text.find(end);
        if (b != std::string::npos && e != std::string::npos && e > b)
            text = text.substr(0, b + begin.size()) + md.str() + "\n" + text.substr(e);
        else
            text = md.str();
        std::ofstream f(out, std::ios::binary);
        f << text;
        if (!f) {
            std::fprintf(stderr, "si_validation: cannot write '%s'\n", out.c_str());
            return 2;
        }
    }
    return ok ? 0 : 1;
}
