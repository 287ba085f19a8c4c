// The results of the main window: the legend's automatic scale, filled
// slices, the picture and its caption, the field export, the probed cell's
// history and the heat release's with the chart "График" and its CSV files.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "ui/probe_recorder.h"
#include "ui/window_part.h"

class QAction;

namespace ferlan {

class TFormChart;
struct TIterationRecord;

// A picture caption's last part: the slice shown ("Слой z = 10"), or
// "Все слои".
QString SliceCaption(const TViewState& view);

class TResults : public QObject {
    Q_OBJECT
public:
    TResults(TWindowServices& window, QObject* parent);

    // The actions, for the window's menus.
    QAction* acAutoScale = nullptr;
    QAction* acFillSlice = nullptr;
    QAction* acPictureCaption = nullptr;  // "Подпись изображения", on from the start
    QAction* acSavePicture = nullptr;
    QAction* acExportFields = nullptr;
    QAction* acChart = nullptr;

    void acAutoScaleExecute();
    void acFillSliceExecute();
    void acPictureCaptionExecute();
    void acSavePictureExecute();
    void acExportFieldsExecute();
    void acChartExecute();
    // "Автомасштаб" on (the view a state opens with).
    void SetAutoScale();
    // The caption of a saved picture: the fields shown, the iteration, the
    // model time and the slice (an SI run's in its units).
    QString PictureCaption() const;
    // The histories as CSV (the chart's "Сохранить CSV…"), to the file the
    // seam SaveCsv names.
    void SaveProbeCsv();
    void SaveHeatCsv();
    void SaveDevicesCsv();

    // A click in the side, top or front view without the plan editor: the
    // cell drawn under the pointer becomes the probed cell, whose history
    // starts over from its present values.
    void PickProbeCell(int32_t x, int32_t y);
    // The probed cell, if any, and its history since it was picked or the
    // calculation started over; the heat release's history: (model time,
    // heat release rate) after every iteration since the last new
    // calculation, starting with (0, 0).
    const TProbeRecorder& Recorder() const { return Probe_; }
    bool HasProbeCell() const { return Probe_.HasCell(); }
    std::array<int32_t, 3> ProbeCell() const { return Probe_.Cell(); }
    const std::vector<TProbeSample>& ProbeHistory() const { return Probe_.History(); }
    const std::vector<std::pair<double, double>>& HeatHistory() const { return Probe_.HeatHistory(); }
    // The window "График"; null until it is first asked for.
    TFormChart* Chart() const { return FormChart_; }

    // What the worker took of an iteration of the run, as the window's
    // thread counts it; the histories started over (a new calculation, a
    // state read: the probe then goes on with the state's cell and
    // samples); the chart brought up to date (at most four times a second
    // while a run goes on, at once otherwise).
    void RecordIteration(const TIterationRecord& r);
    void RestartProbeHistory();
    void RestartHeatHistory();
    void ResumeRecords(const TModel& model, TRunState& run);
    void UpdateChart(bool now);

private:
    friend struct TResultsTable;
    // The SI run's caption and the chart's unit and energy budget (si_run.cpp).
    QString SiPictureCaption() const;
    void ShowSiChart();
    TWindowServices& Window_;
    TFormChart* FormChart_ = nullptr;  // made on first use
    TProbeRecorder Probe_;
};

}  // namespace ferlan
