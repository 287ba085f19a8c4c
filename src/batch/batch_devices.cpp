/*
 * Turns the device and event options into model entries, and a run's trips, events and device
 * values into CSV rows and spoken lines. Option text is gathered into DeviceOptions, checked as a
 * whole once all of it is read, and then handed line by line to the project's own device and event
 * readers. TDeviceRecords owns the device run and up to two output files, and a file that is not
 * wanted is a null pointer that the writing methods pass over. Construction binds the model's
 * devices, Start gives them their first state and writes the headers, rows follow during the run,
 * and Commit closes the sequence.
 */
#include "batch/batch_devices.h"

#include <cmath>
#include <cstring>
#include <ostream>

#include "batch/batch_setup.h"
#include "project/device_section.h"
#include "project/field_export.h"
#include "project/message.h"
#include "project/project_file.h"

namespace ferlan::batch {

namespace {

// stoll stops quietly at the first character it cannot use, so the count of characters used is
// compared with the length: "12x" uses 2 of 3 and is refused. Text without digits and numbers too
// large for long long throw inside stoll. Both end in the same message as a number out of range.
long long WholeValue(const std::string& text, long long lo, long long hi, const std::string& what) {
    size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || v < lo || v > hi)
        throw UsageError(what + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                         ", not '" + text + "'");
    return v;
}

// The check follows each write, so a failure the stream has noticed is raised at that row and does
// not wait for Commit.
void Write(TAtomicFile& file, const std::string& text) {
    file.Stream().write(text.data(), std::streamsize(text.size()));
    file.ThrowIfFailed();
}

}  // namespace

// An argument of another name returns false before `a` moves, so the caller can try it elsewhere.
// A match leaves `a` on the value, not past it: with "--devc" at 3 it returns with `a` at 4, and
// the caller's own loop step goes on to 5.
bool ParseDeviceOption(int argc, char** argv, int& a, DeviceOptions& d, const char* program) {
    const std::string arg = argv[a];
    if (arg != "--devc" && arg != "--devc-every" && arg != "--devc-log" && arg != "--device" && arg != "--event")
        return false;
    (void)program;
    if (a + 1 >= argc) throw UsageError(arg + " needs 1 value(s)");
    const std::string value = argv[++a];
    if (arg == "--devc") {
        if (value.empty()) throw UsageError("--devc needs a FILE name");
        d.devc = value;
    } else if (arg == "--devc-log") {
        if (value.empty()) throw UsageError("--devc-log needs a FILE name");
        d.devcLog = value;
    } else if (arg == "--devc-every") {
        d.devcEvery = WholeValue(value, 1, 1000000000, "N of --devc-every");
        d.hasDevcEvery = true;
    } else if (arg == "--device") {
        d.devices.push_back(value);
    } else {
        // Only --event can reach this branch, since the test at the top lets just five names
        // through.
        d.events.push_back(value);
    }
    return true;
}

void CheckDeviceOptions(const DeviceOptions& d, bool restart) {
    // The flag is needed because devcEvery starts at 1, so "--devc-every 1" could not be told from
    // the option being absent.
    if (d.hasDevcEvery && d.devc.empty()) throw UsageError("--devc-every needs --devc FILE to write the rows to");
    // When both kinds of line were given, the message names --device.
    if (restart && (!d.devices.empty() || !d.events.empty()))
        throw UsageError(std::string("--restart and ") + (d.devices.empty() ? "--event" : "--device") +
                         " cannot be given together: the state holds the calculation's devices and events");
}

std::string DeviceUsageText(const std::string& pad) {
    return pad + "[--device LINE] [--event LINE] [--devc FILE] [--devc-every N]\n" + pad + "[--devc-log FILE]\n";
}

std::string DeviceHelpText() {
    return "  --device LINE     add a device after the project's, in the project's syntax:\n"
           "                    NAME QUANTITY I J K [trip V up|down] [lag TAU], or\n"
           "                    NAME QUANTITY I1 J1 K1 I2 J2 K2 STAT [...]\n"
           "  --event LINE      add an event after the project's: at TIME ACTION or\n"
           "                    on NAME ACTION (code C I1 J1 K1 I2 J2 K2, open ..., wall ...,\n"
           "                    fire-stop, stop)\n"
           "  --devc FILE       write every device's value after every iteration as CSV:\n"
           "                    iteration,time,NAME1,NAME2,...\n"
           "  --devc-every N    only the rows of the iterations divisible by N\n"
           "  --devc-log FILE   write the trips and events as they happen as CSV:\n"
           "                    iteration,time,kind,name\n";
}

void AddDeviceLines(const DeviceOptions& d, TModel& m, char sep) {
    // A reader's error is rethrown with the option and the offending line in front, which tells
    // the user which of several repeated options was wrong.
    auto add = [&](const char* option, const std::string& line, bool device) {
        try {
            if (device)
                AddDeviceLine(m, line, sep);
            else
                AddEventLine(m, line, sep);
        } catch (const ProjectError& e) {
            throw InputError(std::string(option) + " '" + line + "': " + EnglishText(e.Message));
        }
    };
    // Devices go in before events whatever their order on the command line, so an "on NAME" event
    // finds a device whose --device stood after it.
    for (const std::string& line : d.devices) add("--device", line, true);
    for (const std::string& line : d.events) add("--event", line, false);
}

std::string DeviceNumberText(double v) { return std::isnan(v) ? std::string("nan") : RoundTripText(v); }

std::string DevcHeader(const std::vector<TDeviceDef>& devices) {
    std::string s = "iteration,time";
    for (const TDeviceDef& d : devices) s += ',' + d.Name;
    return s + '\n';
}

// The time is a product and not a running sum, so rounding does not pile up over a long run:
// iteration 8 with dT 0.25 gives 2.
std::string DevcRow(long long iteration, double dT, const std::vector<double>& values) {
    return DevcRowAt(iteration, double(iteration) * dT, values);
}

// The values carry no names here, so they must come in the order of the devices given to
// DevcHeader for the columns to match.
std::string DevcRowAt(long long iteration, double time, const std::vector<double>& values) {
    std::string s = std::to_string(iteration) + ',' + DeviceNumberText(time);
    for (double v : values) s += ',' + DeviceNumberText(v);
    return s + '\n';
}

std::string DevcLogHeader() { return "iteration,time,kind,name\n"; }

std::string DevcLogRow(long long iteration, double dT, bool trip, const std::string& name) {
    return DevcLogRowAt(iteration, double(iteration) * dT, trip, name);
}

std::string DevcLogRowAt(long long iteration, double time, bool trip, const std::string& name) {
    return std::to_string(iteration) + ',' + DeviceNumberText(time) + (trip ? ",trip," : ",event,") + name + '\n';
}

TDeviceRecords::TDeviceRecords(const DeviceOptions& d, const TModel& m, std::function<void(const std::string&)> say,
                               bool files)
    : every_(d.devcEvery), asked_(!d.devc.empty() || !d.devcLog.empty()), say_(std::move(say)) {
    run_.Bind(m);
    if (files && !d.devc.empty()) devc_ = std::make_unique<TAtomicFile>(d.devc);
    if (files && !d.devcLog.empty()) log_ = std::make_unique<TAtomicFile>(d.devcLog);
}

void TDeviceRecords::Start(const TModel& m, const TDeviceRunState* restored) {
    if (restored)
        run_.Restore(*restored);
    else
        run_.Start(m);
    // Headers are written for a restored run too, so its files start with their column names like
    // those of a new run.
    WriteHeaders();
}

void TDeviceRecords::Start(const std::vector<double>& values, const TDeviceRunState* restored) {
    if (restored)
        run_.Restore(*restored);
    else
        run_.Start(values);
    WriteHeaders();
}

void TDeviceRecords::WriteHeaders() {
    if (devc_) Write(*devc_, DevcHeader(run_.Devices()));
    if (log_) Write(*log_, DevcLogHeader());
}

void TDeviceRecords::Tell(const std::vector<TDeviceHappening>& happened, size_t from, double dT) {
    for (size_t n = from; n < happened.size(); ++n) {
        const TDeviceHappening& h = happened[n];
        // Index counts from 0. A trip uses it to look up the device's name, while an event is
        // known by its number counted from 1, so Index 0 is written as "1".
        const std::string name = h.Trip ? run_.Devices()[size_t(h.Index)].Name : std::to_string(h.Index + 1);
        if (log_) Write(*log_, DevcLogRow(h.Iteration, dT, h.Trip, name));
        if (say_) {
            const std::string when =
                " after iteration " + std::to_string(h.Iteration) + " (t = " + DeviceNumberText(double(h.Iteration) * dT) + ")";
            say_(h.Trip ? "device " + name + " tripped" + when : "event " + name + " happened" + when);
        }
    }
}

// Every entry told gets the one `time` passed in, but the iteration number still comes from the
// entry itself. With `from` 3 and five entries, only entries 3 and 4 are told.
void TDeviceRecords::TellAt(const std::vector<TDeviceHappening>& happened, size_t from, double time,
                            const char* unit) {
    for (size_t n = from; n < happened.size(); ++n) {
        const TDeviceHappening& h = happened[n];
        const std::string name = h.Trip ? run_.Devices()[size_t(h.Index)].Name : std::to_string(h.Index + 1);
        if (log_) Write(*log_, DevcLogRowAt(h.Iteration, time, h.Trip, name));
        if (say_) {
            const std::string when = " after " + std::string(unit) + ' ' + std::to_string(h.Iteration) +
                                     " (t = " + DeviceNumberText(time) + ")";
            say_(h.Trip ? "device " + name + " tripped" + when : "event " + name + " happened" + when);
        }
    }
}

void TDeviceRecords::Row(long long done, double dT) {
    // With every_ at 10 the rows are those of 0, 10, 20 and so on. every_ must not be 0: it starts
    // at 1 and the option accepts nothing lower.
    if (devc_ && done % every_ == 0) Write(*devc_, DevcRow(done, dT, run_.State().Reported));
}

void TDeviceRecords::RowAt(long long done, double time) {
    if (devc_ && done % every_ == 0) Write(*devc_, DevcRowAt(done, time, run_.State().Reported));
}

// With both pointers null, later calls to the row, log and Commit methods skip the files, while
// say_ goes on receiving its lines.
void TDeviceRecords::DropFiles() {
    devc_.reset();
    log_.reset();
}

void TDeviceRecords::Commit() {
    if (devc_) devc_->Commit();
    if (log_) log_->Commit();
}

}  // namespace ferlan::batch
