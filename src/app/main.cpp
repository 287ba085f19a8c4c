// Program entry: the application title, the main window and the About
// dialog, then the event loop until the main window closes.
//
//   ferlan [PROJECT.zvp]
//
// A project file named on the command line is opened once the window has
// come up, as "Открыть проект" would open it.
#include <QApplication>

#include "solver/model.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "ui/test_status.h"
#include "view/view_state.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ферлан"));

    // The model and the view state outlive the window that works on them.
    ferlan::TModel model;
    ferlan::TViewState view;

    ferlan::TFormMain form(model, view);
    ferlan::TFormAbout about(&form);
    form.FormAbout = &about;
    // For drivers that test the program from outside; nothing in normal use.
    const auto statusHook = ferlan::TTestStatusHook::FromEnvironment(form);
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) form.StartupProject = args.at(1);

    form.showMaximized();
    // Ask for the focus, also where no window manager hands it out: the
    // first activation runs the start-up sequence.
    form.activateWindow();
    return QApplication::exec();
}
