// The command table's actions and pictures, shared by the window and its parts.
#include "ui/window_part.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>

#include <iterator>

namespace ferlan {

namespace {

// Pictures of the menu and tool bar, by image number.
const char* const kImages[] = {
    ":/icons/new_project.xpm",   ":/icons/new_calc.xpm",      ":/icons/open_project.xpm",
    ":/icons/save_project.xpm",  ":/icons/calc.xpm",          ":/icons/pause.xpm",
    ":/icons/show_bounds.xpm",   ":/icons/show_speeds.xpm",   ":/icons/show_pressure.xpm",
    ":/icons/show_temperature.xpm", ":/icons/plan_wall.xpm",  ":/icons/show_sources.xpm",
    ":/icons/ignite.xpm",        ":/icons/plan_editor.xpm",   ":/icons/plan_right.xpm",
    ":/icons/plan_left.xpm",     ":/icons/plan_up.xpm",       ":/icons/plan_down.xpm",
    ":/icons/plan_fire_seat.xpm", ":/icons/plan_opening.xpm", ":/icons/show_smoke.xpm",
};

}  // namespace

// Image numbers are positions in kImages, 0 to 20 here, so a picture inserted anywhere but at the
// end shifts the numbers the command rows use. Any other number, such as the -1 of a row without a
// picture, gives null.
const char* CommandImage(int image) {
    return image >= 0 && size_t(image) < std::size(kImages) ? kImages[image] : nullptr;
}

// The lookup finds a translation only for texts marked under the same context, as the command rows
// do with QT_TRANSLATE_NOOP; otherwise Qt returns the text itself.
QString WindowText(const char* utf8) { return QCoreApplication::translate("TFormMain", utf8); }

QAction* MakeCommandAction(QObject* owner, const char* name, const char* caption, int image, QKeyCombination key,
                           bool onOff) {
    auto* a = new QAction(WindowText(caption), owner);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(WindowText(caption));
    if (const char* picture = CommandImage(image)) a->setIcon(QIcon(QLatin1String(picture)));
    if (key.key() != Qt::Key_unknown) a->setShortcut(QKeySequence(key));
    a->setCheckable(onOff);
    return a;
}

// Qt keeps override cursors on a stack, so each object pushes one and its destructor pops one;
// nested objects therefore unwind correctly.
TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

TBusyGrid::TBusyGrid(TWindowServices& form, int64_t n1, int64_t n2, int64_t n3) {
    // 200 × 200 × 250 is exactly 10,000,000 and counts as large; 200 × 200 × 249 returns here,
    // leaving Cursor_ empty and the panel text untouched.
    if (n1 * n2 * n3 < kLargeGridCells) return;
    Cursor_.emplace();
    form.ShowBusyText(QCoreApplication::translate("TFormMain", "Подготовка сетки %1 × %2 × %3…").arg(n1).arg(n2).arg(n3));
}

// Destroying Cursor_ restores the pointer only if the constructor filled it; the busy text is not
// cleared here.
TBusyGrid::~TBusyGrid() = default;

}  // namespace ferlan
