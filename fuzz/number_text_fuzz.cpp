// Fuzz target: the number texts of the project file, the time-step field and
// the probe readout.
//
// The bytes are converted as a whole number and as a floating-point number
// under both decimal separators, and their first eight bytes are taken as a
// double that is formatted and read back. Any broken rule aborts.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "project/project_file.h"

namespace {

using namespace ferlan;

void Require(bool ok, const char* rule) {
    if (!ok) {
        std::fprintf(stderr, "broken rule: %s\n", rule);
        std::abort();
    }
}

// The whole-number rule written out plainly: optional sign, digits, 32 bits.
bool PlainWholeNumber(std::string_view t, int32_t& out) {
    t = Trim(t);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    // Long runs of leading zeros are still small numbers.
    const size_t first = t.find_first_not_of('0');
    t = first == std::string_view::npos ? std::string_view("0") : t.substr(first);
    if (t.size() > 11) return false;
    int64_t v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

void CheckFormatted(double v, char sep) {
    const std::string text = FormatFloat(v, sep);
    Require(!text.empty() && text.size() <= 24, "a formatted number is short");
    if (std::isnan(v)) {
        Require(text == "NAN", "not-a-number reads NAN");
        return;
    }
    if (std::isinf(v)) {
        Require(text == (v < 0 ? "-INF" : "INF"), "infinities read INF and -INF");
        return;
    }
    const char other = sep == ',' ? '.' : ',';
    Require(text.find(other) == std::string::npos, "only the locale's separator appears");
    Require(text.find('+') == std::string::npos && text.find('e') == std::string::npos,
            "upper-case E, no plus sign");
    double back = 0.0;
    if (std::fabs(v) > 1.7976931348623149e308) {
        // Rounded to 15 digits the largest doubles read 1,79769313486232E308,
        // beyond the double range: such a text does not convert.
        Require(!TextToFloat(text, sep, back), "a text beyond the double range is refused");
        return;
    }
    Require(TextToFloat(text, sep, back), "a formatted number reads back");
    Require(FormatFloat(back, sep) == text, "formatting what was read gives the same text");
    if (v != 0.0) {
        // 15 significant digits: rounding to them costs at most half a unit in
        // the 15th digit, 5e-15 of the leading digit, and reading the text back
        // less than one unit in the last place of the double (2^-52).
        const double err = std::fabs(back - v) / std::fabs(v);
        Require(err <= 5e-15 + 0x1p-52 || !std::isnormal(v), "15 significant digits");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    int32_t n = 0, plain = 0;
    const bool ok = TextToInt(text, n);
    Require(ok == PlainWholeNumber(text, plain), "whole numbers follow the plain rule");
    if (ok) Require(n == plain, "whole numbers have the plain value");

    for (char sep : {',', '.'}) {
        double v = 0.0;
        if (TextToFloat(text, sep, v)) {
            Require(std::isfinite(v), "a converted number is finite");
            CheckFormatted(v, sep);
        }
    }

    if (size >= sizeof(double)) {
        double v = 0.0;
        std::memcpy(&v, data, sizeof v);
        CheckFormatted(v, ',');
        CheckFormatted(v, '.');
    }
    return 0;
}
