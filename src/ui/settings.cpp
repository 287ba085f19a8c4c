// The settings page: its fields and markers, and its Apply command.
#include <QCoreApplication>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVariant>
#include <QEvent>
#include <QFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "project/project_file.h"
#include "project/si_keys.h"
#include "ui/form_about.h"
#include "ui/form_main.h"
#include "ui/settings.h"
#include "ui/run_control.h"
#include "ui/run_controller.h"
#include "ui/results.h"
#include "ui/view_controls.h"
#include "ui/model_settings.h"
#include "ui/plan_editor.h"
#include "view/panel.h"

namespace ferlan {


namespace {

// Whether a project file written from `m` would hold the same step and fire
// curve as one written with these: the step always, the curve only with a
// peak above 0 (WriteProject's rule; the reader takes a file without one as
// no curve).
bool SameProjectSettings(const TModel& m, double dT, double firePeak, double fireGrowth, double fireEnd) {
    if (m.dT != dT) return false;
    const bool curve = m.FirePeak > 0.0, newCurve = firePeak > 0.0;
    if (curve != newCurve) return false;
    return !curve || (m.FirePeak == firePeak && m.FireGrowth == fireGrowth && m.FireEnd == fireEnd);
}

}  // namespace

TSettingsPage::TSettingsPage(TWindowServices& window, QObject* parent) : QObject(parent), Window_(window) {
    setObjectName(QStringLiteral("SettingsPage"));

    TabInit_ = new QWidget;
    TabInit_->setObjectName(QStringLiteral("TabInit"));
    auto* pageLayout = new QVBoxLayout(TabInit_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* SettingsFrame = new QFrame(TabInit_);
    SettingsFrame->setObjectName(QStringLiteral("Box2"));
    SettingsFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pageLayout->addWidget(SettingsFrame);

    auto label = [](const char* text, int x, int y, QWidget* parent) {
        auto* l = new QLabel(QCoreApplication::translate("TFormMain", text), parent);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    auto spin = [](const char* name, int x, int y, int w, int h, int low, int high, int value, QWidget* parent) {
        auto* s = new QSpinBox(parent);
        s->setObjectName(QLatin1String(name));
        s->setGeometry(x, y, w, h);
        s->setRange(low, high);
        s->setValue(value);
        return s;
    };

    auto* GridGroup = new QGroupBox(QCoreApplication::translate("TFormMain", " Сетка "), SettingsFrame);
    GridGroup->setObjectName(QStringLiteral("BoxSetka"));
    GridGroup->setGeometry(8, 8, 241, 145);
    label(QT_TRANSLATE_NOOP("TFormMain", "Высота"), 16, 32, GridGroup);
    HeightField = spin("seNL", 152, 32, 57, 22, 5, 1000, 50, GridGroup);
    label(QT_TRANSLATE_NOOP("TFormMain", "Ширина"), 16, 64, GridGroup);
    WidthField = spin("seNC", 152, 64, 57, 22, 5, 1000, 100, GridGroup);
    label(QT_TRANSLATE_NOOP("TFormMain", "Глубина"), 16, 96, GridGroup);
    DepthField = spin("seNZ", 152, 99, 57, 22, 1, 1000, 50, GridGroup);
    for (QSpinBox* s : {HeightField, WidthField, DepthField}) s->installEventFilter(this);

    auto* StepGroup = new QGroupBox(QCoreApplication::translate("TFormMain", " Параметры расчета "), SettingsFrame);
    StepGroup->setObjectName(QStringLiteral("GroupBox1"));
    StepGroup->setGeometry(256, 8, 241, 145);
    label(QT_TRANSLATE_NOOP("TFormMain", "Шаг по времени"), 16, 32, StepGroup);
    TimeStepField = new QLineEdit(StepGroup);
    TimeStepField->setObjectName(QStringLiteral("edt"));
    TimeStepField->setGeometry(152, 32, 57, 21);
    // The step every calculation has used so far, so that a default run
    // gives the numbers it always gave.
    TimeStepField->setText(QString::fromStdString(FormatFloat(kDefaultTimeStep, SystemDecimalSeparator())));

    // The fire curve: all three 0, no curve.
    auto* GroupFire = new QGroupBox(QCoreApplication::translate("TFormMain", " Горение "), SettingsFrame);
    GroupFire->setObjectName(QStringLiteral("GroupFire"));
    QLineEdit** fireFields[] = {&edFirePeak, &edFireGrowth, &edFireEnd};
    const char* fireNames[] = {"edFirePeak", "edFireGrowth", "edFireEnd"};
    const char* fireLabels[] = {QT_TRANSLATE_NOOP("TFormMain", "Пиковая подача топлива"), QT_TRANSLATE_NOOP("TFormMain", "Рост (t²)"), QT_TRANSLATE_NOOP("TFormMain", "Конец горения")};
    int labelsWidth = 0;
    for (int n = 0; n < 3; ++n) labelsWidth = std::max(labelsWidth, label(fireLabels[n], 16, 32 + 32 * n, GroupFire)->width());
    const int fireEditX = std::max(152, 16 + labelsWidth + 12);
    for (int n = 0; n < 3; ++n) {
        auto* e = new QLineEdit(GroupFire);
        e->setObjectName(QLatin1String(fireNames[n]));
        e->setGeometry(fireEditX, 32 + 32 * n, 57, 21);
        e->setText(QString::fromStdString(FormatFloat(0.0, SystemDecimalSeparator())));
        *fireFields[n] = e;
    }
    GroupFire->setGeometry(504, 8, fireEditX + 57 + 32, 145);
    ModelSettings_ = new TModelSettings(SettingsFrame, QPoint(160, 160), StepGroup, 64, GroupFire,
                                        {edFirePeak, edFireGrowth, edFireEnd}, this);

    ApplyButton = new QPushButton(QCoreApplication::translate("TFormMain", "Применить"), SettingsFrame);
    ApplyButton->setObjectName(QStringLiteral("bInit"));
    ApplyButton->setGeometry(8, 160, 145, 49);
    QFont bold = ApplyButton->font();
    bold.setBold(true);
    ApplyButton->setFont(bold);
    connect(ApplyButton, &QPushButton::clicked, this, [this] { RunGuarded(Window_, [this] { bInitClick(); }); });

    // Each field gets a marker at its right, shown while it holds text that
    // Apply has not taken.
    for (QWidget* field : {static_cast<QWidget*>(HeightField), static_cast<QWidget*>(WidthField), static_cast<QWidget*>(DepthField),
                           static_cast<QWidget*>(TimeStepField), static_cast<QWidget*>(edFirePeak),
                           static_cast<QWidget*>(edFireGrowth), static_cast<QWidget*>(edFireEnd)})
        AddSettingField(field);
    for (QWidget* field : ModelSettings_->Fields()) AddSettingField(field);
}

// A spin field that loses the focus settles its text: a whole number outside
// the range becomes the nearer end of it, anything else the minimum.
static void SettleSpinField(QSpinBox* field) {
    bool ok = false;
    const qlonglong typed = field->text().trimmed().toLongLong(&ok);
    field->setValue(ok ? static_cast<int>(std::clamp<qlonglong>(typed, field->minimum(), field->maximum()))
                       : field->minimum());
}

bool TSettingsPage::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusOut) {
        for (QSpinBox* s : {HeightField, WidthField, DepthField}) {
            if (watched == s) SettleSpinField(s);
        }
    }
    return QObject::eventFilter(watched, e);
}

void TSettingsPage::bInitClick() {
    // Text still being typed into a spin field counts as if it had lost the
    // focus.
    SettleSpinField(WidthField);
    SettleSpinField(HeightField);
    SettleSpinField(DepthField);
    const int32_t n1 = WidthField->value();  // "Ширина"
    const int32_t n2 = HeightField->value();  // "Высота"
    const int32_t n3 = DepthField->value();  // "Глубина"

    // Every text is converted before anything changes: one that is not a
    // number stops Apply here ("'...' is not a valid floating point value")
    // with the grid, its codes and the calculation as they were. Either
    // decimal separator is taken, the user's first, as project files and
    // the batch take them.
    const char sep = SystemDecimalSeparator();
    const auto notANumber = [](const QLineEdit* field) {
        return ProjectError(TMessage(TMessageKind::kNotFloat, {field->text().toUtf8().toStdString()}));
    };
    const auto number = [sep, &notANumber](const QLineEdit* field) {
        double v = 0.0;
        if (!TextToFloatEitherSeparator(field->text().toUtf8().toStdString(), sep, v)) throw notANumber(field);
        return v;
    };
    const double dT = number(TimeStepField);
    // A step of 0 freezes model time and a negative one runs it backwards:
    // refused as a text that is no number.
    if (!(dT > 0.0)) throw notANumber(TimeStepField);
    const double firePeak = number(edFirePeak);
    const double fireGrowth = number(edFireGrowth);
    const double fireEnd = number(edFireEnd);

    const TModelGuard guard = Window_.Run().Settle();
    TModel& model = guard.Model();
    // The model's choice and the SI model's fields, each text as the
    // project file's key would take it; still nothing has changed.
    const TModel::TSiSettings si = ModelSettings_->Read(model.Si, sep);
    const int32_t was1 = model.N1, was2 = model.N2, was3 = model.N3;  // the grid before, for the fit
    const bool hadPlan = ArraysMatchSizes(model);
    // A large grid takes seconds to allocate, reset and draw: say so.
    const TBusyGrid busy(Window_, n1, n2, n3);
    if (n1 != model.N1 || n2 != model.N2 || n3 != model.N3 || !ArraysMatchSizes(model)) {
        // A plan of other sizes replaces this one: a modified plan may be
        // saved first, and Cancel leaves everything as it was.
        if (ArraysMatchSizes(model) && !Window_.Projects().MaySwitchPlan()) return;
        if (ArraysMatchSizes(model)) Window_.SetModified(true);
        Window_.Plan().Editor().ClearHistory();
        // A new grid, its outer faces sources (the SI model's: walls). All
        // or nothing: when the memory cannot be had it throws and the
        // previous grid and sizes stay.
        model.N1 = n1;
        model.N2 = n2;
        model.N3 = n3;
        AllocateGrid(model);
        if (si.Si) {
            // The SI model's box: closed, its outer faces walls.
            CloseSiBox(model, hadPlan ? was1 : 0, hadPlan ? was2 : 0, hadPlan ? was3 : 0);
        } else {
            ClearSources(model);
            MarkOuterBoundary(model);
        }
    }
    // The same sizes keep every cell code: a loaded room stays closed.

    // The step and the fire curve are the project's too: a change of what
    // its file would hold modifies the plan (a grid without arrays before,
    // the start-up's, has no plan yet). So are the model and its SI
    // settings, as the file writes them.
    const std::string siBefore = SiProjectText(model, sep);
    const bool sameStep = SameProjectSettings(model, dT, firePeak, fireGrowth, fireEnd);
    model.Si = si;
    if (hadPlan && (!sameStep || SiProjectText(model, sep) != siBefore)) Window_.SetModified(true);
    // The step and the fire curve set here are the ones the new
    // calculation runs with.
    model.dT = dT;
    model.FirePeak = firePeak;
    model.FireGrowth = fireGrowth;
    model.FireEnd = fireEnd;
    // The fields show what is in force (the classic model leaves the SI
    // numbers as they were).
    ModelSettings_->Show(model.Si, sep);
    SettingsTaken();

    // The new calculation: one reset with the fuel seed, as the state change
    // and the New command in a row would give (the second reset only
    // repeats the first), and one frame once the grid is ready.
    model.SeedFuel = 1;
    Window_.Runs().SetCalcState(kCalcNew);
    Window_.Plan().SelectTool(1);
    Window_.FieldPanel().SetProjection();
    // A new grid is fitted into the view; the first one, at start-up, is
    // fitted by the start-up sequence.
    if (was1 > 0 && was2 > 0 && was3 > 0) Window_.Views().FitIfSizesChanged(was1, was2, was3);
    Window_.FormPaint();
}

namespace {

QString SettingText(const QWidget* field) {
    if (const auto* spin = qobject_cast<const QSpinBox*>(field)) return spin->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(field)) return edit->text();
    if (const auto* box = qobject_cast<const QComboBox*>(field)) return box->currentText();
    return {};
}

}  // namespace

void TSettingsPage::AddSettingField(QWidget* field) {
    auto* mark = new QLabel(QStringLiteral("●"), field->parentWidget());
    mark->setObjectName(field->objectName() + QStringLiteral("Pending"));
    mark->setToolTip(QCoreApplication::translate("TFormMain", "Изменено и ещё не применено"));
    mark->setStyleSheet(QStringLiteral("color: #c05000;"));
    mark->adjustSize();
    mark->move(field->geometry().right() + 5, field->y() + (field->height() - mark->height()) / 2);
    mark->hide();
    SettingFields_.push_back({field, mark, SettingText(field)});
    if (auto* spin = qobject_cast<QSpinBox*>(field))
        connect(spin, &QSpinBox::textChanged, this, [this] { ShowPendingSettings(); });
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        connect(edit, &QLineEdit::textChanged, this, [this] { ShowPendingSettings(); });
    else if (auto* box = qobject_cast<QComboBox*>(field))
        connect(box, &QComboBox::currentIndexChanged, this, [this] { ShowPendingSettings(); });
}

void TSettingsPage::SettingsTaken() {
    for (TSettingField& s : SettingFields_) s.Taken = SettingText(s.Field);
    ShowPendingSettings();
}

bool TSettingsPage::SettingPending(const QWidget* field) const {
    for (const TSettingField& s : SettingFields_)
        if (s.Field == field) return SettingText(field) != s.Taken;
    return false;
}

bool TSettingsPage::StepPending() const { return SettingPending(TimeStepField); }

bool TSettingsPage::SettingsPending() const {
    for (const TSettingField& s : SettingFields_)
        if (SettingText(s.Field) != s.Taken) return true;
    return false;
}

void TSettingsPage::ShowPendingSettings() {
    for (const TSettingField& s : SettingFields_) s.Mark->setVisible(SettingText(s.Field) != s.Taken);
    const bool pending = SettingsPending();
    if (ApplyButton->property("pending").toBool() != pending) {
        ApplyButton->setProperty("pending", pending);
        ApplyButton->setStyleSheet(pending ? QStringLiteral("QPushButton { background-color: #ffd27a; }") : QString());
    }
    // The readout names the step in force while another one waits in the
    // field. It reads only what the window's thread keeps, so a run may go
    // on meanwhile.
    if (Window_.Runs().CalcState() != TCalcState::None) Window_.Runs().ShowRunReadout(TRunCommands::kReadoutNow);
}

void TSettingsPage::ShowModelSettings(const TModel& model) {
    WidthField->setValue(model.N1);
    HeightField->setValue(model.N2);
    DepthField->setValue(model.N3);
    const char sep = SystemDecimalSeparator();
    TimeStepField->setText(QString::fromStdString(FormatFloat(model.dT, sep)));
    edFirePeak->setText(QString::fromStdString(FormatFloat(model.FirePeak, sep)));
    edFireGrowth->setText(QString::fromStdString(FormatFloat(model.FireGrowth, sep)));
    edFireEnd->setText(QString::fromStdString(FormatFloat(model.FireEnd, sep)));
    ModelSettings_->Show(model.Si, sep);
    SettingsTaken();
}


}  // namespace ferlan
