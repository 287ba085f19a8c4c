// The program's language: which translation the user's languages choose,
// and the main window speaking English with it (menus, status panels, the
// run readout, an error message, the About box).
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTranslator>
#include <QRegularExpression>

#include <QFile>
#include <QTemporaryDir>

#include <cctype>
#include <cerrno>
#include <limits>
#include <set>
#include <string>
#include <system_error>

#include "project/message.h"
#include "project/run_text.h"

#include "ui/form_about.h"
#include "ui/language.h"
#include "texts_fit.h"
#include "ui_test_env.h"

namespace ferlan::test {
namespace {

TEST(Language, EnglishOnlyWhenPreferredOverRussian) {
    const struct {
        QStringList languages;
        const char* chosen;
    } cases[] = {
        {{}, ""},
        {{"C"}, ""},
        {{"POSIX"}, ""},
        {QLocale::c().uiLanguages(), ""},
        {{"ru-RU"}, "ru"},
        {{"ru"}, "ru"},
        {{"de-DE"}, ""},
        {{"de-DE", "fr-FR"}, ""},
        {{"ru-RU", "en-US"}, "ru"},
        {{"de-DE", "ru-RU", "en-GB"}, "ru"},
        {{"en-US"}, "en"},
        {{"en"}, "en"},
        {{"en_GB.UTF-8"}, "en"},
        {{"EN-us"}, "en"},
        {{"en-US", "ru-RU"}, "en"},
        {{"de-DE", "en-GB", "ru-RU"}, "en"},
        {{"eo"}, ""},  // Esperanto is not English
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChosenTranslation(c.languages), QString::fromLatin1(c.chosen)) << c.languages.join(',').toStdString();
}

TEST(Language, TheProgramsOwnLanguageInstallsNoTranslation) {
    for (const QStringList& languages : {QStringList{"C"}, QStringList{"de-DE"}})
        EXPECT_EQ(InstallProgramTranslation(*QCoreApplication::instance(), languages), nullptr);
    // The tests' own C locale keeps the Russian, whatever LANGUAGE says.
    if (QLocale::system().language() == QLocale::C) {
        EXPECT_EQ(InstallProgramTranslation(*QCoreApplication::instance()), nullptr);
    }
    // Nothing installed: the Qt-free texts pass unchanged.
    EXPECT_EQ(RunTextInLanguage("Итерация 3 · t = 0,3 · Q = 0 · 7 ит/с"),
              QStringLiteral("Итерация 3 · t = 0,3 · Q = 0 · 7 ит/с"));
}

// A translation installed for the life of the scope.
struct TTranslation {
    explicit TTranslation(const QStringList& languages)
        : t(InstallProgramTranslation(*QCoreApplication::instance(), languages)) {}
    ~TTranslation() {
        if (t) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    QTranslator* t;
};

struct TEnglish : TTranslation {
    TEnglish() : TTranslation({"en-US", "ru-RU"}) {}
};

// The number texts' messages, English in the Qt-free layer (ferlan-batch's),
// read in the language of the rest of the screen; under C as they are.
TEST(Language, NumberMessagesInTheScreensLanguage) {
    const QString flt = QStringLiteral("'0.005' is not a valid floating point value");
    const QString whole = QStringLiteral("Файл \"a.zvp\": '1 1 1' is not a valid integer value");
    const QString other = QStringLiteral("Не удалось записать файл");
    EXPECT_EQ(ErrorInLanguage(flt), flt);
    EXPECT_EQ(ErrorInLanguage(whole), whole);
    {
        TTranslation russian({"ru-RU", "en-US"});
        ASSERT_NE(russian.t, nullptr) << "ferlan_ru.qm is built into the program";
        EXPECT_EQ(ErrorInLanguage(flt), QStringLiteral("«0.005» не является числом"));
        EXPECT_EQ(ErrorInLanguage(whole), QStringLiteral("Файл \"a.zvp\": «1 1 1» не является целым числом"));
        EXPECT_EQ(ErrorInLanguage(other), other);
        // Only those messages: the window's own texts stay the Russian sources.
        EXPECT_EQ(QCoreApplication::translate("TFormMain", "Проект"), QStringLiteral("Проект"));
    }
    {
        TEnglish english;
        EXPECT_EQ(ErrorInLanguage(flt), flt);
    }
}

TEST(Language, TheWindowInEnglish) {
    FERLAN_REQUIRE_DISPLAY();
    TEnglish english;
    ASSERT_NE(english.t, nullptr) << "ferlan_en.qm is built into the program";

    TWindow w(16, 10, 8);
    TFormMain& f = *w.form;
    EXPECT_TRUE(f.windowTitle().startsWith(QStringLiteral("Ferlan. Version "))) << f.windowTitle().toStdString();
    // Menus, commands and their hints.
    EXPECT_EQ(Driver(f).Menu("mProject")->title(), QStringLiteral("Project"));
    EXPECT_EQ(Driver(f).Menu("mCalc")->title(), QStringLiteral("Calculation"));
    EXPECT_EQ(Driver(f).Menu("mHelp")->title(), QStringLiteral("Help"));
    EXPECT_EQ(Driver(f).Action("acProjectOpen")->text(), QStringLiteral("Open project…"));
    EXPECT_EQ(Driver(f).Action("acStateSave")->text(), QStringLiteral("Save state…"));
    EXPECT_EQ(Driver(f).Action("acStateOpen")->text(), QStringLiteral("Open state…"));
    EXPECT_EQ(Driver(f).Action("acCalc")->toolTip(), QStringLiteral("Calculation"));
    EXPECT_EQ(Driver(f).Action("acSavePicture")->text(), QStringLiteral("Save picture…"));
    EXPECT_EQ(Driver(f).Action("acShowTemp")->text(), QStringLiteral("Temperature field"));
    // The status panels: the calculation state and the view.
    EXPECT_EQ(w.Panel(2), QStringLiteral("New calculation"));
    Driver(f).Trigger("acCalc");
    Driver(f).Trigger("acPause");
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
    EXPECT_EQ(w.Panel(2), QStringLiteral("Stopped"));
    // The readout: its numbers as the Russian one has them, its words English.
    EXPECT_TRUE(w.Panel(5).startsWith(QStringLiteral("Iteration "))) << w.Panel(5).toStdString();
    EXPECT_TRUE(w.Panel(5).endsWith(QStringLiteral(" it/s"))) << w.Panel(5).toStdString();
    EXPECT_TRUE(w.errors.empty());

    // An error message: the overflow of a run at far too large a step.
    w.model.Cells(6, 5, 4) = kFireSeat;
    w.model.CellsChanged = true;
    w.model.dT = 0.01;
    f.Runs().acNewExecute();
    Driver(f).Trigger("acIgnite");
    Driver(f).Trigger("acCalc");
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
    ASSERT_EQ(w.errors.size(), 1u);
    const QString expected = QStringLiteral("Overflow at iteration %1: ").arg(f.Run().RunIterations());
    EXPECT_TRUE(w.errors[0].startsWith(expected)) << w.errors[0].toStdString();
    EXPECT_TRUE(w.errors[0].contains(QStringLiteral("Take a smaller time step (now "))) << w.errors[0].toStdString();

    // The About box.
    TFormAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Ferlan"));
    EXPECT_EQ(about.ProductName->text(), QStringLiteral("Ferlan"));
    EXPECT_EQ(about.Copyright->text(),
              QStringLiteral("Free software:\nGNU General Public License version 3\nor later (GPL-3.0-or-later)."));
    EXPECT_LE(about.Copyright->heightForWidth(about.Copyright->width()), about.Copyright->height());
}

// The SI model's run in English, numbers with the point: the readout, the
// probe, the picture's caption, "Поле дыма" and a state refused.
TEST(Language, TheSiRunInEnglish) {
    FERLAN_REQUIRE_DISPLAY();
    const TLocaleScope locale(PointLocale());
    TEnglish english;
    ASSERT_NE(english.t, nullptr);
    TWindow w;
    TFormMain& f = *w.form;
    w.projects = {FERLAN_EXAMPLES "/room-si.zvp"};
    Driver(f).Trigger("acProjectOpen");
    ASSERT_TRUE(w.errors.empty());
    EXPECT_EQ(Driver(f).Action("acShowSmoke")->text(), QStringLiteral("Smoke field"));
    PostTrigger(Driver(f).Action("acCalc"));
    PostAfter(40, [&f] { Driver(f).Trigger("acPause"); });
    ASSERT_TRUE(WaitFor([&] { return Driver(f).CalcState() == kCalcStopped && !f.Run().RunActive(); }));
    const QRegularExpression readout(
        QStringLiteral("^t = [0-9]+(\\.[0-9]+)? s · Q = [0-9]+(\\.[0-9]+)?(e−[0-9]+)? kW · ×[0-9]+(\\.[0-9]+)?$"));
    EXPECT_TRUE(readout.match(w.Panel(5)).hasMatch()) << w.Panel(5).toStdString();
    f.Probe().ShowProbeCell(12, 2, 10);
    const QRegularExpression probe(QStringLiteral(
        "^T = [0-9.]+ °C; u = \\(−?[0-9.]+; −?[0-9.]+; −?[0-9.]+\\) m/s; smoke = [0-9.e−]+ mg/m³$"));
    EXPECT_TRUE(probe.match(w.Panel(4)).hasMatch()) << "[" << w.Panel(4).toStdString() << "] [" << w.Panel(3).toStdString() << "]";
    EXPECT_TRUE(f.Results().PictureCaption().startsWith(QStringLiteral("SI model · "))) << f.Results().PictureCaption().toStdString();
    EXPECT_EQ(QCoreApplication::translate("TLegend", "Па"), QStringLiteral("Pa"));
    EXPECT_EQ(QCoreApplication::translate("TLegend", "СИ"), QStringLiteral("SI"));
    // A state of the SI run: refused, nothing written.
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("room.zvs"));
    f.SaveState = [&](QWidget*) { return state; };
    Driver(f).Trigger("acStateSave");
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_TRUE(w.errors[0].startsWith(QStringLiteral("The window does not save the state of an SI model"))) << w.errors[0].toStdString();
    EXPECT_FALSE(QFile::exists(state));
}

// The toolkit's own Russian for the file dialog: its buttons, and the
// "Type" column's words, which the toolkit asks for in a context its files
// of this release lack (taken from the dialog's own).
// The page "Датчики" and what a run says of its devices, in English.
TEST(Language, TheDevicesPageAndAStopEventInEnglish) {
    FERLAN_REQUIRE_DISPLAY();
    TEnglish english;
    ASSERT_NE(english.t, nullptr);
    TWindow w(16, 10, 8);
    TFormMain& f = *w.form;
    auto* tabs = Driver(f).Child<QTabWidget>("PageControl");
    EXPECT_EQ(tabs->tabText(tabs->indexOf(Driver(f).Child<QWidget>("TabDevices"))), QStringLiteral("Devices"));
    EXPECT_EQ(Driver(f).Child<QPushButton>("btDeviceAdd")->text(), QStringLiteral("Add"));
    EXPECT_EQ(Driver(f).Child<QPushButton>("btEventRemove")->text(), QStringLiteral("Remove"));
    auto* table = Driver(f).Child<QTableWidget>("DeviceTable");
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
    EXPECT_EQ(table->horizontalHeaderItem(4)->text(), QStringLiteral("Setpoint"));
    EXPECT_EQ(Driver(f).Action("acShowDevices")->text(), QStringLiteral("Show devices"));
    Driver(f).Child<QLineEdit>("DeviceLine")->setText(QStringLiteral("d T 2 2 2 trip 5 up"));
    Driver(f).Child<QPushButton>("btDeviceAdd")->click();
    Driver(f).Child<QLineEdit>("EventLine")->setText(QStringLiteral("at 0,015 stop"));
    Driver(f).Child<QPushButton>("btEventAdd")->click();
    ASSERT_EQ(w.model.Devices.size(), 1u);
    ASSERT_EQ(w.model.Events.size(), 1u);
    EXPECT_EQ(table->item(0, 5)->text(), QStringLiteral("waiting"));
    Driver(f).Trigger("acCalc");
    ASSERT_TRUE(WaitFor([&] { return !f.Run().RunActive(); }));
    EXPECT_TRUE(w.Panel(5).endsWith(QStringLiteral("stopped by event 1 after iteration 2"))) << w.Panel(5).toStdString();
    EXPECT_EQ(w.Panel(2), QStringLiteral("Stopped"));
    EXPECT_EQ(Driver(f).Child<QTableWidget>("EventTable")->item(0, 2)->text(), QStringLiteral("happened"));
    // A bad line: the reader's message in English under the table.
    Driver(f).Child<QLineEdit>("DeviceLine")->setText(QStringLiteral("d T 2 2 2"));
    Driver(f).Child<QPushButton>("btDeviceAdd")->click();
    EXPECT_FALSE(Driver(f).Child<QLabel>("DeviceError")->text().isEmpty());
    EXPECT_EQ(w.model.Devices.size(), 1u);
}

TEST(Language, TheFileDialogsTypeColumnInRussian) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTranslator* t = InstallToolkitTranslations(*QCoreApplication::instance());
    QLocale::setDefault(before);
    if (!t) GTEST_SKIP() << "no qtbase_ru (Debian's qt6-translations-l10n)";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Folder"), QStringLiteral("Папка"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
              QStringLiteral("Папка"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File", "%1 is a file name suffix, for example txt"),
              QStringLiteral("Файл %1"));
    QCoreApplication::removeTranslator(t);
    delete t;
}

// Every message of the Qt-free layer: the window's English is the runners'
// (its first letter's case as the Russian's), the window's Russian the
// layer's own words.
TEST(Language, QtFreeMessagesInTheScreensLanguage) {
    auto sample = [](TMessageKind kind) {
        TMessage m(kind);
        const std::set<int> markers = [&] {
            std::set<int> found;
            for (const char* p = MessagePattern(kind).Own; *p; ++p)
                if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') found.insert(p[1] - '0');
            return found;
        }();
        for (int n = 1; n <= int(markers.size()); ++n) m.Args.push_back("a" + std::to_string(n));
        return m;
    };
    for (int k = 1; k < int(TMessageKind::kCount); ++k) {
        const TMessage m = sample(TMessageKind(k));
        SCOPED_TRACE(MessagePattern(m.Kind).Own);
        EXPECT_EQ(MessageInLanguage(m), QString::fromStdString(OwnText(m)));
        const TEnglish english;
        ASSERT_NE(english.t, nullptr);
        std::string expected = EnglishText(m);
        const QString own = QString::fromUtf8(MessagePattern(m.Kind).Own);
        if (own.at(0).isUpper()) expected[0] = char(std::toupper(expected[0]));
        EXPECT_EQ(MessageInLanguage(m), QString::fromStdString(expected));
    }
    // The memory a grid needs: a comma in Russian, a point in English.
    const TMessage memory(TMessageKind::kGridMemoryNeed, {"10", "20", "30", "68.2", "1.5"});
    EXPECT_EQ(MessageInLanguage(memory),
              QStringLiteral("Сетка 10 × 20 × 30 не создана: недостаточно памяти (нужно 68,2 ГБ, доступно 1,5 ГБ)"));
    const TEnglish english;
    EXPECT_EQ(MessageInLanguage(memory),
              QStringLiteral("Grid 10 x 20 x 30 not created: not enough memory (68.2 GiB needed, 1.5 GiB available)"));
}

// A project file's content error and a failed save, in the English window:
// the file, the line and the system's reason.
TEST(Language, FileErrorsInTheEnglishWindow) {
    FERLAN_REQUIRE_DISPLAY();
    const TEnglish english;
    ASSERT_NE(english.t, nullptr);
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("deep.zvp"));
    ASSERT_TRUE(WriteFileBytes(bad, "N1 = 3\r\nN2 = 3\r\nN3 = 2\r\nLayer 3 = {\r\n2\t2\t2\r\n}\r\n"));
    TWindow w(16, 10, 8);
    w.form->OpenProject = [&](QWidget*) { return bad; };
    Driver(*w.form).Trigger("acProjectOpen");
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.errors[0], QStringLiteral("File \"%1\", line 4: layer 3 lies outside the grid (1 to 2).").arg(bad));

    const QString nowhere = dir.filePath(QStringLiteral("no/room.zvp"));
    w.form->SaveProject = [&](QWidget*) { return nowhere; };
    Driver(*w.form).Trigger("acProjectSave");
    ASSERT_EQ(w.errors.size(), 2u);
    EXPECT_EQ(w.errors[1], QStringLiteral("Cannot write '%1': %2.")
                               .arg(nowhere, QString::fromStdString(std::generic_category().message(ENOENT))));
}

TEST(Language, TheWindowInRussianWithoutTheTranslation) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w(16, 10, 8);
    EXPECT_EQ(Driver(*w.form).Menu("mProject")->title(), QStringLiteral("Проект"));
    EXPECT_EQ(Driver(*w.form).Action("acProjectOpen")->text(), QStringLiteral("Открыть проект"));
    EXPECT_EQ(w.Panel(2), QStringLiteral("Новый расчет"));
    TFormAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе..."));
}

// The window's overflow report in English reads as the batch runners' own.
TEST(Language, TheWindowsEnglishOverflowIsTheBatchsText) {
    const TEnglish english;
    ASSERT_NE(english.t, nullptr);
    TNonFinite at;
    at.I = 7, at.J = 2, at.K = 5;
    const double values[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (int field = 0; field < kCheckedFields; ++field) {
        at.Field = field;
        at.Value = values[field % 3];
        for (char sep : {'.', ','})
            EXPECT_EQ(RunTextInLanguage(OverflowMessage(uint64_t(field + 1), at, 0.025, sep)),
                      QString::fromStdString(OverflowMessageInEnglish(uint64_t(field + 1), at, 0.025, sep)));
    }
}

// Every panel text and tool bar command of the English window readable at
// the start-up width and at 1280 pixels.
TEST(Language, TextsFitInEnglish) {
    FERLAN_REQUIRE_DISPLAY();
    TEnglish english;
    ASSERT_NE(english.t, nullptr);
    TWindow w(100, 50, 50);
    ASSERT_NO_FATAL_FAILURE(ExpectTextsFitTheWindow(w));
}

}  // namespace
}  // namespace ferlan::test
