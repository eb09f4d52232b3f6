#pragma once
// How every face writes a transfer rate.

#include <string>

namespace qxv {

// Bytes a second in decimal units with three significant digits: "512 B/s", "95.4 kB/s",
// "7.47 MB/s", "1.14 GB/s"; "-" when not known (0).
std::string RateText(double bytesPerSecond);

}  // namespace qxv
