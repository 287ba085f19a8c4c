// Construction of the main window: the action table, menus, tool bar, the
// two pages, the status bar; the window events; the error box for failed
// commands; the display toggles and the About command.
#include "ui/form_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QInputDialog>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "project/project_file.h"
#include "project/run_text.h"
#include "project/state_file.h"
#include "ui/form_about.h"
#include "ui/form_chart.h"
#include "ui/language.h"
#include "ui/model_settings.h"
#include "view/panel.h"
#include "view/plan_openings.h"
#include "view/plan_shapes.h"
#include "view/plan_view.h"

// The pictures are compiled into this static library; its resources have to
// be registered by name before the first use.
static void InitPictures() { Q_INIT_RESOURCE(icons); }

namespace ferlan {


// The table that wires the window's own actions to its controls; it names
// its private members, so it is its friend.
struct TFormTables {
    static const TCommandRow<TFormMain> kActions[];
};

const TCommandRow<TFormMain> TFormTables::kActions[] = {
    {&TFormMain::acExit, "acExit", QT_TRANSLATE_NOOP("TFormMain", "Выход"), -1, kNoKey, &TFormMain::acExitExecute, false},
    {&TFormMain::acHelpAbout, "acHelpAbout", QT_TRANSLATE_NOOP("TFormMain", "О программе"), -1, kNoKey, &TFormMain::acHelpAboutExecute, false},
};


namespace {

constexpr const auto& kActions = TFormTables::kActions;

// A gap of the tool bar with an etched line in its middle.
QWidget* ToolBarSeparator(int width, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    line->setFixedWidth(width);
    return line;
}

// A text of the tables here in the program's language (the Russian source
// text when no translation is installed).
QString Text(const char* utf8) { return WindowText(utf8); }

// What status panels 0, 1 and 2 say: the view directions, the field sets
// and the calculation states, each by its code.
template <class TCode>
struct TNamedCode {
    TCode Code;
    const char* Name;
};

const TNamedCode<TViewMode> kViewNames[] = {
    {kViewSide, QT_TRANSLATE_NOOP("TFormMain", "Вид сбоку")},
    {kViewTop, QT_TRANSLATE_NOOP("TFormMain", "Вид сверху")},
    {kViewFront, QT_TRANSLATE_NOOP("TFormMain", "Вид спереди")},
    {kViewFree, QT_TRANSLATE_NOOP("TFormMain", "Вид со стороны")},
};

const TNamedCode<TShowFlags> kFieldNames[] = {
    {kShowSpeeds, QT_TRANSLATE_NOOP("TFormMain", "Поле скоростей")},
    {kShowPressure, QT_TRANSLATE_NOOP("TFormMain", "Поле давлений")},
    {kShowSpeeds | kShowPressure, QT_TRANSLATE_NOOP("TFormMain", "Поля U и P")},
    {kShowTemperature, QT_TRANSLATE_NOOP("TFormMain", "Поле температур")},
    {kShowSpeeds | kShowTemperature, QT_TRANSLATE_NOOP("TFormMain", "Поля U и T")},
    {kShowSmoke, QT_TRANSLATE_NOOP("TFormMain", "Поле дыма")},
};

const TNamedCode<TCalcState> kCalcStateNames[] = {
    {kCalcNew, QT_TRANSLATE_NOOP("TFormMain", "Новый расчет")},
    {kCalcRunning, QT_TRANSLATE_NOOP("TFormMain", "Расчет")},
    {kCalcStopped, QT_TRANSLATE_NOOP("TFormMain", "Остановка")},
};

template <class TCode, size_t N>
const char* NameOf(const TNamedCode<TCode> (&table)[N], TCode code) {
    for (const TNamedCode<TCode>& t : table)
        if (t.Code == code) return t.Name;
    return nullptr;
}

}  // namespace

const char* ViewModeName(TViewMode mode) { return NameOf(kViewNames, mode); }
const char* CalcStateName(TCalcState state) { return NameOf(kCalcStateNames, state); }
const char* FieldSetName(TShowFlags flags) { return NameOf(kFieldNames, flags); }



// Project files, then every file. On this platform "*" is the pattern that
// matches every name; "*.*" would hide names without an extension.
static QStringList ProjectFilters() {
    return {QCoreApplication::translate("TFormMain", "Файлы проектов (*.zvp)"), QCoreApplication::translate("TFormMain", "Все файлы (*)")};
}

QString AskOpenProject(QWidget* parent) {
    QFileDialog dialog(parent, QCoreApplication::translate("TFormMain", "Открыть проект", "dialog title"));
    dialog.setObjectName(QStringLiteral("OpenProject"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);  // the named file need not exist
    dialog.setNameFilters(ProjectFilters());
    dialog.setDefaultSuffix(QStringLiteral("zvp"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString AskSaveProject(QWidget* parent) {
    QFileDialog dialog(parent, QCoreApplication::translate("TFormMain", "Сохранить проект", "dialog title"));
    dialog.setObjectName(QStringLiteral("SaveProject"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Saving over an existing project asks first (the dialog's own question).
    dialog.setNameFilters(ProjectFilters());
    dialog.setDefaultSuffix(QStringLiteral("zvp"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// A save dialog for one kind of file: replaces without asking, as the
// project's does.
static QString AskSave(QWidget* parent, const char* title, const char* name, const char* filter,
                       const char* suffix) {
    QFileDialog dialog(parent, Text(title));
    dialog.setObjectName(QLatin1String(name));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters({Text(filter), QCoreApplication::translate("TFormMain", "Все файлы (*)")});
    dialog.setDefaultSuffix(QLatin1String(suffix));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString AskSavePicture(QWidget* parent) {
    return AskSave(parent, QT_TRANSLATE_NOOP("TFormMain", "Сохранить изображение"), "SavePicture", QT_TRANSLATE_NOOP("TFormMain", "Изображения PNG (*.png)"), "png");
}

QString AskExportFields(QWidget* parent) {
    return AskSave(parent, QT_TRANSLATE_NOOP("TFormMain", "Экспорт полей (VTK)"), "ExportFields", QT_TRANSLATE_NOOP("TFormMain", "Файлы VTK (*.vti)"), "vti");
}

static QStringList StateFilters() {
    return {QCoreApplication::translate("TFormMain", "Состояние расчета (*.zvs)"),
            QCoreApplication::translate("TFormMain", "Все файлы (*)")};
}

QString AskOpenState(QWidget* parent) {
    QFileDialog dialog(parent, QCoreApplication::translate("TFormMain", "Открыть состояние", "dialog title"));
    dialog.setObjectName(QStringLiteral("OpenState"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(StateFilters());
    dialog.setDefaultSuffix(QStringLiteral("zvs"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString AskSaveState(QWidget* parent) {
    QFileDialog dialog(parent, QCoreApplication::translate("TFormMain", "Сохранить состояние", "dialog title"));
    dialog.setObjectName(QStringLiteral("SaveState"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Saving over an existing file asks first, as the project's save does.
    dialog.setNameFilters(StateFilters());
    dialog.setDefaultSuffix(QStringLiteral("zvs"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString AskSaveCsv(QWidget* parent) {
    return AskSave(parent, QT_TRANSLATE_NOOP("TFormMain", "Сохранить CSV"), "SaveCsv", QT_TRANSLATE_NOOP("TFormMain", "Таблицы CSV (*.csv)"), "csv");
}

void StandardErrorBox(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QCoreApplication::translate("TFormMain", "Ферлан"), text);
}

TFormMain::TFormMain(TModel& model, TViewState& view, QWidget* parent)
    : QMainWindow(parent), View_(view), Run_(std::make_unique<TRunController>(model)) {
    InitPictures();
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QCoreApplication::translate("TFormMain", "Ферлан. Версия 3.3"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/program.xpm")));
    setFont(QFont(QStringLiteral("Sans Serif"), 8));
    resize(696, 480);

    OpenProject = AskOpenProject;
    SaveProject = AskSaveProject;
    OpenUnderlay = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QCoreApplication::translate("TFormMain", "Подложка"), QString(),
                                            QCoreApplication::translate("TFormMain", "PNG, JPEG (*.png *.jpg *.jpeg);;Все файлы (*)"));
    };
    SavePicture = AskSavePicture;
    ExportFields = AskExportFields;
    SaveCsv = AskSaveCsv;
    OpenState = AskOpenState;
    SaveState = AskSaveState;
    AskDeviceName = [](QWidget* parent, const QString& suggested) {
        bool ok = false;
        const QString name =
            QInputDialog::getText(parent, QCoreApplication::translate("TFormMain", "Датчик"),
                                  QCoreApplication::translate("TFormMain", "Имя датчика:"), QLineEdit::Normal, suggested, &ok);
        return ok ? name.trimmed() : QString();
    };
    AskRecover = [](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, QCoreApplication::translate("TFormMain", "Ферлан"), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    };
    ErrorBox = StandardErrorBox;
    AskSaveChanges = [](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, QCoreApplication::translate("TFormMain", "Ферлан"), text,
                                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    };

    CreateWidgets();
    // The editor's controls close the tool bar, on a tool bar of their own
    // below it; the editor draws over the panel.
    addToolBarBreak();
    Plan_->FillPlanToolBar(addToolBar(QStringLiteral("PlanToolBar")));
    Plan_->AttachPanel();

    FieldPanel_->FramePresented = [this](auto start, auto end) {
        Run_->FramePresented(start, end);
        if (ReleaseAfterFrame_) {
            ReleaseAfterFrame_ = false;
            ReleaseFreedMemory();
        }
    };

    // The window's part of the run: each iteration's records as they are
    // counted, the readout and the chart between landings, and what needs
    // the model once a job is settled.
    Run_->Recorded = [this](const TIterationRecord& r) { Results_->RecordIteration(r); };
    Run_->Progressed = [this] {
        // An SI run's readout goes with its frames: a change of the window
        // between them is composed beside the model's team.
        if (!Run_->SiRun()) Runs_->ShowRunReadout(TRunCommands::kReadoutAlone);
        Results_->UpdateChart(false);
    };
    Run_->SampledCell = [this] {
        return Results_->HasProbeCell() ? std::optional(Results_->ProbeCell()) : std::nullopt;
    };
    Run_->SettleEach = [this] { return bool(IterationDone); };
    Run_->Landed = [this] { Runs_->IterationSettled(); };
    Run_->Ended = [this] { Runs_->RunEnded(); };
    // What the test status tells of the grid follows a load or an Apply
    // once the command that made it has let go of the model.
    Run_->SizesChanged = [this] {
        if (StatusChanged) StatusChanged();
    };
    Run_->DeviceHappened = [this](const TDeviceHappening& h) { Runs_->SayDeviceHappening(h); };
    Run_->Failed = [this] { Runs_->SetCalcState(kCalcStopped); };
    Run_->Error = [this](const std::exception& e) {
        ErrorBox(this, ErrorInLanguage(e) + QLatin1Char('.'));
    };
}

// The run controller waits for the iteration under way as it goes.
TFormMain::~TFormMain() = default;

void TFormMain::CreateWidgets() {
    // The actions of the window's rows and of every part's
    {
        // The parts make their own rows.
        Runs_ = new TRunCommands(*this, this);
        Projects_ = new TProjectCommands(*this, this);
        States_ = new TStateCommands(*this, this);
        Results_ = new TResults(*this, this);
        Settings_ = new TSettingsPage(*this, this);
        Plan_ = new TPlanTool(*this, this);
        Devices_ = new TDevicePage(*this, this);
        Views_ = new TViewControls(*this, this);
        Probe_ = new TCellProbe(*this, this);
        CreateCommands(*this, *this, kActions);
    }
    // The menus
    {
        QMenuBar* bar = menuBar();
        bar->setObjectName(QStringLiteral("MainMenu"));

        QMenu* mProject = bar->addMenu(QCoreApplication::translate("TFormMain", "Проект"));
        mProject->setObjectName(QStringLiteral("mProject"));
        mProject->addActions({Projects_->acProjectNew, Projects_->acProjectOpen, Projects_->acProjectSave});
        mProject->addSeparator();
        mProject->addActions({States_->acStateSave, States_->acStateOpen});
        mProject->addSeparator();
        mProject->addActions({Results_->acSavePicture, Results_->acPictureCaption, Results_->acExportFields});
        mProject->addSeparator();
        mProject->addAction(acExit);

        QMenu* mCalc = bar->addMenu(QCoreApplication::translate("TFormMain", "Расчет"));
        mCalc->setObjectName(QStringLiteral("mCalc"));
        mCalc->addActions({Runs_->acNew, Runs_->acCalc, Runs_->acPause, Runs_->acIgnite});
        mCalc->addSeparator();
        mCalc->addAction(Runs_->acEveryIteration);  // off: the run never waits for the screen

        QMenu* plan = bar->addMenu(QCoreApplication::translate("TFormMain", "План"));
        plan->setObjectName(QStringLiteral("mPlane"));
        Plan_->FillPlanMenu(plan);

        QMenu* mView = bar->addMenu(QCoreApplication::translate("TFormMain", "Вид"));
        mView->setObjectName(QStringLiteral("mView"));
        mView->addActions({Views_->acShowBound, Views_->acShowSpeed, Views_->acShowPress, Views_->acShowTemp,
                           Views_->acShowSmoke});
        mView->addSeparator();
        mView->addActions({Views_->acShowPan, Views_->mZUp, Views_->mZDn, Views_->acLayer, Views_->acLayerNext,
                           Views_->acLayerPrev});
        mView->addSeparator();
        mView->addActions({Results_->acAutoScale, Results_->acFillSlice, Views_->acShowWalls, Views_->acShowDevices,
                           Views_->acFit});
        // The devices are drawn from the start.
        Views_->acShowDevices->setChecked(true);
        View_.ShowDevices = true;
        mView->addSeparator();
        mView->addAction(Plan_->acPlanEditor);
        mView->addSeparator();
        mView->addAction(Results_->acChart);

        QMenu* mHelp = bar->addMenu(QCoreApplication::translate("TFormMain", "Справка"));
        mHelp->setObjectName(QStringLiteral("mHelp"));
        mHelp->addAction(acHelpAbout);
    }
    // The tool bar
    {
        ToolBar = addToolBar(QStringLiteral("ToolBar"));
        ToolBar->setObjectName(QStringLiteral("ToolBar"));
        ToolBar->setMovable(false);
        ToolBar->setFloatable(false);
        ToolBar->setIconSize(QSize(16, 16));
        ToolBar->setFixedHeight(29);
        ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
        ToolBar->toggleViewAction()->setVisible(false);

        auto button = [this](QAction* a, const char* name) {
            ToolBar->addAction(a);
            ToolBar->widgetForAction(a)->setObjectName(QLatin1String(name));
        };
        ToolBar->addWidget(ToolBarSeparator(8, ToolBar));
        button(Projects_->acProjectNew, "tbNewProject");
        button(Projects_->acProjectOpen, "tbOpenProject");
        button(Projects_->acProjectSave, "tbSaveProject");
        ToolBar->addWidget(ToolBarSeparator(16, ToolBar));
        button(Runs_->acNew, "tbNewCalc");
        button(Runs_->acCalc, "tbRun");
        button(Runs_->acPause, "tbStop");
        button(Runs_->acIgnite, "tbIgnite");
        ToolBar->addWidget(ToolBarSeparator(16, ToolBar));
        button(Views_->acShowBound, "tbShowBound");
        button(Views_->acShowSources, "tbShowIst");
        button(Views_->acShowSpeed, "tbShowSpeeds");
        button(Views_->acShowPress, "tbShowPress");
        button(Views_->acShowTemp, "tbShowTemp");
        button(Views_->acShowSmoke, "tbShowSmoke");
        button(Views_->acShowWalls, "tbShowWalls");
        button(Plan_->acPlanEditor, "tbPlanEditor");
        ToolBar->addWidget(ToolBarSeparator(16, ToolBar));
        Plan_->AddToolButtons(ToolBar);
    }
    // The pages
    {
        PageControl = new QTabWidget(this);
        PageControl->setObjectName(QStringLiteral("PageControl"));

        auto* TabField = new QWidget;
        TabField->setObjectName(QStringLiteral("TabField"));
        auto* fieldLayout = new QVBoxLayout(TabField);
        fieldLayout->setContentsMargins(0, 0, 0, 0);
        auto* FieldFrame = new QFrame(TabField);
        FieldFrame->setObjectName(QStringLiteral("Box1"));
        FieldFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        fieldLayout->addWidget(FieldFrame);
        auto* boxLayout = new QVBoxLayout(FieldFrame);
        boxLayout->setContentsMargins(1, 1, 1, 1);
        FieldPanel_ = new Panel(View_, FieldFrame);
        FieldPanel_->setObjectName(QStringLiteral("Panel"));
        boxLayout->addWidget(FieldPanel_);
        connect(FieldPanel_, &Panel::panelMouseDown, this,
                [this](Qt::MouseButton b, Qt::MouseButtons bs, int x, int y) {
                    RunCommand([=, this] { RoutePanelPress(b, bs, x, y); });
                });
        connect(FieldPanel_, &Panel::panelMouseMove, this, [this](Qt::MouseButtons bs, int x, int y) {
            RunCommand([=, this] { RoutePanelMove(bs, x, y); });
        });
        connect(FieldPanel_, &Panel::panelMouseUp, this, [this](Qt::MouseButton b, Qt::MouseButtons bs, int x, int y) {
            RunCommand([=, this] { RoutePanelRelease(b, bs, x, y); });
        });

        PageControl->addTab(TabField, QCoreApplication::translate("TFormMain", "Поле"));
        PageControl->addTab(Settings_->Page(), QCoreApplication::translate("TFormMain", "Настройки"));
        PageControl->addTab(Devices_->Page(), QCoreApplication::translate("TFormMain", "Датчики"));
        PageControl->setCurrentWidget(TabField);
        connect(PageControl, &QTabWidget::currentChanged, this, [this] { RunCommand([this] { PageControlChange(); }); });
        setCentralWidget(PageControl);
    }
    // The status bar
    {
        auto* Status = new QStatusBar(this);
        Status->setObjectName(QStringLiteral("Status"));
        // The panels of the view, the fields and slice, the run state and the
        // run readout in the first row; the probed cell and its values in the
        // second, so that every text fits a window of the start-up size. Each
        // fixed panel is as wide as its longest text (and never narrower than
        // its first design); the readout and the values share the room left of
        // their rows, never narrower than their longest usual text.
        const char sep = SystemDecimalSeparator();
        std::vector<QString> longest[kPanels];
        for (const auto& t : kViewNames) longest[0].push_back(Text(t.Name));
        // The fields with a slice seen edge-on, and the editor's range, on the
        // largest grid.
        for (const auto& t : kFieldNames)
            longest[1].push_back(Text(t.Name) + QStringLiteral(" · ") +
                                 tr("Слой %1 = %2 из %3").arg(QLatin1Char('x')).arg(kMaxCells).arg(kMaxCells) +
                                 tr(" (с ребра)"));
        longest[1].push_back(tr("Слои %1 = %2…%3").arg(QLatin1Char('x')).arg(kMaxCells).arg(kMaxCells));
        for (const auto& t : kCalcStateNames) longest[2].push_back(Text(t.Name));
        longest[3].push_back(QString::fromStdString(ProbeCellText(kMaxCells, kMaxCells, kMaxCells)));
        // An SI project's, with its cell's centre in metres of four digits.
        longest[3].push_back(ProbeCellMetresText(longest[3].front(), {8888.0, 8888.0, 8888.0}));
        // Every field of a probe, each value as long as six digits make it.
        const double widest = -1.23456e-5;
        longest[4].push_back(QString::fromStdString("u1=" + FormatSignificant(widest, kShortDigits, sep) + "; u2=" +
                                                    FormatSignificant(widest, kShortDigits, sep) + "; u3=" +
                                                    FormatSignificant(widest, kShortDigits, sep) + "; p=" +
                                                    FormatSignificant(widest, kShortDigits, sep) + "; t=" +
                                                    FormatSignificant(widest, kShortDigits, sep)));
        // A run of a hundred thousand iterations at a heat release of six
        // digits, with the step in force named.
        longest[5].push_back(RunTextInLanguage(RunReadout(99999, 99.999, 773522.0, 9999, sep, kShortDigits) + " · " +
                                               StepInForce(0.001, sep)));
        const int least[kPanels] = {100, 100, 100, 100, 200, 40};
        auto* rows = new QWidget(Status);
        rows->setObjectName(QStringLiteral("StatusRows"));
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        QHBoxLayout* row[2] = {new QHBoxLayout, new QHBoxLayout};
        for (QHBoxLayout* r : row) {
            r->setContentsMargins(0, 0, 0, 0);
            r->setSpacing(6);
            column->addLayout(r);
    }
    for (int n = 0; n < kPanels; ++n) {
        auto* l = new QLabel(rows);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(n));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        int width = least[n];
        const QFontMetrics fm(l->font());
        const int frame = 2 * l->frameWidth() + 2 * l->margin() + 6;
        for (const QString& text : longest[n]) width = std::max(width, fm.horizontalAdvance(text) + frame);
        const bool shared = n >= 4;
        if (shared)
            l->setMinimumWidth(width);
        else
            l->setFixedWidth(width);
        StatusPanels_[n] = l;
    }
    for (int n : {0, 1, 2}) row[0]->addWidget(StatusPanels_[n]);
    row[0]->addWidget(StatusPanels_[5], 1);
    row[1]->addWidget(StatusPanels_[3]);
    row[1]->addWidget(StatusPanels_[4], 1);
    Status->addWidget(rows, 1);
    setStatusBar(Status);
    }
}

QString TFormMain::PanelText(int panel) const {
    return panel >= 0 && panel < kPanels ? StatusPanels_[panel]->text() : QString();
}

void TFormMain::SetPanelText(int panel, const QString& text, const QString& tip) {
    QLabel* l = StatusPanels_[panel];
    // The whole text (every digit of the numbers) stays readable under the
    // pointer.
    const QString whole = tip.isEmpty() ? text : tip;
    if (l->text() == text && l->toolTip() == whole) return;
    l->setText(text);
    l->setToolTip(whole);
    if (StatusChanged) StatusChanged();
}

namespace {

// The toolkit's translation as installed. The file dialog's "Type" column
// asks for its words in the context QAbstractFileIconProvider ("Folder",
// "%1 File", "File", "Drive"), a context the toolkit's files of this
// release do not hold (Debian's qtbase_ru of Qt 6.4 has them only in the
// context QFileDialog, where Qt 5 asked for them): those words are taken
// from there.
class TToolkitTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (text.isEmpty() && context && qstrcmp(context, "QAbstractFileIconProvider") == 0)
            text = QTranslator::translate("QFileDialog", source, nullptr, n);
        return text;
    }
};

}  // namespace

QTranslator* InstallToolkitTranslations(QCoreApplication& app) {
    auto* t = new TToolkitTranslator(&app);
    if (!t->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return nullptr;
    }
    QCoreApplication::installTranslator(t);
    return t;
}

void TFormMain::ShowBusyText(const QString& text) {
    SetPanelText(5, text);
    StatusPanels_[5]->repaint();
}

void TFormMain::ShowFailure(const std::exception& e) { ErrorBox(this, ErrorInLanguage(e) + QLatin1Char('.')); }

void TFormMain::FormPaint() {
    // The scene is built from the model now, so no iteration may be under way.
    const TModelGuard guard = Run_->Settle();
    const TModel& model = guard.Model();
    // The run's devices follow the model's lists (an edit, a load); the
    // tripped ones are drawn red.
    Run_->DeviceRun(guard);
    const std::vector<uint8_t> tripped = Run_->TrippedListed();
    if (guard.Si())
        BuildSiScene(guard, View_, *FieldPanel_, SiScene_, tripped);
    else
        BuildScene(model, View_, FieldPanel_->SceneToBuild(), &tripped);
    AddOpenings(model, View_, FieldPanel_->SceneToBuild());
    FieldPanel_->SetCellMetres(model.Si.Si ? model.Si.CellSize : 0.0);
    FieldPanel_->RequestFrame();
    SceneStale_ = false;
    Views_->ShowFieldName();
    Devices_->ShowDevices();
    if (Run_->RunActive())
        Probe_->FollowProbe();
    else
        Probe_->RefreshProbe();
    // The frame of a smaller grid than the last frame's: once it is on the
    // screen, what the larger grid held (fields, scene, the renderer's own)
    // is free.
    const int64_t cells = int64_t(model.N1) * model.N2 * model.N3;
    if (cells < FramedCells_) ReleaseAfterFrame_ = true;
    FramedCells_ = cells;
    // A panel that is not on the screen (the settings page in front, the
    // window minimised) draws nothing until it is shown again: a run does
    // not wait for such a frame, and asks again for the next.
    const QWindow* window = windowHandle();
    Run_->FrameAsked(FieldPanel_->isVisible() && window && window->isExposed());
}

void TFormMain::RedrawView() {
    // The angles are the scene's own; vector heads face the eye, so a scene
    // with them is built again, at once when no iteration is under way and
    // else with the run's next frame.
    if (SceneNeedsAngles(View_) && Run_->IterationUnderWay()) {
        SceneStale_ = true;
        Run_->SetFrameBehind();
    } else if (SceneNeedsAngles(View_)) {
        FormPaint();
        return;
    }
    SetSceneAngles(View_, FieldPanel_->SceneToBuild());
    FieldPanel_->RedrawScene();
}

void TFormMain::PageControlChange() { FormPaint(); }

bool TFormMain::event(QEvent* e) {
    const bool result = QMainWindow::event(e);
    // The start-up sequence runs at the first activation only; later
    // activations (switching between programs) do nothing.
    if (e->type() == QEvent::WindowActivate && !State.StartupDone) {
        State.StartupDone = true;
        RunCommand([this] { FormActivate(); });
    }
    return result;
}

void TFormMain::closeEvent(QCloseEvent* e) {
    // A modified plan may be saved first; Cancel keeps the window open.
    bool close = true;
    RunCommand([this, &close] { close = Projects_->MaySwitchPlan(); });
    if (!close) {
        e->ignore();
        return;
    }
    FormClose();
    // A clean exit: nothing is left to recover.
    RunCommand([this] { States_->ForgetRecovery(); });
    e->accept();
}

void TFormMain::wheelEvent(QWheelEvent* e) {
    // One zoom step per wheel notch (120 units); finer wheels add up.
    State.WheelRest += e->angleDelta().y();
    while (State.WheelRest >= 120) {
        State.WheelRest -= 120;
        RunCommand([this] { Views_->mZUpClick(); });
    }
    while (State.WheelRest <= -120) {
        State.WheelRest += 120;
        RunCommand([this] { Views_->mZDnClick(); });
    }
    e->ignore();  // the wheel handlers do not mark the event as handled
}

// --- Display toggles ---------------------------------------------------------

// --- About -----------------------------------------------------------------

void TFormMain::acHelpAboutExecute() {
    if (FormAbout) {
        if (!State.AboutShown) {
            // The first showing is centred on the screen.
            const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
            const QSize size = FormAbout->frameGeometry().size();
            FormAbout->move(screen.x() + (screen.width() - size.width()) / 2,
                            screen.y() + (screen.height() - size.height()) / 2);
            State.AboutShown = true;
        } else {
            // Later showings are centred over the main window, outer sizes
            // of both windows, halves rounded toward zero.
            const QRect main = frameGeometry();
            const QRect about = FormAbout->frameGeometry();
            FormAbout->move(main.left() + (main.width() - about.width()) / 2,
                            main.top() + (main.height() - about.height()) / 2);
        }
        FormAbout->exec();
    }
    FormPaint();
}

// --- Closing, exit and the start-up -----------------------------------------

void TFormMain::FormClose() { Runs_->SetCalcState(kCalcStopped); }

void TFormMain::acExitExecute() {
    Run_->SetRunning(false);
    close();  // runs FormClose through the close event
}

void TFormMain::FormActivate() {
    Projects_->ShowTitle();
    if (FormAbout) {
        FormAbout->Version->setText(QCoreApplication::translate("TFormMain", "Версия 3.7"));
        FormAbout->Version->adjustSize();
    }
    // A failure in Apply ends the start-up here.
    Settings_->bInitClick();
    const TModelGuard guard = Run_->Settle();
    TModel& model = guard.Model();
    StartUpModel(model, model.N1, model.N2, model.N3, model.dT);
    Views_->SetViewMode(kViewFree);
    Views_->ToggleShow(kShowBounds);
    Views_->ToggleShow(kShowSources);
    Views_->ToggleShow(kShowSpeeds);
    // The view a project opens with: the box fitted into it.
    Views_->FitView();
    Runs_->acNewExecute();
    // A run that the program did not end itself is offered back first;
    // taken up, it stands in for a project named on the command line.
    if (States_->OfferRecovery()) return;
    Projects_->OpenStartupProject();
}


}  // namespace ferlan
