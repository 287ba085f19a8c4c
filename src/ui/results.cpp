// Seeing and keeping the results: the legend's automatic scale, filled
// slices, fitting the box into the view, the picture and field exports,
// and the probed cell's history with its chart.
#include <QCoreApplication>
#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>

#include <filesystem>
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

// The longest history kept: beyond it the oldest samples go.
constexpr size_t kMostSamples = 1'000'000;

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
    const bool legend = (View.ShowFlags & (kShowPressure | kShowTemperature)) != 0 && !LegendPlace(w, h).empty();
    View.ViewHalfSize = FitHalfSize(Model, View, w, h, legend ? kLegendRoom : 0);
    FieldPanel->SetProjection();
}

void TFormMain::acFitExecute() {
    FitView();
    FormPaint();
    ShowProbe(State.MouseX, State.MouseY);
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
    QStringList parts;
    QStringList fields;
    if (View.ShowFlags & kShowSpeeds) fields << QStringLiteral("U");
    if (View.ShowFlags & kShowPressure) fields << QStringLiteral("P");
    if (View.ShowFlags & kShowTemperature) fields << QStringLiteral("T");
    parts << (fields.isEmpty() ? QCoreApplication::translate("TFormMain", "Поля не показаны") : QCoreApplication::translate("TFormMain", "Поле ") + fields.join(QStringLiteral(", ")));
    const char sep = SystemDecimalSeparator();
    parts << QCoreApplication::translate("TFormMain", "Итерация %1").arg(static_cast<qulonglong>(State.RunIterations));
    parts << QStringLiteral("t = ") + QString::fromStdString(FormatFloat(State.ModelTime.Time(), sep));
    const uint16_t slice = ShownLayerMode(View);
    const int32_t* index = slice == kSliceX ? &View.LayerX : slice == kSliceY ? &View.LayerY : slice == kSliceZ ? &View.LayerZ : nullptr;
    if (index)
        parts << QCoreApplication::translate("TFormMain", "Слой %1 = %2").arg(QLatin1Char("xyz"[slice - kSliceX])).arg(*index);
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
    TMessage error;
    if (!SaveVtiFile(LocalPath(path), Model, View.CellStep, error)) throw ProjectError(error);
}

void TFormMain::acChartExecute() {
    if (!FormChart) {
        FormChart = new TFormChart(this);
        FormChart->SaveCsv = [this] { RunCommand([this] { SaveProbeCsv(); }); };
    }
    FormChart->show();
    FormChart->raise();
    FormChart->activateWindow();
    UpdateChart(true);
}

void TFormMain::SaveProbeCsv() {
    if (ProbeHistory_.empty()) return;
    const QString path = SaveCsv(FormChart ? static_cast<QWidget*>(FormChart) : this);
    if (path.isEmpty()) return;
    TMessage error;
    if (!SaveProbeCsvFile(LocalPath(path), ProbeHistory_, error)) throw ProjectError(error);
}

void TFormMain::PickProbeCell(int32_t x, int32_t y) {
    int32_t i = 0, j = 0, k = 0;
    if (!PickDrawnCell(Model, View, FieldPanel->width(), FieldPanel->height(), x, y, i, j, k)) return;
    if (!ProbeCellInside(Model, i, j, k)) return;
    ProbeCell_ = std::array<int32_t, 3>{i, j, k};
    RestartProbeHistory();
    // The clicked cell's values, whatever else is shown, as the editor's
    // probe reads them.
    ShowProbeCell(i, j, k, true);
}

void TFormMain::RestartProbeHistory() {
    ProbeHistory_.clear();
    // A cell the grid no longer has (a smaller grid applied or loaded) is
    // no longer probed.
    if (ProbeCell_ && !ProbeCellInside(Model, (*ProbeCell_)[0], (*ProbeCell_)[1], (*ProbeCell_)[2]))
        ProbeCell_.reset();
    RecordProbe();
    UpdateChart(true);
}

void TFormMain::RecordProbe() {
    if (!ProbeCell_) return;
    const auto [i, j, k] = *ProbeCell_;
    if (!ProbeCellInside(Model, i, j, k)) return;
    if (ProbeHistory_.size() >= kMostSamples) ProbeHistory_.erase(ProbeHistory_.begin(), ProbeHistory_.begin() + kMostSamples / 2);
    ProbeHistory_.push_back(
        ProbeSample(Model, i, j, k, static_cast<long long>(State.RunIterations), State.ModelTime.Time()));
    ChartBehind_ = true;
}

void TFormMain::RestartHeatHistory() {
    HeatHistory_.clear();
    RecordHeat();
}

void TFormMain::RecordHeat() {
    if (HeatHistory_.size() >= kMostSamples) HeatHistory_.erase(HeatHistory_.begin(), HeatHistory_.begin() + kMostSamples / 2);
    HeatHistory_.emplace_back(State.ModelTime.Time(), State.HeatRate);
    ChartBehind_ = true;
}

void TFormMain::UpdateChart(bool now) {
    if (!FormChart || !FormChart->isVisible()) return;
    const auto t = std::chrono::steady_clock::now();
    if (!now && (!ChartBehind_ || t - ChartShown_ < std::chrono::milliseconds(250))) return;
    ChartShown_ = t;
    ChartBehind_ = false;
    const auto cell = ProbeCell();
    FormChart->ShowHistory(ProbeHistory_, HasProbeCell(), cell[0], cell[1], cell[2]);
    FormChart->ShowHeat(HeatHistory_);
}

}  // namespace ferlan
