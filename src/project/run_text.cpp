#include "project/run_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "project/project_file.h"

namespace ferlan {

std::string FormatSignificant(double v, int digits, char sep) {
    if (!std::isfinite(v) || v == 0.0) return FormatFloat(v, sep);
    digits = std::clamp(digits, 1, 17);
    // d.ddd…e[+-]x, correctly rounded to `digits` digits.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
    const std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    const size_t ePos = sci.find('e');
    std::string figures;
    for (char c : sci.substr(0, ePos))
        if (c >= '0' && c <= '9') figures += c;
    int exp = 0;
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
    while (figures.size() > 1 && figures.back() == '0') figures.pop_back();

    std::string out = sci[0] == '-' ? "-" : "";
    if (exp >= -4 && exp < digits) {
        if (exp < 0) {
            out += '0';
            out += sep;
            out.append(static_cast<size_t>(-exp - 1), '0');
            out += figures;
        } else if (const size_t whole = static_cast<size_t>(exp) + 1; figures.size() <= whole) {
            out += figures;
            out.append(whole - figures.size(), '0');
        } else {
            out.append(figures, 0, whole);
            out += sep;
            out.append(figures, whole);
        }
    } else {
        out += figures[0];
        if (figures.size() > 1) {
            out += sep;
            out.append(figures, 1);
        }
        out += 'E';
        out += std::to_string(exp);
    }
    return out;
}

std::string RunReadout(uint64_t iterations, double modelTime, double heatRate, int64_t rate, char sep,
                       int heatDigits) {
    return "Итерация " + std::to_string(iterations) + " · t = " + FormatFloat(modelTime, sep) + " · Q = " +
           FormatSignificant(heatRate, heatDigits, sep) + " · " + std::to_string(rate) + " ит/с";
}

std::string StepInForce(double dT, char sep) { return "dT = " + FormatFloat(dT, sep); }

std::string OverflowMessage(uint64_t iteration, const TNonFinite& at, double dT, char sep) {
    return "Переполнение на итерации " + std::to_string(iteration) + ": " + CheckedFieldName(at.Field) +
           " = " + FormatFloat(at.Value, sep) + " в ячейке x=" + std::to_string(at.I) + "; y=" +
           std::to_string(at.J) + "; z=" + std::to_string(at.K) +
           ". Уменьшите шаг по времени (сейчас " + FormatFloat(dT, sep) + ").";
}

std::string OverflowMessageInEnglish(uint64_t iteration, const TNonFinite& at, double dT, char sep) {
    return "Overflow at iteration " + std::to_string(iteration) + ": " + CheckedFieldName(at.Field) + " = " +
           FormatFloat(at.Value, sep) + " in cell x=" + std::to_string(at.I) + "; y=" + std::to_string(at.J) +
           "; z=" + std::to_string(at.K) + ". Take a smaller time step (now " + FormatFloat(dT, sep) + ").";
}

}  // namespace ferlan
