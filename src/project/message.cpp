// The wordings of the Qt-free layer's messages, in the program's language
// and in the headless runners' English.
#include "project/message.h"

#include <charconv>
#include <system_error>

#include "project/atomic_file.h"

// The window's translation tools read the program's own texts from here:
// the marker is theirs; without Qt it is the text itself.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace ferlan {

namespace {

// Turns a message kept as data into one line of text, in the program's own wording or in English.
// The kind picks a row of a constant table, the arguments and the system's reason fill the row's
// pattern, and the result is then wrapped in a second pattern that names the file and line.
// OwnText and EnglishText both take this path and differ in the column they read, in who words the
// error number and in the decimal comma. A reader completes the place with PlaceMessage before the
// text is made, while AllocMessage builds the message for a grid that could not be allocated.
constexpr const char* kMsg = "TMessage";
// The context of the two number texts. A row's context has to equal the literal inside its marker:
// the translation is filed under the marker's context, so a row naming the other one would not
// find it.
constexpr const char* kNum = "TNumberText";

// One row per kind, in the order of TMessageKind.
const TMessagePattern kPatterns[] = {
    {kMsg, "%1", "%1", false, 0},
    {kNum, QT_TRANSLATE_NOOP("TNumberText", "'%1' is not a valid integer value"), "'%1' is not a valid integer value",
     false, 0},
    {kNum, QT_TRANSLATE_NOOP("TNumberText", "'%1' is not a valid floating point value"),
     "'%1' is not a valid floating point value", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "не файл проекта"), "not a project file", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "слой %1 вне сетки (допустимо от 1 до %2)"),
     "layer %1 lies outside the grid (1 to %2)", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "\"%1\" не задаёт слой: нужен номер слоя от 1 до %2"),
     "'%1' names no layer: a layer number from 1 to %2 is needed", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "недопустимое значение %1 = %2 (допустимо от %3 до %4)"),
     "%1 = %2 is out of range (%3 to %4)", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "строка длиннее %1 МБ, это не файл проекта"),
     "a line longer than %1 MB: not a project file", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Файл \"%1\" не является обычным файлом"), "'%1' is not a regular file",
     true, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Не удалось записать файл проекта"), "cannot write the project file", false,
     0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Не удалось прочитать файл проекта"), "cannot read the project file", false,
     0},
    {kMsg,
     QT_TRANSLATE_NOOP("TMessage", "строка датчика \"%1\" не по образцу: ИМЯ ВЕЛИЧИНА I J K или ИМЯ ВЕЛИЧИНА I1 J1 K1 I2 J2 K2 СТАТИСТИКА, затем [trip V up|down] [lag TAU]"),
     "the device line '%1' does not read NAME QUANTITY I J K or NAME QUANTITY I1 J1 K1 I2 J2 K2 STAT, then [trip V up|down] [lag TAU]",
     false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "недопустимое имя датчика \"%1\": нужно от 1 до 32 латинских букв, цифр и знаков _ - ."),
     "the device name '%1' is not 1 to 32 ASCII letters, digits, '_', '-' and '.'", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "датчик \"%1\" уже задан"), "the device '%1' is given twice", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "неизвестная величина датчика \"%1\" (допустимо: U1 U2 U3 P Rho T Fuel layer upper)"),
     "'%1' is no device quantity (U1 U2 U3 P Rho T Fuel layer upper)", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "неизвестная статистика \"%1\" (допустимо: max min mean sum)"),
     "'%1' is no statistic of a box (max min mean sum)", false, 0},
    {kMsg,
     QT_TRANSLATE_NOOP("TMessage", "датчик \"%1\": нужно I1 ≤ I2, J1 ≤ J2, K1 ≤ K2, а для layer и upper столбец I1 = I2, K1 = K2, J1 < J2 без статистики"),
     "the device '%1' needs I1 <= I2, J1 <= J2 and K1 <= K2, and for layer and upper a column with I1 = I2, K1 = K2, J1 < J2 and no STAT",
     false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "\"%1\" не число"), "'%1' is not a number", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "постоянная lag %1 должна быть больше 0"), "the lag %1 must be above 0", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "датчик \"%1\": ячейки вне сетки %2 × %3 × %4"),
     "the device '%1' has cells outside the grid %2 x %3 x %4", false, 0},
    {kMsg,
     QT_TRANSLATE_NOOP("TMessage", "строка события \"%1\" не по образцу: at ВРЕМЯ или on ИМЯ, затем code C I1 J1 K1 I2 J2 K2, open I1 J1 K1 I2 J2 K2, wall I1 J1 K1 I2 J2 K2, fire-stop или stop"),
     "the event line '%1' does not read at TIME or on NAME, then code C I1 J1 K1 I2 J2 K2, open I1 J1 K1 I2 J2 K2, wall I1 J1 K1 I2 J2 K2, fire-stop or stop",
     false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "событие ждёт неизвестный датчик \"%1\""),
     "the event waits for an unknown device '%1'", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "строка события \"%1\": нужно I1 ≤ I2, J1 ≤ J2, K1 ≤ K2"),
     "the event line '%1' needs I1 <= I2, J1 <= J2 and K1 <= K2", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "ячейки события вне сетки %1 × %2 × %3"),
     "the event's cells lie outside the grid %1 x %2 x %3", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "код ячейки %1 вне 0..255"), "the cell code %1 lies outside 0 to 255", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Не удалось создать файл \"%1\": %2"), "cannot write '%1': %2", true, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Не удалось записать файл \"%1\": %2"), "cannot write '%1': %2", true, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Не удалось открыть файл \"%1\": %2"), "cannot open '%1': %2", true, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Не удалось прочитать файл \"%1\": %2"), "cannot read '%1': %2", true, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Файл \"%1\" уже записан"), "'%1' is written already", true, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Не удалось записать файл"), "cannot write the file", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Сетка не задана, сохранять нечего"), "no grid, nothing to save", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Недопустимый шаг ячеек %1 (нужно положительное число)"),
     "invalid cell step %1 (a positive number is needed)", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Ячейка x=%1; y=%2; z=%3 вне сетки %4 × %5 × %6"),
     "cell x=%1; y=%2; z=%3 lies outside the grid %4 x %5 x %6", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Сетка %1 × %2 × %3 не создана: размер по каждой оси должен быть от 1 до %4"),
     "grid %1 x %2 x %3 not created: each size must lie from 1 to %4", false, 0},
    {kMsg,
     QT_TRANSLATE_NOOP("TMessage", "Сетка %1 × %2 × %3 не создана: недостаточно памяти (нужно %4 ГБ, доступно %5 ГБ)"),
     "grid %1 x %2 x %3 not created: not enough memory (%4 GiB needed, %5 GiB available)", false, (1u << 3) | (1u << 4)},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Сетка %1 × %2 × %3 не создана: недостаточно памяти"),
     "grid %1 x %2 x %3 not created: not enough memory", false, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Файл \"%1\" не является файлом состояния"), "'%1': not a state file", true,
     0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Файл состояния \"%1\": версия формата %2, программа читает версию %3"),
     "'%1': a state file of format version %2, this program reads version %3", true, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Файл состояния \"%1\": файл обрезан"), "'%1': the state file is cut short",
     true, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Файл состояния \"%1\": размеры не сходятся (%2)"),
     "'%1': the state file's sizes are wrong: %2", true, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Файл состояния \"%1\": файл повреждён: блок %2 не сходится с контрольной суммой"),
     "'%1': the state file is damaged: block %2 fails its checksum", true, 0},
    {kMsg, QT_TRANSLATE_NOOP("TMessage", "Файл состояния \"%1\": недопустимые значения (%2)"),
     "'%1': the state file holds impossible values: %2", true, 0},
};
// This catches a missing or surplus row, but not two rows in the wrong order: a new kind needs its
// row at the same position as in the enum, or messages come out with another kind's words.
static_assert(sizeof kPatterns / sizeof kPatterns[0] == size_t(TMessageKind::kCount), "one pattern per kind");

// Reads the number as a POSIX errno value. The signature is the one MessageArgs expects of its
// `reason`, so that OwnText can pass this function where EnglishText passes SystemReason.
std::string OwnReason(int err) { return std::generic_category().message(err); }

// Bytes as GiB with one decimal and a point.
std::string GiBText(uint64_t bytes) {
    // Ample for any input: the largest 64-bit count gives "17179869184.0", 13 characters, so the
    // error code of the conversion need not be looked at.
    char buf[64];
    // to_chars takes no notice of the locale, which keeps the point that OwnText later looks for.
    // 1610612736 bytes give "1.5"; amounts under about 0.05 GiB round to "0.0".
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0),
                                 std::chars_format::fixed, 1);
    // to_chars writes no terminating zero, so the end of the text comes from r.ptr.
    return std::string(buf, r.ptr);
}

template <typename Place>
std::string Placed(const TMessage& m, const std::string& body, Place word) {
    // File and line together have to be tested first, since the test for the file alone would also
    // hold and would drop the line.
    if (!m.File.empty() && m.Line > 0) return Substituted(word(kInFileAtLine), {m.File, std::to_string(m.Line), body});
    if (!m.File.empty()) return Substituted(word(kInFile), {m.File, body});
    if (m.Line > 0) return Substituted(word(kAtLine), {std::to_string(m.Line), body});
    // Neither a file nor a line: the message stands without a prefix.
    return body;
}

}  // namespace

// These constants are visible to other sources because the header declares them extern; a const at
// namespace scope would otherwise be local to this one. The context must stay equal to the literal
// in the three markers below.
const char* const kMessagePlaceContext = "TMessage";
// The message itself is %3 here but %2 in the two shorter patterns, matching the argument lists in
// Placed. A translation may reorder the markers, but their numbers must keep these meanings.
const TMessagePlace kInFileAtLine = {QT_TRANSLATE_NOOP("TMessage", "Файл \"%1\", строка %2: %3"), "%1:%2: %3"};
const TMessagePlace kInFile = {QT_TRANSLATE_NOOP("TMessage", "Файл \"%1\": %2"), "'%1': %2"};
// Used when the source has no name, as when a project is read from a stream: EndLine then sets the
// line and leaves the file empty.
const TMessagePlace kAtLine = {QT_TRANSLATE_NOOP("TMessage", "Строка %1: %2"), "line %1: %2"};

// Looks the kind up by its number. The reference points into a static table, so it stays valid for
// the whole run and callers may keep it.
const TMessagePattern& MessagePattern(TMessageKind kind) {
    const int k = static_cast<int>(kind);
    // A number outside the enum, kCount included, falls back to row 0, whose pattern "%1" shows
    // the first argument as it stands instead of reading past the table.
    return kPatterns[k >= 0 && k < int(TMessageKind::kCount) ? k : 0];
}

// Copies the pattern character by character and puts in an argument wherever a marker stands: "%1
// = %2" with {"N1", "5"} becomes "N1 = 5". Inserted text is not scanned again.
std::string Substituted(std::string_view pattern, const std::vector<std::string>& args) {
    std::string s;
    // The extra 32 is a rough allowance for the arguments; the string still grows when they are
    // longer.
    s.reserve(pattern.size() + 32);
    for (size_t p = 0; p < pattern.size(); ++p) {
        const char c = pattern[p];
        // A marker is a percent sign and one digit from 1 to 9, so "%10" reads as %1 followed by
        // "0". The length test comes first because a percent sign may be the last character.
        if (c == '%' && p + 1 < pattern.size() && pattern[p + 1] >= '1' && pattern[p + 1] <= '9') {
            // Markers count from 1 and the vector from 0: '1' gives index 0.
            const size_t n = size_t(pattern[p + 1] - '1');
            if (n < args.size()) {
                s += args[n];
                // Steps over the digit; the loop's own increment steps over the percent sign.
                ++p;
                continue;
            }
        }
        // Ordinary characters arrive here, and so does the percent sign of a marker without an
        // argument; its digit follows in the next round, which leaves the marker whole.
        s += c;
    }
    return s;
}

// Works on a copy, so the message can be worded again in the other language with the reason
// described anew.
std::vector<std::string> MessageArgs(const TMessage& m, std::string (*reason)(int)) {
    std::vector<std::string> args = m.Args;
    // The reason's marker number follows from the size of Args. "cannot open '%1': %2" therefore
    // needs exactly one argument, the file, before it; with an errno of 0 nothing is added and
    // "%2" stays in the text.
    if (m.Errno != 0) args.push_back(reason(m.Errno));
    return args;
}

// Changes points to commas in the arguments before they enter the pattern, so points in the
// pattern itself and in the file name of the place are untouched.
std::string OwnText(const TMessage& m) {
    const TMessagePattern& p = MessagePattern(m.Kind);
    std::vector<std::string> args = MessageArgs(m, OwnReason);
    // DecimalArgs has one bit per argument, and shifting by the width of the type would be
    // undefined, hence the limit of 32. For kGridMemoryNeed bits 3 and 4 are set, so the fourth
    // and fifth arguments turn from "1.5" into "1,5" while the sizes stay. Every point in a marked
    // argument changes, so a file name must not be marked.
    for (size_t n = 0; n < args.size() && n < 32; ++n)
        if (p.DecimalArgs & (1u << n))
            for (char& c : args[n])
                if (c == '.') c = ',';
    return Placed(m, Substituted(p.Own, args), [](const TMessagePlace& w) { return w.Own; });
}

// The same path as OwnText, without the step for DecimalArgs: numbers keep their point here.
std::string EnglishText(const TMessage& m) {
    const TMessagePattern& p = MessagePattern(m.Kind);
    return Placed(m, Substituted(p.English, MessageArgs(m, SystemReason)),
                  [](const TMessagePlace& w) { return w.English; });
}

// Chooses among three kinds that share their first three arguments, the sizes asked for, and
// differ in what follows them.
TMessage AllocMessage(const AllocError& e) {
    std::vector<std::string> sizes = {std::to_string(e.N1), std::to_string(e.N2), std::to_string(e.N3)};
    // Tested before the memory amounts, since sizes beyond the limit are the cause to report
    // whatever those amounts hold. The limit becomes %4.
    if (e.SizesOutside) {
        sizes.push_back(std::to_string(kMaxCells));
        return TMessage(TMessageKind::kGridSizes, sizes);
    }
    // A need of 0 means that no amount is known, so the wording without figures is used rather
    // than one that reads "0.0 GiB needed".
    if (e.Need == 0) return TMessage(TMessageKind::kGridMemory, sizes);
    // Needed first, then available: these become %4 and %5, the two positions the pattern's
    // DecimalArgs marks. Both are written with a point here.
    sizes.push_back(GiBText(e.Need));
    sizes.push_back(GiBText(e.Available));
    return TMessage(TMessageKind::kGridMemoryNeed, sizes);
}

void PlaceMessage(TMessage& m, const std::string& file, int line) {
    // Such a message is left without a line as well. A text from elsewhere may already state its
    // place, and a pattern with NamesFile would show the file twice.
    if (m.Kind == TMessageKind::kText || MessagePattern(m.Kind).NamesFile) return;
    // An empty name or a line of 0 leaves the part unset, so a later call can still fill it.
    if (m.File.empty()) m.File = file;
    if (m.Line == 0) m.Line = line;
}

}  // namespace ferlan
