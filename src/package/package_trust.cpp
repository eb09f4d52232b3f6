#include "package/package_trust.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/file_path.h"
#include "core/text.h"
#include "package/signature_crypto.h"

namespace qxv {

namespace {

bool LoadKeyFile(const std::string& path, std::vector<PublicKey>* keys, std::string* error) {
    std::string text;
    std::string why;
    PublicKey key;
    if (!ReadSignatureText(path, &text, &why) || !ParsePublicKey(text, &key, &why) ||
        !UsableEd25519Key(key.key, &why)) {
        *error = Format("trusted key file %s cannot be used: %s", path.c_str(), why.c_str());
        return false;
    }
    keys->push_back(key);
    return true;
}

// Whether nothing at all is at path: neither it nor a symbolic link on the way to it
// (a dangling link, or a link to a folder that is gone, is something that is unusable).
bool NothingThere(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    for (fs::path p = path; !p.empty(); p = p.parent_path()) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(p, ec);
        if (status.type() == fs::file_type::not_found) {
            if (p == p.parent_path()) {
                break;
            }
            continue;  // look at what holds it
        }
        // The first thing that is there: a folder that lacks the rest of the path means
        // the location does not exist; a link (or anything unreadable) stands for it.
        return !ec && status.type() == fs::file_type::directory;
    }
    return true;
}

// The *.pub files of folder in name order; a folder that does not exist at all holds
// none. A folder that is there in any form but cannot be listed is an error.
bool KeyFilesIn(const std::string& folder, std::vector<std::string>* files, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(PathFromUtf8(folder), ec);
    if (ec == std::errc::no_such_file_or_directory) {
        if (NothingThere(PathFromUtf8(folder))) {
            return true;
        }
        *error = Format(
            "trusted-keys folder %s cannot be read: a symbolic link on the way to it "
            "leads nowhere",
            folder.c_str());
        return false;
    }
    std::vector<std::string> found;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::u8string name = it->path().filename().u8string();
        if (name.size() > 4 && name.ends_with(u8".pub")) {
            const std::u8string path = it->path().u8string();
            found.emplace_back(reinterpret_cast<const char*>(path.data()), path.size());
        }
    }
    if (ec) {
        // The system's message is in the locale's character set (an ANSI code page on
        // Windows).
        *error = Format("trusted-keys folder %s cannot be read: %s", folder.c_str(),
                        DecodeLocaleText(ec.message()).c_str());
        return false;
    }
    std::sort(found.begin(), found.end());
    files->insert(files->end(), found.begin(), found.end());
    return true;
}

}  // namespace

TrustSettings SystemTrustSettings(std::vector<std::string> keyFiles) {
    return TrustSettings{std::move(keyFiles), TrustedKeyFolders()};
}

bool LoadTrustedKeys(const TrustSettings& settings, std::vector<PublicKey>* keys, size_t* found,
                     std::string* error) {
    keys->clear();
    *found = 0;
    bool usable = true;
    std::vector<std::string> files = settings.keyFiles;
    for (const std::string& folder : settings.keyFolders) {
        std::string why;
        if (!KeyFilesIn(folder, &files, &why) && usable) {
            usable = false;
            *error = why;
        }
    }
    for (const std::string& file : files) {
        ++*found;
        std::string why;
        if (!LoadKeyFile(file, keys, &why) && usable) {
            usable = false;
            *error = why;
        }
    }
    return usable;
}

namespace {

template <typename Check>
TrustDecision Decide(const TrustSettings& settings, Check check) {
    TrustDecision decision;
    std::vector<PublicKey> keys;
    size_t found = 0;
    std::string error;
    const bool usable = LoadTrustedKeys(settings, &keys, &found, &error);
    decision.trustedKeys = keys.size();
    decision.enforced = found > 0 || !usable;
    decision.signature = check(keys);
    if (!usable) {
        decision.accepted = false;
        decision.reason = error;
    } else if (decision.enforced && decision.signature.state != SignatureState::kGood) {
        decision.accepted = false;
        decision.reason =
            "the package has no good signature by a trusted key: " + decision.signature.text;
    }
    return decision;
}

}  // namespace

TrustDecision DecidePackageTrust(const std::string& packagePath, const TrustSettings& settings) {
    return Decide(settings, [&packagePath](const std::vector<PublicKey>& keys) {
        return CheckPackageSignature(packagePath, keys);
    });
}

TrustDecision DecidePackageTrust(const DigestedPackage& image, const TrustSettings& settings) {
    return Decide(settings, [&image](const std::vector<PublicKey>& keys) {
        return CheckPackageSignature(image, keys);
    });
}

}  // namespace qxv
