/*
 * Turns the command line into a model ready to run, and holds the dump, heat record and stop
 * signal code the run uses. ParseArgs checks only the form of the options and their clashes, as
 * grid limits are not yet known. SetUpModel then restores a state or builds a new calculation, and
 * SetUpPlan prepares only the plan. Both apply the project first and the single options over it,
 * and in SetUpModel the reset comes after these. Misused options raise UsageError, while files and
 * values that do not fit the grid raise InputError. A stop signal is only noted in a flag, which
 * StopSignal hands to whoever asks.
 */
#include "batch/batch_setup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "project/atomic_file.h"
#include "project/field_export.h"
#include "project/project_file.h"

namespace ferlan::batch {

namespace {

// Reads a text file as lines; a file that cannot be opened is an error.
std::vector<std::string> ReadLines(const std::string& path) {
    // Binary mode leaves line ends as they are in the file, so the '\r' of a CR LF file is taken
    // off by hand below.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError("cannot open '" + path + "': " + SystemReason(errno));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // getline ends the loop both at the end of the file and on a read error, and only bad() tells
    // them apart. errno may still be 0 then, so EIO stands in for the reason.
    if (in.bad()) throw InputError("cannot read '" + path + "': " + SystemReason(errno != 0 ? errno : EIO));
    return lines;
}

// The first character above a space decides: '#' makes the line a comment, anything else makes it
// data. An empty line or one of spaces and tabs counts as blank. The unsigned cast keeps bytes
// above 127 from looking like control characters.
bool Blank(const std::string& line) {
    for (char c : line)
        if (static_cast<unsigned char>(c) > ' ') return c == '#';
    return true;
}

// Shifting gives the low byte first whatever the machine's own byte order: 258 becomes the bytes
// 2, 1, 0, 0. The unsigned copy keeps the shifts plain for negative values.
void PutLE32(std::string& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int b = 0; b < 4; ++b) out.push_back(char((u >> (8 * b)) & 0xFF));
}

// memcpy takes the bits of the double as they are, which a pointer cast may not do under the
// aliasing rules. The value 1.0 gives six zero bytes, then F0 and 3F.
void PutLE64(std::string& out, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int b = 0; b < 8; ++b) out.push_back(char((u >> (8 * b)) & 0xFF));
}

// A time step written with a point or a comma, an exponent allowed.
double ParseTimeStep(const std::string& text) {
    double v = 0.0;
    // The comparison is false for NaN as well, so a NaN ends in the error like 0 or a negative
    // step.
    if (TextToFloatEitherSeparator(text, '.', v) && v > 0.0) return v;
    throw UsageError("--dt must be a number above 0 such as 0.001 or 0,001, not '" + text + "'");
}

// A number of the fire curve, written as --dt's. A supply, its growth and
// the time it stops are none of them below 0.
double ParseFireNumber(const std::string& option, const std::string& text) {
    double v = 0.0;
    // Unlike the time step, 0 is accepted, because it has a meaning for each of the three fire
    // options.
    if (TextToFloatEitherSeparator(text, '.', v) && v >= 0.0) return v;
    throw UsageError(option + " must be a number of 0 or more such as 2.5 or 2,5, not '" + text + "'");
}

// The fire curve's options over the numbers the project gave.
void ApplyFireOptions(const Options& o, TModel& m) {
    // The flags decide, not the values: "--fire-end 0" must be able to replace a project's 5, and
    // a test for 0 would drop it.
    if (o.hasFirePeak) m.FirePeak = o.firePeak;
    if (o.hasFireGrowth) m.FireGrowth = o.fireGrowth;
    if (o.hasFireEnd) m.FireEnd = o.fireEnd;
}

// Digits with an optional sign, nothing before or after them (stoll
// alone would skip leading whitespace).
bool WholeNumberText(const std::string& text, long long& v) {
    if (text.empty() || static_cast<unsigned char>(text[0]) <= ' ') return false;
    size_t used = 0;
    try {
        v = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        return false;
    }
    // stoll accepts a number followed by other text, so "12x" converts to 12 but uses only 2 of 3
    // characters and is refused here.
    return used == text.size();
}

// A whole number in lo..hi; `Error` is what a text outside throws.
template <typename Error = UsageError>
long long ParseWhole(const std::string& text, long long lo, long long hi, const std::string& what) {
    long long v = 0;
    // v is compared only after the text has converted. Text that is no number and a number out of
    // range share one message.
    if (!WholeNumberText(text, v) || v < lo || v > hi)
        throw Error(what + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                    ", not '" + text + "'");
    return v;
}

// An option's file name: an empty one names no file.
std::string FileName(const std::string& option, const char* text) {
    if (*text == '\0') throw UsageError(option + " needs a FILE name");
    return text;
}

}  // namespace

std::string ErrorInEnglish(const std::exception& e) {
    // These two kinds already carry the text to show. Project and allocation errors hold a message
    // that must first go through EnglishText, and any other exception falls back to what().
    if (dynamic_cast<const UsageError*>(&e) || dynamic_cast<const StateError*>(&e)) return e.what();
    if (const auto* p = dynamic_cast<const ProjectError*>(&e)) return EnglishText(p->Message);
    if (const auto* a = dynamic_cast<const AllocError*>(&e)) return EnglishText(AllocMessage(*a));
    return e.what();
}

std::string UsageText(const char* program) {
    // The 8 is "usage: " with its 7 characters plus the space after the program name, so the
    // continued lines start under the first bracket. A name of 12 letters gives a pad of 20.
    const std::string pad(std::strlen(program) + 8, ' ');
    return std::string("usage: ") + program + " [--size N1 N2 N3] [--project FILE] [--cells FILE] [--dt VALUE]\n" + pad +
           "[--fire-peak V] [--fire-growth V] [--fire-end V] [--ignite]\n" + pad +
           "[--set FILE] [--save FILE] [--steps N] [--dump FILE]\n" + pad +
           "[--vtk FILE] [--vtk-every N PREFIX] [--probe I J K --csv FILE]\n" + pad +
           "[--hrr FILE] [--checkpoint FILE] [--checkpoint-every N FILE]\n" + pad +
           "[--restart FILE] [--progress] [--quiet]\n" + DeviceUsageText(pad);
}

std::string HelpText(const char* program, const char* what) {
    // The device options' help is spliced in between --restart and --progress, so its text has to
    // keep the same column layout as the lines here.
    return std::string("Usage: ") + program + " [OPTION]...\n" + what + "\n"
    "\n"
    "  --size N1 N2 N3   grid size in cells (default 100 50 50)\n"
    "  --project FILE    load a project file (sizes, time step, cell codes)\n"
    "  --cells FILE      load cell codes, one 'i j k code' line each\n"
    "  --dt VALUE        time step, written with a point or a comma\n"
    "  --fire-peak V     largest fuel supply per unit time to one fire seat\n"
    "                    (0: no fire curve; over the project's value)\n"
    "  --fire-growth V   growth of the supply with the square of the time since\n"
    "                    ignition (0: the peak at once)\n"
    "  --fire-end V      model time after ignition at which the supply stops\n"
    "                    (0: never)\n"
    "  --ignite          light the fire seats of the new calculation and start\n"
    "                    the fire curve\n"
    "  --set FILE        overwrite field values, one 'FIELD i j k value' line each\n"
    "  --save FILE       save the project before the run\n"
    "  --steps N         number of iterations (default 1)\n"
    "  --time SECONDS    SI projects: run to this model time (over --steps)\n"
    "  --dump FILE       write the fields after the run as a binary dump\n"
    "  --vtk FILE        write the fields after the run as a VTK image file (.vti)\n"
    "  --vtk-every N PREFIX\n"
    "                    write PREFIX_000000.vti before the first iteration and\n"
    "                    PREFIX_<iteration>.vti every N iterations, listed with\n"
    "                    their model times in PREFIX.pvd (for ParaView)\n"
    "  --probe I J K     record cell I J K after every iteration (with --csv)\n"
    "  --csv FILE        write the probe's rows as CSV with a point as the decimal\n"
    "                    separator: iteration,time,U1,U2,U3,P,Rho,T,Fuel\n"
    "  --hrr FILE        write the heat release after every iteration as CSV with a\n"
    "                    point as the decimal separator: iteration,time,hrr,fuel,t_max\n"
    "  --checkpoint FILE write the state of the calculation after the run (.zvs)\n"
    "  --checkpoint-every N FILE\n"
    "                    write the state every N iterations, the one before kept\n"
    "                    as FILE.1\n"
    "  --restart FILE    go on from a state file instead of a new calculation (not\n"
    "                    with --project, --size, --cells, --dt or the fire options);\n"
    "                    the iterations continue its count, to the same bits as a\n"
    "                    run that never stopped\n"
    + DeviceHelpText() +
    "  --progress        show the progress line even when stderr is no terminal\n"
    "  --quiet           no progress line, no warnings and no summary: errors only\n"
    "  --help            display this help and exit\n"
    "  --version         output version information and exit\n"
    "\n"
    "Every output file is created before the first iteration: one that cannot be\n"
    "written stops the program before anything runs. On SIGINT or SIGTERM the\n"
    "iteration under way is finished, the state (with --checkpoint or\n"
    "--checkpoint-every) and every output asked for are written, and the program\n"
    "exits with 130 or 143; a signal during the set-up does the same before the\n"
    "first iteration. A second signal ends it at once. An output that fails once\n"
    "the run has begun stops it after the iteration under way; every other output\n"
    "is still written and each failure is told (exit status 2).\n"
    "\n"
    "Exit status is 0 on success, 2 on a usage error or a file that cannot be\n"
    "read or written, 3 when an iteration left a value that is not finite (the\n"
    "run still goes to its end and writes its outputs), 130 and 143 when stopped\n"
    "by SIGINT and SIGTERM.\n";
}

// Each branch leaves `a` on the last value it used and the loop steps past it. An option given
// twice keeps its last value, except that --device and --event lines add up. Clashes are tested
// after the loop because the options may come in any order.
Options ParseArgs(int argc, char** argv, const char* program, const char* what) {
    Options o;
    auto need = [&](int& a, int count) {
        // This runs before any value is read, so no branch reaches past the end of argv. With argc
        // 5 and --size at 2, 2 + 3 >= 5 throws, since only two values follow.
        if (a + count >= argc) throw UsageError(std::string(argv[a]) + " needs " + std::to_string(count) + " value(s)");
    };
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--size") {
            need(a, 3);
            // The sizes have defaults, so this flag is what shows later that --size was given, as
            // the check against --restart needs.
            o.hasSize = true;
            o.n1 = int32_t(ParseWhole(argv[++a], 1, kMaxCells, "N1"));
            o.n2 = int32_t(ParseWhole(argv[++a], 1, kMaxCells, "N2"));
            o.n3 = int32_t(ParseWhole(argv[++a], 1, kMaxCells, "N3"));
        } else if (arg == "--project") {
            need(a, 1);
            o.project = FileName(arg, argv[++a]);
        } else if (arg == "--cells") {
            need(a, 1);
            o.cells = FileName(arg, argv[++a]);
        } else if (arg == "--set") {
            need(a, 1);
            o.set = FileName(arg, argv[++a]);
        } else if (arg == "--dt") {
            need(a, 1);
            o.dt = ParseTimeStep(argv[++a]);
            o.hasDt = true;
        } else if (arg == "--fire-peak" || arg == "--fire-growth" || arg == "--fire-end") {
            need(a, 1);
            const double v = ParseFireNumber(arg, argv[++a]);
            // The comma joins the value and its flag into one statement, so both belong to the
            // same branch without braces.
            if (arg == "--fire-peak")
                o.firePeak = v, o.hasFirePeak = true;
            else if (arg == "--fire-growth")
                o.fireGrowth = v, o.hasFireGrowth = true;
            else
                o.fireEnd = v, o.hasFireEnd = true;
        } else if (arg == "--hrr") {
            need(a, 1);
            o.hrr = argv[++a];
            if (o.hrr.empty()) throw UsageError("--hrr needs a FILE name");
        } else if (arg == "--ignite") {
            o.ignite = true;
        } else if (arg == "--save") {
            need(a, 1);
            o.save = FileName(arg, argv[++a]);
        } else if (arg == "--steps") {
            need(a, 1);
            // 0 is accepted here, unlike for the intervals of the --*-every options, which start
            // at 1 because they are used as steps between outputs.
            o.steps = ParseWhole(argv[++a], 0, 1000000000, "--steps");
        } else if (arg == "--time") {
            // SI projects: run to this model time in seconds.
            need(a, 1);
            const std::string text = argv[++a];
            // Written as "not >= 0" so that a NaN is refused too, which "< 0" would let through.
            if (!TextToFloatEitherSeparator(text, '.', o.time) || !(o.time >= 0.0))
                throw UsageError("--time must be a number of seconds, 0 or above, such as 60 or 2.5, not '" + text + "'");
            o.hasTime = true;
        } else if (arg == "--dump") {
            need(a, 1);
            o.dump = FileName(arg, argv[++a]);
        } else if (arg == "--vtk") {
            need(a, 1);
            o.vtk = argv[++a];
            if (o.vtk.empty()) throw UsageError("--vtk needs a FILE name");
        } else if (arg == "--vtk-every") {
            need(a, 2);
            o.vtkEvery = ParseWhole(argv[++a], 1, 1000000000, "N of --vtk-every");
            o.vtkPrefix = argv[++a];
            if (o.vtkPrefix.empty()) throw UsageError("--vtk-every needs a PREFIX for its file names");
        } else if (arg == "--probe") {
            need(a, 3);
            // The range is the grid's, known once the plan is read.
            static const char* const kAxes[3] = {"I", "J", "K"};
            for (int axis = 0; axis < 3; ++axis) {
                // The text itself is stored and the converted number is dropped. This pass only
                // refuses what is not a whole number, and ProbeCell converts the text again
                // against the grid.
                std::string& text = o.probeText[axis] = argv[++a];
                long long v = 0;
                if (!WholeNumberText(text, v))
                    throw UsageError(std::string(kAxes[axis]) + " of --probe must be a whole number, not '" + text + "'");
            }
            o.hasProbe = true;
        } else if (arg == "--csv") {
            need(a, 1);
            o.csv = argv[++a];
            if (o.csv.empty()) throw UsageError("--csv needs a FILE name");
        } else if (arg == "--checkpoint") {
            need(a, 1);
            o.checkpoint = argv[++a];
            if (o.checkpoint.empty()) throw UsageError("--checkpoint needs a FILE name");
        } else if (arg == "--checkpoint-every") {
            need(a, 2);
            o.checkpointEvery = ParseWhole(argv[++a], 1, 1000000000, "N of --checkpoint-every");
            o.checkpointEveryFile = argv[++a];
            if (o.checkpointEveryFile.empty()) throw UsageError("--checkpoint-every needs a FILE name");
        } else if (arg == "--restart") {
            need(a, 1);
            o.restart = argv[++a];
            if (o.restart.empty()) throw UsageError("--restart needs a FILE name");
        } else if (arg == "--progress") {
            o.progress = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (ParseDeviceOption(argc, argv, a, o.devices, program)) {
        } else if (arg == "--help" || arg == "-h") {
            // Help is printed as soon as it is reached: a bad option before it throws first, while
            // anything after it is not looked at.
            std::cout << HelpText(program, what);
            std::exit(0);
        } else if (arg == "--version") {
            std::cout << program << " (Ферлан) " FERLAN_VERSION "\n";
            std::exit(0);
        } else {
            throw UsageError("unknown argument '" + arg + "'");
        }
    }
    // The two options need each other, so each is refused without the other.
    if (o.hasProbe && o.csv.empty()) throw UsageError("--probe needs --csv FILE to write the probe's fields to");
    if (!o.hasProbe && !o.csv.empty()) throw UsageError("--csv needs --probe I J K to name the cell it records");
    if (!o.restart.empty()) {
        // The state holds the plan, the time step and the fire curve: a run
        // that changed them would not go on as the saved run would have.
        const std::pair<bool, const char*> clashes[] = {
            {!o.project.empty(), "--project"}, {o.hasSize, "--size"},           {!o.cells.empty(), "--cells"},
            {o.hasDt, "--dt"},                 {o.hasFirePeak, "--fire-peak"},  {o.hasFireGrowth, "--fire-growth"},
            {o.hasFireEnd, "--fire-end"}};
        // The first clash in the table's order is the one named, whatever the order on the command
        // line. --set and --ignite are not in the table, since they act on a restored state as
        // well.
        for (const auto& [given, name] : clashes)
            if (given) throw UsageError(std::string("--restart and ") + name + " cannot be given together: the state holds the calculation");
    }
    CheckDeviceOptions(o.devices, !o.restart.empty());
    if (o.progress && o.quiet) throw UsageError("--progress and --quiet cannot be given together");
    return o;
}

// "i j k code" per line.
void LoadCells(TModel& m, const std::string& path) {
    // Lines take effect as they are read: a later line for the same cell wins, and a bad line
    // throws with the earlier ones already stored in the model.
    const auto lines = ReadLines(path);
    for (size_t n = 0; n < lines.size(); ++n) {
        if (Blank(lines[n])) continue;
        std::istringstream s(lines[n]);
        long long i, j, k, code;
        std::string extra;
        // Reading a further word has to fail, so "1 2 3 4 5" is refused. When the numbers
        // themselves cannot be read, !ok ends the test below before any of them is compared.
        const bool ok = static_cast<bool>(s >> i >> j >> k >> code) && !(s >> extra);
        if (!ok || i < 1 || i > m.N1 || j < 1 || j > m.N2 || k < 1 || k > m.N3 || code < 0 || code > 255)
            throw InputError(path + ":" + std::to_string(n + 1) + ": expected 'i j k code' with 1 <= i <= " +
                             std::to_string(m.N1) + ", 1 <= j <= " + std::to_string(m.N2) + ", 1 <= k <= " +
                             std::to_string(m.N3) + " and code 0..255, got '" + lines[n] + "'");
        m.Cells(int32_t(i), int32_t(j), int32_t(k)) = uint8_t(code);
    }
    // Set once after the loop, even if the file held nothing but comments.
    m.CellsChanged = true;
}

void ForEachSetValue(const std::string& path, int32_t n1, int32_t n2, int32_t n3,
                     const std::function<void(int field, int32_t i, int32_t j, int32_t k, double v)>& put) {
    // The sizes come as arguments and each value goes to `put`, so this reader needs no model.
    // `put` is called line by line, which means that the lines before a bad one have already been
    // handed over when the error is thrown.
    const auto lines = ReadLines(path);
    for (size_t n = 0; n < lines.size(); ++n) {
        if (Blank(lines[n])) continue;
        std::istringstream s(lines[n]);
        std::string field, value, extra;
        long long i, j, k;
        const bool ok = static_cast<bool>(s >> field >> i >> j >> k >> value) && !(s >> extra);
        // A line that did not split into five words gets -1 without a lookup, and an unknown field
        // name has to give a negative number as well.
        const int f = ok ? DumpedFieldNamed(field) : -1;
        double v = 0;
        // The value is read as a word and converted with a point as the separator, apart from the
        // stream's own number reading.
        const bool number = ok && TextToFloat(value, '.', v);
        if (!ok || f < 0 || !number || i < 1 || i > n1 || j < 1 || j > n2 || k < 1 || k > n3)
            throw InputError(path + ":" + std::to_string(n + 1) +
                             ": expected 'FIELD i j k value' (FIELD one of " + DumpedFieldList() +
                             ", indices inside the grid, value like 12.5), got '" + lines[n] + "'");
        put(f, int32_t(i), int32_t(j), int32_t(k), v);
    }
}

void LoadSet(TModel& m, const std::string& path) {
    // Indices start at 1 and were checked against the model's own sizes, so they go straight to
    // the field. For a cell named twice the last line stands.
    ForEachSetValue(path, m.N1, m.N2, m.N3,
                    [&](int f, int32_t i, int32_t j, int32_t k, double v) { FieldOf(m, f)(i, j, k) = v; });
}

// A new calculation: the fuel seed is placed by the reset's cell conditions.
void NewCalculation(TModel& m) {
    // This must come before ResetFields, which acts on it.
    m.SeedFuel = 1;
    ResetFields(m);
}

void RefuseIrregularState(const std::string& path) {
    // stat() opens nothing: open() on a FIFO without a writer would wait
    // for one. The reader says the same of any other file it cannot read
    // through.
    struct stat st {};
    // A path that stat cannot look up and a directory both pass, leaving the error to the reader.
    // stat follows symbolic links, so a link to a regular file passes too.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw StateError(StateError::kNotState, path, "");
}

// Call this only once the grid has its final size. "--probe 101 1 1" gets through ParseArgs, but
// on a grid with N1 = 100 it fails here.
Probe ProbeCell(const Options& o, const TModel& m) {
    Probe p;
    // The arguments were well formed: a cell outside the grid is the
    // plan's matter, no misuse of the options.
    p.i = int32_t(ParseWhole<InputError>(o.probeText[0], 1, m.N1, "I of --probe"));
    p.j = int32_t(ParseWhole<InputError>(o.probeText[1], 1, m.N2, "J of --probe"));
    p.k = int32_t(ParseWhole<InputError>(o.probeText[2], 1, m.N3, "K of --probe"));
    return p;
}

namespace {

void ReadProjectOption(const Options& o, TModel& m, char sep, std::vector<std::string>* warnings) {
    if (o.project.empty()) return;
    std::ifstream in(o.project, std::ios::binary);
    if (!in) throw InputError("cannot open '" + o.project + "': " + SystemReason(errno));
    // Collects the project lines that were passed over; they do not stop the load and are told
    // only when the caller gave a list for warnings.
    TSkippedLines skipped;
    // ProjectError is caught first and by a non-const reference, because PlaceMessage changes its
    // Message in place. The second handler takes other standard exceptions, such as a failed
    // allocation.
    try {
        ReadProject(in, m, sep, &skipped);
    } catch (ProjectError& e) {
        // "FILE:LINE: what is wrong", or "'FILE': not a project file".
        PlaceMessage(e.Message, o.project, 0);
        throw InputError(EnglishText(e.Message));
    } catch (const std::exception& e) {
        throw InputError(o.project + ": " + e.what());
    }
    if (warnings)
        for (const std::string& line : skipped.Lines)
            warnings->push_back(o.project + ":" + line + ": skipped, the value is not a number in range");
}

}  // namespace

// Follows the order of a new calculation in SetUpModel, but leaves out the field reset, --ignite
// and --set, and does not look at --restart. Skipped project lines are not reported from here.
Probe SetUpPlan(const Options& o, TModel& plan, char sep) {
    // The codes the program's start-up gives: the outer faces as sources.
    plan.PlanOnly = true;
    plan.N1 = o.n1, plan.N2 = o.n2, plan.N3 = o.n3;
    AllocateGrid(plan);
    // Clearing comes before marking, since the other way round would wipe the codes of the outer
    // faces.
    ClearCells(plan);
    MarkOuterBoundary(plan);
    plan.dT = kDefaultTimeStep;
    ReadProjectOption(o, plan, sep, nullptr);
    Probe probe;
    // The project may bring its own sizes, so the probe is checked after it and not against
    // --size.
    if (o.hasProbe) probe = ProbeCell(o, plan);
    if (!o.cells.empty()) LoadCells(plan, o.cells);
    if (o.hasDt) plan.dT = o.dt;
    ApplyFireOptions(o, plan);
    return probe;
}

// `run` is filled only on a restart and is left as it was for a new calculation. `warnings` may be
// null, which drops the warnings but changes nothing else.
Probe SetUpModel(const Options& o, TModel& m, char sep, std::vector<std::string>* warnings, TRunState* run) {
    Probe probe;
    if (!o.restart.empty()) {
        TRunState restored;
        try {
            // The check has to come before the load, which opens the file.
            RefuseIrregularState(o.restart);
            LoadStateFile(o.restart, m, restored);
        } catch (const StateError& e) {
            throw InputError(e.what());
        }
        // Copied only after a successful load, so a failed one leaves the caller's state
        // untouched.
        if (run) *run = restored;
        if (o.hasProbe) probe = ProbeCell(o, m);
    } else {
        // The state the program's start-up gives, with the time step the
        // settings field starts with.
        StartUpModel(m, o.n1, o.n2, o.n3, kDefaultTimeStep);
        ReadProjectOption(o, m, sep, warnings);
        // The grid is final from here on.
        if (o.hasProbe) probe = ProbeCell(o, m);
        // Cells, time step and fire values go over the project's, so they must follow it. They
        // must also come before NewCalculation, which fills the fields according to the cell
        // codes.
        if (!o.cells.empty()) LoadCells(m, o.cells);
        if (o.hasDt) m.dT = o.dt;
        ApplyFireOptions(o, m);
        NewCalculation(m);
    }
    // Ignite runs whenever it is asked for, with or without a warnings list, because it stands
    // before that test. A result of 0 gives a warning and not an error.
    if (o.ignite && Ignite(m) == 0 && warnings)
        warnings->push_back("--ignite: the grid has no fire seat inside its outer cells, nothing was lit");
    // Last of all, so the values given by the user are not overwritten by the reset or the
    // ignition. It applies to a restored state as well.
    if (!o.set.empty()) LoadSet(m, o.set);
    return probe;
}

void WriteHeatCsvHeader(std::ostream& out) { out << "iteration,time,hrr,fuel,t_max\n"; }

void WriteHeatCsvRow(std::ostream& out, long long iteration, double dT, double heat, double fuel, double tMax) {
    // Built as text: a stream's locale could group the digits of a number.
    const double time = static_cast<double>(iteration) * dT;
    // `heat` is the amount for one iteration and the column is a rate: heat 2 with dT 0.5 gives 4.
    // A dT of 0 gives 0 here, as dividing would leave an infinity or NaN in the file.
    const double hrr = dT == 0.0 ? 0.0 : heat / dT;
    std::string row = std::to_string(iteration);
    // The order must match the columns named in WriteHeatCsvHeader.
    for (double v : {time, hrr, fuel, tMax}) {
        row += ',';
        row += RoundTripText(v);
    }
    row += '\n';
    out.write(row.data(), std::streamsize(row.size()));
}

// The header is 20 bytes: 8 characters of file mark, then three sizes of 4 bytes each.
std::string DumpHeader(int32_t n1, int32_t n2, int32_t n3) {
    std::string data = "FERLDMP1";
    PutLE32(data, n1);
    PutLE32(data, n2);
    PutLE32(data, n3);
    return data;
}

// Within a plane k runs fastest, then j. The values are added to what `out` already holds, so the
// caller clears it; a plane of 50 by 50 cells adds 20000 bytes.
void AppendDumpPlane(std::string& out, const TMatrix& f, int32_t i, int32_t n2, int32_t n3) {
    for (int32_t j = 1; j <= n2; ++j)
        for (int32_t k = 1; k <= n3; ++k) PutLE64(out, f(i, j, k));
}

// Writes the dump to a temporary file beside the target and renames it, so
// nothing half-written ever stands under the dump's name.
void WriteDump(const TModel& m, std::ostream& out) {
    // This form writes straight to the stream it is given. The fields follow the header one after
    // another, each as its planes of rising i, so a reader must loop over field, i, j, k in that
    // order.
    out << DumpHeader(m.N1, m.N2, m.N3);
    std::string plane;
    for (int f = 0; f < kDumpedFields; ++f)
        for (int32_t i = 1; i <= m.N1; ++i) {
            // One buffer is reused for every plane, so only a single plane is held as text beside
            // the model.
            plane.clear();
            AppendDumpPlane(plane, FieldOf(m, f), i, m.N2, m.N3);
            out.write(plane.data(), std::streamsize(plane.size()));
        }
}

void WriteDump(const TModel& m, const std::string& path) {
    try {
        // The lambda calls the stream form above; this one adds the file handling and turns a file
        // error into an InputError.
        SaveFileAtomically(path, [&](std::ostream& out) { WriteDump(m, out); });
    } catch (const ProjectError& e) {
        throw InputError(FileErrorInEnglish(e));
    }
}


namespace {

// A volatile sig_atomic_t is the kind of object a signal handler may write while the program reads
// it. 0 means that no signal has come.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int sig) {
    // The first signal is only recorded, so the work under way can finish. A second one ends the
    // process at once with 128 plus its number, 130 for SIGINT (2) and 143 for SIGTERM (15). _exit
    // runs no destructors, which is why the temporary files are removed by an explicit call before
    // it.
    if (gStopSignal != 0) {
        RemoveTemporaryFilesNow();
        _exit(128 + sig);
    }
    gStopSignal = sig;
}

}  // namespace

void InstallStopHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    // Nothing more is blocked while the handler runs, so the other stop signal can still get
    // through.
    sigemptyset(&sa.sa_mask);
    // Lets a read or write that the signal interrupted carry on where the system supports it, so
    // that it does not fail with EINTR and look like a file error.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// Gives 0 until a stop signal comes and that signal's number from then on, as nothing here sets
// the flag back.
int StopSignal() { return gStopSignal; }

}  // namespace ferlan::batch
