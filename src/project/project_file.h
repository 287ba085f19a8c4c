// Project file (plain text, CR LF line ends, extension "zvp") and the
// locale number texts used by the project file, the time-step field and the
// probe readout. No Qt widgets.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

#include "solver/model.h"

namespace ferlan {

// A failure that stops a load or a save; what() is the text shown to the
// user (without the final full stop, which the error box appends).
struct ProjectError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// General format with 15 significant digits: shortest text without trailing
// zeros, fixed notation for 0 and 1e-4 <= |v| < 1e15, otherwise exponent
// notation with upper-case E, no '+' and no leading zeros in the exponent
// (1E-5). `sep` is the decimal separator of the user's locale. Infinities
// read "INF" / "-INF", not-a-number "NAN".
std::string FormatFloat(double v, char sep);

// Whole number text (optional sign, decimal digits, surrounding whitespace
// allowed) that fits in 32 bits signed; false otherwise.
bool TextToInt(std::string_view text, int32_t& out);

// Floating-point text with `sep` as the decimal separator and an optional
// exponent part; false when it does not convert (the other separator, junk).
bool TextToFloat(std::string_view text, char sep, double& out);

// Whitespace is any character 0..32; trimming removes it from both ends.
std::string_view Trim(std::string_view s);

// Splits a line at its first '=': trimmed key and trimmed value. A line
// without '=' gives an empty key and the whole trimmed line as value.
void SplitKeyValue(std::string_view line, std::string& key, std::string& value);

// Cuts the first token off a row at `sep`: trimmed token and trimmed rest;
// without the separator the token is the whole trimmed row, rest empty.
void SplitToken(std::string_view row, char sep, std::string& token, std::string& rest);

// Applies one header line: "N1", "N2" (whole numbers 1..1000; anything else
// that converts is refused with ProjectError naming the line), "dT" (locale
// number; a value that does not convert is ignored), then AllocateGrid
// whatever the key. `lineNo` is only used in messages.
void ApplyProjectKey(TModel& m, const std::string& key, const std::string& value, char sep,
                     int lineNo = 0);

// Writes N1, N2, dT, the empty line, "Plan = {", the N2 rows of layer 1 and
// "}", every line ended by CR LF.
void WriteProject(std::ostream& out, const TModel& m, char sep);

// Reads a project file line by line (CR LF or LF). On a failure it throws
// ProjectError; every line read before it stays applied.
void ReadProject(std::istream& in, TModel& m, char sep);

}  // namespace ferlan
