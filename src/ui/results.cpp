// Seeing and keeping the results: the legend's automatic scale, filled
// slices, fitting the box into the view, the picture and field exports,
// and the probed cell's history with its chart.
#include <QCoreApplication>
#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>

#include <filesystem>
#include <optional>
#include <string>

#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/project_file.h"
#include "ui/form_chart.h"
#include "ui/form_main.h"
#include "view/legend_image.h"
#include "view/panel.h"
#include "view/plan_view.h"
#include "view/view_fit.h"

namespace ferlan {

namespace {

std::filesystem::path LocalPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The legend's room at the right of the panel, which a fitted box keeps
// clear of on both sides (the projection is centred).
constexpr int kLegendRoom = 112;

}  // namespace

void TFormMain::acAutoScaleExecute() {
    acAutoScale->setChecked(!acAutoScale->isChecked());
    View.AutoScale = acAutoScale->isChecked();
    FormPaint();
}

void TFormMain::acFillSliceExecute() {
    acFillSlice->setChecked(!acFillSlice->isChecked());
    View.FillSlice = acFillSlice->isChecked();
    FormPaint();
}

void TFormMain::FitView() {
    const qreal r = FieldPanel->devicePixelRatioF();
    const int w = qRound(FieldPanel->width() * r), h = qRound(FieldPanel->height() * r);
    const bool legend = bool(View.ShowFlags & (kShowPressure | kShowTemperature)) && !LegendPlace(w, h).empty();
    // A view command: the sizes as the model last stood settled, without
    // waiting for the iteration under way (only commands change them).
    const TSettledSizes n = Run_->IterationUnderWay() ? Run_->Sizes() : [this] {
        const TModelGuard guard = Run_->Settle();
        return TSettledSizes{guard.Model().N1, guard.Model().N2, guard.Model().N3, guard.Model().dT};
    }();
    View.ViewHalfSize = FitHalfSize(n.N1, n.N2, n.N3, View, w, h, legend ? kLegendRoom : 0);
    FieldPanel->SetProjection();
}

void TFormMain::acFitExecute() {
    FitView();
    RedrawView();
    // The probe under the pointer again, where that costs no wait; a run's
    // frames follow it.
    if (!Run_->IterationUnderWay()) ShowProbe(State.MouseX, State.MouseY);
}

void TFormMain::acSavePictureExecute() {
    const QString path = SavePicture(this);
    if (path.isEmpty()) {
        FormPaint();
        return;
    }
    // The panel draws the scene it shows once more into the picture, the
    // legend with it, at its own size; the caption strip goes below.
    QImage picture = FieldPanel->grabFramebuffer();
    if (!picture.isNull() && acPictureCaption->isChecked()) picture = CaptionedPicture(picture, PictureCaption());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
        throw ProjectError(QT_TRANSLATE_NOOP("TFormMain", "Не удалось получить изображение поля"));
    SaveFileAtomically(LocalPath(path), [&](std::ostream& out) { out.write(bytes.constData(), bytes.size()); });
}

void TFormMain::acPictureCaptionExecute() { acPictureCaption->setChecked(!acPictureCaption->isChecked()); }

QString TFormMain::PictureCaption() const {
    if (Run_->SiRun()) return SiPictureCaption();
    QStringList parts;
    QStringList fields;
    if (View.ShowFlags & kShowSpeeds) fields << QStringLiteral("U");
    if (View.ShowFlags & kShowPressure) fields << QStringLiteral("P");
    if (View.ShowFlags & kShowTemperature) fields << QStringLiteral("T");
    parts << (fields.isEmpty() ? QCoreApplication::translate("TFormMain", "Поля не показаны") : QCoreApplication::translate("TFormMain", "Поле ") + fields.join(QStringLiteral(", ")));
    const char sep = SystemDecimalSeparator();
    parts << QCoreApplication::translate("TFormMain", "Итерация %1").arg(static_cast<qulonglong>(Run_->RunIterations()));
    parts << QStringLiteral("t = ") + QString::fromStdString(FormatFloat(Run_->ModelTime().Time(), sep));
    const TSliceMode slice = ShownLayerMode(View);
    const int32_t* index = slice == kSliceX ? &View.LayerX : slice == kSliceY ? &View.LayerY : slice == kSliceZ ? &View.LayerZ : nullptr;
    if (index)
        parts << QCoreApplication::translate("TFormMain", "Слой %1 = %2").arg(QLatin1Char("xyz"[SliceAxis(slice)])).arg(*index);
    else
        parts << QCoreApplication::translate("TFormMain", "Все слои");
    return parts.join(QStringLiteral(" · "));
}

void TFormMain::acExportFieldsExecute() {
    const QString path = ExportFields(this);
    if (path.isEmpty()) {
        FormPaint();
        return;
    }
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    TMessage error;
    if (!SaveVtiFile(LocalPath(path), model, View.CellStep, error)) throw ProjectError(error);
}

void TFormMain::acChartExecute() {
    if (!FormChart) {
        FormChart = new TFormChart(this);
        FormChart->SaveCsv = [this](TChartCsv which) {
            RunCommand([this, which] {
                which == TChartCsv::kHeat      ? SaveHeatCsv()
                : which == TChartCsv::kDevices ? SaveDevicesCsv()
                                               : SaveProbeCsv();
            });
        };
    }
    FormChart->show();
    FormChart->raise();
    FormChart->activateWindow();
    UpdateChart(true);
}

void TFormMain::SaveProbeCsv() {
    if (Probe_.History().empty()) return;
    const QString path = SaveCsv(FormChart ? static_cast<QWidget*>(FormChart) : this);
    if (path.isEmpty()) return;
    TMessage error;
    // The file's name is the user's: its header names the cell.
    const std::optional<TProbeCell> cell = Probe_.HasCell() ? std::optional(Probe_.Cell()) : std::nullopt;
    if (!SaveProbeCsvFile(LocalPath(path), Probe_.History(), error, cell)) throw ProjectError(error);
}

void TFormMain::SaveHeatCsv() {
    if (Probe_.HeatHistory().empty()) return;
    const QString path = SaveCsv(FormChart ? static_cast<QWidget*>(FormChart) : this);
    if (path.isEmpty()) return;
    TMessage error;
    if (!SaveHeatHistoryCsvFile(LocalPath(path), Probe_.HeatHistory(), error)) throw ProjectError(error);
}

void TFormMain::SaveDevicesCsv() {
    const std::vector<TProbeRecorder::TDeviceRow>& history = Probe_.DeviceHistory();
    if (history.empty()) return;
    const QString path = SaveCsv(FormChart ? static_cast<QWidget*>(FormChart) : this);
    if (path.isEmpty()) return;
    // ferlan-batch's --devc: the times m * dT of the step the rows ran at
    // (a new step starts a new calculation, and the history with it).
    std::vector<TDevicesHistoryRow> rows;
    rows.reserve(history.size());
    for (const TProbeRecorder::TDeviceRow& r : history) rows.push_back({r.Iteration, &r.Values, Run_->SiRun(), r.Time});
    TMessage error;
    if (!SaveDevicesCsvFile(LocalPath(path), Probe_.DeviceNames(), Run_->Sizes().dT, rows, error))
        throw ProjectError(error);
}

void TFormMain::PickProbeCell(int32_t x, int32_t y) {
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    int32_t i = 0, j = 0, k = 0;
    if (!PickDrawnCell(model, View, FieldPanel->width(), FieldPanel->height(), x, y, i, j, k)) return;
    if (!Probe_.Pick(model, {i, j, k}, static_cast<long long>(Run_->RunIterations()), Run_->ModelTime().Time())) return;
    UpdateChart(true);
    // The clicked cell's values, whatever else is shown.
    ShowProbeCell(i, j, k);
}

void TFormMain::RestartProbeHistory() {
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    Probe_.Restart(model, static_cast<long long>(Run_->RunIterations()), Run_->ModelTime().Time());
    UpdateChart(true);
}

void TFormMain::RecordIteration(const TIterationRecord& r) {
    const double time = r.Si ? r.SiTime : Run_->ModelTime().Time();
    Probe_.RecordHeat(time, r.HeatRate);
    if (r.Sample) Probe_.RecordSample(*r.Sample, static_cast<long long>(Run_->RunIterations()), time);
    if (!r.Devices.empty()) {
        // The devices' list changes only between two jobs; another list
        // starts the history over.
        const std::vector<TDeviceDef>& devices = Run_->DeviceDefs();
        const std::vector<std::string>& kept = Probe_.DeviceNames();
        bool same = kept.size() == devices.size();
        for (size_t d = 0; same && d < devices.size(); ++d) same = devices[d].Name == kept[d];
        if (!same) {
            std::vector<std::string> names;
            for (const TDeviceDef& d : devices) names.push_back(d.Name);
            Probe_.RestartDevices(std::move(names));
        }
        Probe_.RecordDevices(Probe_.DeviceNames(), static_cast<long long>(Run_->RunIterations()), time, r.Devices);
    }
}

void TFormMain::RestartHeatHistory() {
    Probe_.RestartHeat(Run_->ModelTime().Time(), Run_->HeatRate());
    // The devices' rows start over with the calculation (or a state's).
    std::vector<std::string> names;
    for (const TDeviceDef& d : Run_->DeviceDefs()) names.push_back(d.Name);
    Probe_.RestartDevices(std::move(names));
}

void TFormMain::UpdateChart(bool now) {
    if (!FormChart || !FormChart->isVisible()) return;
    if (!Probe_.ChartDue(now, std::chrono::steady_clock::now())) return;
    FormChart->Show(Probe_);
    ShowSiChart();
}

}  // namespace ferlan
