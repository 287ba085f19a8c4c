// Test hook of the program: when the environment names a file in
// FERLAN_TEST_STATUS_FILE, the texts of the six status panels and the
// screen places of the tool buttons, the drawing panel and the main window
// are written there whenever a panel text or the window's geometry
// changes, so that a driver outside the program can see what a user sees.
// The program entry installs it; the window knows only its StatusChanged
// callback.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace ferlan {

class TFormMain;

class TTestStatusHook : public QObject {
public:
    TTestStatusHook(TFormMain& form, QString path);
    ~TTestStatusHook() override;

    // The hook the environment asks for, or null.
    static std::unique_ptr<TTestStatusHook> FromEnvironment(TFormMain& form);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Write();

    TFormMain& form_;
    QString path_;
};

}  // namespace ferlan
