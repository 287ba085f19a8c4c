// What a project says about its devices and events, as plain data: the
// lines of its "Devices" and "Events" sections once read. The model keeps
// them (so that every reader and writer of a project carries them along);
// what they mean and how they are read, written and followed during a
// calculation is devices/devices.h's. No dependencies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ferlan {

// What a device measures: one of the dumped fields (the field table's
// order, U1 .. Fuel, places 0..6), or the hot layer's interface height or
// mean temperature over a column.
enum class TDeviceQuantity : uint8_t { U1, U2, U3, P, Rho, T, Fuel, Layer, Upper };

// How a box's values come down to one: none for a single cell and a column.
enum class TDeviceStat : uint8_t { None, Max, Min, Mean, Sum };

struct TDeviceDef {
    std::string Name;
    TDeviceQuantity Quantity = TDeviceQuantity::T;
    // The cells: I1..I2 x J1..J2 x K1..K2 (a single cell: both ends the same
    // and Box false).
    bool Box = false;
    int32_t I1 = 0, J1 = 0, K1 = 0, I2 = 0, J2 = 0, K2 = 0;
    TDeviceStat Stat = TDeviceStat::None;
    bool HasTrip = false;
    bool TripUp = true;  // up: trips at >= Setpoint; down: at <= Setpoint
    double Setpoint = 0.0;
    bool HasLag = false;
    double Tau = 0.0;
    // The line of the project file it was read from (from 1; 0: given
    // elsewhere), for the messages of checks made after the load.
    int Line = 0;
};

enum class TEventAction : uint8_t { Code, FireStop, Stop };

struct TEventDef {
    bool OnDevice = false;  // on NAME (else at TIME)
    double Time = 0.0;
    std::string Device;
    TEventAction Action = TEventAction::Stop;
    // The word the action was written with ("code", "open", "wall"),
    // so that the writer gives it back; the code the box gets.
    std::string Word = "stop";
    int32_t Code = 0;
    int32_t I1 = 0, J1 = 0, K1 = 0, I2 = 0, J2 = 0, K2 = 0;
    int Line = 0;
};

}  // namespace ferlan
