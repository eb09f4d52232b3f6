#pragma once
// File paths are UTF-8 inside the program; these turn one into what the system's file
// calls take (on Windows a wide path, never the ANSI code page).

#include <filesystem>
#include <string>

namespace qxv {

// The path for std::filesystem and the file streams.
std::filesystem::path PathFromUtf8(const std::string& path);

// A path as UTF-8 text.
inline std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// path made absolute against the current directory (UTF-8); path itself when that fails.
std::string AbsolutePath(const std::string& path);

}  // namespace qxv
