// The run commands of the main window: the calculation states (status
// panel 2), "Новый расчет", "Расчет", "Пауза", "Поджечь", "Каждая
// итерация", the run readout (status panel 5), and the window's part of a
// run: what follows every settled iteration, a trip or an event, the
// overflow's report, the end of a run. The run itself, its worker and its
// pace are the run controller's (run_controller.cpp).
#pragma once

#include <QObject>
#include <QString>

#include <chrono>

#include "ui/window_part.h"

class QAction;

namespace ferlan {

struct TDeviceHappening;
namespace si {
struct TSiModel;
}

class TRunCommands : public QObject {
    Q_OBJECT
public:
    TRunCommands(TWindowServices& window, QObject* parent);

    // The actions, for the window's menus and tool bar.
    QAction* acNew = nullptr;
    QAction* acCalc = nullptr;
    QAction* acPause = nullptr;
    QAction* acIgnite = nullptr;
    QAction* acEveryIteration = nullptr;  // off: the run never waits for the screen

    TCalcState CalcState() const { return CalcState_; }
    void SetCalcState(TCalcState state);
    void acNewExecute();
    void acCalcExecute();
    void acPauseExecute();
    // Lights the fire seats; on bounds that a load has made stale it sets
    // up a new calculation on the loaded grid first, as Calc does.
    void acIgniteExecute();
    // "Каждая итерация": every iteration of a run is drawn before the next
    // starts; off (the default), the run never waits for the screen.
    void acEveryIterationExecute();

    // Status panel 5: iterations, model time and iteration rate of the run,
    // written when at least `after` has passed since it was last written.
    void ShowRunReadout(std::chrono::milliseconds after);
    static constexpr std::chrono::milliseconds kReadoutNow{0};
    static constexpr std::chrono::milliseconds kReadoutWithFrame{100};
    static constexpr std::chrono::milliseconds kReadoutAlone{240};
    // The last trip or event is forgotten (a state read).
    void ForgetDeviceNote() { DeviceNote_.clear(); }
    // The window's work after every settled iteration of a run (the run
    // controller calls it): the records, the overflow report, the frame,
    // the readout; a trip or an event of the run, said in the readout; and
    // when the run ends.
    void IterationSettled();
    void SayDeviceHappening(const TDeviceHappening& h);
    void RunEnded();

private:
    friend struct TRunTable;
    void ResetRunReadout();
    // After an iteration: the first value that is not finite, once per
    // calculation; it pauses the run and fills `text` with the report.
    bool OverflowFound(QString& text);
    // The SI run's readout and overflow text (si_run.cpp).
    void ShowSiReadout();
    QString SiOverflowText(const si::TSiModel& m) const;
    TWindowServices& Window_;
    TCalcState CalcState_ = TCalcState::None;  // None until start-up sets kCalcNew
    // The last trip or event of the calculation, or the stop event that
    // paused it, as the readout says it after the counts; empty: none.
    QString DeviceNote_;
};

}  // namespace ferlan
