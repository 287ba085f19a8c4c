// Numbers as text: the general 15-digit format, whole and floating-point
// conversions with the locale's decimal separator, and the whitespace rule.
// Nothing here depends on the process locale: the program's GUI toolkit sets
// it from the environment, and the C conversions would then follow it.
#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "project/project_file.h"

namespace ferlan {

namespace {

// Converts between numbers and text, with the decimal separator passed in as a parameter. The
// readers trim the text, check its syntax by hand and store the result only on success, so a
// caller's variable keeps its value when they return false. StrToInt and StrToFloat wrap them and
// turn false into a ProjectError. SystemDecimalSeparator supplies a separator from the user's
// settings.
bool IsSpace(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The result is a view into the caller's text. Bytes of 128 and above stay, because IsSpace
// compares them as unsigned.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string FormatFloat(double v, char sep) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    // Negative zero also compares equal to 0.0, so it loses its sign here.
    if (v == 0.0) return "0";

    // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]x
    char buf[64];
    // One digit before the point plus 14 after it makes 15. Rounding happens before the notation
    // is chosen: 0.00009999999999999999 becomes 1.00000000000000e-04 and prints as 0.0001.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    const bool negative = sci[0] == '-';
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (IsDigit(c)) digits += c;
    int exp = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over; "e-05" gives -5.
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exp);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exp >= -4 && exp < 15) {
        if (exp < 0) {
            out += '0';
            out += sep;
            // 0.00123 has exp -3 and digits "123", so two zeros go in after the separator.
            out.append(static_cast<size_t>(-exp - 1), '0');
            out += digits;
        } else {
            const size_t whole = static_cast<size_t>(exp) + 1;
            if (digits.size() <= whole) {
                out += digits;
                // Puts back zeros stripped above: 1200 has digits "12" and whole 4, so two are
                // added.
                out.append(whole - digits.size(), '0');
            } else {
                out.append(digits, 0, whole);
                out += sep;
                out.append(digits, whole);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += sep;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exp);
    }
    return out;
}

bool TextToInt(std::string_view text, int32_t& out) {
    text = Trim(text);
    size_t p = 0;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    // Empty text and a lone sign end here.
    if (p == text.size()) return false;
    int64_t value = 0;
    for (; p < text.size(); ++p) {
        if (!IsDigit(text[p])) return false;
        value = value * 10 + (text[p] - '0');
        // The bound lets 2147483648 through so that "-2147483648" can still be negated; the range
        // check below refuses the positive one. Stopping early also keeps value from overflowing.
        if (value > int64_t{INT32_MAX} + 1) return false;  // no need to read on
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool TextToFloat(std::string_view text, char sep, double& out) {
    text = Trim(text);
    // Checked here, then handed to from_chars with '.' as the separator:
    // [sign] digits [sep digits] [(E|e) [sign] digits], a digit on at least
    // one side of the separator.
    std::string norm;
    norm.reserve(text.size());
    size_t p = 0;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        // A plus is dropped because from_chars rejects a leading one.
        if (text[p] == '-') norm += '-';
        ++p;
    }
    size_t mantissaDigits = 0;
    // "123.4" gives 3, "0.5" gives 0 and "0.001" gives -2. Added to the exponent, it tells
    // overflow from underflow, which from_chars reports with the same error.
    int64_t magnitude = 0;  // decimal position of the first non-zero digit
    bool seenNonZero = false, seenSep = false;
    for (; p < text.size(); ++p) {
        const char c = text[p];
        if (IsDigit(c)) {
            ++mantissaDigits;
            if (c != '0') seenNonZero = true;
            if (!seenSep && seenNonZero) ++magnitude;
            if (seenSep && !seenNonZero) --magnitude;
            norm += c;
        } else if (c == sep && !seenSep) {
            seenSep = true;
            norm += '.';
        } else {
            break;
        }
    }
    // "INF" and "NAN" stop here, as their letters end the loop before any digit.
    if (mantissaDigits == 0) return false;
    int64_t exp = 0;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        norm += 'e';
        ++p;
        bool expNegative = false;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
            expNegative = text[p] == '-';
            if (expNegative) norm += '-';
            ++p;
        }
        const size_t expStart = p;
        for (; p < text.size() && IsDigit(text[p]); ++p) {
            norm += text[p];
            // The cap keeps exp from overflowing on a long exponent; norm still receives every
            // digit.
            if (exp < 1'000'000'000) exp = exp * 10 + (text[p] - '0');
        }
        if (p == expStart) return false;
        if (expNegative) exp = -exp;
    }
    // Catches trailing junk, a second separator and the other separator.
    if (p != text.size()) return false;

    double v = 0.0;
    const auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v,
                                   std::chars_format::general);
    if (r.ptr != norm.data() + norm.size()) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large fails; too small is a zero of the text's sign.
        if (magnitude + exp > 0) return false;
        v = norm[0] == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

bool TextToFloatEitherSeparator(std::string_view text, char first, double& out) {
    // With '.' first, "1,5" fails at the comma and passes the second try; "1.234,5" fails both.
    return TextToFloat(text, first, out) || TextToFloat(text, first == '.' ? ',' : '.', out);
}

int32_t StrToInt(std::string_view text) {
    int32_t v = 0;
    if (!TextToInt(text, v))
        throw ProjectError(TMessage(TMessageKind::kNotInteger, {std::string(text)}));
    return v;
}

double StrToFloat(std::string_view text, char sep) {
    double v = 0.0;
    if (!TextToFloat(text, sep, v))
        throw ProjectError(TMessage(TMessageKind::kNotFloat, {std::string(text)}));
    return v;
}

char SystemDecimalSeparator() {
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    char sep = '.';
    // A separator of several bytes fails the test of radix[1], and '.' stays.
    if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0' &&
        static_cast<unsigned char>(radix[0]) < 128)
        sep = radix[0];
    // The string behind radix may go with the locale, so sep took its copy before this.
    freelocale(loc);
    return sep;
}

}  // namespace ferlan
