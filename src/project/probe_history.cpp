// Samples of one cell and their CSV text; the heat release history's CSV.
#include "project/probe_history.h"

#include <charconv>
#include <cmath>
#include <ostream>

#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/project_file.h"

namespace ferlan {

// Takes samples of one cell and writes three histories as CSV: the cell's fields, the heat release
// and the devices' values. ProbeSample checks the cell and copies its fields through
// kSampleFields; the probe's header and rows run over the same field index, which keeps names and
// values in the same columns. The writers build a row as a string before handing it to the stream,
// then flush and throw if the stream has failed. The Save functions pass these writers to
// SaveFileAtomically, which puts the file in place.
bool ProbeCellInside(const TModel& m, int32_t i, int32_t j, int32_t k) {
    // The sizes bound the arrays only while the two agree, so that is required besides the ranges.
    // Cells count from 1: with N1 = 10, i = 1 and i = 10 are inside, 0 and 11 are not.
    return ArraysMatchSizes(m) && i >= 1 && i <= m.N1 && j >= 1 && j <= m.N2 && k >= 1 && k <= m.N3;
}

// The cell is checked before a field is read. The iteration and the time are stored as given, so
// the caller must pass those of the state the model holds at this moment.
TProbeSample ProbeSample(const TModel& m, int32_t i, int32_t j, int32_t k, long long iteration, double time) {
    if (!ProbeCellInside(m, i, j, k))
        throw ProjectError(TMessage(TMessageKind::kProbeOutside,
                                    {std::to_string(i), std::to_string(j), std::to_string(k), std::to_string(m.N1),
                                     std::to_string(m.N2), std::to_string(m.N3)}));
    TProbeSample s;
    s.Iteration = iteration;
    s.Time = time;
    // The index f selects the member of the sample and the model's field alike, so the order of
    // kSampleFields has to follow the solver's field numbers.
    for (int f = 0; f < kDumpedFields; ++f) s.*kSampleFields[f] = FieldOf(m, f)(i, j, k);
    return s;
}

// Does not check the stream; a caller that writes the header and rows on its own has to do so.
void WriteProbeCsvHeader(std::ostream& out, std::optional<TProbeCell> cell) {
    std::string where;
    // The coordinates are separated by spaces because a comma would split the column name in two.
    // Without a cell the suffix stays empty.
    if (cell)
        where = "(x=" + std::to_string((*cell)[0]) + " y=" + std::to_string((*cell)[1]) + " z=" +
                std::to_string((*cell)[2]) + ")";
    std::string header = "iteration,time";
    for (int f = 0; f < kDumpedFields; ++f) header += std::string(",") + FieldName(f) + where;
    header += '\n';
    out.write(header.data(), std::streamsize(header.size()));
}

// With iteration 10, time 0.5 and seven zero fields the row is "10,0.5,0,0,0,0,0,0,0". As with the
// header, the caller checks the stream.
void WriteProbeCsvRow(std::ostream& out, const TProbeSample& s) {
    // Built as text: a stream's locale could group the digits of a number.
    char iteration[24];
    // The longest value, the most negative one, takes 20 characters, so 24 suffice.
    const auto r = std::to_chars(iteration, iteration + sizeof iteration, s.Iteration);
    std::string row(iteration, r.ptr);
    row += ',';
    row += RoundTripText(s.Time);
    for (int f = 0; f < kDumpedFields; ++f) {
        row += ',';
        row += RoundTripText(s.*kSampleFields[f]);
    }
    row += '\n';
    out.write(row.data(), std::streamsize(row.size()));
}

// Without samples the file holds just the header row.
void WriteProbeCsv(std::ostream& out, const std::vector<TProbeSample>& samples, std::optional<TProbeCell> cell) {
    WriteProbeCsvHeader(out, cell);
    for (const TProbeSample& s : samples) WriteProbeCsvRow(out, s);
    // Buffered bytes may fail only when they are pushed out, so the flush comes before the test. A
    // failed stream stays failed, which lets one test at the end cover the header and the rows.
    out.flush();
    if (!out) throw ProjectError(TMessage(TMessageKind::kStreamWriteFailed));
}

bool SaveProbeCsvFile(const std::filesystem::path& path, const std::vector<TProbeSample>& samples, TMessage& error,
                      std::optional<TProbeCell> cell) {
    return SaveFileAtomically(path, [&](std::ostream& out) { WriteProbeCsv(out, samples, cell); }, error);
}

// Differs from the form above in the type of `error`, which selects the matching overload of
// SaveFileAtomically.
bool SaveProbeCsvFile(const std::filesystem::path& path, const std::vector<TProbeSample>& samples,
                      std::string& error, std::optional<TProbeCell> cell) {
    return SaveFileAtomically(path, [&](std::ostream& out) { WriteProbeCsv(out, samples, cell); }, error);
}

void WriteHeatHistoryCsv(std::ostream& out, const THeatHistory& history) {
    static constexpr char kHeader[] = "time,hrr\n";
    // One less than the array's size, to keep its terminating zero out of the file: 9 bytes of 10.
    out.write(kHeader, std::streamsize(sizeof kHeader - 1));
    for (const auto& [time, rate] : history) {
        std::string row = RoundTripText(time);
        row += ',';
        row += RoundTripText(rate);
        row += '\n';
        out.write(row.data(), std::streamsize(row.size()));
    }
    out.flush();
    if (!out) throw ProjectError(TMessage(TMessageKind::kStreamWriteFailed));
}

bool SaveHeatHistoryCsvFile(const std::filesystem::path& path, const THeatHistory& history, TMessage& error) {
    return SaveFileAtomically(path, [&](std::ostream& out) { WriteHeatHistoryCsv(out, history); }, error);
}

bool SaveHeatHistoryCsvFile(const std::filesystem::path& path, const THeatHistory& history, std::string& error) {
    return SaveFileAtomically(path, [&](std::ostream& out) { WriteHeatHistoryCsv(out, history); }, error);
}

namespace {

// A NaN can carry a sign, which number formatting may show; answering here gives the same "nan"
// for each. Infinities go on to RoundTripText.
std::string DevcNumber(double v) { return std::isnan(v) ? std::string("nan") : RoundTripText(v); }

}  // namespace

// Values are matched to names by position alone, so a row's values must come in the order of
// `names` and in the same number.
void WriteDevicesCsv(std::ostream& out, const std::vector<std::string>& names, double dT,
                     const std::vector<TDevicesHistoryRow>& rows) {
    std::string header = "iteration,time";
    for (const std::string& n : names) header += ',' + n;
    header += '\n';
    out.write(header.data(), std::streamsize(header.size()));
    for (const TDevicesHistoryRow& r : rows) {
        // Multiplying the iteration by the step avoids the rounding error that repeated adding
        // would pile up: iteration 4 with dT 0.25 starts the row with "4,1". A given time takes
        // precedence, and dT then plays no part.
        std::string row = std::to_string(r.Iteration) + ',' + DevcNumber(r.HasTime ? r.Time : double(r.Iteration) * dT);
        // A row without values keeps its iteration and time and ends there, with fewer columns
        // than the header.
        if (r.Values)
            for (double v : *r.Values) row += ',' + DevcNumber(v);
        row += '\n';
        out.write(row.data(), std::streamsize(row.size()));
    }
    out.flush();
    if (!out) throw ProjectError(TMessage(TMessageKind::kStreamWriteFailed));
}

// The rows point to their values without owning them, so those vectors must live until this call
// returns.
bool SaveDevicesCsvFile(const std::filesystem::path& path, const std::vector<std::string>& names, double dT,
                        const std::vector<TDevicesHistoryRow>& rows, TMessage& error) {
    return SaveFileAtomically(path, [&](std::ostream& out) { WriteDevicesCsv(out, names, dT, rows); }, error);
}

}  // namespace ferlan
