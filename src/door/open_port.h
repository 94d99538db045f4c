// The pieces of opening the caller's line, for OpenPort (door/port.h) and
// its tests.
#pragma once

#include <cstdint>
#include <string>

namespace tv {

class Fossil;
struct PortSettings;

// AL of the FOSSIL line-setting call for a rate text, or -1 when the rate
// has no line-setting call.
int LineSettingValue(const std::string& connect_rate);

// The FOSSIL set-up: only when the settings ask for it, and only when a
// FOSSIL answers the initialise call: flow control, then the line rate.
void InitFossil(Fossil& fossil, int16_t port_number, const PortSettings& s,
                const std::string& connect_rate);

}  // namespace tv
