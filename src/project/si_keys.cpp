/*
 * Turns the SI settings of a model into project lines and back. The key names stand in three
 * places, the recogniser, the chain of branches and the writer, so a new key has to go into all of
 * them. Only the "Model" key sets the flag that makes the writer give any text; the numeric keys
 * store their values whether it is set or not.
 */
#include "project/si_keys.h"

#include "project/project_file.h"

namespace ferlan {

bool IsSiProjectKey(std::string_view key) {
    for (const char* k : {"Model", "CellSize", "AmbientTemperature", "RadiativeFraction", "SootYield", "VentSpeed"})
        if (key == k) return true;
    return false;
}

bool ApplySiProjectKey(TModel& m, std::string_view key, const std::string& value, char sep) {
    if (key == "Model") {
        if (value != "SI") return false;
        m.Si.Si = true;
        return true;
    }
    double v = 0.0;
    if (!TextToFloatEitherSeparator(value, sep, v)) return false;
    if (key == "CellSize") {
        // Negated so that NaN, which fails every comparison, is refused too; the range tests below
        // work alike.
        if (!(v > 0.0)) return false;
        m.Si.CellSize = v;
    } else if (key == "AmbientTemperature") {
        if (!(v > -273.15)) return false;
        m.Si.AmbientTemperature = v;
    } else if (key == "RadiativeFraction") {
        if (!(v >= 0.0 && v <= 1.0)) return false;
        m.Si.RadiativeFraction = v;
    } else if (key == "SootYield") {
        if (!(v >= 0.0)) return false;
        m.Si.SootYield = v;
    } else if (key == "VentSpeed") {
        m.Si.VentSpeed = v;
    } else {
        return false;
    }
    return true;
}

std::string SiProjectText(const TModel& m, char sep) {
    if (!m.Si.Si) return std::string();
    const char* eol = "\r\n";
    std::string s = std::string("Model = SI") + eol;
    s += "CellSize = " + FormatFloat(m.Si.CellSize, sep) + eol;
    s += "AmbientTemperature = " + FormatFloat(m.Si.AmbientTemperature, sep) + eol;
    s += "RadiativeFraction = " + FormatFloat(m.Si.RadiativeFraction, sep) + eol;
    s += "SootYield = " + FormatFloat(m.Si.SootYield, sep) + eol;
    s += "VentSpeed = " + FormatFloat(m.Si.VentSpeed, sep) + eol;
    return s;
}

}  // namespace ferlan
