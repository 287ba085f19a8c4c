// Seeing and keeping the results: the legend's automatic scale, filled
// slices, fitting the box into the view, the picture and field exports,
// and the probed cell's history with its chart.
#include "ui/results.h"

#include <QAction>
#include <QCoreApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>

#include <filesystem>
#include <optional>
#include <string>

#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/project_file.h"
#include "project/state_file.h"
#include "ui/form_chart.h"
#include "ui/cell_probe.h"
#include "ui/form_main.h"
#include "ui/run_controller.h"
#include "view/legend_image.h"
#include "view/panel.h"
#include "view/plan_view.h"
#include "view/view_fit.h"

namespace ferlan {

namespace {

// Lets the user see and keep what a run produced: view switches, a PNG picture, a VTK field file,
// CSV histories and the chart window. A save asks a dialog for its path first and ends quietly
// when the path is empty; a failure it detects is thrown as ProjectError. During a run
// RecordIteration passes each record to the recorder but does not draw, so UpdateChart has to be
// called as well. The methods that read the model take a guard from Settle and hold it while they
// use the model.
std::filesystem::path LocalPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

struct TResultsTable {
    static const TCommandRow<TResults> kRows[];
};

// A row ties the member that holds an action to the method that carries it out. The final true
// marks the three whose methods flip a check mark; the rows with false open a window or a file
// dialog.
const TCommandRow<TResults> TResultsTable::kRows[] = {
    {&TResults::acAutoScale, "acAutoScale", QT_TRANSLATE_NOOP("TFormMain", "Автомасштаб"), -1, kNoKey,
     &TResults::acAutoScaleExecute, true},
    {&TResults::acFillSlice, "acFillSlice", QT_TRANSLATE_NOOP("TFormMain", "Заливка слоя"), -1, kNoKey,
     &TResults::acFillSliceExecute, true},
    {&TResults::acPictureCaption, "acPictureCaption", QT_TRANSLATE_NOOP("TFormMain", "Подпись изображения"), -1,
     kNoKey, &TResults::acPictureCaptionExecute, true},
    {&TResults::acChart, "acChart", QT_TRANSLATE_NOOP("TFormMain", "График"), -1, kNoKey, &TResults::acChartExecute,
     false},
    {&TResults::acSavePicture, "acSavePicture", QT_TRANSLATE_NOOP("TFormMain", "Сохранить изображение…"), -1,
     kNoKey, &TResults::acSavePictureExecute, false},
    {&TResults::acExportFields, "acExportFields", QT_TRANSLATE_NOOP("TFormMain", "Экспорт полей (VTK)…"), -1,
     kNoKey, &TResults::acExportFieldsExecute, false},
};

TResults::TResults(TWindowServices& window, QObject* parent) : QObject(parent), Window_(window) {
    setObjectName(QStringLiteral("Results"));
    // This has to come before any use of the actions: their pointers start as null and are filled
    // from the table, and the next line already goes through one.
    CreateCommands(*this, Window_, TResultsTable::kRows);
    acPictureCaption->setChecked(true);  // a saved picture says what it shows
}

void TResults::SetAutoScale() {
    acAutoScale->setChecked(true);
    // The check mark and the view's flag are two copies of one setting and must change together.
    // Nothing is repainted here, unlike in acAutoScaleExecute, so the caller has to paint.
    Window_.View().AutoScale = true;
}

void TResults::ResumeRecords(const TModel& model, TRunState& run) {
    // Both restarts come before Resume, which would otherwise have its saved samples wiped by
    // RestartProbeHistory. The run's model time and heat rate must already be those of the state,
    // since they are read from the run here.
    RestartHeatHistory();
    RestartProbeHistory();
    // A state without a probe leaves the cell picked earlier in place, if the grid still has it,
    // with one fresh sample. The saved samples are moved out, so the caller's `run` no longer
    // holds them afterwards.
    if (run.HasProbe)
        Probe_.Resume(model, {run.ProbeI, run.ProbeJ, run.ProbeK}, std::move(run.ProbeHistory),
                      static_cast<long long>(run.Iterations), Window_.Run().ModelTime().Time());
    UpdateChart(true);
}

void TResults::acAutoScaleExecute() {
    acAutoScale->setChecked(!acAutoScale->isChecked());
    Window_.View().AutoScale = acAutoScale->isChecked();
    Window_.FormPaint();
}

void TResults::acFillSliceExecute() {
    acFillSlice->setChecked(!acFillSlice->isChecked());
    Window_.View().FillSlice = acFillSlice->isChecked();
    Window_.FormPaint();
}

void TResults::acSavePictureExecute() {
    const QString path = Window_.Seams().SavePicture(Window_.Window());
    if (path.isEmpty()) {
        Window_.FormPaint();
        return;
    }
    // The panel draws the scene it shows once more into the picture, the
    // legend with it, at its own size; the caption strip goes below.
    QImage picture = Window_.FieldPanel().grabFramebuffer();
    if (!picture.isNull() && acPictureCaption->isChecked()) picture = CaptionedPicture(picture, PictureCaption());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded in memory first, so a picture that cannot be taken or encoded throws
    // before the target file is touched.
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
        throw ProjectError(QT_TRANSLATE_NOOP("TFormMain", "Не удалось получить изображение поля"));
    SaveFileAtomically(LocalPath(path), [&](std::ostream& out) { out.write(bytes.constData(), bytes.size()); });
}

void TResults::acPictureCaptionExecute() { acPictureCaption->setChecked(!acPictureCaption->isChecked()); }

// A picture caption's last part: the slice shown, or every layer.
QString SliceCaption(const TViewState& view) {
    const TSliceMode slice = ShownLayerMode(view);
    // The pointer stays null when no single slice is shown, which selects "Все слои" below. For a
    // z slice with LayerZ at 10 it points at that 10, and the text is "Слой z = 10".
    const int32_t* index = slice == kSliceX ? &view.LayerX : slice == kSliceY ? &view.LayerY : slice == kSliceZ ? &view.LayerZ : nullptr;
    if (index)
        return QCoreApplication::translate("TFormMain", "Слой %1 = %2").arg(QLatin1Char("xyz"[SliceAxis(slice)])).arg(*index);
    return QCoreApplication::translate("TFormMain", "Все слои");
}

QString TResults::PictureCaption() const {
    if (Window_.Run().SiRun()) return SiPictureCaption();
    QStringList parts;
    QStringList fields;
    // The flags are separate bits, so several fields can be named at once. With pressure and
    // temperature shown at iteration 1200 the caption begins "Поле P, T · Итерация 1200", followed
    // by the time and the slice.
    if (Window_.View().ShowFlags & kShowSpeeds) fields << QStringLiteral("U");
    if (Window_.View().ShowFlags & kShowPressure) fields << QStringLiteral("P");
    if (Window_.View().ShowFlags & kShowTemperature) fields << QStringLiteral("T");
    parts << (fields.isEmpty() ? QCoreApplication::translate("TFormMain", "Поля не показаны") : QCoreApplication::translate("TFormMain", "Поле ") + fields.join(QStringLiteral(", ")));
    const char sep = SystemDecimalSeparator();
    parts << QCoreApplication::translate("TFormMain", "Итерация %1").arg(static_cast<qulonglong>(Window_.Run().RunIterations()));
    parts << QStringLiteral("t = ") + QString::fromStdString(FormatFloat(Window_.Run().ModelTime().Time(), sep));
    parts << SliceCaption(Window_.View());
    return parts.join(QStringLiteral(" · "));
}

void TResults::acExportFieldsExecute() {
    const QString path = Window_.Seams().ExportFields(Window_.Window());
    if (path.isEmpty()) {
        Window_.FormPaint();
        return;
    }
    // The guard is taken only after the dialog has been answered, so it is not held while the user
    // chooses a file. It then lives to the end of the method, which keeps the model settled until
    // the whole file is written.
    const TModelGuard guard = Window_.Run().Settle();
    const TModel& model = guard.Model();
    TMessage error;
    if (!SaveVtiFile(LocalPath(path), model, Window_.View().CellStep, error)) throw ProjectError(error);
}

void TResults::acChartExecute() {
    if (!FormChart_) {
        FormChart_ = new TFormChart(Window_.Window());
        // The window only says which history to save. The save methods throw ProjectError on
        // failure, so they are run inside RunGuarded and not directly from the window's callback.
        FormChart_->SaveCsv = [this](TChartCsv which) {
            RunGuarded(Window_, [this, which] {
                which == TChartCsv::kHeat      ? SaveHeatCsv()
                : which == TChartCsv::kDevices ? SaveDevicesCsv()
                                               : SaveProbeCsv();
            });
        };
    }
    // Showing comes before UpdateChart, which does nothing for a hidden window; in the other order
    // a newly made chart would open without its data.
    FormChart_->show();
    FormChart_->raise();
    FormChart_->activateWindow();
    UpdateChart(true);
}

void TResults::SaveProbeCsv() {
    // With no samples there is nothing to write, so the user is not even asked for a file.
    if (Probe_.History().empty()) return;
    const QString path = Window_.Seams().SaveCsv(FormChart_ ? static_cast<QWidget*>(FormChart_) : Window_.Window());
    if (path.isEmpty()) return;
    TMessage error;
    // The file's name is the user's: its header names the cell.
    const std::optional<TProbeCell> cell = Probe_.HasCell() ? std::optional(Probe_.Cell()) : std::nullopt;
    // HasCell is asked before Cell because Cell answers (0, 0, 0) when nothing is probed, and that
    // placeholder must not be written as a real cell.
    if (!SaveProbeCsvFile(LocalPath(path), Probe_.History(), error, cell)) throw ProjectError(error);
}

void TResults::SaveHeatCsv() {
    if (Probe_.HeatHistory().empty()) return;
    const QString path = Window_.Seams().SaveCsv(FormChart_ ? static_cast<QWidget*>(FormChart_) : Window_.Window());
    if (path.isEmpty()) return;
    TMessage error;
    if (!SaveHeatHistoryCsvFile(LocalPath(path), Probe_.HeatHistory(), error)) throw ProjectError(error);
}

void TResults::SaveDevicesCsv() {
    const std::vector<TProbeRecorder::TDeviceRow>& history = Probe_.DeviceHistory();
    if (history.empty()) return;
    const QString path = Window_.Seams().SaveCsv(FormChart_ ? static_cast<QWidget*>(FormChart_) : Window_.Window());
    if (path.isEmpty()) return;
    // ferlan-batch's --devc: the times m * dT of the step the rows ran at
    // (a new step starts a new calculation, and the history with it).
    std::vector<TDevicesHistoryRow> rows;
    rows.reserve(history.size());
    // Each row points at the Values inside the recorder's own vector instead of copying them.
    // Nothing may be recorded between here and the end of the write, because Keep can erase or
    // reallocate that vector and leave the pointers dangling.
    for (const TProbeRecorder::TDeviceRow& r : history) rows.push_back({r.Iteration, &r.Values, Window_.Run().SiRun(), r.Time});
    TMessage error;
    if (!SaveDevicesCsvFile(LocalPath(path), Probe_.DeviceNames(), Window_.Run().Sizes().dT, rows, error))
        throw ProjectError(error);
}

void TResults::PickProbeCell(int32_t x, int32_t y) {
    const TModelGuard guard = Window_.Run().Settle();
    const TModel& model = guard.Model();
    int32_t i = 0, j = 0, k = 0;
    // A click that hits no drawn cell leaves the earlier probe and its history as they were.
    if (!PickDrawnCell(model, Window_.View(), Window_.FieldPanel().width(), Window_.FieldPanel().height(), x, y, i, j, k)) return;
    if (!Probe_.Pick(model, {i, j, k}, static_cast<long long>(Window_.Run().RunIterations()), Window_.Run().ModelTime().Time())) return;
    UpdateChart(true);
    // The clicked cell's values, whatever else is shown.
    Window_.Probe().ShowProbeCell(i, j, k);
}

void TResults::RestartProbeHistory() {
    const TModelGuard guard = Window_.Run().Settle();
    const TModel& model = guard.Model();
    Probe_.Restart(model, static_cast<long long>(Window_.Run().RunIterations()), Window_.Run().ModelTime().Time());
    UpdateChart(true);
}

void TResults::RecordIteration(const TIterationRecord& r) {
    // The time and the iteration count label the new entries, so the run must already stand at
    // this iteration when the record arrives here.
    const double time = r.Si ? r.SiTime : Window_.Run().ModelTime().Time();
    Probe_.RecordHeat(time, r.HeatRate);
    // The record may carry no sample, and the recorder ignores one when no cell is probed.
    if (r.Sample) Probe_.RecordSample(*r.Sample, static_cast<long long>(Window_.Run().RunIterations()), time);
    if (!r.Devices.empty()) {
        // The devices' list changes only between two jobs; another list
        // starts the history over.
        const std::vector<TDeviceDef>& devices = Window_.Run().DeviceDefs();
        const std::vector<std::string>& kept = Probe_.DeviceNames();
        bool same = kept.size() == devices.size();
        // Names are compared in place, so an unchanged list costs no new strings at each
        // iteration. Order counts too: "A, B" against "B, A" starts the rows over.
        for (size_t d = 0; same && d < devices.size(); ++d) same = devices[d].Name == kept[d];
        if (!same) {
            std::vector<std::string> names;
            for (const TDeviceDef& d : devices) names.push_back(d.Name);
            Probe_.RestartDevices(std::move(names));
        }
        // Passing the recorder its own names makes its check for a changed list come out equal, so
        // the rows are not restarted a second time.
        Probe_.RecordDevices(Probe_.DeviceNames(), static_cast<long long>(Window_.Run().RunIterations()), time, r.Devices);
    }
}

void TResults::RestartHeatHistory() {
    // The heat history begins with a point for the present state, while the devices begin with
    // names and no rows; their first row comes with the next iteration that reports values.
    Probe_.RestartHeat(Window_.Run().ModelTime().Time(), Window_.Run().HeatRate());
    // The devices' rows start over with the calculation (or a state's).
    std::vector<std::string> names;
    for (const TDeviceDef& d : Window_.Run().DeviceDefs()) names.push_back(d.Name);
    Probe_.RestartDevices(std::move(names));
}

void TResults::UpdateChart(bool now) {
    // Visibility is tested before ChartDue because a true answer there counts as drawn. While the
    // window is hidden the recorder's mark therefore stays set, and the samples are still due when
    // it is shown again.
    if (!FormChart_ || !FormChart_->isVisible()) return;
    if (!Probe_.ChartDue(now, std::chrono::steady_clock::now())) return;
    FormChart_->Show(Probe_);
    ShowSiChart();
}

}  // namespace ferlan
