// The process locale switched for a test: the C library's (setlocale, what
// printf and strtod follow) and the C++ global one (what new streams take),
// both put back when the object goes. The solver only, no Qt.
#pragma once

#include <locale.h>

#include <clocale>
#include <locale>
#include <string>

namespace ferlan::support {

// Whether the C library has the locale, i.e. it has been generated here.
inline bool LocaleInstalled(const char* name) {
    const locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return false;
    freelocale(loc);
    return true;
}

// Every category of both locales set to `name` (which must be installed)
// for the life of the object.
class TProcessLocale {
public:
    explicit TProcessLocale(const char* name)
        : savedC_(std::setlocale(LC_ALL, nullptr)), savedCpp_(std::locale()) {
        std::setlocale(LC_ALL, name);
        std::locale::global(std::locale(name));
    }
    TProcessLocale(const TProcessLocale&) = delete;
    TProcessLocale& operator=(const TProcessLocale&) = delete;
    ~TProcessLocale() {
        std::locale::global(savedCpp_);
        std::setlocale(LC_ALL, savedC_.c_str());
    }

private:
    std::string savedC_;
    std::locale savedCpp_;
};

}  // namespace ferlan::support
