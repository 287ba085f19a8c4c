// Project file (plain text, CR LF line ends, extension "zvp") and the
// locale number texts used by the project file, the time-step field and the
// probe readout. No Qt widgets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "project/message.h"
#include "solver/model.h"

namespace ferlan {

// A failure that stops a load or a save; what() is the program's own text
// as it was first worded (without the final full stop, which the error box
// appends). Message keeps what it says, for the window's translation and
// the runners' English; a reader adds the file and the line to it on the
// way out (what() stays as it was).
struct ProjectError : std::runtime_error {
    explicit ProjectError(const std::string& text)
        : std::runtime_error(text), Message(TMessageKind::kText, {text}) {}
    explicit ProjectError(const TMessage& message) : std::runtime_error(OwnText(message)), Message(message) {}
    TMessage Message;
    // A failed file operation (FileError) also keeps what failed, so that
    // a program speaking another language can word it anew: the file, the
    // system's error number (0: not a file operation) and the action in
    // English ("open", "read", "create", "write").
    std::string File;
    int Errno = 0;
    std::string Action;
};

// A file that is no project at all: it holds none of the project's keys
// (N1, N2, N3, dT, FirePeak, FireGrowth, FireEnd) and no plan section, or
// it holds a NUL byte, which no text file does. Nothing of it is applied.
// what() is "не файл проекта".
struct NotProjectError : ProjectError {
    NotProjectError() : ProjectError(TMessage(TMessageKind::kNotProject)) {}
};

// The lines of a load whose value did not convert and were skipped, as
// "<line number>: <line as written>" (for a warning after the load).
struct TSkippedLines {
    std::vector<std::string> Lines;
};

// --- Numbers as text ---------------------------------------------------------

// General format with 15 significant digits: shortest text without trailing
// zeros, fixed notation for 0 and 1e-4 <= |v| < 1e15, otherwise exponent
// notation with upper-case E, no '+' and no leading zeros in the exponent
// (1E-5). The choice is made on the value rounded to 15 digits, so
// 999999999999999.9 reads 1E15. `sep` is the decimal separator of the user's
// locale. Both zeros read "0". Infinities read "INF" / "-INF", not-a-number
// "NAN".
std::string FormatFloat(double v, char sep);

// Whole number text (optional sign, decimal digits, surrounding whitespace
// allowed) that fits in 32 bits signed; false otherwise.
bool TextToInt(std::string_view text, int32_t& out);

// Floating-point text with `sep` as the decimal separator and an optional
// exponent part (E or e, optional sign); surrounding whitespace allowed,
// digits may stand on one side of the separator only ("5," and ",5").
// False when it does not convert: empty text, the other separator, junk,
// and a value that is not finite (INF, NAN, or beyond the double range).
// A value too small for a double reads as zero. Never depends on the
// process locale.
bool TextToFloat(std::string_view text, char sep, double& out);

// The same with either decimal separator, `first` tried first: a time step
// saved under the other locale, or typed with a point or a comma.
bool TextToFloatEitherSeparator(std::string_view text, char first, double& out);

// Throwing forms for commands that stop on a bad number: ProjectError
// "'<text>' is not a valid integer value" / "... floating point value".
int32_t StrToInt(std::string_view text);
double StrToFloat(std::string_view text, char sep);

// Decimal separator of the user's regional settings (LC_ALL, LC_NUMERIC,
// LANG), read without touching the process locale; '.' when the locale is
// unknown or its separator is not a single ASCII character.
char SystemDecimalSeparator();

// --- Project file lines ----------------------------------------------------

// Whitespace is any character 0..32; trimming removes it from both ends.
std::string_view Trim(std::string_view s);

// Splits a line at its first '=': trimmed key and trimmed value. A line
// without '=' gives an empty key and the whole trimmed line as value.
void SplitKeyValue(std::string_view line, std::string& key, std::string& value);

// Cuts the first token off a row at `sep`: trimmed token and trimmed rest;
// without the separator the token is the whole trimmed row, rest empty.
void SplitToken(std::string_view row, char sep, std::string& token, std::string& rest);

// The same cut without copies: views into `row`. A loop over a long row
// stays linear.
void SplitToken(std::string_view row, char sep, std::string_view& token, std::string_view& rest);

// Grid sizes a project file may set.
constexpr int32_t kMinProjectCells = 1;

// Applies one header line: "N1", "N2", "N3" (whole numbers 1..kMaxCells; a
// value that converts but lies outside is refused with ProjectError naming
// the line and nothing changes), "dT" (a number with `sep` as the decimal
// separator, or else with the other one of '.' and ','), "FirePeak",
// "FireGrowth", "FireEnd" (numbers read as dT is), then AllocateGrid
// whatever the key ("Plan", "Layer K" and unknown keys only reallocate).
// A value that does not convert (and a dT of 0 or below, which would
// freeze model time or run it backwards) is skipped: the result is then
// false. A failed allocation becomes a ProjectError; AllocateGrid has then put
// N1..N3 back to the sizes of the arrays. `lineNo` (from 1) is only used in
// messages; 0 leaves the line out.
bool ApplyProjectKey(TModel& m, const std::string& key, const std::string& value, char sep,
                     int lineNo = 0);

// Whether `key` is one of the keys ApplyProjectKey reads a value from.
bool IsProjectKey(std::string_view key);

// --- Whole files -----------------------------------------------------------

// The text of a project file: N1, N2, N3, dT, when FirePeak > 0 the fire
// curve (FirePeak, FireGrowth, FireEnd, written as dT is), the empty
// line, "Plan = {",
// the N2 rows of layer 1 and "}", then for k = 2..N3 "Layer k = {", the N2
// rows of layer k and "}". A row holds the N1 codes Cells(1..N1, j, k)
// separated by TABs; every line is ended by CR LF. A reader that knows only
// N1, N2, dT and "Plan" takes such a file as the plan of layer 1: "N3" and
// "Layer k" are keys it does not know, and the rows of a layer have no '='.
// Throws ProjectError when the arrays do not match N1, N2, N3 (nothing to
// save).
std::string ProjectText(const TModel& m, char sep);

// Writes ProjectText to the stream; ProjectError when the stream fails.
void WriteProject(std::ostream& out, const TModel& m, char sep);

// Reads a project file line by line (CR LF, LF or a lone CR end a line; a
// UTF-8 byte-order mark at the start is skipped). Header lines take effect
// in the order they come (ApplyProjectKey); a line without '=' there is
// skipped. A load starts from no fire curve (FirePeak, FireGrowth and
// FireEnd 0) as soon as the file's first bytes could be read; its keys
// set it. The key "Plan" opens the rows of layer 1, the key "Layer K"
// ("Layer", one space, a whole number) those of layer K, which must lie in
// 1..N3 as N3 is at that line; the rows that follow fill rows 1, 2, ... of
// that layer until a line whose value is "}". On a failure it throws
// ProjectError; every line read before it stays applied. Codes beyond
// column N1 or row N2 are checked but not stored. Nothing is applied
// before the first project key or plan section; a source without one, or
// with a NUL byte, throws NotProjectError (a NUL byte after the first 64 KiB
// of a stream leaves what came before it applied; LoadProjectFile looks
// at the whole file first). Lines whose value was skipped go to `skipped`
// when it is given.
void ReadProject(std::istream& in, TModel& m, char sep, TSkippedLines* skipped = nullptr);

// Longest line the reader takes; a longer one stops the load with an error.
constexpr size_t kMaxProjectLine = 64u << 20;

// Creates (or replaces) the file and writes the project. The text is made
// before the file is touched, so a model that cannot be saved leaves an
// existing file as it was. I/O failures throw ProjectError with the
// system's description of the error; the file is closed on every path.
void SaveProjectFile(const std::filesystem::path& path, const TModel& m, char sep);

// Opens the file and reads it with ReadProject's rules. Refuses what is not
// a regular file (a directory, a device, a pipe). I/O failures throw
// ProjectError with the system's description; what was read stays applied.
// A file that is no project (NotProjectError) changes nothing.
void LoadProjectFile(const std::filesystem::path& path, TModel& m, char sep, TSkippedLines* skipped = nullptr);

}  // namespace ferlan
