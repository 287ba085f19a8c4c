#include "project/run_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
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

namespace {

// The doubles around a value that lie evenly spaced, W apart: a binade (or
// the subnormals with zero), less two spacings at either end, so that an
// exact sum within half a spacing of [Lo, Hi] is rounded to a multiple of W.
struct TEvenRun {
    double Lo, Hi, W;
};

TEvenRun EvenRunOf(double x) {
    constexpr double kMin = std::numeric_limits<double>::min();
    const double a = std::fabs(x);
    // Infinity and NaN: no run (ilogb gives them no exponent to work with).
    if (!std::isfinite(a)) return {1.0, 0.0, 1.0};
    if (a < kMin) {
        const double w = std::numeric_limits<double>::denorm_min();
        return {-kMin + 2 * w, kMin - 2 * w, w};
    }
    const int e = std::ilogb(a);
    // The top binade: none, its end is no double.
    if (e >= std::numeric_limits<double>::max_exponent - 1) return {1.0, 0.0, 1.0};
    const double w = std::ldexp(1.0, e - 52);
    const double lo = std::ldexp(1.0, e) + 2 * w, hi = std::ldexp(1.0, e + 1) - 2 * w;
    return x > 0 ? TEvenRun{lo, hi, w} : TEvenRun{-hi, -lo, w};
}

bool Inside(double x, const TEvenRun& r) { return x >= r.Lo && x <= r.Hi; }

// How many more steps of `d` keep `x` inside `r` (all of them when d is 0).
// x, d and the room are multiples of W below 2^53 W: exact as integers of W.
int64_t StepsInside(double x, double d, const TEvenRun& r) {
    if (d == 0.0) return std::numeric_limits<int64_t>::max();
    const double room = d > 0 ? r.Hi - x : x - r.Lo;
    if (room < 0) return 0;
    return int64_t(room / r.W) / int64_t(std::fabs(d) / r.W);
}

}  // namespace

// While the sum and the carry each stay inside one even run, every step adds
// the same amounts to them: the sum's rounding of sum + dT is the same
// multiple of W each time (a tie rounds to an even multiple, and from an
// even one the next tie goes the same way), so the carry is given the same
// remainder and rounds the same way too. Once two steps in a row have
// added the same to both, with three values of each inside its run, the
// steps up to either run's end are taken at once; the ends are crossed one
// step at a time.
void TModelClock::AddRepeated(double dT, int64_t n) {
    if (!(dT > 0.0) || !std::isfinite(dT)) {
        for (; n > 0; --n) Add(dT);
        return;
    }
    double s[3] = {}, c[3] = {};
    int seen = 0;
    while (n > 0) {
        const double sum = sum_, carry = carry_;
        Add(dT);
        --n;
        // A step that changed nothing (a sum past the largest double among
        // them): neither will the rest.
        if (std::bit_cast<uint64_t>(sum) == std::bit_cast<uint64_t>(sum_) &&
            std::bit_cast<uint64_t>(carry) == std::bit_cast<uint64_t>(carry_))
            return;
        s[0] = s[1], s[1] = s[2], s[2] = sum_;
        c[0] = c[1], c[1] = c[2], c[2] = carry_;
        if (++seen < 3 || n == 0) continue;
        seen = 2;
        // The compensation's branch for a sum at least the step, throughout.
        if (s[0] < dT) continue;
        const TEvenRun rs = EvenRunOf(s[2]), rc = EvenRunOf(c[2]);
        if (!Inside(s[0], rs) || !Inside(s[1], rs) || !Inside(s[2], rs) || !Inside(c[0], rc) || !Inside(c[1], rc) ||
            !Inside(c[2], rc))
            continue;
        const double d = s[2] - s[1], e = c[2] - c[1];
        if (s[1] - s[0] != d || c[1] - c[0] != e) continue;
        const int64_t j = std::min({n, StepsInside(s[2], d, rs), StepsInside(c[2], e, rc)});
        if (j <= 0) continue;
        sum_ = s[2] + double(j) * d;
        carry_ = c[2] + double(j) * e;
        n -= j;
        seen = 0;
    }
}

std::string RunReadout(uint64_t iterations, double modelTime, double heatRate, int64_t rate, char sep,
                       int heatDigits) {
    return "Итерация " + std::to_string(iterations) + " · t = " + FormatFloat(modelTime, sep) + " · Q = " +
           FormatSignificant(heatRate, heatDigits, sep) + " · " + std::to_string(rate) + " ит/с";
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
