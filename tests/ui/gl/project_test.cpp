// Project commands through the file dialogs: save and load, cancel, and
// failures that must not lose data.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include "project/project_file.h"
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include "ui_test_env.h"

#include <cerrno>
#include <clocale>
#include <string>
#include <system_error>

namespace ferlan::test {
namespace {

// An empty array comes back both for an empty file and for one that cannot be opened, so a
// comparison with non-empty bytes also proves that the file was there and readable.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The whole round trip runs once under a locale with a decimal comma and once under one with a
// point, because both the time step in the file and the one in the settings field are expected
// with the system's separator.
TEST(Project, SaveThenLoadGivesBackSizesTimeStepAndEveryLayerAndApplyKeepsThem) {
    FERLAN_REQUIRE_DISPLAY();
    for (const TUserLocale& locale : {CommaLocale(), PointLocale()}) {
        TLocaleScope scope(locale);
        const QString sep(QChar::fromLatin1(SystemDecimalSeparator()));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plan.zvp"));
        // Three different sizes, so that a save or load that swapped two of them would show.
        TWindow w(12, 7, 5);
        w.form->SaveProject = [&](QWidget*) { return path; };
        w.form->OpenProject = [&](QWidget*) { return path; };
        // The third index is the layer. Position (3, 4) gets 16 in layer 1 and 1 in layer 2, so
        // layers that are mixed up or written twice do not compare equal; 255 is the largest value
        // that fits in eight bits.
        w.model.Cells(3, 4, 1) = 16;
        w.model.Cells(5, 2, 1) = 255;
        w.model.Cells(3, 4, 2) = 1;
        w.model.Cells(6, 3, 4) = 16;
        w.model.dT = 0.005;
        // A full copy, since w.model itself is overwritten below and then loaded again.
        const TModel saved = w.model;
        Driver(*w.form).Trigger("acProjectSave");
        // The streamed part runs only when the assertion fails, so front() is not called on an
        // empty list.
        ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
        const QByteArray text = ReadAll(path);
        // Line ends are CR LF whatever the platform, and under the comma locale the step must read
        // "dT = 0,005". Layer 1 is the section named Plan; the later layers carry their number.
        EXPECT_TRUE(text.startsWith("N1 = 12\r\nN2 = 7\r\nN3 = 5\r\ndT = 0" + sep.toLatin1() +
                                    "005\r\n\r\nPlan = {\r\n"))
            << text.left(60).toStdString();
        // Layer 5 got no code above, yet it must have its own section, directly after the closing
        // brace of the layer before.
        EXPECT_TRUE(text.contains("}\r\nLayer 5 = {\r\n")) << text.toStdString();

        // Load into a different state: other sizes, other codes, another dT.
        Driver(*w.form).SpinBox(kWidthField)->setValue(9);
        Driver(*w.form).SpinBox(kDepthField)->setValue(3);
        // Apply carries the fields into the model. At depth 3 there is no layer 4 any more, so the
        // code checked later at (6, 3, 4) can only have come from the file.
        w.form->Settings().bInitClick();
        w.model.Cells(3, 4, 2) = 6;
        w.model.dT = 1.0;
        Driver(*w.form).Trigger("acProjectOpen");
        ASSERT_TRUE(w.errors.empty()) << w.errors.front().toStdString();
        EXPECT_EQ(w.model.N1, 12);
        EXPECT_EQ(w.model.N2, 7);
        EXPECT_EQ(w.model.N3, 5);
        // An exact comparison of doubles: the decimal text must convert back to the very same
        // value.
        EXPECT_EQ(w.model.dT, 0.005);
        EXPECT_EQ(w.model.Cells.v, saved.Cells.v) << "every layer comes back";
        // The settings page shows what was loaded ...
        EXPECT_EQ(Driver(*w.form).SpinBox(kWidthField)->value(), 12);
        EXPECT_EQ(Driver(*w.form).SpinBox(kHeightField)->value(), 7);
        EXPECT_EQ(Driver(*w.form).SpinBox(kDepthField)->value(), 5);
        EXPECT_EQ(Driver(*w.form).LineEdit(kTimeStepField)->text(), QStringLiteral("0") + sep + QStringLiteral("005"));
        // ... so that Apply keeps the loaded grid, its plan and its step.
        w.form->Settings().bInitClick();
        // Apply reads the fields again, so a width field still at 9 would cut the loaded grid of
        // 12 down here.
        ASSERT_TRUE(w.errors.empty());
        EXPECT_EQ(w.model.N1, 12);
        EXPECT_EQ(w.model.N3, 5);
        EXPECT_EQ(w.model.dT, 0.005);
        EXPECT_EQ(w.model.Cells(3, 4, 2), 1);
        EXPECT_EQ(w.model.Cells(6, 3, 4), 16);
    }
}

TEST(Project, CancelledDialogsChangeNothing) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    TWindow w;
    const TModel before = w.model;
    // An empty path is how a dialog function reports Cancel; the commands must then stop without
    // an error message.
    w.form->SaveProject = [](QWidget*) { return QString(); };
    w.form->OpenProject = [](QWidget*) { return QString(); };
    Driver(*w.form).Trigger("acProjectSave");
    Driver(*w.form).Trigger("acProjectOpen");
    EXPECT_TRUE(w.errors.empty());
    EXPECT_TRUE(SameFields(w.model, before));
    EXPECT_EQ(w.model.Cells.v, before.Cells.v);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(Project, TheStandardDialogsAskForProjectFiles) {
    FERLAN_REQUIRE_DISPLAY();
    TWindow w;
    // The real dialog functions take the place of the lambdas with which the other tests answer at
    // once.
    w.form->OpenProject = AskOpenProject;
    w.form->SaveProject = AskSaveProject;
    for (QAction* command : {Driver(*w.form).Action("acProjectOpen"), Driver(*w.form).Action("acProjectSave")}) {
        // After the modal call this pointer is only compared with null, as the dialog may be gone
        // by then. What the checks need is therefore copied out while it is open.
        QFileDialog* seen = nullptr;
        QStringList filters;
        QString suffix;
        bool confirmOverwrite = true;
        // The trigger does not return while the dialog is open, so the inspection has to happen in
        // the second function, which must also close the dialog to let the test go on.
        WithModal([&] { command->trigger(); },
                  [&](QWidget* m) {
                      // The cast gives null for any other kind of window, so a message box
                      // appearing instead fails the assertion below.
                      seen = qobject_cast<QFileDialog*>(m);
                      if (seen) {
                          filters = seen->nameFilters();
                          suffix = seen->defaultSuffix();
                          confirmOverwrite = !seen->testOption(QFileDialog::DontConfirmOverwrite);
                      }
                      m->close();  // cancel
                  });
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(filters, (QStringList{"Файлы проектов (*.zvp)", "Все файлы (*)"}));
        EXPECT_EQ(suffix, QStringLiteral("zvp"));
        if (command == Driver(*w.form).Action("acProjectSave")) {
            EXPECT_TRUE(confirmOverwrite);  // saving over a file asks first
        }
    }
    EXPECT_TRUE(w.errors.empty());
}

// The long name is 251 letters plus the four characters of ".zvp", 255 in all, so even one more
// character for a temporary name is too many.
TEST(Project, AFailedSaveKeepsTheOldFileAndSaysSo) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    // A name of the longest length a file system allows: the file exists,
    // but no temporary file can be made next to it under a longer name.
    const QString longName = dir.filePath(QString(251, QLatin1Char('a')) + QStringLiteral(".zvp"));
    const QByteArray old = "N1 = 5\r\nN2 = 5\r\n";
    // The old content must really be on the disk first, otherwise the final comparison would prove
    // nothing.
    ASSERT_TRUE(WriteFileBytes(longName, old));
    ASSERT_EQ(ReadAll(longName), old);

    const QString cases[] = {
        longName,
        dir.filePath(QStringLiteral("no such folder/plan.zvp")),
        dir.path(),  // a folder
    };
    for (const QString& path : cases) {
        // A new window for each path starts with an empty error list, so a count of one means one
        // message for this save.
        TWindow w;
        w.form->SaveProject = [&](QWidget*) { return path; };
        Driver(*w.form).Trigger("acProjectSave");
        ASSERT_EQ(w.errors.size(), 1u) << path.toStdString();
        EXPECT_TRUE(w.errors[0].endsWith(QLatin1Char('.'))) << w.errors[0].toStdString();
        EXPECT_TRUE(w.errors[0].contains(path)) << w.errors[0].toStdString();
    }
    EXPECT_EQ(ReadAll(longName), old);
    // The one entry is the long-named file; a folder created for the second path, or a listed
    // leftover of a save, would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
}

TEST(Project, ALoadStoppedByABadCodeKeepsWhatWasReadBefore) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.zvp"));
    ASSERT_TRUE(WriteFileBytes(path, "N1 = 8\r\nN2 = 6\r\n\r\nPlan = {\r\n1\t2\t3\r\n4\tx7\t5\r\n9\t9\r\n}\r\n"));
    TWindow w;
    w.form->OpenProject = [&](QWidget*) { return path; };
    Driver(*w.form).Trigger("acProjectOpen");
    ASSERT_EQ(w.errors.size(), 1u);
    // The message names the file and the line.
    EXPECT_EQ(w.errors[0], QStringLiteral("Файл \"%1\", строка 6: 'x7' is not a valid integer value.").arg(path));
    EXPECT_EQ(w.model.N1, 8);
    EXPECT_EQ(w.model.N2, 6);
    EXPECT_EQ(w.model.Cells(3, 1, 1), 3);
    EXPECT_EQ(w.model.Cells(1, 2, 1), 4);
    EXPECT_EQ(w.model.Cells(1, 3, 1), 2);  // the row after the error is not read (outer face code)
    // The program goes on.
    QTest::keyClick(w.form.get(), Qt::Key_F2);
    EXPECT_EQ(w.view.ViewMode, kViewSide);
}

TEST(Project, FilesThatCannotBeReadAreReportedAndChangeNothing) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    // The second path exists but is a folder, so a check for existence alone would not catch it.
    const QString cases[] = {
        dir.filePath(QStringLiteral("missing.zvp")),
        dir.path(),
    };
    for (const QString& path : cases) {
        TWindow w;
        const TModel before = w.model;
        w.form->OpenProject = [&](QWidget*) { return path; };
        Driver(*w.form).Trigger("acProjectOpen");
        ASSERT_EQ(w.errors.size(), 1u) << path.toStdString();
        EXPECT_TRUE(w.errors[0].endsWith(QLatin1Char('.')));
        EXPECT_EQ(w.model.N1, before.N1);
        EXPECT_EQ(w.model.Cells.v, before.Cells.v);
    }
}

// A file that is no project (no key, no plan section, or a NUL byte) is
// refused naming the file, and nothing changes; a key whose value does not
// convert is skipped and said once after the load.
TEST(Project, FilesThatAreNoProjectAreRefusedAndSkippedLinesSaid) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    // The bytes are a std::string with an explicit length because one case holds a NUL. Its 11
    // bytes are 8 for the first line, the NUL, and a last CR LF; without the length the string
    // would end after 8 bytes and be just a good N1 line.
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"empty.zvp", ""},
        {"readme.md", "# Read me\r\n\r\nSome words = more words\r\n"},
        {"nul.zvp", std::string("N1 = 5\r\n\0\r\n", 11)},
    };
    for (const auto& c : refused) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // The size is passed on here as well, since a QByteArray made from the pointer alone would
        // stop at the NUL.
        ASSERT_TRUE(WriteFileBytes(path, QByteArray(c.bytes.data(), qsizetype(c.bytes.size()))));
        TWindow w;
        const TModel before = w.model;
        w.form->OpenProject = [&](QWidget*) { return path; };
        Driver(*w.form).Trigger("acProjectOpen");
        ASSERT_EQ(w.errors.size(), 1u) << c.name;
        EXPECT_EQ(w.errors[0], QStringLiteral("Файл \"%1\": не файл проекта.").arg(path)) << c.name;
        EXPECT_EQ(w.model.N1, before.N1);
        EXPECT_EQ(w.model.dT, before.dT);
        EXPECT_EQ(w.model.Cells.v, before.Cells.v);
    }
    const QString path = dir.filePath(QStringLiteral("skip.zvp"));
    ASSERT_TRUE(WriteFileBytes(path, "N1 = 8\r\nN2 = abc\r\ndT = -0,001\r\nN3 = 4\r\n"));
    TWindow w;
    w.form->OpenProject = [&](QWidget*) { return path; };
    Driver(*w.form).Trigger("acProjectOpen");
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.errors[0], QStringLiteral("Файл \"%1\": Пропущены строки, значения которых не преобразуются (строка: текст): "
                                          "2: N2 = abc; 3: dT = -0,001")
                               .arg(path));
    EXPECT_EQ(w.model.N1, 8);
    EXPECT_EQ(w.model.N3, 4);
    // The negative step must not reach the model.
    EXPECT_GT(w.model.dT, 0.0);
}

TEST(Project, ASizeOutsideTheRangeIsRefusedAndTheGridStays) {
    FERLAN_REQUIRE_DISPLAY();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.zvp"));
    // The order matters: N2 is good and comes first, then N1 = 0 is refused. The width stays at
    // the window's usual 20 while the height is already 9.
    ASSERT_TRUE(WriteFileBytes(path, "N2 = 9\r\nN1 = 0\r\n"));
    TWindow w;
    w.form->OpenProject = [&](QWidget*) { return path; };
    Driver(*w.form).Trigger("acProjectOpen");
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.model.N1, 20);
    EXPECT_EQ(w.model.N2, 9);  // the line before the refused one took effect
    EXPECT_EQ(w.model.Cells.e2, 10);
}

// One language: under a Russian locale the toolkit's standard buttons are
// Russian, and a failed load and a failed save both give the system's text
// in Russian, from the same source.
TEST(Project, TheToolkitAndTheSystemSpeakTheUsersLanguage) {
    FERLAN_REQUIRE_DISPLAY();
    TLocaleScope locale(CommaLocale());
    // Copied into a string because the returned pointer may be overwritten by the next setlocale
    // call.
    const std::string savedMessages = setlocale(LC_MESSAGES, nullptr);
    ASSERT_NE(setlocale(LC_MESSAGES, "ru_RU.UTF-8"), nullptr) << "no Russian locale on this machine";
    // The translator has to be installed before the message box is built, as the buttons take
    // their texts when they are created.
    QTranslator* toolkit = InstallToolkitTranslations(*qApp);
    ASSERT_NE(toolkit, nullptr) << "no Russian translations of the toolkit on this machine";
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Ферлан"), QStringLiteral("?"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
    }

    QTemporaryDir dir;
    // The parent folder does not exist, so opening and saving fail for the same reason, ENOENT,
    // and one expected text serves both.
    const QString missing = dir.filePath(QStringLiteral("нет/plan.zvp"));
    // The text is asked from the C library at run time and then compared with the Russian wording,
    // which confirms that the language switch took effect before the window's messages are judged
    // by it.
    const QString noEntry = QString::fromStdString(std::generic_category().message(ENOENT));
    EXPECT_EQ(noEntry, QStringLiteral("Нет такого файла или каталога"));
    TWindow w;
    w.form->OpenProject = [&](QWidget*) { return missing; };
    w.form->SaveProject = [&](QWidget*) { return missing; };
    Driver(*w.form).Trigger("acProjectOpen");
    Driver(*w.form).Trigger("acProjectSave");
    ASSERT_EQ(w.errors.size(), 2u);
    for (const QString& e : w.errors) {
        EXPECT_TRUE(e.contains(noEntry)) << e.toStdString();
        EXPECT_TRUE(e.contains(missing)) << e.toStdString();
    }

    // The translator and the message language belong to the whole process, so both are put back
    // for the tests that follow.
    QCoreApplication::removeTranslator(toolkit);
    delete toolkit;
    setlocale(LC_MESSAGES, savedMessages.c_str());
}

}  // namespace
}  // namespace ferlan::test
