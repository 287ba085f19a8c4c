#include "ui/test_status.h"

#include <QAction>
#include <QEvent>
#include <QSaveFile>
#include <QToolBar>

#include "ui/form_main.h"
#include "view/panel.h"

namespace ferlan {

TTestStatusHook::TTestStatusHook(TFormMain& form, QString path) : form_(form), path_(std::move(path)) {
    form_.StatusChanged = [this] { Write(); };
    form_.installEventFilter(this);
}

TTestStatusHook::~TTestStatusHook() {
    form_.removeEventFilter(this);
    form_.StatusChanged = nullptr;
}

std::unique_ptr<TTestStatusHook> TTestStatusHook::FromEnvironment(TFormMain& form) {
    const QString path = qEnvironmentVariable("FERLAN_TEST_STATUS_FILE");
    if (path.isEmpty()) return nullptr;
    return std::make_unique<TTestStatusHook>(form, path);
}

bool TTestStatusHook::eventFilter(QObject* watched, QEvent* e) {
    if (watched == &form_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move || e->type() == QEvent::Show))
        Write();
    return false;
}

// "panel<n>\t<text>" for every panel, "grid\t<N1>\t<N2>\t<N3>", then
// "place\t<name>\t<x>\t<y>\t<w>\t<h>" for every visible tool button (by its
// action's name), the drawing panel and the main window, in screen
// coordinates.
void TTestStatusHook::Write() {
    QString out;
    for (int n = 0; n < TFormMain::kPanels; ++n)
        out += QStringLiteral("panel%1\t%2\n").arg(n).arg(form_.PanelText(n));
    // The sizes as the model last stood settled: the hook writes while a
    // run goes on and never waits for its iteration.
    const TSettledSizes n = form_.Run().Sizes();
    out += QStringLiteral("grid\t%1\t%2\t%3\n").arg(n.N1).arg(n.N2).arg(n.N3);
    auto place = [&out](const QString& name, const QWidget* w) {
        if (!w || !w->isVisible()) return;
        const QPoint p = w->mapToGlobal(QPoint(0, 0));
        out += QStringLiteral("place\t%1\t%2\t%3\t%4\t%5\n").arg(name).arg(p.x()).arg(p.y()).arg(w->width()).arg(
            w->height());
    };
    // The window's controls by their object names, as a driver outside sees them.
    for (const char* name : {"ToolBar", "PlanToolBar"})
        if (const auto* bar = form_.findChild<const QToolBar*>(QLatin1String(name)))
            for (QAction* a : bar->actions())
                if (QWidget* w = bar->widgetForAction(a); w && !a->objectName().isEmpty())
                    place(a->objectName(), w);
    place(QStringLiteral("Panel"), form_.findChild<const Panel*>(QStringLiteral("Panel")));
    place(QStringLiteral("FormMain"), &form_);
    QSaveFile f(path_);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(out.toUtf8());
        f.commit();
    }
}

}  // namespace ferlan
