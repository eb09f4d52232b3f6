#pragma once
// Times for machine-readable output: ISO 8601, local time with milliseconds and zone.

#include <chrono>
#include <string>

namespace qxv {

// "2026-03-01T09:05:07.042+01:00".
std::string IsoTime(std::chrono::system_clock::time_point when);

}  // namespace qxv
