/*
 * Joins the texts of a run from fixed words and numbers, the real values going through FormatFloat
 * with the caller's decimal separator and the counts and cell indices through std::to_string.
 */
#include "project/run_text.h"

#include "project/project_file.h"

namespace ferlan {

std::string RunReadout(uint64_t iterations, double modelTime, double heatRate, int64_t rate, char sep) {
    return "Итерация " + std::to_string(iterations) + " · t = " + FormatFloat(modelTime, sep) + " · Q = " +
           FormatFloat(heatRate, sep) + " · " + std::to_string(rate) + " ит/с";
}

std::string StepInForce(double dT, char sep) { return "dT = " + FormatFloat(dT, sep); }

// `iteration` counts from 1: the Python module's Step passes its counter plus 1, because the
// counter advances only after the check.
std::string OverflowMessage(uint64_t iteration, const TNonFinite& at, double dT, char sep) {
    return "Переполнение на итерации " + std::to_string(iteration) + ": " + CheckedFieldName(at.Field) +
           " = " + FormatFloat(at.Value, sep) + " в ячейке x=" + std::to_string(at.I) + "; y=" +
           std::to_string(at.J) + "; z=" + std::to_string(at.K) +
           ". Уменьшите шаг по времени (сейчас " + FormatFloat(dT, sep) + ").";
}

// Reports the same items in the same order as OverflowMessage, so a change to one belongs in both.
std::string OverflowMessageInEnglish(uint64_t iteration, const TNonFinite& at, double dT, char sep) {
    return "Overflow at iteration " + std::to_string(iteration) + ": " + CheckedFieldName(at.Field) + " = " +
           FormatFloat(at.Value, sep) + " in cell x=" + std::to_string(at.I) + "; y=" + std::to_string(at.J) +
           "; z=" + std::to_string(at.K) + ". Take a smaller time step (now " + FormatFloat(dT, sep) + ").";
}

}  // namespace ferlan
