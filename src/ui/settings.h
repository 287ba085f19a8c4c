// The settings page "Настройки" of the main window: the grid's sizes, the
// time step, the fire curve, the model with its SI settings
// (TModelSettings), each field's marker while it holds text not applied
// yet, and "Применить".
#pragma once

#include <QObject>
#include <QString>

#include <vector>

#include "ui/window_part.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ferlan {

class TModelSettings;

class TSettingsPage : public QObject {
    Q_OBJECT
public:
    TSettingsPage(TWindowServices& window, QObject* parent);

    // The page ("TabInit"), for the window's pages.
    QWidget* Page() const { return TabInit_; }
    // Apply: the sizes, the time step, the fire curve and the model with
    // its SI settings. Every text is converted before anything changes;
    // unchanged sizes keep the cell codes, new ones give the classic
    // model's box of sources or the SI model's closed box.
    void bInitClick();
    // Whether a settings field holds text that Apply (or a load) has not
    // taken yet; such a field has its marker shown and "Применить" is
    // highlighted. StepPending: the time step's field.
    bool SettingsPending() const;
    bool SettingPending(const QWidget* field) const;
    bool StepPending() const;
    // The page shows the model's sizes, time step and fire curve, and takes
    // them as in force (after a load).
    void ShowModelSettings(const TModel& model);

protected:
    // A spin field that loses the focus settles its text.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void AddSettingField(QWidget* field);
    // The settings fields show what is in force now (after Apply or a load).
    void SettingsTaken();
    void ShowPendingSettings();

    TWindowServices& Window_;
    QWidget* TabInit_ = nullptr;
    QSpinBox* HeightField = nullptr;
    QSpinBox* WidthField = nullptr;
    QSpinBox* DepthField = nullptr;
    QLineEdit* TimeStepField = nullptr;
    QLineEdit* edFirePeak = nullptr;    // "Пиковая подача топлива"
    QLineEdit* edFireGrowth = nullptr;  // "Рост (t²)"
    QLineEdit* edFireEnd = nullptr;     // "Конец горения"
    // "Модель", the SI model's fields, the fire curve's units and t² class.
    TModelSettings* ModelSettings_ = nullptr;
    QPushButton* ApplyButton = nullptr;
    // The settings fields with their markers, and the text each held when
    // Apply or a load last took it.
    struct TSettingField {
        QWidget* Field;
        QLabel* Mark;
        QString Taken;
    };
    std::vector<TSettingField> SettingFields_;
};

}  // namespace ferlan
