// The settings page's part of the model: the choice "Модель" (the classic
// model or the SI one), the SI model's fields, the units the fire curve's
// fields are read in and the t² class that fills α. The window keeps the
// rest of the page and Apply; it asks this part for the choice and the
// converted texts, and hands it a model's settings to show.
//
// Threads: the window's thread only. No model is kept here.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "solver/model.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace ferlan {

// The t² classes of a fire's growth: α in kW/s², as the SI model reads
// FireGrowth.
struct TFireClass {
    const char* Name;  // the class as the page names it
    double Alpha;
};
inline constexpr TFireClass kFireClasses[] = {
    {QT_TRANSLATE_NOOP("TModelSettings", "медленный"), 0.0029},
    {QT_TRANSLATE_NOOP("TModelSettings", "средний"), 0.0117},
    {QT_TRANSLATE_NOOP("TModelSettings", "быстрый"), 0.0469},
    {QT_TRANSLATE_NOOP("TModelSettings", "сверхбыстрый"), 0.1876},
};

class TModelSettings : public QObject {
    Q_OBJECT
public:
    // Makes the controls: the choice as a row of `stepGroup` at `choiceY`
    // (the group widened to hold it, `fireGroup` moved along beside it),
    // the group of the SI fields on `page` at `at`, and beside the fire
    // curve's fields `fire` (peak, growth, end) their units, with the t²
    // class as a row of `fireGroup` below them.
    TModelSettings(QWidget* page, QPoint at, QGroupBox* stepGroup, int choiceY, QGroupBox* fireGroup,
                   const std::array<QLineEdit*, 3>& fire, QObject* parent = nullptr);

    // The controls Apply takes (each gets its marker of a text not taken
    // yet): the choice, then the five SI fields in the page's order.
    std::vector<QWidget*> Fields() const;
    // "Физическая (СИ)" is chosen (whether applied or not).
    bool SiChosen() const;
    // The settings the page holds, every text converted as a project file's
    // SI key is (its own range checks, either decimal separator, `sep`
    // first): with the classic model chosen, `now` with Si clear and the
    // SI fields left unread. A text that would be refused throws a
    // std::runtime_error naming its field, and nothing is changed.
    TModel::TSiSettings Read(const TModel::TSiSettings& now, char sep) const;
    // Shows a model's settings: its choice and its SI numbers.
    void Show(const TModel::TSiSettings& s, char sep);

private:
    // The SI fields, the units and the class enabled as the choice says.
    void ShowChoice();
    // The class that the growth field's text names, or "другой".
    void ShowFireClass();

    QComboBox* Choice_ = nullptr;
    QGroupBox* Group_ = nullptr;
    struct TField {
        const char* Key;    // the project file's key
        const char* Label;  // the page's name of the field
        QLineEdit* Edit;
    };
    std::array<TField, 5> Si_{};
    std::array<QLabel*, 3> Units_{};
    QLabel* ClassLabel_ = nullptr;
    QComboBox* Class_ = nullptr;
    QLineEdit* Growth_ = nullptr;
    bool Filling_ = false;  // the class is writing the growth field
};

// New sizes for an SI project: a closed box. Call it once the grid has
// been made anew (AllocateGrid kept the cells of the old one that the new
// one holds): the old grid's outer faces, (was1, was2, was3) its sizes,
// are cleared, as they were the old box's and no part of the room, and the
// new grid's outer faces become walls. Every other cell keeps its code.
void CloseSiBox(TModel& m, int32_t was1, int32_t was2, int32_t was3);

}  // namespace ferlan
