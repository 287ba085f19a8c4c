// The About dialog on its own (no GL involved: runs on the offscreen
// platform).
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ui/form_about.h"

namespace ferlan::test {
namespace {

// Shows the dialog modally, lets `act` close it, returns the result.
int RunDialog(TFormAbout& about, const std::function<void()>& act) {
    // Queued before exec() because exec() blocks: the zero timer fires only once the dialog's own
    // event loop is running. `act` has to close the dialog, or exec() never returns and the test
    // hangs.
    QTimer::singleShot(0, [&] {
        // EXPECT rather than ASSERT, so that `act` still runs and ends the loop when the window is
        // not exposed in time.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&about));
        act();
    });
    return about.exec();
}

TEST(AboutDialog, FixedSizeAndContents) {
    TFormAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе..."));
    EXPECT_EQ(about.size(), QSize(298, 234));
    // Equal limits are what keep the user from resizing the dialog.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_EQ(about.ProductName->text(), QStringLiteral("Ферлан"));
    EXPECT_TRUE(about.ProductName->font().bold());
    EXPECT_EQ(about.Version->text(), QStringLiteral("Версия 3.3"));
    EXPECT_FALSE(about.ProgramIcon->pixmap().isNull());
    EXPECT_EQ(about.OKButton->text(), QStringLiteral("OK"));
    EXPECT_TRUE(about.OKButton->isDefault());
    // Centred to within a pixel: 111 is left of the button and 298 - 111 - 75 = 112 right of it.
    EXPECT_EQ(about.OKButton->geometry(), QRect(111, 196, 75, 25));
    // The licence by its name, whole in its label.
    EXPECT_EQ(about.Copyright->text(),
              QStringLiteral("Свободная программа:\nGNU General Public License версии 3\nили более поздней (GPL-3.0-or-later)."));
    // The height the text needs at the label's present width must fit, or lines would be cut off.
    EXPECT_LE(about.Copyright->heightForWidth(about.Copyright->width()), about.Copyright->height());
    EXPECT_LE(about.Copyright->geometry().bottom(), about.Comments->geometry().top());
}

TEST(AboutDialog, OkEnterAndEscapeClose) {
    // Escape is sent to both widgets because the button leaves the key unhandled and it passes up
    // to the dialog, which rejects.
    const struct {
        const char* name;
        std::function<void(TFormAbout&)> act;
        int result;
    } cases[] = {
        {"OK clicked", [](TFormAbout& a) { QTest::mouseClick(a.OKButton, Qt::LeftButton); }, QDialog::Accepted},
        {"Enter", [](TFormAbout& a) { QTest::keyClick(a.OKButton, Qt::Key_Return); }, QDialog::Accepted},
        {"Escape on OK", [](TFormAbout& a) { QTest::keyClick(a.OKButton, Qt::Key_Escape); }, QDialog::Rejected},
        {"Escape on the dialog", [](TFormAbout& a) { QTest::keyClick(&a, Qt::Key_Escape); }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        // A new dialog for each row, so no result or visibility carries over.
        TFormAbout about;
        EXPECT_EQ(RunDialog(about, [&] { c.act(about); }), c.result) << c.name;
        EXPECT_FALSE(about.isVisible()) << c.name;
    }
}

}  // namespace
}  // namespace ferlan::test
