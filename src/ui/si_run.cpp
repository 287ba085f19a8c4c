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
#include "ui/cell_probe.h"
#include "ui/form_main.h"
#include "ui/run_control.h"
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

void TRunCommands::ShowSiReadout() {
    // Only what the window's thread counted: the model time, the heat
    // release rate and the pace of the last second.
    QString text = QCoreApplication::translate("TFormMain", "t = %1 с · Q = %2 кВт · ×%3")
                       .arg(Figure(Window_.Run().SiTime(), 3), Figure(Window_.Run().HeatRate(), 3), Figure(Window_.Run().SiRate(), 2));
    QString tip = text + QStringLiteral(" · ") + QCoreApplication::translate("TFormMain", "шагов: %1").arg(qulonglong(Window_.Run().RunIterations()));
    // The last trip, event or stop, as the classic readout says it.
    if (!DeviceNote_.isEmpty()) {
        text += QStringLiteral(" · ") + DeviceNote_;
        tip += QStringLiteral(" · ") + DeviceNote_;
    }
    Window_.SetPanelText(5, text, tip);
    Window_.Devices().ShowDevices();
}

void TCellProbe::ShowSiProbe(const si::TSiModel& m, int32_t i, int32_t j, int32_t k) {
    if (i < 1 || j < 1 || k < 1 || i > m.N1 || j > m.N2 || k > m.N3) {
        Window_.SetPanelText(4, QString());
        return;
    }
    const auto value = [&](si::TSiField f) { return si::SiFieldValue(m, f, i, j, k); };
    QString text = QCoreApplication::translate("TFormMain", "T = %1 °C; u = (%2; %3; %4) м/с; дым = %5 мг/м³")
                       .arg(Figure(value(si::kSiT), 3), Fixed(value(si::kSiU1), 2), Fixed(value(si::kSiU2), 2),
                            Fixed(value(si::kSiU3), 2), Figure(value(si::kSiSmoke), 3));
    if (Window_.View().ShowFlags & kShowPressure) text = QCoreApplication::translate("TFormMain", "p = %1 Па; ").arg(Figure(value(si::kSiP), 3)) + text;
    Window_.SetPanelText(4, text);
}

QString TResults::SiPictureCaption() const {
    QStringList parts;
    parts << QCoreApplication::translate("TFormMain", "Модель СИ");
    QStringList fields;
    if (Window_.View().ShowFlags & kShowSpeeds) fields << QCoreApplication::translate("TFormMain", "U, м/с");
    if (Window_.View().ShowFlags & kShowPressure) fields << QCoreApplication::translate("TFormMain", "P, Па");
    if (Window_.View().ShowFlags & kShowTemperature) fields << QCoreApplication::translate("TFormMain", "T, °C");
    if (Window_.View().ShowFlags & kShowSmoke) fields << QCoreApplication::translate("TFormMain", "дым, мг/м³");
    parts << (fields.isEmpty() ? QCoreApplication::translate("TFormMain", "Поля не показаны") : QCoreApplication::translate("TFormMain", "Поле ") + fields.join(QStringLiteral("; ")));
    parts << QCoreApplication::translate("TFormMain", "Шаг %1").arg(qulonglong(Window_.Run().RunIterations()));
    parts << QCoreApplication::translate("TFormMain", "t = %1 с").arg(Figure(Window_.Run().SiTime(), 3));
    parts << SliceCaption(Window_.View());
    return parts.join(QStringLiteral(" · "));
}

void TResults::ShowSiChart() {
    if (!FormChart_) return;
    if (!Window_.Run().SiRun()) {
        FormChart_->ShowHeatUnits(QCoreApplication::translate("TFormChart", "Тепловыделение"), QString());
        return;
    }
    // The gas's heat against the convective heat released and not carried
    // out, as ferlan-batch's --hrr gives it.
    FormChart_->ShowHeatUnits(QCoreApplication::translate("TFormMain", "Тепловыделение, кВт (t, с)"),
                             QCoreApplication::translate("TFormMain", "Баланс энергии: ошибка %1 кДж из %2 кДж")
                                 .arg(Scientific(Window_.Run().SiEnergyError(), 2), Figure(Window_.Run().SiReleased(), 3)));
}

QString TRunCommands::SiOverflowText(const si::TSiModel& m) const {
    return QCoreApplication::translate("TFormMain", "Поля модели СИ перестали быть конечными на шаге %1, t = %2 с")
        .arg(qulonglong(m.Steps))
        .arg(Figure(m.Time, 3));
}

void BuildSiScene(const TModelGuard& guard, const TViewState& view, Panel& panel, TSiSceneArrays& arrays,
                  const std::vector<uint8_t>& tripped) {
    FillSiScene(*guard.Si(), arrays);
    BuildScene(SiSceneFields(arrays, guard.Model()), view, panel.SceneToBuild(), &tripped);
}

}  // namespace ferlan
