#pragma once
// File paths are UTF-8 inside the program; these turn one into what the system's file
// calls take (on Windows a wide path, never the ANSI code page).

#include <filesystem>
#include <string>

namespace qxv {

// The path for std::filesystem and the file streams.
std::filesystem::path PathFromUtf8(const std::string& path);

// path made absolute against the current directory (UTF-8); path itself when that fails.
std::string AbsolutePath(const std::string& path);

}  // namespace qxv
