/*
 * Builds a small modal dialog of fixed size whose widgets are placed by hand in pixels, with no
 * layout. The constructor makes everything, each widget owned by the dialog or its sunken panel.
 * OK accepts the dialog, while an event filter on that button turns Escape into a rejection.
 */
#include "ui/form_about.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace ferlan {

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QCoreApplication::translate("TFormAbout", "О программе..."));
    // setWindowFlags replaces the whole set, so Qt::Dialog has to be named again along with the
    // title bar buttons wanted.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFont(QFont(QStringLiteral("Sans Serif"), 8));
    // The geometries below are worked out for this size; a change here means moving them too.
    setFixedSize(298, 234);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(8, 8, 281, 177);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    // Positions inside the panel count from its own corner, not the dialog's.
    ProgramIcon->setGeometry(34, 26, 32, 32);
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/icons/program.xpm")));

    ProductName = new QLabel(QCoreApplication::translate("TFormAbout", "Ферлан"), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    ProductName->setGeometry(104, 24, 125, 32);
    ProductName->setWordWrap(true);
    QFont bold = ProductName->font();
    bold.setBold(true);
    bold.setPixelSize(13);
    ProductName->setFont(bold);

    Version = new QLabel(QCoreApplication::translate("TFormAbout", "Версия 3.3"), Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    Version->move(104, 76);
    // move sets no size, so the label is fitted to its text, which varies with the translation.
    Version->adjustSize();

    // The program's licence, by its name.
    Copyright = new QLabel(
        QCoreApplication::translate("TFormAbout", "Свободная программа:\nGNU General Public License версии 3\nили более поздней (GPL-3.0-or-later)."),
        Panel1);
    Copyright->setObjectName(QStringLiteral("Copyright"));
    Copyright->setGeometry(8, 100, 265, 40);
    Copyright->setAlignment(Qt::AlignCenter);
    Copyright->setWordWrap(true);

    Comments = new QLabel(QCoreApplication::translate("TFormAbout", "Вопросы направляйте разработчикам"), Panel1);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setGeometry(8, 144, 265, 25);
    Comments->setAlignment(Qt::AlignCenter);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // Centred: 111 plus half of 75 is 148.5, about half the width of 298.
    OKButton->setGeometry(111, 196, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // The filter sees the button's key presses before the button does.
    OKButton->installEventFilter(this);
}

// Escape on the OK button closes the dialog as cancelled.
bool TFormAbout::eventFilter(QObject* watched, QEvent* e) {
    if (watched == OKButton && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        reject();
        // True ends the handling here, so the same key press does not travel on to the dialog.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace ferlan
