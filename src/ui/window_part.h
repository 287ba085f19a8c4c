// What the main window's feature parts share: the window's replaceable
// dialogs (its seams), the services a part asks of the window, and the
// command table through which a part's actions reach its handlers.
//
// A part is a QObject child of the window. It owns its rows of the command
// table (its actions, with their object names), its widgets and its
// handlers; the window only puts the actions into its menus and tool bar
// and forwards what is not the part's own. A command goes from its action
// straight to the member function its row names.
#pragma once

#include <QAction>
#include <QKeyCombination>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace ferlan {

struct TModel;
struct TRunState;
class TResults;
struct TViewState;
class Panel;
class TPlanEditor;
class TPlanTool;
class TCellProbe;
class TRunController;
class TProjectCommands;
class TStateCommands;
class TRunCommands;
class TSettingsPage;
class TDevicePage;
class TViewControls;

// Calculation states shown in status panel 2. The numbers are those a
// state file stores.
enum class TCalcState : uint16_t {
    None = 0,  // until start-up
    New = 1,
    Running = 2,
    Stopped = 3,
};
inline constexpr TCalcState kCalcNew = TCalcState::New;
inline constexpr TCalcState kCalcRunning = TCalcState::Running;
inline constexpr TCalcState kCalcStopped = TCalcState::Stopped;

// Asks the user for a file name; an empty result means cancel.
using TPathDialog = std::function<QString(QWidget* parent)>;
// Shows a failure text (already ending with a full stop) to the user.
using TErrorBox = std::function<void(QWidget* parent, const QString& text)>;

// The window's dialogs and hooks: the program entry leaves them as made,
// tests answer them.
struct TWindowSeams {
    TPathDialog OpenProject;
    TPathDialog SaveProject;
    TPathDialog SavePicture;   // PNG
    TPathDialog ExportFields;  // VTK image data
    TPathDialog SaveCsv;       // the probe's or the heat release's history
    TPathDialog OpenState;     // state files
    TPathDialog SaveState;
    TPathDialog OpenUnderlay;  // "Подложка…"
    TErrorBox ErrorBox;
    // Answers "Сохранить изменения в проекте …?": QMessageBox::Save,
    // Discard or Cancel.
    std::function<int(QWidget* parent, const QString& text)> AskSaveChanges;
    // "Восстановить расчёт, прерванный <date>?": true restores it.
    std::function<bool(QWidget* parent, const QString& text)> AskRecover;
    // The plan tool "Датчик": the name of the device placed at the picked
    // cell, `suggested` offered; empty: none placed.
    std::function<QString(QWidget* parent, const QString& suggested)> AskDeviceName;
    // Called whenever a status panel's text has been set; empty in normal use.
    std::function<void()> StatusChanged;
    // Called after every iteration of a run, its frame (if due) drawn and
    // before the next; empty in normal use.
    std::function<void()> IterationDone;
};

// What a part asks of the window.
class TWindowServices {
public:
    // The window (the dialogs' parent) and its seams.
    virtual QWidget* Window() = 0;
    virtual TWindowSeams& Seams() = 0;
    // The run, and through its guard (Settle) the model.
    virtual TRunController& Run() = 0;
    // Status panels: the text and its tool tip (by default the text).
    virtual void SetPanelText(int panel, const QString& text, const QString& tip = QString()) = 0;
    virtual void ShowBusyText(const QString& text) = 0;
    // A frame of the model as it stands; the scene last built with the
    // view's camera now (zoom, fit, rotation).
    virtual void FormPaint() = 0;
    virtual void RedrawView() = 0;
    // A failure that escaped a command, in the error box.
    virtual void ShowFailure(const std::exception& e) = 0;
    // The plan differs from its file: "[*]".
    virtual void SetModified(bool on) = 0;
    virtual bool Modified() const = 0;
    // The features of the other parts and of the window that a part's
    // commands go on with.
    virtual TPlanTool& Plan() = 0;
    virtual TProjectCommands& Projects() = 0;
    // The run commands: a new calculation, the calculation's state, the
    // readout; the state files, the settings page, the page "Датчики".
    virtual TRunCommands& Runs() = 0;
    virtual TStateCommands& States() = 0;
    virtual TSettingsPage& Settings() = 0;
    virtual TDevicePage& Devices() = 0;
    virtual TResults& Results() = 0;
    // The views and the drawing panel.
    virtual TViewState& View() = 0;
    virtual Panel& FieldPanel() = 0;
    // The view commands (the fit after a load).
    virtual TViewControls& Views() = 0;
    // The probe: the cell at a pointer position, status panels 3 and 4.
    virtual TCellProbe& Probe() = 0;

protected:
    ~TWindowServices() = default;
};

// Runs one handler; a failure that escapes it is shown in the error box
// and ends only that command.
template <class THandler>
void RunGuarded(TWindowServices& window, THandler&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        window.ShowFailure(e);
    }
}

// One row of a part's command table: the action's member, object name,
// caption (also the hint, a text of the context TFormMain), picture (-1:
// none), key (Qt::Key_unknown: none), handler, and whether it carries an
// on/off state (the handler owns that state).
template <class TPart>
struct TCommandRow {
    QAction* TPart::*Member;
    const char* Name;
    const char* Caption;
    int Image;
    QKeyCombination Key;
    void (TPart::*Handler)();
    bool OnOff;
};

inline constexpr QKeyCombination kNoKey{Qt::Key_unknown};

// An action of the command table, owned by `owner`, not connected yet.
QAction* MakeCommandAction(QObject* owner, const char* name, const char* caption, int image, QKeyCombination key,
                           bool onOff);
// The picture of image number `image` (the menus' and the tool bar's).
const char* CommandImage(int image);
// A text of the window's tables in the program's language (context TFormMain).
QString WindowText(const char* utf8);

// Makes the actions of `rows`, each owned by `part`, and sends each
// trigger to its handler on `part`, through `window`'s error box.
template <class TPart, size_t N>
void CreateCommands(TPart& part, TWindowServices& window, const TCommandRow<TPart> (&rows)[N]) {
    for (const TCommandRow<TPart>& d : rows) {
        QAction* a = MakeCommandAction(&part, d.Name, d.Caption, d.Image, d.Key, d.OnOff);
        part.*d.Member = a;
        const auto handler = d.Handler;
        const bool onOff = d.OnOff;
        QObject::connect(a, &QAction::triggered, &part, [&part, &window, a, handler, onOff] {
            // The toolkit flips a checkable action before it reports the
            // trigger; the handler owns the state, so the flip is undone first.
            if (onOff) a->setChecked(!a->isChecked());
            RunGuarded(window, [&part, handler] { (part.*handler)(); });
        });
    }
}

// The busy cursor for the life of the object.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// While a grid of kLargeGridCells cells or more is made (Apply, a project
// load): the busy cursor, and a text in the run readout's panel until the
// new calculation writes the readout again.
class TBusyGrid {
public:
    static constexpr int64_t kLargeGridCells = 10'000'000;
    TBusyGrid(TWindowServices& window, int64_t n1, int64_t n2, int64_t n3);
    ~TBusyGrid();
    TBusyGrid(const TBusyGrid&) = delete;
    TBusyGrid& operator=(const TBusyGrid&) = delete;

private:
    std::optional<TWaitCursor> Cursor_;
};


}  // namespace ferlan
