// The history of one cell through a run: a sample of its fields after each
// iteration, and the CSV text other programs read it from; the CSV text of
// the heat release's history the window keeps. Numbers are written with a
// point and in full, whatever the user's locale. No Qt.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "project/message.h"
#include "solver/model.h"

namespace ferlan {

// The fields of one cell after `Iteration` iterations since the new
// calculation, at model time `Time` (TModelClock).
struct TProbeSample {
    long long Iteration = 0;
    double Time = 0.0;
    double U1 = 0.0, U2 = 0.0, U3 = 0.0, P = 0.0, Rho = 0.0, T = 0.0, Fuel = 0.0;
};

// The member of a sample that holds each dumped field (kFieldTable's rows
// 0 .. kDumpedFields - 1), in the table's order: the one place that ties
// the sample to the solver's fields.
inline constexpr double TProbeSample::*kSampleFields[kDumpedFields] = {
    &TProbeSample::U1, &TProbeSample::U2, &TProbeSample::U3,  &TProbeSample::P,
    &TProbeSample::Rho, &TProbeSample::T, &TProbeSample::Fuel,
};

// The value of dumped field `f` in sample `s`.
inline double SampleValue(const TProbeSample& s, TFieldId f) { return s.*kSampleFields[int(f)]; }

// Whether cell (i, j, k) is one of the cells 1..N1 x 1..N2 x 1..N3 and the
// arrays hold the grid.
bool ProbeCellInside(const TModel& m, int32_t i, int32_t j, int32_t k);

// The sample of cell (i, j, k). Throws ProjectError naming the cell and the
// grid when the cell is not inside (ProbeCellInside).
TProbeSample ProbeSample(const TModel& m, int32_t i, int32_t j, int32_t k, long long iteration, double time);

// The cell a history was taken of, (i, j, k).
using TProbeCell = std::array<int32_t, 3>;

// The CSV text: the header row "iteration,time,U1,U2,U3,P,Rho,T,Fuel",
// then one row per sample in that order, comma-separated, the numbers as
// RoundTripText (field_export.h) writes them, every row ended by LF.
// With `cell`, each field's column names it: "U1(x=5 y=3 z=2)" (the
// window's file, whose name the user chooses); ferlan-batch's names it on
// its command line and keeps the plain names.
// The header and a row on their own, for a file written while a run goes.
void WriteProbeCsvHeader(std::ostream& out, std::optional<TProbeCell> cell = std::nullopt);
void WriteProbeCsvRow(std::ostream& out, const TProbeSample& s);
// Header and rows; ProjectError when the stream fails.
void WriteProbeCsv(std::ostream& out, const std::vector<TProbeSample>& samples,
                   std::optional<TProbeCell> cell = std::nullopt);

// Creates (or replaces) the file with WriteProbeCsv, in one step
// (atomic_file.h): a failure leaves a file that stood there as it was.
// False with the message in `error` (the project save's wording) on a
// failure, as a message or in the program's own words.
bool SaveProbeCsvFile(const std::filesystem::path& path, const std::vector<TProbeSample>& samples, TMessage& error,
                      std::optional<TProbeCell> cell = std::nullopt);
bool SaveProbeCsvFile(const std::filesystem::path& path, const std::vector<TProbeSample>& samples,
                      std::string& error, std::optional<TProbeCell> cell = std::nullopt);

// The heat release's history as the window keeps it: (model time, heat
// release rate) pairs. Its CSV: the header "time,hrr" (the columns of
// ferlan-batch's --hrr file of the same names), one row per pair, written
// as the probe's CSV is.
using THeatHistory = std::vector<std::pair<double, double>>;
void WriteHeatHistoryCsv(std::ostream& out, const THeatHistory& history);
// Saved in one step as SaveProbeCsvFile saves.
bool SaveHeatHistoryCsvFile(const std::filesystem::path& path, const THeatHistory& history, TMessage& error);
bool SaveHeatHistoryCsvFile(const std::filesystem::path& path, const THeatHistory& history, std::string& error);

// The devices' history: the header "iteration,time,NAME1,NAME2,..." and
// one row per iteration m, its time m * dT, each device's value, numbers
// with RoundTripText and NaN as "nan": ferlan-batch's --devc file.
struct TDevicesHistoryRow {
    long long Iteration = 0;
    const std::vector<double>* Values = nullptr;
    // The row's time given (an SI run's model time); else Iteration x dT.
    bool HasTime = false;
    double Time = 0.0;
};
void WriteDevicesCsv(std::ostream& out, const std::vector<std::string>& names, double dT,
                     const std::vector<TDevicesHistoryRow>& rows);
bool SaveDevicesCsvFile(const std::filesystem::path& path, const std::vector<std::string>& names, double dT,
                        const std::vector<TDevicesHistoryRow>& rows, TMessage& error);

}  // namespace ferlan
