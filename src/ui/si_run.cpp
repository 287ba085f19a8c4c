// The SI model's run in the window: what the window says of it (the run
// readout, the probe, the picture's caption, the chart's unit and energy
// budget, the overflow) and its scene. The run itself is the run
// controller's (run_controller.h); the fields reach the scene builder
// through their cell-centred copies (view/si_scene.h).
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string>

#include "project/project_file.h"
#include "project/run_text.h"
#include "si/si_model.h"
#include "ui/form_chart.h"
#include "ui/form_main.h"
#include "view/panel.h"

namespace ferlan {

namespace {

// A figure of `digits` significant digits, and every digit of its whole
// part (12,3; 150; 1234), at most three after the separator (0,0123; a
// value smaller than half of 0,001 is 0), in the language's decimal
// separator, with a true minus sign.
QString Figure(double v, int digits) {
    const double a = std::fabs(v);
    if (!std::isfinite(v)) return QString::fromStdString(FormatSignificant(v, digits, SystemDecimalSeparator()));
    if (a >= 1.0) {
        const int whole = int(std::floor(std::log10(a))) + 1;
        QString s = QString::fromStdString(FormatSignificant(v, std::max(digits, whole), SystemDecimalSeparator()));
        return s.replace(QLatin1Char('-'), QChar(0x2212));
    }
    if (a < 5e-4) return QStringLiteral("0");
    const int decimals = std::min(3, digits - 1 - int(std::floor(std::log10(a))));
    QString s = QString::number(v, 'f', decimals);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    const char sep = SystemDecimalSeparator();
    if (sep != '.') s.replace(QLatin1Char('.'), QLatin1Char(sep));
    return s.replace(QLatin1Char('-'), QChar(0x2212));
}

// A figure of `digits` significant digits whatever its size, with an
// exponent where it needs one (the energy budget's error: 1,6e−13).
QString Scientific(double v, int digits) {
    QString s = QString::fromStdString(FormatSignificant(v, digits, SystemDecimalSeparator()));
    return s.replace(QLatin1Char('E'), QLatin1Char('e')).replace(QLatin1Char('-'), QChar(0x2212));
}

// A figure with `decimals` digits after the separator (the velocities:
// 0,12; −0,85).
QString Fixed(double v, int decimals) {
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0.0;  // no "−0,00"
    QString s = QString::number(v, 'f', decimals);
    const char sep = SystemDecimalSeparator();
    if (sep != '.') s.replace(QLatin1Char('.'), QLatin1Char(sep));
    return s.replace(QLatin1Char('-'), QChar(0x2212));
}

}  // namespace

void TFormMain::ShowSiReadout() {
    // Only what the window's thread counted: the model time, the heat
    // release rate and the pace of the last second.
    QString text = tr("t = %1 с · Q = %2 кВт · ×%3")
                       .arg(Figure(Run_->SiTime(), 3), Figure(Run_->HeatRate(), 3), Figure(Run_->SiRate(), 2));
    QString tip = text + QStringLiteral(" · ") + tr("шагов: %1").arg(qulonglong(Run_->RunIterations()));
    // The last trip, event or stop, as the classic readout says it.
    if (!DeviceNote_.isEmpty()) {
        text += QStringLiteral(" · ") + DeviceNote_;
        tip += QStringLiteral(" · ") + DeviceNote_;
    }
    SetPanelText(5, text, tip);
    ShowDevices();
}

void TFormMain::ShowSiProbe(const si::TSiModel& m, int32_t i, int32_t j, int32_t k) {
    if (i < 1 || j < 1 || k < 1 || i > m.N1 || j > m.N2 || k > m.N3) {
        SetPanelText(4, QString());
        return;
    }
    const auto value = [&](si::TSiField f) { return si::SiFieldValue(m, f, i, j, k); };
    QString text = tr("T = %1 °C; u = (%2; %3; %4) м/с; дым = %5 мг/м³")
                       .arg(Figure(value(si::kSiT), 3), Fixed(value(si::kSiU1), 2), Fixed(value(si::kSiU2), 2),
                            Fixed(value(si::kSiU3), 2), Figure(value(si::kSiSmoke), 3));
    if (View.ShowFlags & kShowPressure) text = tr("p = %1 Па; ").arg(Figure(value(si::kSiP), 3)) + text;
    SetPanelText(4, text);
}

QString TFormMain::SiPictureCaption() const {
    QStringList parts;
    parts << tr("Модель СИ");
    QStringList fields;
    if (View.ShowFlags & kShowSpeeds) fields << tr("U, м/с");
    if (View.ShowFlags & kShowPressure) fields << tr("P, Па");
    if (View.ShowFlags & kShowTemperature) fields << tr("T, °C");
    if (View.ShowFlags & kShowSmoke) fields << tr("дым, мг/м³");
    parts << (fields.isEmpty() ? tr("Поля не показаны") : tr("Поле ") + fields.join(QStringLiteral("; ")));
    parts << tr("Шаг %1").arg(qulonglong(Run_->RunIterations()));
    parts << tr("t = %1 с").arg(Figure(Run_->SiTime(), 3));
    const TSliceMode slice = ShownLayerMode(View);
    const int32_t* index = slice == kSliceX ? &View.LayerX : slice == kSliceY ? &View.LayerY : slice == kSliceZ ? &View.LayerZ : nullptr;
    if (index)
        parts << tr("Слой %1 = %2").arg(QLatin1Char("xyz"[SliceAxis(slice)])).arg(*index);
    else
        parts << tr("Все слои");
    return parts.join(QStringLiteral(" · "));
}

void TFormMain::ShowSiChart() {
    if (!FormChart) return;
    if (!Run_->SiRun()) {
        FormChart->ShowHeatUnits(QCoreApplication::translate("TFormChart", "Тепловыделение"), QString());
        return;
    }
    // The gas's heat against the convective heat released and not carried
    // out, as ferlan-batch's --hrr gives it.
    FormChart->ShowHeatUnits(tr("Тепловыделение, кВт (t, с)"),
                             tr("Баланс энергии: ошибка %1 кДж из %2 кДж")
                                 .arg(Scientific(Run_->SiEnergyError(), 2), Figure(Run_->SiReleased(), 3)));
}

QString TFormMain::SiOverflowText(const si::TSiModel& m) const {
    return tr("Поля модели СИ перестали быть конечными на шаге %1, t = %2 с")
        .arg(qulonglong(m.Steps))
        .arg(Figure(m.Time, 3));
}

void TFormMain::BuildSiScene(const TModelGuard& guard, const std::vector<uint8_t>& tripped) {
    FillSiScene(*guard.Si(), SiScene_);
    BuildScene(SiSceneFields(SiScene_, guard.Model()), View, FieldPanel->SceneToBuild(), &tripped);
}

}  // namespace ferlan
