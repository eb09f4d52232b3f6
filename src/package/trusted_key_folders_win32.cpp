// The trusted-keys folder on Windows: one for the machine, under %ProgramData%.

#include <windows.h>

#include "core/win32_text.h"
#include "package/package_trust.h"

namespace qxv {

namespace {

std::string Variable(const char* name) {
    const std::wstring wide = Utf8ToWide(name);
    // With no buffer the call gives the size including the final NUL: 15 for a 14-character value.
    const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0) {
        return "";
    }
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
    // On success the length excludes the NUL, so a value that grew between the calls shows as
    // length >= size and counts as unset.
    if (length == 0 || length >= size) {
        return "";
    }
    value.resize(length);
    return WideToUtf8(value);
}

}  // namespace

std::vector<std::string> TrustedKeyFolders() {
    const std::string chosen = Variable(kTrustedKeysDirVariable);
    if (!chosen.empty()) {
        return {chosen};
    }
    const std::string programData = Variable("ProgramData");
    // Without this check the path would start at the current drive's root.
    if (programData.empty()) {
        return {};
    }
    return {programData + "\\QX_Vantorix\\trusted-keys"};
}

}  // namespace qxv
