#include "core/file_path.h"

namespace qxv {

// The bytes are the name, whatever the locale: no conversion at all.
std::filesystem::path PathFromUtf8(const std::string& path) {
    return std::filesystem::path(path);
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

}  // namespace qxv
