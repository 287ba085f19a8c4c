// The view's codes by their numbers, for the tests' tables of cases. The
// tables list view directions, slice filters and display sets by the
// numbers they have always had, codes without a meaning among them (5,
// 65535, ...); a column of one of these types takes such a number, or a
// named code, and gives the code where the program wants one. Only the
// tables convert so: the program's own code never turns a number into a
// code of the wrong kind.
#pragma once

#include <cstdint>
#include <ostream>
#include <type_traits>

#include "view/view_state.h"

namespace ferlan::support {

template <class TCode>
class TCodeNumber {
public:
    constexpr TCodeNumber(int n) : N_(uint16_t(n)) {}
    constexpr TCodeNumber(TCode c) : N_(Number(c)) {}
    constexpr operator TCode() const { return TCode(N_); }
    constexpr operator int() const { return N_; }
    constexpr TCode Code() const { return TCode(N_); }

private:
    static constexpr uint16_t Number(TCode c) {
        if constexpr (std::is_enum_v<TCode>)
            return uint16_t(c);
        else
            return c.Bits();
    }
    uint16_t N_;
};

using TViewNumber = TCodeNumber<TViewMode>;    // a view direction
using TSliceNumber = TCodeNumber<TSliceMode>;  // a slice filter
using TShowNumber = TCodeNumber<TShowFlags>;   // a display set

template <class TCode>
std::ostream& operator<<(std::ostream& out, TCodeNumber<TCode> c) {
    return out << int(c);
}

}  // namespace ferlan::support

namespace ferlan {

// How a failed comparison prints the codes: by their numbers.
inline void PrintTo(TViewMode c, std::ostream* out) { *out << "view " << int(c); }
inline void PrintTo(TSliceMode c, std::ostream* out) { *out << "slice " << int(c); }
inline void PrintTo(TShowFlags c, std::ostream* out) { *out << "display set " << c.Bits(); }

}  // namespace ferlan::support
