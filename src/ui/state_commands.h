// The state commands of the main window, "Сохранить состояние…" and
// "Открыть состояние…", and the recovery of a run the program did not end
// itself.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

#include "ui/window_part.h"

class QAction;
class QLockFile;

namespace ferlan {

class TStateCommands : public QObject {
    Q_OBJECT
public:
    TStateCommands(TWindowServices& window, QObject* parent);
    ~TStateCommands() override;

    // The actions, for the window's menus.
    QAction* acStateSave = nullptr;
    QAction* acStateOpen = nullptr;

    // "Сохранить состояние…": the calculation as it stands between two
    // iterations (the project, every field, the counts, the fire curve's
    // state, the probe), written in one step. "Открыть состояние…": all or
    // nothing; the calculation is then stopped at the state's iteration, and
    // Calc goes on from there to the same bits as a run that never stopped.
    void acStateSaveExecute();
    void acStateOpenExecute();
    void OpenStateFile(const QString& path);
    void WriteStateFile(const QString& path);

    // Recovery: while a run goes on, its state is saved into the recovery
    // folder (DefaultRecoveryFolder) every RecoverySecondsFromEnvironment()
    // seconds of the run's wall time, between two iterations. The next start
    // offers it back (OfferRecovery, true: taken up); a clean exit or a new
    // calculation removes it (ForgetRecovery). One window at a time keeps it
    // (a lock beside the file); an empty folder or 0 seconds: no recovery.
    QString RecoveryFile() const;
    void SetRecoveryFolder(const QString& folder) { RecoveryFolder_ = folder; }
    void SetRecoverySeconds(int seconds) { RecoverySeconds_ = seconds; }
    bool OfferRecovery();
    // After a settled iteration of a run: saved when due. The run's wall
    // time counts only while it goes on.
    void SaveRecoveryIfDue();
    void RecoveryRunEnded();
    void ForgetRecovery();

private:
    friend struct TStateTable;
    TWindowServices& Window_;
    QString RecoveryFolder_;
    int RecoverySeconds_ = 600;
    bool RecoveryOwned_ = false;  // this window holds the lock and may write and remove the file
    std::unique_ptr<QLockFile> RecoveryLock_;
    std::chrono::steady_clock::duration RecoveryRunTime_{};  // run time since the last save
    std::chrono::steady_clock::time_point RecoveryRunSince_{};  // the running part's start; epoch: not running
};

}  // namespace ferlan
