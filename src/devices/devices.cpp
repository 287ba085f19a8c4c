// Devices and events: their lines, their values and a calculation's
// schedule (devices.h states the rules).
#include "devices/devices.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ferlan {

namespace {

constexpr size_t kMaxQuoted = 100;

// Text of up to 100 characters is quoted whole; at 101 the first 100 are kept and an ellipsis
// marks the cut.
std::string Quoted(std::string_view text) {
    std::string s(text.substr(0, kMaxQuoted));
    if (text.size() > kMaxQuoted) s += "…";
    return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The tokens of a line, at runs of spaces and tabs; the line's ends are
// trimmed of every character up to 32 first, as the project's lines are.
std::vector<std::string_view> Tokens(std::string_view line) {
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= 32) line.remove_prefix(1);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
    // The tokens are views into the caller's text and hold only as long as it does; the parsers
    // copy what they keep into strings.
    std::vector<std::string_view> t;
    size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && IsBlank(line[p])) ++p;
        size_t q = p;
        while (q < line.size() && !IsBlank(line[q])) ++q;
        if (q > p) t.push_back(line.substr(p, q - p));
        p = q;
    }
    return t;
}

// A whole number: an optional sign and decimal digits, within 32 bits.
bool WholeNumber(std::string_view text, int32_t& out) {
    size_t p = 0;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    if (p == text.size()) return false;
    int64_t v = 0;
    for (; p < text.size(); ++p) {
        if (text[p] < '0' || text[p] > '9') return false;
        v = v * 10 + (text[p] - '0');
        // Checked at each digit, so v cannot overflow however long the text is. The bound is one
        // above INT32_MAX because the sign is applied later: 2147483648 must get through here for
        // -2147483648 to be read, and without the minus the range check below refuses it.
        if (v > int64_t{INT32_MAX} + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

// Indexed by TDeviceQuantity's value, to print a name as well as to find one, so the order must
// stay the enum's and the count in QuantityNamed must follow the length.
constexpr const char* kQuantityNames[] = {"U1", "U2", "U3", "P", "Rho", "T", "Fuel", "layer", "upper"};
// Indexed by TDeviceStat's value. The empty name stands for None, and StatNamed starts at 1 so
// that no word is read as None.
constexpr const char* kStatNames[] = {"", "max", "min", "mean", "sum"};

bool QuantityNamed(std::string_view w, TDeviceQuantity& q) {
    for (int n = 0; n < 9; ++n)
        if (w == kQuantityNames[n]) {
            q = TDeviceQuantity(n);
            return true;
        }
    return false;
}

bool StatNamed(std::string_view w, TDeviceStat& s) {
    for (int n = 1; n < 5; ++n)
        if (w == kStatNames[n]) {
            s = TDeviceStat(n);
            return true;
        }
    return false;
}

bool IsColumnQuantity(TDeviceQuantity q) { return q == TDeviceQuantity::Layer || q == TDeviceQuantity::Upper; }

// Tests the ends against the grid but not against each other; the line parsers refuse reversed
// boxes, and DeviceValue tests the order itself.
bool Inside(int32_t lo, int32_t hi, int32_t n) { return lo >= 1 && hi <= n; }

std::string Whole(int32_t v) { return std::to_string(v); }

}  // namespace

// One to 32 ASCII letters, digits, underscores, hyphens or dots. A blank is refused, so a name
// stays one token when its line is written and read back.
bool IsDeviceName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

const char* QuantityName(TDeviceQuantity q) { return kQuantityNames[int(q)]; }
const char* StatName(TDeviceStat s) { return kStatNames[int(s)]; }

// Reads from left to right with p at the next unread token: name, quantity, cells, the statistic a
// box needs, then trip and lag. Whatever is left over is a form error. Grid limits and duplicate
// names are not looked at here; CheckDeviceInGrid and CheckDeviceNames do that.
TDeviceDef ParseDeviceLine(std::string_view line, const TNumberReader& number) {
    const std::vector<std::string_view> t = Tokens(line);
    auto form = [&] { return DeviceLineError(TDeviceFault::kDeviceForm, {Quoted(line)}); };
    if (t.size() < 2) throw form();
    TDeviceDef d;
    if (!IsDeviceName(t[0])) throw DeviceLineError(TDeviceFault::kDeviceName, {Quoted(t[0])});
    d.Name = std::string(t[0]);
    if (!QuantityNamed(t[1], d.Quantity)) throw DeviceLineError(TDeviceFault::kDeviceQuantity, {Quoted(t[1])});
    // The cells: three or six whole numbers.
    size_t p = 2;
    int32_t n[6] = {};
    size_t count = 0;
    // Takes up to seven whole numbers though six is the most allowed: a seventh is counted but not
    // stored, and the count of 7 then fails as a form error. The first token that is no whole
    // number ends the run and stays at p for the statistic, trip or lag.
    while (p < t.size() && count < 7) {
        int32_t v = 0;
        if (!WholeNumber(t[p], v)) break;
        if (count < 6) n[count] = v;
        ++count, ++p;
    }
    if (count == 3) {
        d.I1 = d.I2 = n[0], d.J1 = d.J2 = n[1], d.K1 = d.K2 = n[2];
    } else if (count == 6) {
        d.Box = true;
        d.I1 = n[0], d.J1 = n[1], d.K1 = n[2], d.I2 = n[3], d.J2 = n[4], d.K2 = n[5];
    } else {
        throw form();
    }
    const bool column = IsColumnQuantity(d.Quantity);
    if (d.Box && !column) {
        if (p == t.size()) throw form();
        if (!StatNamed(t[p], d.Stat)) {
            // A box followed directly by trip or lag lacks its statistic, which is a fault of
            // form; any other word is reported as an unknown statistic.
            if (t[p] == "trip" || t[p] == "lag") throw form();
            throw DeviceLineError(TDeviceFault::kDeviceStat, {Quoted(t[p])});
        }
        ++p;
    }
    if (column) {
        TDeviceStat unused;
        // A column must be written with six numbers, share one i and one k, span at least two rows
        // and carry no statistic. Thus 3 1 4 3 20 4 is a column of 20 cells, while 3 1 4 5 20 4 is
        // refused.
        if (!d.Box || (p < t.size() && StatNamed(t[p], unused)) || d.I1 != d.I2 || d.K1 != d.K2 || !(d.J1 < d.J2))
            throw DeviceLineError(TDeviceFault::kDeviceBox, {d.Name});
    } else if (d.I1 > d.I2 || d.J1 > d.J2 || d.K1 > d.K2) {
        throw DeviceLineError(TDeviceFault::kDeviceBox, {d.Name});
    }
    // trip and lag, each at most once, in either order.
    while (p < t.size()) {
        if (t[p] == "trip" && !d.HasTrip) {
            // trip takes two more tokens, the setpoint and the direction, so p + 2 must still be
            // inside the line. A second trip fails the condition above and ends as a form error.
            if (p + 2 >= t.size()) throw form();
            if (!number(t[p + 1], d.Setpoint)) throw DeviceLineError(TDeviceFault::kNumber, {Quoted(t[p + 1])});
            if (t[p + 2] == "up")
                d.TripUp = true;
            else if (t[p + 2] == "down")
                d.TripUp = false;
            else
                throw form();
            d.HasTrip = true;
            p += 3;
        } else if (t[p] == "lag" && !d.HasLag) {
            if (p + 1 >= t.size()) throw form();
            if (!number(t[p + 1], d.Tau)) throw DeviceLineError(TDeviceFault::kNumber, {Quoted(t[p + 1])});
            // Written as a negation so that a NaN is refused along with zero and negative values;
            // AfterIteration divides by Tau.
            if (!(d.Tau > 0.0)) throw DeviceLineError(TDeviceFault::kDeviceLag, {Quoted(t[p + 1])});
            d.HasLag = true;
            p += 2;
        } else {
            throw form();
        }
    }
    return d;
}

// Reads the trigger in the first two tokens, the action in the third and, for an action that
// writes codes, six box ends after it. The token counts are exact, so a surplus word is a form
// error. Whether the named device exists and the box fits the grid is left to CheckEvent.
TEventDef ParseEventLine(std::string_view line, const TNumberReader& number) {
    const std::vector<std::string_view> t = Tokens(line);
    auto form = [&] { return DeviceLineError(TDeviceFault::kEventForm, {Quoted(line)}); };
    if (t.size() < 3) throw form();
    TEventDef e;
    if (t[0] == "at") {
        if (!number(t[1], e.Time)) throw DeviceLineError(TDeviceFault::kNumber, {Quoted(t[1])});
    } else if (t[0] == "on") {
        if (!IsDeviceName(t[1])) throw DeviceLineError(TDeviceFault::kDeviceName, {Quoted(t[1])});
        e.OnDevice = true;
        e.Device = std::string(t[1]);
    } else {
        throw form();
    }
    const std::string_view word = t[2];
    e.Word = std::string(word);
    size_t p = 3;
    if (word == "stop" || word == "fire-stop") {
        if (t.size() != 3) throw form();
        e.Action = word == "stop" ? TEventAction::Stop : TEventAction::FireStop;
        return e;
    }
    if (word == "code") {
        // Ten tokens: two for the trigger, the word, the code and six box ends. open and wall
        // imply their code, so they have nine and their box starts one token earlier, at p = 3.
        if (t.size() != 10) throw form();
        int32_t c = 0;
        if (!WholeNumber(t[3], c)) throw form();
        // ApplyEvent narrows the code to uint8_t, so a value outside 0..255 would come out as
        // another code; 256 would become 0.
        if (c < 0 || c > 255) throw DeviceLineError(TDeviceFault::kEventCode, {Quoted(t[3])});
        e.Code = c;
        p = 4;
    } else if (word == "open" || word == "wall") {
        if (t.size() != 9) throw form();
        e.Code = word == "open" ? 0 : 1;
    } else {
        throw form();
    }
    e.Action = TEventAction::Code;
    // In the order the line gives them, the whole low corner before the high one, which is also
    // the order EventLineText writes.
    int32_t* ends[6] = {&e.I1, &e.J1, &e.K1, &e.I2, &e.J2, &e.K2};
    for (int n = 0; n < 6; ++n)
        if (!WholeNumber(t[p + size_t(n)], *ends[n])) throw form();
    if (e.I1 > e.I2 || e.J1 > e.J2 || e.K1 > e.K2) throw DeviceLineError(TDeviceFault::kEventBox, {Quoted(line)});
    return e;
}

void CheckDeviceInGrid(const TDeviceDef& d, int32_t n1, int32_t n2, int32_t n3) {
    if (!Inside(d.I1, d.I2, n1) || !Inside(d.J1, d.J2, n2) || !Inside(d.K1, d.K2, n3))
        throw DeviceLineError(TDeviceFault::kDeviceOutside, {d.Name, Whole(n1), Whole(n2), Whole(n3)}, d.Line);
}

// A timed event needs no device. The box is tested for code actions alone, because stop and
// fire-stop leave its ends at 0, which would fail any grid.
void CheckEvent(const TEventDef& e, const std::vector<TDeviceDef>& devices, int32_t n1, int32_t n2, int32_t n3) {
    if (e.OnDevice) {
        bool known = false;
        for (const TDeviceDef& d : devices) known = known || d.Name == e.Device;
        if (!known) throw DeviceLineError(TDeviceFault::kEventDevice, {e.Device}, e.Line);
    }
    if (e.Action == TEventAction::Code &&
        (!Inside(e.I1, e.I2, n1) || !Inside(e.J1, e.J2, n2) || !Inside(e.K1, e.K2, n3)))
        throw DeviceLineError(TDeviceFault::kEventOutside, {Whole(n1), Whole(n2), Whole(n3)}, e.Line);
}

void CheckDeviceNames(const std::vector<TDeviceDef>& devices) {
    // Each device is compared with those before it, so of two with one name the later is reported,
    // with its own line. Bind depends on unique names: it links an event to the first match.
    for (size_t a = 1; a < devices.size(); ++a)
        for (size_t b = 0; b < a; ++b)
            if (devices[a].Name == devices[b].Name)
                throw DeviceLineError(TDeviceFault::kDeviceTwice, {devices[a].Name}, devices[a].Line);
}

// The inverse of ParseDeviceLine, with tabs between the tokens. A column is a box without a
// statistic, so nothing is written in that place; trip goes before lag whichever order the line
// had.
std::string DeviceLineText(const TDeviceDef& d, const TNumberWriter& number) {
    std::string s = d.Name + '\t' + QuantityName(d.Quantity);
    if (d.Box) {
        for (int32_t v : {d.I1, d.J1, d.K1, d.I2, d.J2, d.K2}) s += '\t' + Whole(v);
        if (d.Stat != TDeviceStat::None) s += std::string("\t") + StatName(d.Stat);
    } else {
        for (int32_t v : {d.I1, d.J1, d.K1}) s += '\t' + Whole(v);
    }
    if (d.HasTrip) s += "\ttrip\t" + number(d.Setpoint) + (d.TripUp ? "\tup" : "\tdown");
    if (d.HasLag) s += "\tlag\t" + number(d.Tau);
    return s;
}

// The inverse of ParseEventLine: open and wall are written back as their word, without a number,
// and any other code action as code with its number.
std::string EventLineText(const TEventDef& e, const TNumberWriter& number) {
    std::string s = e.OnDevice ? "on\t" + e.Device : "at\t" + number(e.Time);
    switch (e.Action) {
        case TEventAction::Stop: return s + "\tstop";
        case TEventAction::FireStop: return s + "\tfire-stop";
        case TEventAction::Code: break;
    }
    const bool named = e.Word == "open" || e.Word == "wall";
    s += '\t' + (named ? e.Word : "code\t" + Whole(e.Code));
    for (int32_t v : {e.I1, e.J1, e.K1, e.I2, e.J2, e.K2}) s += '\t' + Whole(v);
    return s;
}

namespace {

// Up to eight planes' results at once, each plane its own chain in the
// rule's order (j outer, k inner): the chains are independent, so they
// overlap in the processor without any value being added or compared in
// another order.
constexpr int kPlanesAtOnce = 8;

// W neighbouring planes start si values apart, so row[w * si + k] is cell (i + w, j, k). The loop
// over w is innermost, which lets each sum take its own plane's values in scan order.
template <int W>
void PlaneSums(const TMatrix& f, int32_t i, int32_t j1, int32_t k1, int32_t j2, int32_t k2, double* out) {
    double s[W];
    for (int w = 0; w < W; ++w) s[w] = 0.0;
    const size_t si = f.strideI();
    for (int32_t j = j1; j <= j2; ++j) {
        const double* row = f.line(i, j);
        for (int32_t k = k1; k <= k2; ++k)
            for (int w = 0; w < W; ++w) s[w] = s[w] + row[size_t(w) * si + size_t(k)];
    }
    for (int w = 0; w < W; ++w) out[w] = s[w];
}

// The first largest (smallest) value of each plane in scan order; NaN for
// each of the planes when one of them holds a NaN (the box's value is NaN
// then whatever the others hold).
template <int W, bool Largest>
void PlaneExtremes(const TMatrix& f, int32_t i, int32_t j1, int32_t k1, int32_t j2, int32_t k2, double* out) {
    double best[W];
    bool seen = false;
    const size_t si = f.strideI();
    // Seeded from each plane's first cell, so negative values need no special start. A NaN there
    // would win or lose no comparison, but the scan starts at that same cell and sets seen.
    for (int w = 0; w < W; ++w) best[w] = f.line(i, j1)[size_t(w) * si + size_t(k1)];
    for (int32_t j = j1; j <= j2; ++j) {
        const double* row = f.line(i, j);
        for (int32_t k = k1; k <= k2; ++k)
            for (int w = 0; w < W; ++w) {
                const double v = row[size_t(w) * si + size_t(k)];
                seen = seen || std::isnan(v);
                if (Largest ? std::isgreater(v, best[w]) : std::isless(v, best[w])) best[w] = v;
            }
    }
    for (int w = 0; w < W; ++w) out[w] = seen ? std::numeric_limits<double>::quiet_NaN() : best[w];
}

using TPlaneSums = void (*)(const TMatrix&, int32_t, int32_t, int32_t, int32_t, int32_t, double*);
using TPlaneExtremes = void (*)(const TMatrix&, int32_t, int32_t, int32_t, int32_t, int32_t, double*);
// Indexed by the number of planes less one, as BoxPlaneResults does; the width is a template
// argument, so each entry has fixed loop bounds.
constexpr TPlaneSums kPlaneSums[kPlanesAtOnce] = {PlaneSums<1>, PlaneSums<2>, PlaneSums<3>, PlaneSums<4>,
                                                  PlaneSums<5>, PlaneSums<6>, PlaneSums<7>, PlaneSums<8>};
constexpr TPlaneExtremes kPlaneMaxima[kPlanesAtOnce] = {
    PlaneExtremes<1, true>, PlaneExtremes<2, true>, PlaneExtremes<3, true>, PlaneExtremes<4, true>,
    PlaneExtremes<5, true>, PlaneExtremes<6, true>, PlaneExtremes<7, true>, PlaneExtremes<8, true>};
constexpr TPlaneExtremes kPlaneMinima[kPlanesAtOnce] = {
    PlaneExtremes<1, false>, PlaneExtremes<2, false>, PlaneExtremes<3, false>, PlaneExtremes<4, false>,
    PlaneExtremes<5, false>, PlaneExtremes<6, false>, PlaneExtremes<7, false>, PlaneExtremes<8, false>};

}  // namespace

// Writes one result per plane, i1's at out[0], so out must hold i2 - i1 + 1 values. For Mean these
// are still sums: the division comes once, in BoxOfPlanes.
void BoxPlaneResults(const TMatrix& f, TDeviceStat stat, int32_t i1, int32_t j1, int32_t k1, int32_t i2, int32_t j2,
                     int32_t k2, double* out) {
    const bool sums = stat == TDeviceStat::Sum || stat == TDeviceStat::Mean;
    const TPlaneSums* sum = kPlaneSums;
    const TPlaneExtremes* extreme = stat == TDeviceStat::Max ? kPlaneMaxima : kPlaneMinima;
    for (int32_t i = i1; i <= i2;) {
        // Takes eight planes while it can and the rest in one last call: i1 = 3 to i2 = 21 is 19
        // planes, done as 8, 8 and 3 and written from out[0], out[8] and out[16].
        const int w = int(std::min<int32_t>(kPlanesAtOnce, i2 - i + 1));
        if (sums)
            sum[w - 1](f, i, j1, k1, j2, k2, out + (i - i1));
        else
            extreme[w - 1](f, i, j1, k1, j2, k2, out + (i - i1));
        i += w;
    }
}

// Joins per-plane results in increasing i, whether they came from one grid or were gathered by
// plane. cells is the whole box's count and serves Mean alone: plane sums 6 and 10 over 8 cells
// give 16 / 8 = 2.
double BoxOfPlanes(TDeviceStat stat, const double* planes, int32_t count, int64_t cells) {
    if (stat == TDeviceStat::Sum || stat == TDeviceStat::Mean) {
        double total = 0.0;
        for (int32_t n = 0; n < count; ++n) total = total + planes[n];
        return stat == TDeviceStat::Sum ? total : total / double(cells);
    }
    // The planes' extremes combined in plane order with the same strict
    // comparison: the first extreme of the whole box in scan order.
    const bool largest = stat == TDeviceStat::Max;
    bool nan = false;
    double best = 0.0;
    for (int32_t n = 0; n < count; ++n) {
        const double plane = planes[n];
        nan = nan || std::isnan(plane);
        if (n == 0 || (largest ? std::isgreater(plane, best) : std::isless(plane, best))) best = plane;
    }
    return nan ? std::nan("") : best;
}

double BoxStatistic(const TMatrix& f, TDeviceStat stat, int32_t i1, int32_t j1, int32_t k1, int32_t i2, int32_t j2,
                    int32_t k2) {
    const int32_t count = i2 - i1 + 1;
    double few[64];
    std::vector<double> many(count > 64 ? size_t(count) : 0);
    // Up to 64 planes fit the array on the stack; the vector then stays empty and allocates
    // nothing.
    double* planes = count > 64 ? many.data() : few;
    BoxPlaneResults(f, stat, i1, j1, k1, i2, j2, k2, planes);
    const int64_t cells = int64_t(count) * int64_t(j2 - j1 + 1) * int64_t(k2 - k1 + 1);
    return BoxOfPlanes(stat, planes, count, cells);
}

TLayerValues LayerOfColumn(const TMatrix& T, int32_t i, int32_t j1, int32_t j2, int32_t k) {
    // An empty column (no device has one): what the arithmetic gives it.
    if (j2 < j1) return {double(j2 - j1 + 1), T(i, j1, k)};
    // The column from its floor end (j2) up, as LayerOfTemperatures takes it.
    std::vector<double> t;
    t.reserve(size_t(std::max(0, j2 - j1 + 1)));
    for (int32_t j = j2; j >= j1; --j) t.push_back(T(i, j, k));
    return LayerOfTemperatures(t.data(), int32_t(t.size()));
}

// Splits a column into a lower layer at t[0] and a hotter upper one whose height and mean keep the
// column's sums of T and of 1/T. t runs from the floor end up and needs at least one value, in
// absolute temperature; a value that is not finite or not above zero makes both results NaN. The
// height is counted in cells from the floor end.
TLayerValues LayerOfTemperatures(const double* t, int32_t h) {
    const double nan = std::nan("");
    const double H = double(h);
    const double Tl = t[0];
    for (int32_t n = 0; n < h; ++n)
        if (!std::isfinite(t[n]) || !(t[n] > 0.0)) return {nan, nan};
    double I1s = 0.0, I2s = 0.0;
    for (int32_t n = 0; n < h; ++n) {
        const double v = t[n];
        I1s = I1s + v;
        I2s = I2s + 1.0 / v;
    }
    // For 300, 300, 600, 600 the sums are 1800 and 0.01: num = 300 * (18 - 16) = 600, den = 1800 +
    // 900 - 2400 = 300, so z = 2 and upper = (1800 - 600) / 2 = 600.
    const double num = Tl * (I1s * I2s - H * H);
    const double den = (I1s + I2s * Tl * Tl) - 2.0 * Tl * H;
    // A uniform column has no interface and makes den zero, up to rounding; the height is then the
    // whole column.
    double z = den == 0.0 ? H : num / den;
    if (!std::isfinite(z)) z = H;
    // The formula can leave the column when the profile is not two clean layers, so z is held to
    // 0..H.
    if (z < 0.0) z = 0.0;
    if (z > H) z = H;
    // With the interface at the top there is no upper layer to average and the division would be
    // by zero, so the topmost value stands in.
    const double upper = H - z > 0.0 ? (I1s - Tl * z) / (H - z) : t[h - 1];
    return {z, upper};
}

double DeviceValue(const TModel& m, const TDeviceDef& d) {
    // Cells the arrays do not hold (a grid made smaller since the device was
    // checked) read as NaN rather than memory beside them.
    if (!ArraysMatchSizes(m) || !Inside(d.I1, d.I2, m.N1) || !Inside(d.J1, d.J2, m.N2) || !Inside(d.K1, d.K2, m.N3) ||
        d.I1 > d.I2 || d.J1 > d.J2 || d.K1 > d.K2)
        return std::nan("");
    if (d.Quantity == TDeviceQuantity::Layer || d.Quantity == TDeviceQuantity::Upper) {
        const TLayerValues v = LayerOfColumn(m.T, d.I1, d.J1, d.J2, d.K1);
        return d.Quantity == TDeviceQuantity::Layer ? v.Height : v.Upper;
    }
    // The first seven quantities have the field table's numbers, which makes the cast an index.
    // Layer and Upper have no field and must have returned above.
    const TMatrix& f = FieldOf(m, int(d.Quantity));
    if (!d.Box) return f(d.I1, d.J1, d.K1);
    return BoxStatistic(f, d.Stat, d.I1, d.J1, d.K1, d.I2, d.J2, d.K2);
}

// How many values DevicePlaneResults fills and DeviceValueOfPlanes reads for this device: one per
// i plane of a box, a single one for a cell or a column.
int32_t DevicePlaneCount(const TDeviceDef& d) {
    return d.Box && !IsColumnQuantity(d.Quantity) ? d.I2 - d.I1 + 1 : 1;
}

// The share of a device held in planes lo..hi, in whole-grid numbers; shift turns these into the
// arrays' own. For a box over i = 5..20 with lo = 9, hi = 16 and shift = 8, local planes 1..8 are
// read and written from out[4]. Places of planes held elsewhere are left untouched, as is all of
// out when the device has none here.
void DevicePlaneResults(const TDeviceDef& d, const TMatrix* const fields[kDumpedFields], int32_t shift, int32_t lo,
                        int32_t hi, double* out) {
    const int32_t from = std::max(lo, d.I1), to = std::min(hi, d.Box ? d.I2 : d.I1);
    if (from > to) return;
    if (d.Quantity == TDeviceQuantity::Layer || d.Quantity == TDeviceQuantity::Upper) {
        const TLayerValues v = LayerOfColumn(*fields[int(TFieldId::T)], d.I1 - shift, d.J1, d.J2, d.K1);
        out[0] = d.Quantity == TDeviceQuantity::Layer ? v.Height : v.Upper;
        return;
    }
    const TMatrix& f = *fields[int(d.Quantity)];
    if (!d.Box) {
        out[0] = f(d.I1 - shift, d.J1, d.K1);
        return;
    }
    BoxPlaneResults(f, d.Stat, from - shift, d.J1, d.K1, to - shift, d.J2, d.K2, out + (from - d.I1));
}

// Once every plane's place is filled, this gives the value BoxStatistic would, since both finish
// in BoxOfPlanes with the same plane order.
double DeviceValueOfPlanes(const TDeviceDef& d, const double* planes) {
    if (!d.Box || IsColumnQuantity(d.Quantity)) return planes[0];
    const int64_t cells = int64_t(d.I2 - d.I1 + 1) * int64_t(d.J2 - d.J1 + 1) * int64_t(d.K2 - d.K1 + 1);
    return BoxOfPlanes(d.Stat, planes, d.I2 - d.I1 + 1, cells);
}

void ApplyEvent(TModel& m, const TEventDef& e) {
    switch (e.Action) {
        case TEventAction::Code: {
            // A box the codes do not hold (a grid made smaller since the
            // event was checked) changes nothing.
            if (!m.Cells.Fits(m.N1, m.N2, m.N3) || !Inside(e.I1, e.I2, m.N1) || !Inside(e.J1, e.J2, m.N2) ||
                !Inside(e.K1, e.K2, m.N3))
                break;
            const uint8_t code = uint8_t(e.Code);
            for (int32_t i = e.I1; i <= e.I2; ++i)
                for (int32_t j = e.J1; j <= e.J2; ++j)
                    for (int32_t k = e.K1; k <= e.K2; ++k) m.Cells(i, j, k) = code;
            // Marks the codes as written to; a box refused above leaves the flag as it was.
            m.CellsChanged = true;
            break;
        }
        case TEventAction::FireStop: m.FireArmed = false; break;
        case TEventAction::Stop: break;
    }
}

// Takes copies of both lists and clears the whole state. An event's device is looked up by name
// once and kept as an index; -1 stands for a timed event or a name that is not found, and such an
// unmatched event never falls due. Call this before Start or Restore, which rely on the sizes set
// here.
void TDeviceRun::Bind(const std::vector<TDeviceDef>& devices, const std::vector<TEventDef>& events) {
    devices_ = devices;
    events_ = events;
    eventDevice_.assign(events_.size(), -1);
    for (size_t e = 0; e < events_.size(); ++e)
        if (events_[e].OnDevice)
            for (size_t d = 0; d < devices_.size(); ++d)
                if (devices_[d].Name == events_[e].Device) {
                    eventDevice_[e] = int(d);
                    break;
                }
    const size_t n = devices_.size();
    state_.Reported.assign(n, 0.0);
    state_.Lagged.assign(n, 0.0);
    state_.Tripped.assign(n, 0);
    state_.TripIteration.assign(n, 0);
    state_.EventDone.assign(events_.size(), 0);
}

void TDeviceRun::Start(const TModel& m) {
    values_.resize(devices_.size());
    for (size_t d = 0; d < devices_.size(); ++d) values_[d] = DeviceValue(m, devices_[d]);
    Start(values_);
}

// The first values become both the reported and the lagged ones, so a lag starts from the field
// and not from zero. No trip is tested here, even with a value already past its setpoint; that
// waits for the first AfterIteration.
void TDeviceRun::Start(const std::vector<double>& values) {
    for (size_t d = 0; d < devices_.size(); ++d) {
        const double v = values[d];
        state_.Reported[d] = v;
        state_.Lagged[d] = v;
        state_.Tripped[d] = 0;
        state_.TripIteration[d] = 0;
    }
    state_.EventDone.assign(events_.size(), 0);
}

int TDeviceRun::BeforeIteration(TModel& m, int64_t ran, std::vector<TDeviceHappening>* happened) {
    return BeforeIteration(m.dT, ran, [&](const TEventDef& e) { ApplyEvent(m, e); }, happened);
}

int TDeviceRun::BeforeIteration(double dT, int64_t ran, const std::function<void(const TEventDef&)>& apply,
                                std::vector<TDeviceHappening>* happened) {
    // The time is a product and not a running sum: with dT = 0.5 and four iterations done it is
    // 2.0, so an event at 2 acts before the fifth.
    return BeforeIterationAt(double(ran) * dT, ran, apply, happened);
}

// Goes through the events in list order and applies each due one once. A stop does not cut the
// pass short: later events due at the same moment still act, and the index of the first stop is
// returned, or -1.
int TDeviceRun::BeforeIterationAt(double now, int64_t ran, const std::function<void(const TEventDef&)>& apply,
                                  std::vector<TDeviceHappening>* happened) {
    int stop = -1;
    for (size_t e = 0; e < events_.size(); ++e) {
        if (state_.EventDone[e]) continue;
        const TEventDef& ev = events_[e];
        // The trip is a lasting state, not a moment, so an event added after its device tripped is
        // due at the next call.
        const bool due = ev.OnDevice ? eventDevice_[e] >= 0 && state_.Tripped[size_t(eventDevice_[e])] != 0
                                     : now >= ev.Time;
        if (!due) continue;
        apply(ev);
        state_.EventDone[e] = 1;
        if (happened) happened->push_back({ran, false, int(e)});
        if (ev.Action == TEventAction::Stop && stop < 0) stop = int(e);
    }
    return stop;
}

void TDeviceRun::AfterIteration(const TModel& m, int64_t iteration, std::vector<TDeviceHappening>* happened) {
    values_.resize(devices_.size());
    for (size_t d = 0; d < devices_.size(); ++d) values_[d] = DeviceValue(m, devices_[d]);
    AfterIteration(values_, m.dT, iteration, happened);
}

// Turns the raw values after an iteration into reported ones and looks for trips. dT is the length
// of that iteration and may differ between calls. A trip is recorded once and stays, even if the
// value falls back past the setpoint.
void TDeviceRun::AfterIteration(const std::vector<double>& values, double dT, int64_t iteration,
                                std::vector<TDeviceHappening>* happened) {
    for (size_t d = 0; d < devices_.size(); ++d) {
        const TDeviceDef& dev = devices_[d];
        const double v = values[d];
        double reported = v;
        if (dev.HasLag) {
            double a = dT / dev.Tau;
            // Without the cap, a step longer than Tau would overshoot the new value. At a = 1 the
            // lagged value becomes v, apart from rounding.
            if (a > 1.0) a = 1.0;
            const double L = state_.Lagged[d];
            // With dT = 0.5, Tau = 2, L = 20 and v = 100, a is 0.25 and the reported value moves
            // to 40.
            state_.Lagged[d] = L + a * (v - L);
            reported = state_.Lagged[d];
        }
        state_.Reported[d] = reported;
        // Judged on the lagged value when there is a lag. Iteration 0 cannot trip, and a NaN fails
        // both comparisons, so it trips nothing.
        if (dev.HasTrip && !state_.Tripped[d] && iteration >= 1 &&
            (dev.TripUp ? reported >= dev.Setpoint : reported <= dev.Setpoint)) {
            state_.Tripped[d] = 1;
            state_.TripIteration[d] = iteration;
            if (happened) happened->push_back({iteration, true, int(d)});
        }
    }
}

void TDeviceRun::Extend(const TModel& m) {
    Extend(m, [&](const TDeviceDef& d) { return DeviceValue(m, d); });
}

// Takes the model's lists, possibly longer, in the middle of a run. State is carried over by
// position and not by name, so the old devices and events must stay first and in order. Added
// devices begin at their present value as in Start, and added events begin undone.
void TDeviceRun::Extend(const TModel& m, const std::function<double(const TDeviceDef&)>& value) {
    const size_t oldDevices = devices_.size(), oldEvents = events_.size();
    // Copied before Bind, which clears state_.
    const TDeviceRunState kept = state_;
    Bind(m);
    for (size_t d = 0; d < devices_.size(); ++d) {
        if (d < oldDevices) {
            state_.Reported[d] = kept.Reported[d];
            state_.Lagged[d] = kept.Lagged[d];
            state_.Tripped[d] = kept.Tripped[d];
            state_.TripIteration[d] = kept.TripIteration[d];
        } else {
            state_.Reported[d] = state_.Lagged[d] = value(devices_[d]);
        }
    }
    for (size_t e = 0; e < oldEvents && e < events_.size(); ++e) state_.EventDone[e] = kept.EventDone[e];
}

// Accepts a state only when all five lists fit the bound devices and events; otherwise the present
// state stays. The other methods index these lists without checking them.
void TDeviceRun::Restore(const TDeviceRunState& s) {
    if (s.Reported.size() == devices_.size() && s.Lagged.size() == devices_.size() &&
        s.Tripped.size() == devices_.size() && s.TripIteration.size() == devices_.size() &&
        s.EventDone.size() == events_.size())
        state_ = s;
}

}  // namespace ferlan
