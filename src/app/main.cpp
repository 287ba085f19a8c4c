// Program entry: the application title, the main window and the About
// dialog, then the event loop until the main window closes.
//
//   ferlan [PROJECT.zvp]
//   ferlan --help | --version
//
// A project file named on the command line is opened once the window has
// come up, as "Открыть проект" would open it.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "solver/model.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "ui/language.h"
#include "ui/test_status.h"
#include "view/view_state.h"

namespace {

// --help and --version answer without a display, before the toolkit starts.
bool AnsweredAtOnce(int argc, char** argv) {
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--help") == 0) {
            std::fputs("Usage: ferlan [OPTION]... [PROJECT.zvp]\n"
                       "Watch how a fire drives gas flow, heat and burning in a room.\n"
                       "A project file named here is opened once the window has come up.\n"
                       "\n"
                       "  --help       display this help and exit\n"
                       "  --version    output version information and exit\n"
                       "\n"
                       "The options of the Qt toolkit (such as -platform) are accepted too.\n",
                       stdout);
            return true;
        }
        if (std::strcmp(argv[a], "--version") == 0) {
            std::fputs("ferlan (Ферлан) " FERLAN_VERSION "\n", stdout);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnsweredAtOnce(argc, argv)) return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ферлан"));
    // The file dialogs and the message boxes' buttons in the user's language.
    ferlan::InstallToolkitTranslations(app);
    // The program's own texts: Russian, or English when the user asks for it.
    ferlan::InstallProgramTranslation(app);

    // The model and the view state outlive the window that works on them.
    ferlan::TModel model;
    ferlan::TViewState view;

    ferlan::TFormMain form(model, view);
    ferlan::TFormAbout about(&form);
    form.SetAboutDialog(&about);
    // For drivers that test the program from outside; nothing in normal use.
    const auto statusHook = ferlan::TTestStatusHook::FromEnvironment(form);
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) form.Projects().SetStartupProject(args.at(1));

    form.showMaximized();
    // Ask for the focus, also where no window manager hands it out: the
    // first activation runs the start-up sequence.
    form.activateWindow();
    return QApplication::exec();
}
