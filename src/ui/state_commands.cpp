// State files in the window: "Сохранить состояние…" and "Открыть
// состояние…", and the recovery of a run that the program did not end
// itself (a crash, a power cut, a killed process).
//
// The recovery file lies in the user's state folder (RecoveryFolder) as
// recovery.zvs, beside the lock recovery.lock that the window holding it
// keeps while it runs. A window that cannot take the lock (another one of
// the same user runs) neither offers nor writes the file.
#include "ui/state_commands.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QLockFile>
#include <QSpinBox>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "project/project_file.h"
#include "project/state_file.h"
#include "ui/form_main.h"
#include "ui/model_settings.h"
#include "ui/plan_editor.h"
#include "ui/probe_recorder.h"
#include "ui/results.h"
#include "ui/run_control.h"
#include "ui/run_controller.h"
#include "ui/view_controls.h"
#include "ui/settings.h"

namespace ferlan {

// A state file holds the calculation state's number; its reader takes the
// numbers of TCalcState alone.
static_assert(int32_t(TCalcState::Stopped) == kStateCalcStates - 1, "every calculation state can be read back");

namespace {

std::filesystem::path LocalFile(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

// The clock of a state's model time: the state's steps added again, as the
// run that wrote it added them (the reader has checked that they give its
// time), so that a continued run's times are an unbroken one's; at once for
// any count.
TModelClock ClockAt(int64_t iterations, double dT) {
    TModelClock clock;
    clock.AddRepeated(dT, iterations);
    return clock;
}

}  // namespace

QString DefaultRecoveryFolder() {
    // An XDG_STATE_HOME that is not an absolute path is to be ignored.
    const QString xdg = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    const QString base =
        !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/ferlan");
}

int RecoverySecondsFromEnvironment() {
    constexpr int kDefault = 600;
    const QByteArray text = qgetenv("FERLAN_RECOVERY_SECONDS").trimmed();
    if (text.isEmpty()) return kDefault;
    bool ok = false;
    const int seconds = text.toInt(&ok);
    return ok && seconds >= 0 ? seconds : kDefault;
}

struct TStateTable {
    static const TCommandRow<TStateCommands> kRows[];
};

const TCommandRow<TStateCommands> TStateTable::kRows[] = {
    {&TStateCommands::acStateSave, "acStateSave", QT_TRANSLATE_NOOP("TFormMain", "Сохранить состояние…"), -1, kNoKey,
     &TStateCommands::acStateSaveExecute, false},
    {&TStateCommands::acStateOpen, "acStateOpen", QT_TRANSLATE_NOOP("TFormMain", "Открыть состояние…"), -1, kNoKey,
     &TStateCommands::acStateOpenExecute, false},
};

TStateCommands::TStateCommands(TWindowServices& window, QObject* parent)
    : QObject(parent),
      Window_(window),
      RecoveryFolder_(DefaultRecoveryFolder()),
      RecoverySeconds_(RecoverySecondsFromEnvironment()) {
    setObjectName(QStringLiteral("StateCommands"));
    CreateCommands(*this, Window_, TStateTable::kRows);
}

TStateCommands::~TStateCommands() = default;

QString TStateCommands::RecoveryFile() const {
    return RecoveryFolder_.isEmpty() ? QString() : RecoveryFolder_ + QStringLiteral("/recovery.zvs");
}

// --- The commands --------------------------------------------------------------

void TStateCommands::acStateSaveExecute() {
    const QString path = Window_.Seams().SaveState(Window_.Window());
    if (path.isEmpty()) {
        Window_.FormPaint();
        return;
    }
    WriteStateFile(path);
}

void TStateCommands::WriteStateFile(const QString& path) {
    // Between two iterations: the iteration under way ends first.
    const TModelGuard guard = Window_.Run().Settle();
    // A state file holds the classic model's fields; the SI model's are
    // ferlan-batch's to keep. Refused before anything is written.
    if (guard.Si())
        throw ProjectError(QT_TRANSLATE_NOOP(
            "TFormMain", "Состояние расчета модели СИ в окне не сохраняется; его сохраняет ferlan-batch --checkpoint"));
    TRunState run;
    run.Iterations = int64_t(Window_.Run().RunIterations());
    run.ModelTime = Window_.Run().ModelTime().Time();
    run.CalcState = int32_t(Window_.Runs().CalcState());
    const TProbeRecorder& probe = Window_.Results().Recorder();
    run.HasProbe = probe.HasCell();
    if (run.HasProbe) {
        const std::array<int32_t, 3> cell = probe.Cell();
        run.ProbeI = cell[0], run.ProbeJ = cell[1], run.ProbeK = cell[2];
        run.ProbeHistory = probe.History();
    }
    // Every device's L and trip and every event's flag, as the run stands.
    const TDeviceRun& devices = Window_.Run().DeviceRun(guard);
    run.DevicesStarted = Window_.Run().DevicesStarted();
    if (run.DevicesStarted) run.Devices = devices.State();
    // In one step: what stood under the name stays on a failure.
    ferlan::SaveStateFile(LocalFile(path), guard.Model(), run);
}

void TStateCommands::acStateOpenExecute() {
    if (!Window_.Projects().MaySwitchPlan()) {
        Window_.FormPaint();
        return;
    }
    const QString path = Window_.Seams().OpenState(Window_.Window());
    if (path.isEmpty()) {
        Window_.FormPaint();
        return;
    }
    OpenStateFile(path);
}

void TStateCommands::OpenStateFile(const QString& path) {
    const TModelGuard guard = Window_.Run().Settle();
    TModel& model = guard.Model();
    const int32_t n1 = model.N1, n2 = model.N2, n3 = model.N3;
    const TBMatrix before = model.Cells;
    // What a project file holds, as it stood: a state of the same plan
    // keeps the project's name.
    const double dT = model.dT, firePeak = model.FirePeak, fireGrowth = model.FireGrowth, fireEnd = model.FireEnd;
    const bool projectUnchanged = !Window_.Projects().ProjectPath().isEmpty() && !Window_.Modified();
    TRunState run;
    {
        const TWaitCursor wait;
        // All or nothing: a file that is refused leaves the model as it was
        // (the message names the file and what is wrong with it).
        LoadStateFile(LocalFile(path), model, run);
    }
    // The calculation stands at the state's iteration, stopped; Calc goes on.
    Window_.Runs().SetCalcState(kCalcStopped);
    // The devices go on where the state left them: every L, trip and event.
    Window_.Run().ContinueCounts(guard, uint64_t(run.Iterations), ClockAt(run.Iterations, model.dT),
                         run.DevicesStarted ? &run.Devices : nullptr);
    // The records start over; the probed cell and its samples go on from
    // where they were saved.
    Window_.Runs().ForgetDeviceNote();
    Window_.Results().ResumeRecords(model, run);
    // The plan came with the state: one step of the plan's history. The
    // state file holds it, so nothing is lost on leaving: the plan is not
    // marked modified. The title keeps the project's name when the state
    // holds that project's plan as it stands in its file (the same sizes,
    // codes, step and fire curve), and names the state file otherwise.
    Window_.Plan().Editor().PushLoad(before, QCoreApplication::translate("TFormMain", "Открыть состояние"));
    const bool sameProject = projectUnchanged && model.N1 == n1 && model.N2 == n2 && model.N3 == n3 &&
                             model.Cells.e1 == before.e1 && model.Cells.e2 == before.e2 &&
                             model.Cells.e3 == before.e3 && model.Cells.v == before.v && model.dT == dT &&
                             model.FirePeak == firePeak && model.FireGrowth == fireGrowth && model.FireEnd == fireEnd;
    Window_.SetModified(false);
    if (!sameProject) Window_.Projects().SetNames(QString(), QFileInfo(path).fileName());
    Window_.Projects().ShowTitle();
    Window_.Settings().ShowModelSettings(model);
    // The view a project opens with: the box fitted into the view, and the
    // vectors of the state's flow on the automatic scale, each within its
    // room (a flow of any speed drawn as ever would cover the view).
    Window_.Results().SetAutoScale();
    Window_.Views().FitView();
    {
        const TBusyGrid busy(Window_, model.N1, model.N2, model.N3);
        Window_.FormPaint();
    }
    Window_.Runs().ShowRunReadout(TRunCommands::kReadoutNow);
}

// --- Recovery ----------------------------------------------------------------------

bool TStateCommands::OfferRecovery() {
    if (RecoveryFolder_.isEmpty() || RecoveryLock_) return false;
    if (!QDir().mkpath(RecoveryFolder_)) return false;  // no folder: no recovery
    auto lock = std::make_unique<QLockFile>(RecoveryFolder_ + QStringLiteral("/recovery.lock"));
    lock->setStaleLockTime(0);  // only a lock whose process is gone is stale
    if (!lock->tryLock(0)) return false;  // another window of this user keeps it
    RecoveryLock_ = std::move(lock);
    RecoveryOwned_ = true;
    const QString file = RecoveryFile();
    const QFileInfo info(file);
    if (!info.exists()) return false;
    const QString when = QLocale().toString(info.lastModified(), QLocale::ShortFormat);
    const QString question = QCoreApplication::translate("TFormMain", "Восстановить расчёт, прерванный %1?");
    if (!Window_.Seams().AskRecover(Window_.Window(), question.arg(when))) {
        QFile::remove(file);
        return false;
    }
    bool restored = false;
    RunGuarded(Window_, [&] {
        OpenStateFile(file);
        // No file of the user's holds the recovered plan (a clean exit
        // removes the recovery file): leaving asks first.
        Window_.SetModified(true);
        Window_.Projects().SetNames(QString(), QString());
        restored = true;
    });
    // A file that cannot be read back is of no further use.
    if (!restored) QFile::remove(file);
    return restored;
}

void TStateCommands::SaveRecoveryIfDue() {
    // An SI run keeps no state file (WriteStateFile).
    if (!RecoveryOwned_ || RecoverySeconds_ <= 0 || !Window_.Run().Running() || Window_.Run().SiRun()) return;
    const auto now = std::chrono::steady_clock::now();
    if (RecoveryRunSince_ == std::chrono::steady_clock::time_point{}) {
        RecoveryRunSince_ = now;
        return;
    }
    if (RecoveryRunTime_ + (now - RecoveryRunSince_) < std::chrono::seconds(RecoverySeconds_)) return;
    // An overflowed calculation is not worth going back to.
    if (Window_.Run().OverflowReported()) return;
    RecoveryRunTime_ = {};
    RecoveryRunSince_ = now;
    // A failure is told (the run is held while the box is up) and tried
    // again after the next interval.
    RunGuarded(Window_, [this] { WriteStateFile(RecoveryFile()); });
}

void TStateCommands::RecoveryRunEnded() {
    if (RecoveryRunSince_ != std::chrono::steady_clock::time_point{})
        RecoveryRunTime_ += std::chrono::steady_clock::now() - RecoveryRunSince_;
    RecoveryRunSince_ = {};
}

void TStateCommands::ForgetRecovery() {
    RecoveryRunTime_ = {};
    RecoveryRunSince_ = {};
    if (!RecoveryOwned_) return;
    QFile::remove(RecoveryFile());
}

}  // namespace ferlan
