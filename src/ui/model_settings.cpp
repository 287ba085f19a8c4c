#include "ui/model_settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "project/project_file.h"
#include "project/si_keys.h"

namespace ferlan {

namespace {

QString Text(const char* utf8) { return QCoreApplication::translate("TModelSettings", utf8); }

// The SI fields in the page's order: the project key each stands for, its
// name on the page and, for the message of a value out of range, what the
// key takes (empty: every number).
struct TSiFieldDef {
    const char* Key;
    const char* Label;
    const char* Range;
    const char* Name;  // object name
};
const TSiFieldDef kSiFields[] = {
    {"CellSize", QT_TRANSLATE_NOOP("TModelSettings", "Размер ячейки, м"), QT_TRANSLATE_NOOP("TModelSettings", "больше 0"),
     "edCellSize"},
    {"AmbientTemperature", QT_TRANSLATE_NOOP("TModelSettings", "Температура окружающей среды, °C"),
     QT_TRANSLATE_NOOP("TModelSettings", "выше −273,15"), "edAmbientTemperature"},
    {"RadiativeFraction", QT_TRANSLATE_NOOP("TModelSettings", "Доля излучения"),
     QT_TRANSLATE_NOOP("TModelSettings", "от 0 до 1"), "edRadiativeFraction"},
    {"SootYield", QT_TRANSLATE_NOOP("TModelSettings", "Выход сажи"), QT_TRANSLATE_NOOP("TModelSettings", "не меньше 0"),
     "edSootYield"},
    {"VentSpeed", QT_TRANSLATE_NOOP("TModelSettings", "Скорость притока, м/с"), "", "edVentSpeed"},
};

// The fire curve's units in the SI model: peak, growth, end.
const char* const kFireUnits[] = {
    QT_TRANSLATE_NOOP("TModelSettings", "кВт"),
    QT_TRANSLATE_NOOP("TModelSettings", "кВт/с²"),
    QT_TRANSLATE_NOOP("TModelSettings", "с"),
};

constexpr int kRow = 28;         // between two rows of the SI group
constexpr int kEditWidth = 57;   // as the page's other fields
constexpr int kMarkRoom = 18;    // right of a field: its marker of a text not taken yet

double SiValue(const TModel::TSiSettings& s, const char* key) {
    const std::string k = key;
    return k == "CellSize" ? s.CellSize
           : k == "AmbientTemperature" ? s.AmbientTemperature
           : k == "RadiativeFraction" ? s.RadiativeFraction
           : k == "SootYield" ? s.SootYield
                              : s.VentSpeed;
}

}  // namespace

TModelSettings::TModelSettings(QWidget* page, QPoint at, QGroupBox* stepGroup, int choiceY, QGroupBox* fireGroup,
                               const std::array<QLineEdit*, 3>& fire, QObject* parent)
    : QObject(parent), Growth_(fire[1]) {
    const char sep = SystemDecimalSeparator();

    // The choice, a row of the calculation's parameters, its field where
    // the step's is.
    auto* choiceLabel = new QLabel(Text(QT_TRANSLATE_NOOP("TModelSettings", "Модель")), stepGroup);
    choiceLabel->setObjectName(QStringLiteral("lbModel"));
    choiceLabel->move(16, choiceY);
    choiceLabel->adjustSize();
    Choice_ = new QComboBox(stepGroup);
    Choice_->setObjectName(QStringLiteral("cbModel"));
    Choice_->addItem(Text(QT_TRANSLATE_NOOP("TModelSettings", "Классическая")));
    Choice_->addItem(Text(QT_TRANSLATE_NOOP("TModelSettings", "Физическая (СИ)")));
    const int choiceX = 152;
    Choice_->setGeometry(choiceX, choiceY - 2, std::max(Choice_->sizeHint().width(), kEditWidth), 24);
    const int stepWidth = std::max(stepGroup->width(), Choice_->geometry().right() + kMarkRoom + 8);
    const int grownBy = stepWidth - stepGroup->width();
    stepGroup->resize(stepWidth, stepGroup->height());
    fireGroup->move(fireGroup->x() + grownBy, fireGroup->y());

    // The SI model's fields, in a group of their own, enabled while the
    // SI model is chosen.
    Group_ = new QGroupBox(Text(QT_TRANSLATE_NOOP("TModelSettings", " Физическая модель (СИ) ")), page);
    Group_->setObjectName(QStringLiteral("GroupSi"));
    int labelsWidth = 0;
    std::array<QLabel*, 5> labels{};
    for (size_t n = 0; n < Si_.size(); ++n) {
        labels[n] = new QLabel(Text(kSiFields[n].Label), Group_);
        labels[n]->move(16, 28 + kRow * int(n));
        labels[n]->adjustSize();
        labelsWidth = std::max(labelsWidth, labels[n]->width());
    }
    const int editX = 16 + labelsWidth + 12;
    for (size_t n = 0; n < Si_.size(); ++n) {
        auto* e = new QLineEdit(Group_);
        e->setObjectName(QLatin1String(kSiFields[n].Name));
        e->setGeometry(editX, 26 + kRow * int(n), kEditWidth, 21);
        labels[n]->setBuddy(e);
        Si_[n] = {kSiFields[n].Key, kSiFields[n].Label, e};
    }
    Group_->setGeometry(at.x(), at.y(), editX + kEditWidth + kMarkRoom + 8, 28 + kRow * int(Si_.size()) + 4);

    // The fire curve's units beside its fields, after their markers; the
    // t² class below them.
    int unitsWidth = 0;
    const QFontMetrics fm(fire[0]->font());
    for (const char* u : kFireUnits) unitsWidth = std::max(unitsWidth, fm.horizontalAdvance(Text(u)) + 4);
    const char* unitNames[] = {"lbFirePeakUnit", "lbFireGrowthUnit", "lbFireEndUnit"};
    for (size_t n = 0; n < Units_.size(); ++n) {
        auto* u = new QLabel(fireGroup);
        u->setObjectName(QLatin1String(unitNames[n]));
        u->setGeometry(fire[n]->geometry().right() + kMarkRoom, fire[n]->y(), unitsWidth, fire[n]->height());
        Units_[n] = u;
    }
    const int rowY = fire[2]->y() + 32;
    ClassLabel_ = new QLabel(Text(QT_TRANSLATE_NOOP("TModelSettings", "Класс роста (t²)")), fireGroup);
    ClassLabel_->setObjectName(QStringLiteral("lbFireClass"));
    ClassLabel_->move(16, rowY);
    ClassLabel_->adjustSize();
    Class_ = new QComboBox(fireGroup);
    Class_->setObjectName(QStringLiteral("cbFireClass"));
    Class_->addItem(Text(QT_TRANSLATE_NOOP("TModelSettings", "другой")));
    for (const TFireClass& c : kFireClasses) Class_->addItem(Text(c.Name));
    Class_->setGeometry(fire[1]->x(), rowY - 2, std::max(Class_->sizeHint().width(), kEditWidth), 24);
    const int fireRight = std::max(fire[0]->geometry().right() + kMarkRoom + unitsWidth, Class_->geometry().right()) + 16;
    fireGroup->resize(std::max(fireGroup->width(), fireRight), std::max(fireGroup->height(), rowY + 24 + 12));

    // Choosing a class fills α; a growth typed by hand shows the class it
    // is, or none.
    connect(Class_, &QComboBox::activated, this, [this, sep](int index) {
        if (index < 1 || index > int(std::size(kFireClasses))) return;
        Filling_ = true;
        Growth_->setText(QString::fromStdString(FormatFloat(kFireClasses[index - 1].Alpha, sep)));
        Filling_ = false;
    });
    connect(Growth_, &QLineEdit::textChanged, this, [this] {
        if (!Filling_) ShowFireClass();
    });
    connect(Choice_, &QComboBox::currentIndexChanged, this, [this] { ShowChoice(); });

    Show(TModel::TSiSettings{}, sep);
}

std::vector<QWidget*> TModelSettings::Fields() const {
    std::vector<QWidget*> fields{Choice_};
    for (const TField& f : Si_) fields.push_back(f.Edit);
    return fields;
}

bool TModelSettings::SiChosen() const { return Choice_->currentIndex() == 1; }

TModel::TSiSettings TModelSettings::Read(const TModel::TSiSettings& now, char sep) const {
    TModel::TSiSettings s = now;
    s.Si = SiChosen();
    if (!s.Si) return s;
    // Each text through the project file's own rule for its key, into a
    // model of no grid that holds the settings read so far.
    TModel scratch;
    scratch.Si = s;
    for (size_t n = 0; n < Si_.size(); ++n) {
        const TField& f = Si_[n];
        const std::string text = f.Edit->text().toUtf8().toStdString();
        if (ApplySiProjectKey(scratch, f.Key, text, sep)) continue;
        double v = 0.0;
        if (!TextToFloatEitherSeparator(text, sep, v))
            // The number texts' own words, which the window translates.
            throw std::runtime_error((Text(f.Label) + QStringLiteral(": ")).toStdString() + "'" + text +
                                     "' is not a valid floating point value");
        throw std::runtime_error(tr("%1: %2 — недопустимое значение (%3)")
                                     .arg(Text(f.Label), f.Edit->text().trimmed(), Text(kSiFields[n].Range))
                                     .toStdString());
    }
    return scratch.Si;
}

void TModelSettings::Show(const TModel::TSiSettings& s, char sep) {
    for (TField& f : Si_) f.Edit->setText(QString::fromStdString(FormatFloat(SiValue(s, f.Key), sep)));
    // The signal shows the choice only when it changes.
    Choice_->setCurrentIndex(s.Si ? 1 : 0);
    ShowChoice();
}

void TModelSettings::ShowChoice() {
    const bool si = SiChosen();
    Group_->setEnabled(si);
    for (size_t n = 0; n < Units_.size(); ++n) Units_[n]->setText(si ? Text(kFireUnits[n]) : QString());
    ClassLabel_->setEnabled(si);
    Class_->setEnabled(si);
    ShowFireClass();
}

void TModelSettings::ShowFireClass() {
    double v = 0.0;
    int index = 0;
    if (TextToFloatEitherSeparator(Growth_->text().toUtf8().toStdString(), SystemDecimalSeparator(), v))
        for (size_t n = 0; n < std::size(kFireClasses); ++n)
            if (v == kFireClasses[n].Alpha) index = int(n) + 1;
    Class_->setCurrentIndex(index);
}

void CloseSiBox(TModel& m, int32_t was1, int32_t was2, int32_t was3) {
    // The old box's faces, where the new grid still holds them: nothing of
    // the room was there.
    const int32_t n1 = std::min(was1, m.N1), n2 = std::min(was2, m.N2), n3 = std::min(was3, m.N3);
    for (int32_t i = 1; i <= n1; ++i)
        for (int32_t j = 1; j <= n2; ++j)
            for (int32_t k = 1; k <= n3; ++k)
                if (i == was1 || j == was2 || k == was3) m.Cells(i, j, k) = 0;
    for (int32_t i = 1; i <= m.N1; ++i)
        for (int32_t j = 1; j <= m.N2; ++j)
            for (int32_t k = 1; k <= m.N3; ++k)
                if (i == 1 || j == 1 || k == 1 || i == m.N1 || j == m.N2 || k == m.N3) m.Cells(i, j, k) = kWall;
    m.CellsChanged = true;
}

}  // namespace ferlan
