// The page "Датчики": the calculation's devices (name, quantity, place,
// value now, setpoint, state; a tripped one red with its trip time) and
// its events ("События": the line, whether it has happened), each edited
// through its line as the project file has it.
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <string>

#include "project/device_section.h"
#include "project/project_file.h"
#include "project/run_text.h"
#include "ui/device_page.h"
#include "ui/language.h"
#include "ui/run_controller.h"

namespace ferlan {

namespace {

// The values double as indices into the constructor's button array, whose loop counter reaches
// DeviceCommand as `what`; a change of order here has to be made there too.
enum TLineCommand { kLineAdd, kLineEdit, kLineRemove };

QString Whole(int32_t v) { return QString::number(v); }

// Layer and Upper devices span a range of j at one i and k, so I1=5, J1=1, J2=20, K1=3 reads "5,
// 1–20, 3". This test comes before Box, so such a device is written this way whatever its Box
// says. A box gives both corners and then its statistic.
QString Place(const TDeviceDef& d) {
    if (d.Quantity == TDeviceQuantity::Layer || d.Quantity == TDeviceQuantity::Upper)
        return QStringLiteral("%1, %2–%3, %4").arg(Whole(d.I1), Whole(d.J1), Whole(d.J2), Whole(d.K1));
    if (!d.Box) return QStringLiteral("%1, %2, %3").arg(Whole(d.I1), Whole(d.J1), Whole(d.K1));
    return QStringLiteral("%1, %2, %3 – %4, %5, %6 %7")
        .arg(Whole(d.I1), Whole(d.J1), Whole(d.K1), Whole(d.I2), Whole(d.J2), Whole(d.K2),
             QString::fromLatin1(StatName(d.Stat)));
}

// Rounded for reading in a table cell only. Text that goes back into an edit line is written with
// FormatFloat instead.
QString Number(double v) {
    return QString::fromStdString(FormatSignificant(v, kShortDigits, SystemDecimalSeparator()));
}

QTableWidget* MakeTable(QWidget* parent, const char* name, const QStringList& heads) {
    auto* t = new QTableWidget(0, int(heads.size()), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(heads);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are read-only: a change goes through the line below the table, where DeviceCommand can
    // refuse it whole.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

}  // namespace

TDevicePage::TDevicePage(TWindowServices& window, QObject* parent) : QObject(parent), Window_(window) {
    setObjectName(QStringLiteral("DevicePage"));
    TabDevices_ = new QWidget;
    TabDevices_->setObjectName(QStringLiteral("TabDevices"));
    auto* page = new QVBoxLayout(TabDevices_);
    // Builds one half of the page and stores its widgets in the members passed by reference. The
    // prefix names them: "Device" gives DeviceGroup, DeviceLine, DeviceError and btDeviceAdd.
    auto group = [&](const QString& title, const char* tableName, const QStringList& heads, QTableWidget*& table,
                     QLineEdit*& line, QLabel*& error, const char* prefix, bool device) {
        auto* box = new QGroupBox(title, TabDevices_);
        box->setObjectName(QLatin1String(prefix) + QStringLiteral("Group"));
        auto* layout = new QVBoxLayout(box);
        table = MakeTable(box, tableName, heads);
        layout->addWidget(table);
        auto* row = new QHBoxLayout;
        line = new QLineEdit(box);
        line->setObjectName(QLatin1String(prefix) + QStringLiteral("Line"));
        row->addWidget(line, 1);
        // Kept in the order of TLineCommand. The captions are only marked for translation here and
        // translated when the button is made.
        const std::pair<const char*, const char*> buttons[] = {
            {QT_TRANSLATE_NOOP("TFormMain", "Добавить"), "Add"},
            {QT_TRANSLATE_NOOP("TFormMain", "Изменить"), "Edit"},
            {QT_TRANSLATE_NOOP("TFormMain", "Удалить"), "Remove"}};
        for (int n = 0; n < 3; ++n) {
            auto* b = new QPushButton(QCoreApplication::translate("TFormMain", buttons[n].first), box);
            b->setObjectName(QStringLiteral("bt") + QLatin1String(prefix) + QLatin1String(buttons[n].second));
            // `device` and `n` are captured by value because the click comes long after the loop
            // and this constructor have ended.
            connect(b, &QPushButton::clicked, this, [this, device, n] { RunGuarded(Window_, [=, this] { DeviceCommand(device, n); }); });
            row->addWidget(b);
        }
        layout->addLayout(row);
        error = new QLabel(box);
        error->setObjectName(QLatin1String(prefix) + QStringLiteral("Error"));
        error->setStyleSheet(QStringLiteral("color: #c00000;"));
        error->setWordWrap(true);
        layout->addWidget(error);
        page->addWidget(box, device ? 3 : 2);
        // A row picked: its line to edit.
        connect(table, &QTableWidget::currentCellChanged, this, [this, device](int r) {
            QLineEdit* edit = device ? DeviceLine : EventLine;
            const char sep = SystemDecimalSeparator();
            // The same decimal separator that DeviceCommand passes on when the line comes back, so
            // a number shown here can be read again.
            const auto number = [sep](double v) { return FormatFloat(v, sep); };
            if (device && r >= 0 && size_t(r) < Window_.Run().ListedDevices().size())
                edit->setText(QString::fromStdString(DeviceLineText(Window_.Run().ListedDevices()[size_t(r)], number)));
            else if (!device && r >= 0 && size_t(r) < Window_.Run().ListedEvents().size())
                edit->setText(QString::fromStdString(EventLineText(Window_.Run().ListedEvents()[size_t(r)], number)));
        });
    };
    // The order of the headings is the column numbering that ShowDevices writes by, 0 to 5 here
    // and 0 to 2 for the events.
    group(QCoreApplication::translate("TFormMain", "Датчики"), "DeviceTable",
          {QCoreApplication::translate("TFormMain", "Имя"), QCoreApplication::translate("TFormMain", "Величина"),
           QCoreApplication::translate("TFormMain", "Место"), QCoreApplication::translate("TFormMain", "Значение"),
           QCoreApplication::translate("TFormMain", "Уставка"), QCoreApplication::translate("TFormMain", "Состояние")},
          DeviceTable, DeviceLine, DeviceError, "Device", true);
    group(QCoreApplication::translate("TFormMain", "События"), "EventTable",
          {QCoreApplication::translate("TFormMain", "№"), QCoreApplication::translate("TFormMain", "Событие"),
           QCoreApplication::translate("TFormMain", "Состояние")},
          EventTable, EventLine, EventError, "Event", false);
}

// Brings both tables up to date in place, so the selected row survives a refresh during a run.
// Rows follow the listed order, while values and states are looked up by the run's own index.
void TDevicePage::ShowDevices() {
    if (!DeviceTable) return;
    // The model's lists as last taken up; those outside the grid are not
    // followed.
    const std::vector<TDeviceDef>& devices = Window_.Run().ListedDevices();
    const std::vector<TEventDef>& events = Window_.Run().ListedEvents();
    const TDeviceRunState& shown = Window_.Run().DevicesShown();
    const bool started = Window_.Run().DevicesStarted();
    const double dT = Window_.Run().Sizes().dT;
    const char sep = SystemDecimalSeparator();
    // Creates an item the first time a cell is written and afterwards touches only what differs,
    // which spares the table needless change signals and repaints. A default brush takes the red
    // away again once a device is no longer tripped.
    auto set = [](QTableWidget* t, int r, int c, const QString& text, bool red) {
        QTableWidgetItem* item = t->item(r, c);
        if (!item) t->setItem(r, c, item = new QTableWidgetItem);
        if (item->text() != text) item->setText(text);
        const QBrush brush = red ? QBrush(QColor(200, 0, 0)) : QBrush();
        if (item->foreground() != brush) item->setForeground(brush);
    };
    if (DeviceTable->rowCount() != int(devices.size())) DeviceTable->setRowCount(int(devices.size()));
    for (size_t d = 0; d < devices.size(); ++d) {
        const TDeviceDef& dev = devices[d];
        // Negative for a device the run does not follow. The index can differ from the row: with
        // the second of three devices outside the grid, the third may be the run's number 1 while
        // its row is 2.
        const int run = Window_.Run().RunDeviceOf(d);
        // Meaningless for a negative `run`, which wraps to a huge number; test `run >= 0` before
        // using it.
        const size_t at = size_t(run);
        const bool tripped = run >= 0 && at < shown.Tripped.size() && shown.Tripped[at] != 0;
        const int r = int(d);
        // The dash stays until the run has started and holds a reading for this device; a reading
        // that is NaN is said in words.
        QString value = QStringLiteral("—");
        if (started && run >= 0 && at < shown.Reported.size())
            value = std::isnan(shown.Reported[at]) ? QCoreApplication::translate("TFormMain", "не число") : Number(shown.Reported[at]);
        QString setpoint;
        // The sign shows the direction of the trip: TripUp with a setpoint of 60 reads "≥ 60". A
        // lag is appended after a space, or stands alone when the device has no trip.
        if (dev.HasTrip) setpoint = (dev.TripUp ? QStringLiteral("≥ ") : QStringLiteral("≤ ")) + Number(dev.Setpoint);
        if (dev.HasLag)
            setpoint += (setpoint.isEmpty() ? QString() : QStringLiteral(" ")) +
                        QCoreApplication::translate("TFormMain", "(запаздывание %1)").arg(QString::fromStdString(FormatFloat(dev.Tau, sep)));
        QString state;
        // Being outside the grid outranks the rest. A device without a trip that is inside the
        // grid has nothing to wait for, so its state stays empty.
        if (run < 0)
            state = QCoreApplication::translate("TFormMain", "вне сетки");
        else if (tripped)
            state = QCoreApplication::translate("TFormMain", "сработал, t = %1").arg(Number(double(shown.TripIteration[at]) * dT));
        else if (dev.HasTrip)
            state = QCoreApplication::translate("TFormMain", "ждёт");
        set(DeviceTable, r, 0, QString::fromStdString(dev.Name), tripped);
        set(DeviceTable, r, 1, QString::fromLatin1(QuantityName(dev.Quantity)), tripped);
        set(DeviceTable, r, 2, Place(dev), tripped);
        set(DeviceTable, r, 3, value, tripped);
        set(DeviceTable, r, 4, setpoint, tripped);
        set(DeviceTable, r, 5, state, tripped);
    }
    if (EventTable->rowCount() != int(events.size())) EventTable->setRowCount(int(events.size()));
    const auto number = [sep](double v) { return FormatFloat(v, sep); };
    for (size_t e = 0; e < events.size(); ++e) {
        const int run = Window_.Run().RunEventOf(e);
        const bool done = run >= 0 && size_t(run) < shown.EventDone.size() && shown.EventDone[size_t(run)] != 0;
        set(EventTable, int(e), 0, QString::number(e + 1), false);
        set(EventTable, int(e), 1, QString::fromStdString(EventLineText(events[e], number)).replace(QLatin1Char('\t'), QLatin1Char(' ')), false);
        set(EventTable, int(e), 2, run < 0 ? QCoreApplication::translate("TFormMain", "вне сетки") : done ? QCoreApplication::translate("TFormMain", "произошло") : QCoreApplication::translate("TFormMain", "ждёт"), false);
    }
}

// `what` is a TLineCommand value. The outcome is either an error under the table with the typed
// text left for correction, or a changed model marked as modified.
void TDevicePage::DeviceCommand(bool device, int what) {
    // Held to the end of the function, since `model` is a reference obtained from the guard.
    const TModelGuard guard = Window_.Run().Settle();
    TModel& model = guard.Model();
    QTableWidget* table = device ? DeviceTable : EventTable;
    QLabel* error = device ? DeviceError : EventError;
    const std::string line = (device ? DeviceLine : EventLine)->text().trimmed().toStdString();
    const int row = table->currentRow();
    const char sep = SystemDecimalSeparator();
    // Adding needs no selection. The other two commands use the row as an index, and -1 converted
    // to size_t would be far out of range.
    if (what != kLineAdd && row < 0) {
        error->setText(QCoreApplication::translate("TFormMain", "Выберите строку в таблице."));
        return;
    }
    try {
        // Each all or nothing: a refused line leaves the lists as they were.
        if (what == kLineAdd)
            device ? AddDeviceLine(model, line, sep) : AddEventLine(model, line, sep);
        else if (what == kLineEdit)
            device ? ReplaceDeviceLine(model, size_t(row), line, sep) : ReplaceEventLine(model, size_t(row), line, sep);
        else
            device ? RemoveDevice(model, size_t(row)) : RemoveEvent(model, size_t(row));
    } catch (const std::exception& e) {
        // Returning here skips SetModified, so a refused line does not mark the project as
        // changed.
        error->setText(ErrorInLanguage(e));
        return;
    }
    error->clear();
    Window_.SetModified(true);
    Window_.FormPaint();
}

}  // namespace ferlan
