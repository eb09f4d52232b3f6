#pragma once
// Plain-words diagnosis of a serial device that an upgrade cannot use, with what the
// operator can do about it.

#include <string>

namespace qxv::cli {

// What is wrong with the device a port name stands for, checked without opening it
// (opening a real port toggles its modem lines): missing, not a character device, or
// not readable and writable for this user. Empty when nothing of that is wrong.
std::string SerialDeviceProblem(const std::string& portName);

// Said when the device could not be opened although nothing of the above is wrong.
std::string SerialDeviceBusyHint(const std::string& portName);

}  // namespace qxv::cli
