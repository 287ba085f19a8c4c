// Texts about a running calculation that the window and the headless
// runner share: the run readout and the overflow message. No Qt.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "solver/model.h"

namespace ferlan {

// The model time of a run: the sum of the time steps of its iterations,
// compensated, so that 1200 steps of 0.001 read 1.2 and not the
// 1.19999999999999 that a plain running sum drifts to.
class TModelClock {
public:
    void Add(double dT) {
        const double t = sum_ + dT;
        // Neumaier: keep what the rounding of the sum lost.
        carry_ += std::abs(sum_) >= std::abs(dT) ? (sum_ - t) + dT : (dT - t) + sum_;
        sum_ = t;
    }
    // `n` steps of `dT` (above 0 and finite): the clock n calls of Add
    // leave, to the bit, in a time that does not grow with n (a state of a
    // long run is continued at once).
    void AddRepeated(double dT, int64_t n);
    double Time() const { return sum_ + carry_; }
    void Reset() { sum_ = carry_ = 0.0; }

    friend bool operator==(const TModelClock&, const TModelClock&) = default;

private:
    double sum_ = 0.0, carry_ = 0.0;
};

// A number in the format of the dT line (FormatFloat) with `digits` (1 to
// 17) significant digits instead of 15: fixed notation when the value is 0
// or its decimal exponent lies in -4 .. digits - 1, else d.dddE-x; no
// trailing zeros. With 15 digits it is FormatFloat's text.
std::string FormatSignificant(double v, int digits, char sep);
// The digits the window shows of a value that changes with every
// iteration (the readout's Q, the probe); the tool tip holds all of them.
constexpr int kShortDigits = 6;

// "Итерация N · t = T · Q = H · R ит/с": N iterations since the last new
// calculation, T the model time (the sum of dT over them) and H the heat
// release rate of the last iteration, both in the format of the dT line (H
// with `heatDigits` significant digits), R whole iterations per second.
std::string RunReadout(uint64_t iterations, double modelTime, double heatRate, int64_t rate, char sep,
                       int heatDigits = 15);

// "dT = D": the time step in force, in the format of the dT line; the
// readout ends with it while the settings page holds a step not applied.
std::string StepInForce(double dT, char sep);

// The message of the first iteration whose fields hold a value that is not
// finite: the iteration, the field and the cell (x=i; y=j; z=k as the
// probe names cells), the value, and the advice to take a smaller time step
// than dT. Ends with a full stop.
std::string OverflowMessage(uint64_t iteration, const TNonFinite& at, double dT, char sep);
// The same in English, for the batch runners (the window's English reads the
// same): "Overflow at iteration N: T = INF in cell x=i; y=j; z=k. Take a
// smaller time step (now dT)."
std::string OverflowMessageInEnglish(uint64_t iteration, const TNonFinite& at, double dT, char sep);

}  // namespace ferlan
