// The page "Датчики" of the main window: the calculation's devices and
// events as the run stands, each list edited through its line as the
// project file has it.
#pragma once

#include <QObject>

#include "ui/window_part.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace ferlan {

class TDevicePage : public QObject {
    Q_OBJECT
public:
    TDevicePage(TWindowServices& window, QObject* parent);

    // The page ("TabDevices"), for the window's pages.
    QWidget* Page() const { return TabDevices_; }
    // The page as the run stands (values, trips, events happened): no model
    // read, the run's lists and values as last counted.
    void ShowDevices();
    // The page's commands: the line added, put in place of the selected
    // row's, or the selected row removed; a refused line is said under the
    // table and changes nothing.
    void DeviceCommand(bool device, int what);

private:
    TWindowServices& Window_;
    QWidget* TabDevices_ = nullptr;
    QTableWidget* DeviceTable = nullptr;
    QLineEdit* DeviceLine = nullptr;
    QLabel* DeviceError = nullptr;
    QTableWidget* EventTable = nullptr;
    QLineEdit* EventLine = nullptr;
    QLabel* EventError = nullptr;
};

}  // namespace ferlan
