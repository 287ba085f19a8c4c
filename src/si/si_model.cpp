// The SI model: buoyant smoke and fire flow at low speed, in SI units.
//
// Equations. Incompressible Boussinesq flow with temperature and smoke:
//   du/dt + (u . grad) u = -grad p / rho0 + div(nu_eff grad u) + g (T - T0) / T0 upwards,
//   div u = 0,
//   dT/dt + div(u T) = div(alpha_eff grad T) + q''' / (rho0 cp),
// and the smoke's mass fraction Ys carried as T is, with its own source.
// The model's up is -y: j = 1 (index 0 here) is the ceiling row and
// gravity points to +j, so buoyancy pulls a hot face's v towards -j. T0 is
// the project's AmbientTemperature, in kelvin where it divides. nu_eff is
// the molecular viscosity plus a Smagorinsky eddy viscosity
// (C_s cell)^2 |S|, |S| = sqrt(2 S_ij S_ij) from the resolved velocities at
// the cell centres; alpha_eff = nu_eff / Pr_t with Pr_t = 0.5, for heat and
// smoke alike. C_s = 0.03 by default, tuned on the open plume against
// Heskestad's correlations (docs/validation.md): with the unlimited
// momentum advection below, 0.1 and more damp the resolved plume's eddies
// near the fire and leave it laminar again; at 0.1 m cells 0.02-0.03 keep
// the plume within 30 % of the correlations above 1.25 m, 0.04 and more
// leave its top too hot.
//
// Grid. The project's N1 x N2 x N3 cells, cubes of side CellSize. The
// velocities live on the faces (staggered), U[0] on the faces normal to x
// and so on, each stored at the index of the cell above the face; T - T0
// (Theta) and Ys at the centres. Every array carries two ghost layers of
// solid cells, so no stencil needs a test for the grid's edge.
//
// Cells. From its code each cell is gas, solid (bit 1), a supply vent
// (source bits 2, 4, 8, which win over bit 1 as in the classic model) or
// open to the outside (bit 32). A vent blows ambient air at VentSpeed into
// the gas cell on its side of the code's direction: 2 +x, 4 -x, 6 -y,
// 8 +y, 10 -z, 12 and 14 +z; its other faces are walls. A face is solved
// between two gas cells and between a gas cell and an opening; every other
// face carries no flux. Walls are adiabatic and free-slip (no shear on the
// wall: the ceiling jet is not held back by a boundary layer that cells of
// 0.1 m cannot resolve). A gas cell with bit 16 is a burner.
//
// The fire. Q(t) = min(FirePeak, FireGrowth t^2) kW from t = 0 (FirePeak
// alone when FireGrowth <= 0; nothing from FireEnd on), shared equally
// among the burner cells, (1 - RadiativeFraction) of it as a volume source
// of heat. With SpreadOverFlame (the default) each burner cell's share is
// spread evenly over the gas column above it up to the mean flame height
// L = 0.235 Q^(2/5) - 1.02 D (Q in kW, D the diameter of a circle of the
// burner's area; at least the burner cell itself), since a source released
// in the floor's cells alone leaves the plume far too cold below the flame
// height. Smoke is released with the heat: SootYield Q / dHc, dHc = 20 MJ/kg.
//
// Advection, in conservative flux form: the flux through a face is the
// face's velocity times the upwind value plus a limited second-order part,
// (1/2) (1 - |u| dt / cell) phi(r) (downwind - upwind) with van Leer's
// limiter (the flux-limited Lax-Wendroff form, second order in space and
// time where the field is smooth, free of new extrema where it is not).
// Next to a cell that is not gas the flux falls back to first order.
// Momentum is advected in the same form on the control volumes of the
// faces, with the advecting velocity averaged to the volume's sides, but
// without the limiter (phi = 1: plain Lax-Wendroff): a limiter falls back
// to upwinding wherever the velocity has an extremum, and along a plume,
// whose vertical velocity hardly changes with height, every small wave
// makes one, so the limited form damped each disturbance of the plume
// within a few steps (a kick of 0.5 m/s died out even with C_s = 0) and
// kept it laminar: too little entrainment, the centreline far too hot and
// fast above the flame. Unlimited, the resolved plume puffs, meanders and
// entrains (at 0.1 m cells about as the correlations have it); the eddy
// viscosity and the Lax-Wendroff term's own damping of the shortest waves
// keep it stable. Every flux is added to one cell and taken from the
// other, so the sum of T over a sealed room changes only by its sources,
// to rounding.
//
// Steps. Explicit (forward Euler with the flux-limited form), with
// dt = min(Cfl cell / max(|u| + |v| + |w|), DiffusionNumber cell^2 /
// (6 max alpha_eff), the step at which the largest buoyant acceleration
// moves a face by Cfl cells, 1.25 x the last step, MaxStep). In one step:
// the eddy viscosity from u^n; T and Ys advanced by u^n with the fire's
// sources; the momentum's predictor u* from u^n, its buoyancy from the new
// T; the projection.
//
// Projection, every step. With psi = dt p / (rho0 cell) the corrected face
// velocities are u = u* - (psi_R - psi_L), and div u = 0 in every gas cell
// asks sum over its solved faces of (psi_n - psi_c) = sum of u* leaving it.
// Openings hold p = 0 where gas flows out and the total pressure
// p = -rho0 u_n^2 / 2 where it flows in (a plain p = 0 there lets the
// inflow run away). A region of gas without an opening is singular: its
// right side is made to sum to 0 (a vent's net supply into a sealed region
// is thus taken out evenly) and its pressure's mean is fixed at 0. The
// equation is solved by the geometric multigrid of multigrid.cpp
// (conjugate gradients around W-cycles of red-black Gauss-Seidel whose
// coarse levels never join cells across a wall) until
// max |div u| cell <= Tolerance x max |u*| / 2; the last pressure starts the
// next solve.
//
// Energy. The heat released is added cell by cell and counted as it is
// added (Released); the heat the fluxes carry out through openings is
// counted as it leaves (HeatOut); so the gas's heat rho0 cp sum(T - T0)
// cell^3 equals Released - HeatOut to rounding.
//
// Determinism. Every loop runs over i planes, cut into contiguous shares
// among the threads (si_parallel.h); a value is computed by the same
// operations whichever thread computes it, and each face's flux is formed
// once and read by both its cells. Sums (the gas's heat, the heat that
// leaves, the multigrid's dot products) are formed plane by plane and the
// planes' sums added in plane order; the red-black smoother's colour
// reads only the other colour. So every thread count gives the same bits,
// and a run continued from a saved state (si_files.h) the bits of the run
// that was not interrupted.
#include "si/si_model.h"
#include "si/si_parallel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace ferlan::si {

const TSiFieldInfo kSiFieldTable[kSiFields] = {
    {"U1", "m/s"}, {"U2", "m/s"}, {"U3", "m/s"}, {"P", "Pa"}, {"T", "°C"}, {"Smoke", "mg/m³"}, {"HRR", "kW/m³"},
};

TSiCell SiCellOf(uint8_t code) {
    if (code & kSourceBits) return kVent;
    if (code & 32) return kOpen;
    if (code & kWall) return kSolid;
    return kGas;
}

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The direction a vent's code blows: axis 0..2 and sign.
void VentDirection(uint8_t code, int& axis, int& sign) {
    switch (code & kSourceBits) {
        case 2: axis = 0, sign = 1; break;
        case 4: axis = 0, sign = -1; break;
        case 6: axis = 1, sign = -1; break;
        case 8: axis = 1, sign = 1; break;
        case 10: axis = 2, sign = -1; break;
        default: axis = 2, sign = 1; break;  // 12 and 14
    }
}

// van Leer's limited difference of two slopes.
inline double Limited(double down, double up) {
    const double p = down * up;
    return p > 0.0 ? 2.0 * p / (down + up) : 0.0;
}

double AmbientKelvin(const TSiModel& m) { return m.Settings.AmbientTemperature + kKelvin; }

// The heat's share of each source cell: cells in scan order of the
// burners, each burner's column from the floor up.
struct TSource {
    int64_t Cell;
    double Share;
};

std::vector<TSource> SourceCells(const TSiModel& m, double qWatts) {
    std::vector<TSource> out;
    if (m.Burners.empty()) return out;
    const double d = m.Settings.CellSize;
    int rows = 1;
    if (m.Numerics.SpreadOverFlame && qWatts > 0.0) {
        // The burner's area: its distinct columns (i, k).
        std::vector<int64_t> columns;
        for (int64_t c : m.Burners) columns.push_back(c - ((c / m.Sy) % (m.Sx / m.Sy)) * m.Sy);
        std::sort(columns.begin(), columns.end());
        const double area = double(std::unique(columns.begin(), columns.end()) - columns.begin()) * d * d;
        const double diameter = std::sqrt(4.0 * area / M_PI);
        const double flame = 0.235 * std::pow(qWatts / 1000.0, 0.4) - 1.02 * diameter;
        rows = std::max(1, int(std::lround(flame / d)));
    }
    const double perBurner = 1.0 / double(m.Burners.size());
    for (int64_t b : m.Burners) {
        int n = 0;
        while (n < rows && m.Kind[b - n * m.Sy] == kGas) ++n;
        for (int r = 0; r < n; ++r) out.push_back({b - r * m.Sy, perBurner / n});
    }
    return out;
}

int ThreadsOf(const TSiModel& m) {
    return m.Numerics.Threads > 0 ? std::min(m.Numerics.Threads, detail::kMaxThreads) : detail::DefaultThreads();
}

// f(i) for every plane i in [0, last), each plane by one member.
template <typename F>
void ForPlanes(const TSiModel& m, int32_t last, F f) {
    ForRange(MembersFor(ThreadsOf(m), last, int64_t(m.N2 + 1) * (m.N3 + 1), m.Numerics.CellsPerThread), 0, last, [&](int32_t lo, int32_t hi) {
        for (int32_t i = lo; i < hi; ++i) f(i);
    });
}

// Every face index that can be solved or carry a flux: cells i = 0..N1,
// j = 0..N2, k = 0..N3 (the faces of the far side included). f(index)
// writes only what belongs to its index.
template <typename F>
void ForEachFace(const TSiModel& m, F f) {
    ForPlanes(m, m.N1 + 1, [&](int32_t i) {
        for (int32_t j = 0; j <= m.N2; ++j)
            for (int32_t k = 0; k <= m.N3; ++k) f(m.Index(i, j, k));
    });
}

template <typename F>
void ForEachCell(const TSiModel& m, F f) {
    ForPlanes(m, m.N1, [&](int32_t i) {
        for (int32_t j = 0; j < m.N2; ++j)
            for (int32_t k = 0; k < m.N3; ++k) f(m.Index(i, j, k));
    });
}

// The same one cell after another in scan order, on the calling thread.
template <typename F>
void ForEachCellInOrder(const TSiModel& m, F f) {
    for (int32_t i = 0; i < m.N1; ++i)
        for (int32_t j = 0; j < m.N2; ++j)
            for (int32_t k = 0; k < m.N3; ++k) f(m.Index(i, j, k));
}

// The largest g(index) over the faces (or the cells), g >= 0.
template <typename G>
double MaxOverFaces(const TSiModel& m, G g) {
    std::vector<double> most(size_t(m.N1 + 1), 0.0);
    ForPlanes(m, m.N1 + 1, [&](int32_t i) {
        double v = 0.0;
        for (int32_t j = 0; j <= m.N2; ++j)
            for (int32_t k = 0; k <= m.N3; ++k) v = std::max(v, g(m.Index(i, j, k)));
        most[size_t(i)] = v;
    });
    return *std::max_element(most.begin(), most.end());
}

template <typename G>
double MaxOverCells(const TSiModel& m, G g) {
    std::vector<double> most(size_t(m.N1), 0.0);
    ForPlanes(m, m.N1, [&](int32_t i) {
        double v = 0.0;
        for (int32_t j = 0; j < m.N2; ++j)
            for (int32_t k = 0; k < m.N3; ++k) v = std::max(v, g(m.Index(i, j, k)));
        most[size_t(i)] = v;
    });
    return *std::max_element(most.begin(), most.end());
}

// The sum of g(index) over the cells: each plane's sum in index order,
// the planes' sums in plane order.
template <typename G>
double SumOverCells(const TSiModel& m, G g) {
    std::vector<double> part(size_t(m.N1), 0.0);
    ForPlanes(m, m.N1, [&](int32_t i) {
        double v = 0.0;
        for (int32_t j = 0; j < m.N2; ++j)
            for (int32_t k = 0; k < m.N3; ++k) v += g(m.Index(i, j, k));
        part[size_t(i)] = v;
    });
    double sum = 0.0;
    for (double v : part) sum += v;
    return sum;
}

// The eddy viscosity of every gas cell of plane i from the present
// velocities.
void EddyViscosityPlane(TSiModel& m, int32_t i) {
    const double d = m.Settings.CellSize, cs2 = std::pow(m.Numerics.Smagorinsky * d, 2);
    const int64_t s[3] = {m.Sx, m.Sy, 1};
    const std::vector<double>* U = m.U;
    auto centre = [&](int a, int64_t c) { return 0.5 * (U[a][c] + U[a][c + s[a]]); };
    {
        for (int32_t j = 0; j < m.N2; ++j)
            for (int32_t k = 0; k < m.N3; ++k) {
                const int64_t c = m.Index(i, j, k);
                if (m.Kind[c] != kGas) {
                    m.Nu[c] = kKinematicViscosity;
                    continue;
                }
                double g[3][3];  // g[a][b] = d u_a / d x_b
                for (int a = 0; a < 3; ++a) {
                    const double here = centre(a, c);
                    for (int b = 0; b < 3; ++b) {
                        if (a == b) {
                            g[a][b] = (U[a][c + s[a]] - U[a][c]) / d;
                            continue;
                        }
                        const double hi = m.Kind[c + s[b]] == kGas ? centre(a, c + s[b]) : here;
                        const double lo = m.Kind[c - s[b]] == kGas ? centre(a, c - s[b]) : here;
                        g[a][b] = (hi - lo) / (2.0 * d);
                    }
                }
                const double s12 = 0.5 * (g[0][1] + g[1][0]), s13 = 0.5 * (g[0][2] + g[2][0]),
                             s23 = 0.5 * (g[1][2] + g[2][1]);
                const double ss = 2.0 * (g[0][0] * g[0][0] + g[1][1] * g[1][1] + g[2][2] * g[2][2]) +
                                  4.0 * (s12 * s12 + s13 * s13 + s23 * s23);
                m.Nu[c] = kKinematicViscosity + cs2 * std::sqrt(ss);
            }
    }
}

// The fluxes of T - T0 (q = 0) and of the smoke (q = 1) through the faces
// of plane i along each axis, per unit area towards +axis, into `flux`
// (field q, axis d at (3 q + d) Sx + the index's place in its plane): the
// advective flux, less the diffusive one across the faces between gas
// cells. `out[d]` collects T's advective fluxes along d leaving the gas
// through openings and vents, the plane's faces in index order.
void ScalarFacePlane(const TSiModel& m, int32_t i, double courant, double* flux, double (&out)[3]) {
    const double h = m.Settings.CellSize;
    const int64_t s[3] = {m.Sx, m.Sy, 1};
    const uint8_t* kind = m.Kind.data();
    const double* nu = m.Nu.data();
    const double* phis[2] = {m.Theta.data(), m.Ys.data()};
    const int64_t base = m.Index(i, -2, -2);
    out[0] = out[1] = out[2] = 0.0;
    for (int32_t j = 0; j <= m.N2; ++j) {
        const int64_t f0 = m.Index(i, j, 0);
        for (int d = 0; d < 3; ++d) {
            const double* u = m.U[d].data();
            const uint8_t* face = m.Face[d].data();
            double* fl[2] = {flux + d * m.Sx, flux + (3 + d) * m.Sx};
            const int64_t sd = s[d];
            double o = out[d];
            for (int32_t k = 0; k <= m.N3; ++k) {
                const int64_t f = f0 + k;
                const double a = u[f];
                const uint8_t fc = face[f];
                const int64_t L = f - sd, R = f;
                const bool moving = fc != kFaceShut && a != 0.0;
                const int64_t up = a > 0.0 ? L : R, dn = a > 0.0 ? R : L, uu = a > 0.0 ? L - sd : R + sd;
                const bool second = moving && kind[up] == kGas && kind[dn] == kGas && kind[uu] == kGas;
                const double alpha = fc == kFaceGas ? 0.5 * (nu[L] + nu[R]) / kTurbulentPrandtl : 0.0;
                for (int q = 0; q < 2; ++q) {
                    const double* phi = phis[q];
                    double v = 0.0;
                    if (moving) {
                        double value = phi[up];
                        if (second)
                            value += 0.5 * (1.0 - std::abs(a) * courant) * Limited(phi[dn] - phi[up], phi[up] - phi[uu]);
                        v = a * value;
                        if (q == 0) {
                            if (kind[L] != kGas) o -= v;
                            if (kind[R] != kGas) o += v;
                        }
                    }
                    if (fc == kFaceGas) {
                        const double diff = phi[R] - phi[L];
                        if (diff != 0.0) v -= alpha * diff / h;
                    }
                    fl[q][f - base] = v;
                }
            }
            out[d] = o;
        }
    }
}

// Heat and smoke advanced by u^n with their diffusion: each member forms
// the faces' fluxes plane by plane (the faces of its first plane's low
// side as well, which the member below forms too, to the same bits) in a
// scratch of two planes, and as soon as a cell plane's faces are known
// writes its new values (what enters through the low faces less what
// leaves through the high ones) to m.Next, which then trades places with
// the fields; the heat release density is cleared for the step's
// sources. Returns the sum of T's advective fluxes leaving the gas
// through openings and vents (each plane's faces in index order for each
// axis, the axes' sums added in turn, the planes in plane order).
double TransportScalars(TSiModel& m, double dt) {
    const double courant = dt / m.Settings.CellSize;
    const int64_t sx = m.Sx, sy = m.Sy;
    std::vector<double> leaving(size_t(m.N1 + 1), 0.0);
    const int members = MembersFor(ThreadsOf(m), m.N1, int64_t(m.N2 + 1) * (m.N3 + 1), m.Numerics.CellsPerThread);
    ForRange(members, 0, m.N1, [&](int32_t lo, int32_t hi) {
        thread_local std::vector<double> scratch;
        if (scratch.size() < size_t(12 * sx)) scratch.resize(size_t(12 * sx));
        auto plane = [&](int32_t p) { return scratch.data() + size_t(p & 1) * 6 * sx; };
        auto faces = [&](int32_t p) {
            double out[3];
            ScalarFacePlane(m, p, courant, plane(p), out);
            double sum = 0.0;
            for (int d = 0; d < 3; ++d) sum += out[d];
            if (p < hi || p == m.N1) leaving[size_t(p)] = sum;
        };
        faces(lo);
        for (int32_t i = lo; i < hi; ++i) {
            faces(i + 1);
            const double *here = plane(i), *above = plane(i + 1);
            const int64_t base = m.Index(i, -2, -2);
            for (int q = 0; q < 2; ++q) {
                const double* phi = q == 0 ? m.Theta.data() : m.Ys.data();
                double* next = m.Next[q].data();
                const double *fx = here + 3 * q * sx, *fy = fx + sx, *fz = fy + sx, *fxUp = above + 3 * q * sx;
                for (int32_t j = 0; j < m.N2; ++j)
                    for (int32_t k = 0; k < m.N3; ++k) {
                        const int64_t c = m.Index(i, j, k), o = c - base;
                        if (m.Kind[c] != kGas) {
                            next[c] = phi[c];
                            continue;
                        }
                        double acc = 0.0;
                        acc += fx[o] - fxUp[o];
                        acc += fy[o] - fy[o + sy];
                        acc += fz[o] - fz[o + 1];
                        next[c] = acc != 0.0 ? phi[c] + courant * acc : phi[c];
                    }
            }
            for (int32_t j = 0; j < m.N2; ++j) {
                const int64_t c0 = m.Index(i, j, 0);
                std::fill(m.Heat.begin() + c0, m.Heat.begin() + c0 + m.N3, 0.0);
            }
        }
    });
    m.Theta.swap(m.Next[0]);
    m.Ys.swap(m.Next[1]);
    double sum = 0.0;
    for (double v : leaving) sum += v;
    return sum;
}

// Whether face g of the component along d is updated by the momentum
// equation (solved, or open).
inline bool Updated(const uint8_t* face, int64_t g) { return face[g] == kFaceGas || face[g] == kFaceOpen; }

// The advective flux of the velocity component along D through the side
// between faces lo and lo + s[E] of its control volumes. A shut face's value seen from the
// other face of the pair: a wall across the flow (0) along D where the
// cell between (lo's own cell) is gas, and a mirror of the other face
// (free slip, or the zero gradient of an opening) otherwise.
template <int D, int E>
inline double MomentumSide(const TSiModel& m, const int64_t (&s)[3], int64_t lo, double courant) {
    const int64_t sd = s[D], se = s[E], hi = lo + se;
    const double* u = m.U[D].data();
    const uint8_t* face = m.Face[D].data();
    if (!Updated(face, lo) && !Updated(face, hi)) return 0.0;
    auto value = [&](int64_t g, int64_t other) {
        if (face[g] != kFaceShut) return u[g];
        if (E == D && m.Kind[lo] == kGas) return 0.0;
        return u[other];
    };
    const double* ue = m.U[E].data();
    const double a = E == D ? 0.5 * (value(lo, hi) + value(hi, lo)) : 0.5 * (ue[lo + se] + ue[lo - sd + se]);
    if (a == 0.0) return 0.0;
    const int64_t up = a > 0.0 ? lo : hi, dn = a > 0.0 ? hi : lo, uu = a > 0.0 ? lo - se : hi + se;
    double v = value(up, up == lo ? hi : lo);
    // Lax-Wendroff, unlimited (see the top of the file).
    if (face[up] != kFaceShut && face[dn] != kFaceShut && face[uu] != kFaceShut)
        v += 0.5 * (1.0 - std::abs(a) * courant) * (u[dn] - u[up]);
    return a * v;
}

// The momentum predictor of face f of the component along D into
// m.Us[D]: the advective fluxes of its sides, its diffusion and, along y,
// its buoyancy from the new temperature. `here` holds the sides' fluxes
// of f's plane (side E at E Sx + f's place o in its plane), `below` those
// of the plane below. A face that is not updated keeps its velocity (the
// ghosts of both arrays stay 0).
template <int D>
inline void MomentumFace(TSiModel& m, const int64_t (&s)[3], int64_t f, int64_t o, const double* here,
                         const double* below, double dt, double courant) {
    const double h = m.Settings.CellSize;
    const int64_t sd = s[D];
    const double* u = m.U[D].data();
    const uint8_t* face = m.Face[D].data();
    double* out = m.Us[D].data();
    if (!Updated(face, f)) {
        out[f] = u[f];
        return;
    }
    double acc = 0.0;
    const int64_t sx = m.Sx;
    acc -= here[o] - below[o];
    acc -= here[sx + o] - here[sx + o - s[1]];
    acc -= here[2 * sx + o] - here[2 * sx + o - 1];
    out[f] = u[f] + courant * acc;
    // Face g seen from face f across axis e, as in MomentumSide.
    auto value = [&](int64_t g, int e, int64_t between) {
        if (face[g] != kFaceShut) return u[g];
        if (e == D && m.Kind[between] == kGas) return 0.0;
        return u[f];
    };
    const double* nu = m.Nu.data();
    double dacc = 0.0;
    for (int e = 0; e < 3; ++e) {
        const int64_t se = s[e];
        const int64_t hi = f + se, lo = f - se;
        double nuHi, nuLo, gHi = 0.0, gLo = 0.0;
        if (e == D) {
            nuHi = nu[f];
            nuLo = nu[f - sd];
            gHi = value(hi, D, f) - u[f];
            gLo = u[f] - value(lo, D, lo);
        } else {
            nuHi = 0.25 * (nu[f] + nu[f - sd] + nu[f + se] + nu[f - sd + se]);
            nuLo = 0.25 * (nu[f] + nu[f - sd] + nu[f - se] + nu[f - sd - se]);
            if (face[hi] != kFaceShut) gHi = u[hi] - u[f];
            if (face[lo] != kFaceShut) gLo = u[f] - u[lo];
        }
        dacc += nuHi * gHi - nuLo * gLo;
    }
    if (dacc != 0.0) out[f] += dt / (h * h) * dacc;
    if (D == 1) {
        // Buoyancy: up is -j.
        const double theta = 0.5 * (m.Theta[f - sd] + m.Theta[f]);
        if (theta != 0.0) out[f] -= dt * kGravity * theta / AmbientKelvin(m);
    }
}

// The momentum predictor of all three components into m.Us. Each member
// forms the sides' advective fluxes plane by plane (the plane below its
// first as well, which the member below forms too, to the same bits) in
// a scratch of two planes, and updates a plane's faces as soon as the
// fluxes of their sides are known.
void Momentum(TSiModel& m, double dt) {
    const double courant = dt / m.Settings.CellSize;
    const int64_t s[3] = {m.Sx, m.Sy, 1};
    const int64_t sx = m.Sx;
    const int32_t planes = m.N1 + 1;
    const int members = MembersFor(ThreadsOf(m), planes, int64_t(m.N2 + 1) * (m.N3 + 1), m.Numerics.CellsPerThread);
    ForRange(members, 0, planes, [&](int32_t lo, int32_t hi) {
        thread_local std::vector<double> scratch;
        if (scratch.size() < size_t(18 * sx)) scratch.resize(size_t(18 * sx));
        // Component D's sides in plane p (from -1) at (9 ((p + 2) & 1) + 3 D) Sx.
        auto plane = [&](int32_t p, int d) { return scratch.data() + size_t(9 * ((p + 2) & 1) + 3 * d) * sx; };
        auto sides = [&](int32_t i) {
            const int64_t base = m.Index(i, -2, -2);
            double* a = plane(i, 0);
            double* b = plane(i, 1);
            double* c = plane(i, 2);
            for (int32_t j = -1; j <= m.N2; ++j) {
                const int64_t l0 = m.Index(i, j, 0);
                for (int32_t k = -1; k <= m.N3; ++k) {
                    const int64_t lo = l0 + k, o = lo - base;
                    a[o] = MomentumSide<0, 0>(m, s, lo, courant);
                    a[sx + o] = MomentumSide<0, 1>(m, s, lo, courant);
                    a[2 * sx + o] = MomentumSide<0, 2>(m, s, lo, courant);
                    b[o] = MomentumSide<1, 0>(m, s, lo, courant);
                    b[sx + o] = MomentumSide<1, 1>(m, s, lo, courant);
                    b[2 * sx + o] = MomentumSide<1, 2>(m, s, lo, courant);
                    c[o] = MomentumSide<2, 0>(m, s, lo, courant);
                    c[sx + o] = MomentumSide<2, 1>(m, s, lo, courant);
                    c[2 * sx + o] = MomentumSide<2, 2>(m, s, lo, courant);
                }
            }
        };
        sides(lo - 1);
        for (int32_t i = lo; i < hi; ++i) {
            sides(i);
            const int64_t base = m.Index(i, -2, -2);
            for (int32_t j = 0; j <= m.N2; ++j) {
                const int64_t f0 = m.Index(i, j, 0);
                for (int32_t k = 0; k <= m.N3; ++k) {
                    const int64_t f = f0 + k, o = f - base;
                    MomentumFace<0>(m, s, f, o, plane(i, 0), plane(i - 1, 0), dt, courant);
                    MomentumFace<1>(m, s, f, o, plane(i, 1), plane(i - 1, 1), dt, courant);
                    MomentumFace<2>(m, s, f, o, plane(i, 2), plane(i - 1, 2), dt, courant);
                }
            }
        }
    });
}

// The pressure that an opening holds at face f (as psi): the total
// pressure of the inflow, 0 for an outflow.
double OpenFacePsi(const TSiModel& m, int d, int64_t f, int64_t sd, double dt) {
    const double un = m.U[d][f];
    const bool inflow = m.Kind[f - sd] == kOpen ? un > 0.0 : un < 0.0;
    return inflow ? -dt * un * un / (2.0 * m.Settings.CellSize) : 0.0;
}

// The mean of each sealed region from the planes' partial sums in
// m.RegionSums (plane i's sum of region s at i * sealed + s, each formed
// over the plane's cells in index order), the planes added in plane order.
// Returns whether any region's sum is not 0.
bool SealedMeans(const TSiModel& m, std::vector<double>& mean) {
    const size_t sealed = m.SealedOf.size();
    mean.assign(sealed, 0.0);
    bool any = false;
    for (size_t r = 0; r < sealed; ++r) {
        double sum = 0.0;
        for (int32_t i = 0; i < m.N1; ++i) sum += m.RegionSums[size_t(i) * sealed + r];
        mean[r] = sum / double(m.RegionCells[size_t(m.SealedOf[r])].size());
        any = any || sum != 0.0;
    }
    return any;
}

// The sealed region's slot in m.SealedOf of the gas cell at model index c,
// -1 for a cell of an open region or outside the gas.
inline int32_t SealedSlot(const TSiModel& m, int64_t c) {
    const int32_t r = m.Region[c];
    return r >= 0 ? m.SealedIndex[size_t(r)] : -1;
}

// The projection, in four passes over the grid: the right side (with the
// largest |u*| and each plane's sums over the sealed regions), the right
// side's sealed means taken out, the solve, the pressure's sums over the
// sealed regions, and the pressure of every cell with its sealed mean
// taken out together with the faces' correction (the solver's x keeps
// the solution as it came).
void Project(TSiModel& m, double dt) {
    const double h = m.Settings.CellSize;
    const int64_t s[3] = {m.Sx, m.Sy, 1};
    TLevel& lv = m.Poisson.Finest();
    const size_t sealed = m.SealedOf.size();
    std::vector<double>& part = m.RegionSums;
    part.assign(size_t(m.N1) * sealed, 0.0);
    // The right side: -(u* leaving the cell) + the open faces' pressures;
    // the last pressure starts the solve.
    std::vector<double> most(size_t(m.N1 + 1), 0.0);
    ForPlanes(m, m.N1 + 1, [&](int32_t i) {
        double umax = 0.0;
        double* sums = i < m.N1 ? part.data() + size_t(i) * sealed : nullptr;
        for (int32_t j = 0; j <= m.N2; ++j)
            for (int32_t k = 0; k <= m.N3; ++k) {
                const int64_t c = m.Index(i, j, k);
                for (int d = 0; d < 3; ++d)
                    if (m.Face[d][c] != kFaceShut) umax = std::max(umax, std::abs(m.Us[d][c]));
                if (i == m.N1 || j == m.N2 || k == m.N3) continue;
                const int64_t at = lv.Index(i, j, k);
                if (m.Kind[c] != kGas) {
                    lv.b[at] = lv.x[at] = 0.0;
                    continue;
                }
                double b = 0.0;
                for (int d = 0; d < 3; ++d) {
                    b -= m.Us[d][c + s[d]] - m.Us[d][c];
                    if (m.Face[d][c] == kFaceOpen) b += OpenFacePsi(m, d, c, s[d], dt);
                    if (m.Face[d][c + s[d]] == kFaceOpen) b += OpenFacePsi(m, d, c + s[d], s[d], dt);
                }
                lv.b[at] = b;
                lv.x[at] = m.P[c] * dt / (kRho0 * h);
                const int32_t slot = SealedSlot(m, c);
                if (slot >= 0) sums[slot] += b;
            }
        most[size_t(i)] = umax;
    });
    const double umax = *std::max_element(most.begin(), most.end());
    // Each sealed region's right side sums to 0.
    std::vector<double> mean;
    if (sealed > 0 && SealedMeans(m, mean))
        ForPlanes(m, m.N1, [&](int32_t i) {
            for (int32_t j = 0; j < m.N2; ++j)
                for (int32_t k = 0; k < m.N3; ++k) {
                    const int32_t slot = SealedSlot(m, m.Index(i, j, k));
                    if (slot >= 0) lv.b[lv.Index(i, j, k)] -= mean[size_t(slot)];
                }
        });
    // The solve aims at half the tolerance: the ratio is then taken with the
    // corrected velocities, which may be somewhat slower than u*.
    m.Poisson.Threads = ThreadsOf(m);
    m.Poisson.CellsPerThread = m.Numerics.CellsPerThread;
    m.Last.Projection = m.Poisson.Solve(0.5 * m.Numerics.Tolerance * umax, m.Numerics.MaxCycles, m.Numerics.Krylov);
    // The mean of a sealed region's pressure is fixed at 0.
    mean.assign(sealed, 0.0);
    if (sealed > 0) {
        part.assign(size_t(m.N1) * sealed, 0.0);
        ForPlanes(m, m.N1, [&](int32_t i) {
            double* sums = part.data() + size_t(i) * sealed;
            for (int32_t j = 0; j < m.N2; ++j)
                for (int32_t k = 0; k < m.N3; ++k) {
                    const int32_t slot = SealedSlot(m, m.Index(i, j, k));
                    if (slot >= 0) sums[slot] += lv.x[lv.Index(i, j, k)];
                }
        });
        SealedMeans(m, mean);
    }
    // The pressure of every cell, gas or not (0 outside the gas), in Pa, and
    // the faces' correction u = u* - (psi_R - psi_L), an opening's side at
    // its psi, in one pass: psi, the solution less its sealed region's mean
    // (0 outside the gas), is formed where it is read.
    auto psi = [&](int64_t c, int32_t i, int32_t j, int32_t k) {
        if (m.Kind[c] != kGas) return 0.0;
        const int32_t slot = SealedSlot(m, c);
        const double x = lv.x[lv.Index(i, j, k)];
        return slot >= 0 ? x - mean[size_t(slot)] : x;
    };
    ForPlanes(m, m.N1 + 1, [&](int32_t i) {
        for (int32_t j = 0; j <= m.N2; ++j)
            for (int32_t k = 0; k <= m.N3; ++k) {
                const int64_t f = m.Index(i, j, k);
                const double here = psi(f, i, j, k);
                if (i < m.N1 && j < m.N2 && k < m.N3) m.P[f] = here * kRho0 * h / dt;
                for (int d = 0; d < 3; ++d) {
                    const int64_t sd = s[d];
                    const uint8_t face = m.Face[d][f];
                    if (face != kFaceGas && face != kFaceOpen) continue;
                    const double below = psi(f - sd, i - (d == 0), j - (d == 1), k - (d == 2));
                    if (face == kFaceGas) {
                        m.U[d][f] = m.Us[d][f] - (here - below);
                    } else {
                        const double outside = OpenFacePsi(m, d, f, sd, dt);
                        const double lo = m.Kind[f - sd] == kOpen ? outside : below;
                        const double hi = m.Kind[f] == kOpen ? outside : here;
                        m.U[d][f] = m.Us[d][f] - (hi - lo);
                    }
                }
            }
    });
}

}  // namespace

void PrepareSiModel(TSiModel& m) {
    m.Sy = m.N3 + 4;
    m.Sx = int64_t(m.N2 + 4) * m.Sy;
    const size_t n = size_t(m.N1 + 4) * size_t(m.Sx);
    auto fit = [n](std::vector<double>& v, double fill) {
        if (v.size() != n) v.assign(n, fill);
    };
    for (int d = 0; d < 3; ++d) {
        fit(m.U[d], 0.0);
        fit(m.Us[d], 0.0);
        m.Face[d].assign(n, kFaceShut);
    }
    fit(m.Theta, 0.0), fit(m.Ys, 0.0), fit(m.P, 0.0), fit(m.Heat, 0.0), fit(m.Nu, kKinematicViscosity);
    m.Next[0].assign(n, 0.0), m.Next[1].assign(n, 0.0);
    m.Kind.assign(n, kSolid);
    for (int32_t i = 0; i < m.N1; ++i)
        for (int32_t j = 0; j < m.N2; ++j)
            for (int32_t k = 0; k < m.N3; ++k)
                m.Kind[m.Index(i, j, k)] = SiCellOf(m.Codes[(size_t(i) * m.N2 + j) * m.N3 + k]);
    auto codeAt = [&](int64_t c) {
        const int32_t i = int32_t(c / m.Sx - 2), j = int32_t((c / m.Sy) % (m.Sx / m.Sy) - 2), k = int32_t(c % m.Sy - 2);
        return m.Codes[(size_t(i) * m.N2 + j) * m.N3 + k];
    };
    const int64_t s[3] = {m.Sx, m.Sy, 1};
    for (int d = 0; d < 3; ++d)
        ForEachFace(m, [&](int64_t f) {
            const int64_t L = f - s[d], R = f;
            const uint8_t kl = m.Kind[L], kr = m.Kind[R];
            uint8_t t = kFaceShut;
            double speed = 0.0;
            if (kl == kGas && kr == kGas) t = kFaceGas;
            else if ((kl == kGas && kr == kOpen) || (kl == kOpen && kr == kGas)) t = kFaceOpen;
            else if (kl == kVent && kr == kGas) {
                int axis, sign;
                VentDirection(codeAt(L), axis, sign);
                if (axis == d && sign > 0) t = kFaceVent, speed = m.Settings.VentSpeed;
            } else if (kl == kGas && kr == kVent) {
                int axis, sign;
                VentDirection(codeAt(R), axis, sign);
                if (axis == d && sign < 0) t = kFaceVent, speed = -m.Settings.VentSpeed;
            }
            m.Face[d][f] = t;
            if (t == kFaceShut || t == kFaceVent) m.U[d][f] = speed;
        });
    // Nothing but gas holds heat or smoke.
    for (size_t c = 0; c < n; ++c)
        if (m.Kind[c] != kGas) m.Theta[c] = m.Ys[c] = 0.0;
    m.Burners.clear();
    ForEachCellInOrder(m, [&](int64_t c) {
        if (m.Kind[c] == kGas && (codeAt(c) & kFireSeat)) m.Burners.push_back(c);
    });
    // Connected regions of gas, and whether each has an opening.
    m.Region.assign(n, -1);
    m.RegionCells.clear();
    m.RegionOpen.clear();
    std::vector<int64_t> stack;
    ForEachCellInOrder(m, [&](int64_t c0) {
        if (m.Kind[c0] != kGas || m.Region[c0] >= 0) return;
        const int32_t r = int32_t(m.RegionCells.size());
        m.RegionCells.emplace_back();
        m.RegionOpen.push_back(0);
        m.Region[c0] = r;
        stack.assign(1, c0);
        while (!stack.empty()) {
            const int64_t c = stack.back();
            stack.pop_back();
            for (int d = 0; d < 3; ++d) {
                for (int64_t f : {c, c + s[d]}) {
                    if (m.Face[d][f] == kFaceOpen) m.RegionOpen[size_t(r)] = 1;
                    if (m.Face[d][f] != kFaceGas) continue;
                    const int64_t nb = f == c ? c - s[d] : c + s[d];
                    if (m.Region[nb] < 0) m.Region[nb] = r, stack.push_back(nb);
                }
            }
        }
    });
    // Each region's cells in scan order, for sums in a fixed order.
    ForEachCellInOrder(m, [&](int64_t c) {
        if (m.Region[c] >= 0) m.RegionCells[size_t(m.Region[c])].push_back(c);
    });
    // The pressure equation on the gas cells.
    const size_t cells = size_t(m.Cells());
    std::vector<uint8_t> solved(cells, 0), fx(cells, 0), fy(cells, 0), fz(cells, 0);
    std::vector<uint8_t> open[3] = {std::vector<uint8_t>(cells, 0), std::vector<uint8_t>(cells, 0),
                                    std::vector<uint8_t>(cells, 0)};
    for (int32_t i = 0; i < m.N1; ++i)
        for (int32_t j = 0; j < m.N2; ++j)
            for (int32_t k = 0; k < m.N3; ++k) {
                const int64_t c = m.Index(i, j, k);
                const size_t at = (size_t(i) * m.N2 + j) * m.N3 + k;
                if (m.Kind[c] != kGas) continue;
                solved[at] = 1;
                fx[at] = m.Face[0][c + m.Sx] == kFaceGas;
                fy[at] = m.Face[1][c + m.Sy] == kFaceGas;
                fz[at] = m.Face[2][c + 1] == kFaceGas;
                for (int d = 0; d < 3; ++d)
                    open[d][at] = uint8_t((m.Face[d][c] == kFaceOpen) + (m.Face[d][c + s[d]] == kFaceOpen));
            }
    m.Poisson.Build(m.N1, m.N2, m.N3, solved, fx, fy, fz, open);
    // The sealed regions, numbered in order.
    m.SealedOf.clear();
    m.SealedIndex.assign(m.RegionCells.size(), -1);
    for (size_t r = 0; r < m.RegionCells.size(); ++r)
        if (!m.RegionOpen[r]) m.SealedIndex[r] = int32_t(m.SealedOf.size()), m.SealedOf.push_back(int32_t(r));
}

TSiModel MakeSiModel(const TModel& project, int threads) {
    if (!(project.Si.CellSize > 0.0) || !std::isfinite(project.Si.CellSize))
        throw std::invalid_argument("the cell size must be above 0");
    TSiModel m;
    m.N1 = project.N1, m.N2 = project.N2, m.N3 = project.N3;
    m.Settings = project.Si;
    m.Settings.Si = true;
    m.FirePeak = project.FirePeak, m.FireGrowth = project.FireGrowth, m.FireEnd = project.FireEnd;
    m.Codes.assign(size_t(m.Cells()), 0);
    for (int32_t i = 0; i < m.N1; ++i)
        for (int32_t j = 0; j < m.N2; ++j)
            for (int32_t k = 0; k < m.N3; ++k)
                m.Codes[(size_t(i) * m.N2 + j) * m.N3 + k] = project.Cells(i + 1, j + 1, k + 1);
    m.Numerics.Threads = threads;
    PrepareSiModel(m);
    return m;
}

double SiFireRate(const TSiModel& m, double t) {
    if (m.Burners.empty() || m.FirePeak <= 0.0 || m.FireStopped) return 0.0;
    if (m.FireEnd > 0.0 && t >= m.FireEnd) return 0.0;
    const double q = m.FireGrowth <= 0.0 ? m.FirePeak : std::min(m.FirePeak, m.FireGrowth * t * t);
    return q * 1000.0;
}

namespace {

// The largest |u| along each axis over the faces of plane i that are not
// shut, the largest viscosity and |T - T0| over its gas cells.
std::array<double, 5> StepMaxima(const TSiModel& m, int32_t i) {
    std::array<double, 5> v{};
    for (int32_t j = 0; j <= m.N2; ++j)
        for (int32_t k = 0; k <= m.N3; ++k) {
            const int64_t c = m.Index(i, j, k);
            for (int d = 0; d < 3; ++d)
                if (m.Face[d][c] != kFaceShut) v[d] = std::max(v[d], std::abs(m.U[d][c]));
            if (i < m.N1 && j < m.N2 && k < m.N3 && m.Kind[c] == kGas) {
                v[3] = std::max(v[3], m.Nu[c]);
                v[4] = std::max(v[4], std::abs(m.Theta[c]));
            }
        }
    return v;
}

// The step from the planes' maxima.
double StepFrom(const TSiModel& m, const std::vector<std::array<double, 5>>& most) {
    const double h = m.Settings.CellSize;
    std::array<double, 5> all{};
    for (const auto& v : most)
        for (int q = 0; q < 5; ++q) all[size_t(q)] = std::max(all[size_t(q)], v[size_t(q)]);
    const double umax[3] = {all[0], all[1], all[2]};
    const double nuMax = all[3], thetaMax = all[4];
    double dt = m.Numerics.MaxStep;
    const double speed = umax[0] + umax[1] + umax[2];
    if (speed > 0.0) dt = std::min(dt, m.Numerics.Cfl * h / speed);
    if (nuMax > 0.0) dt = std::min(dt, m.Numerics.DiffusionNumber * h * h / (6.0 * nuMax / kTurbulentPrandtl));
    const double accel = kGravity * thetaMax / AmbientKelvin(m);
    if (accel > 0.0) dt = std::min(dt, std::sqrt(m.Numerics.Cfl * h / accel));
    if (m.LastDt > 0.0) dt = std::min(dt, 1.25 * m.LastDt);
    return dt;
}

}  // namespace

double SiNextStep(const TSiModel& m) {
    // One pass, each plane's maxima by its member (a maximum does not
    // depend on the order).
    std::vector<std::array<double, 5>> most(size_t(m.N1 + 1), std::array<double, 5>{});
    ForPlanes(m, m.N1 + 1, [&](int32_t i) { most[size_t(i)] = StepMaxima(m, i); });
    return StepFrom(m, most);
}

void SiStep(TSiModel& m, double maxDt) {
    // The step's kernels follow one another closely: the team stays awake.
    const detail::TKeepSpinning awake;
    const double h = m.Settings.CellSize, volume = h * h * h;
    const auto t0 = Clock::now();
    // The eddy viscosity from u^n and the step's maxima in one pass: a
    // plane's maxima read only its own cells' viscosity.
    std::vector<std::array<double, 5>> most(size_t(m.N1 + 1), std::array<double, 5>{});
    ForPlanes(m, m.N1 + 1, [&](int32_t i) {
        if (i < m.N1) EddyViscosityPlane(m, i);
        most[size_t(i)] = StepMaxima(m, i);
    });
    double dt = StepFrom(m, most);
    if (maxDt > 0.0) dt = std::min(dt, maxDt);
    TSiStepStats st;
    st.Dt = dt;
    st.DiffusionSeconds += Seconds(t0, Clock::now());

    // The fire's sources at the step's start.
    const double q = SiFireRate(m, m.Time);
    const std::vector<TSource> sources = SourceCells(m, q);

    // Heat and smoke: advection and diffusion by u^n, then the sources.
    const auto a0 = Clock::now();
    const double leaving = TransportScalars(m, dt);
    m.HeatOut += kRho0 * kCp * h * h * dt * leaving;
    const double convective = (1.0 - m.Settings.RadiativeFraction) * q;
    const double smoke = m.Settings.SootYield * q / kHeatOfCombustion;  // kg/s
    for (const TSource& s : sources) {
        const double watts = convective * s.Share;
        m.Theta[s.Cell] += dt * watts / (kRho0 * kCp * volume);
        m.Ys[s.Cell] += dt * smoke * s.Share / (kRho0 * volume);
        m.Heat[s.Cell] += q * s.Share / volume;
        m.Released += watts * dt;
        m.ReleasedTotal += q * s.Share * dt;
    }

    // Momentum, its buoyancy from the new temperature, and the projection.
    Momentum(m, dt);
    const auto p0 = Clock::now();
    st.AdvectionSeconds = Seconds(a0, p0);
    Project(m, dt);
    st.ProjectionSeconds = Seconds(p0, Clock::now());
    st.Projection = m.Last.Projection;
    st.Divergence = SiDivergence(m);
    m.Last = st;
    m.LastDt = dt;
    m.Time += dt;
    ++m.Steps;
}

double SiGasHeat(const TSiModel& m) {
    const double sum = SumOverCells(m, [&](int64_t c) { return m.Kind[c] == kGas ? m.Theta[c] : 0.0; });
    const double h = m.Settings.CellSize;
    return kRho0 * kCp * h * h * h * sum;
}

double SiDivergence(const TSiModel& m) {
    // The largest |u| over the faces that are not shut and the largest
    // |div u| over the gas cells, in one pass (maxima, in any order).
    const int64_t s[3] = {m.Sx, m.Sy, 1};
    std::vector<std::array<double, 2>> most(size_t(m.N1 + 1), std::array<double, 2>{});
    ForPlanes(m, m.N1 + 1, [&](int32_t i) {
        double umax = 0.0, dmax = 0.0;
        for (int32_t j = 0; j <= m.N2; ++j)
            for (int32_t k = 0; k <= m.N3; ++k) {
                const int64_t c = m.Index(i, j, k);
                for (int d = 0; d < 3; ++d)
                    if (m.Face[d][c] != kFaceShut) umax = std::max(umax, std::abs(m.U[d][c]));
                if (i < m.N1 && j < m.N2 && k < m.N3 && m.Kind[c] == kGas) {
                    double div = 0.0;
                    for (int d = 0; d < 3; ++d) div += m.U[d][c + s[d]] - m.U[d][c];
                    dmax = std::max(dmax, std::abs(div));
                }
            }
        most[size_t(i)] = {umax, dmax};
    });
    double umax = 0.0, dmax = 0.0;
    for (const auto& v : most) umax = std::max(umax, v[0]), dmax = std::max(dmax, v[1]);
    return umax > 0.0 ? dmax / umax : 0.0;
}

double SiFieldValue(const TSiModel& m, TSiField f, int32_t i, int32_t j, int32_t k) {
    const int64_t c = m.Index(i - 1, j - 1, k - 1);
    switch (f) {
        case kSiU1: return 0.5 * (m.U[0][c] + m.U[0][c + m.Sx]);
        case kSiU2: return 0.5 * (m.U[1][c] + m.U[1][c + m.Sy]);
        case kSiU3: return 0.5 * (m.U[2][c] + m.U[2][c + 1]);
        case kSiP: return m.P[c];
        case kSiT: return m.Theta[c] + m.Settings.AmbientTemperature;
        case kSiSmoke: return kRho0 * m.Ys[c] * 1e6;
        case kSiHRR: return m.Heat[c] / 1000.0;
        default: return 0.0;
    }
}

}  // namespace ferlan::si
