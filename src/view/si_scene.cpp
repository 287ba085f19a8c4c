/*
 * Copies the SI model's cell values into reusable arrays and then presents those arrays, with the
 * project's plan and devices, as the scene builder's source. The copy has to be made first, and
 * again after the model has stepped, because the source reads the arrays and not the SI model.
 */
#include "view/si_scene.h"

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace ferlan {

const char* const kSiModelName = QT_TRANSLATE_NOOP("TLegend", "СИ");
const char* const kSiTemperatureUnit = QT_TRANSLATE_NOOP("TLegend", "°C");
const char* const kSiPressureUnit = QT_TRANSLATE_NOOP("TLegend", "Па");

namespace {

// Index 0 is unused, so each extent is one more than its cell count: 16 x 10 x 10 cells take 17 *
// 11 * 11 = 2057 values. A matrix that already fits is left as it is.
void Fit(TMatrix& f, int32_t n1, int32_t n2, int32_t n3) {
    if (f.Fits(n1, n2, n3)) return;
    f.e1 = n1 + 1, f.e2 = n2 + 1, f.e3 = n3 + 1;
    f.v.assign(size_t(f.e1) * size_t(f.e2) * size_t(f.e3), 0.0);
}

}  // namespace

void FillSiScene(const si::TSiModel& m, TSiSceneArrays& out) {
    TMatrix* fields[] = {&out.U1, &out.U2, &out.U3, &out.P, &out.T, &out.Kelvin, &out.Smoke};
    for (TMatrix* f : fields) Fit(*f, m.N1, m.N2, m.N3);
    out.CellSize = m.Settings.CellSize;
    out.Ambient = m.Settings.AmbientTemperature;
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j) {
            double* u1 = out.U1.line(i, j);
            double* u2 = out.U2.line(i, j);
            double* u3 = out.U3.line(i, j);
            double* p = out.P.line(i, j);
            double* t = out.T.line(i, j);
            double* kelvin = out.Kelvin.line(i, j);
            double* smoke = out.Smoke.line(i, j);
            for (int32_t k = 1; k <= m.N3; ++k) {
                u1[k] = si::SiFieldValue(m, si::kSiU1, i, j, k);
                u2[k] = si::SiFieldValue(m, si::kSiU2, i, j, k);
                u3[k] = si::SiFieldValue(m, si::kSiU3, i, j, k);
                p[k] = si::SiFieldValue(m, si::kSiP, i, j, k);
                t[k] = si::SiFieldValue(m, si::kSiT, i, j, k);
                kelvin[k] = t[k] + si::kKelvin;
                smoke[k] = si::SiFieldValue(m, si::kSiSmoke, i, j, k);
            }
        }
}

TSceneFields SiSceneFields(const TSiSceneArrays& a, const TModel& project) {
    // The sizes are the project's, not the arrays'. The result holds references into both
    // arguments, so both must outlive it.
    TSceneFields f{project.N1, project.N2, project.N3, project.Cells, a.U1, a.U2, a.U3, a.P, a.T, a.Kelvin,
                   &a.Smoke, project.Devices};
    f.Model = kSiModelName;
    f.TemperatureUnit = kSiTemperatureUnit;
    f.PressureUnit = kSiPressureUnit;
    // An ambient of 20 °C gives the scale 20..220.
    f.TemperatureScale = {a.Ambient, a.Ambient + kSiTemperatureSpan};
    f.PressureScale = {-kSiPressureScale, kSiPressureScale};
    f.CellSize = a.CellSize;
    return f;
}

}  // namespace ferlan
