/*
 * On POSIX systems a profile is replaced by writing a neighbouring file, flushing it and renaming
 * it over the old one. Permission to change one is judged from the file's mode, this user's access
 * to it and access to its folder.
 */
#include "session/station_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text.h"
#include "session/station_profile_file.h"

namespace qxv {

// Reads errno, so call it before another system call can change it.
std::string ProfileFileError() {
    return std::strerror(errno);
}

bool ReplaceProfileFile(const std::string& path, const std::string& text, std::string* error) {
    const std::string fresh = path + ".saving";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = ProfileFileError();
        return false;
    }
    size_t done = 0;
    bool ok = true;
    // A write may take only part: of 1000 bytes, 600 taken leaves 400 for the next turn.
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // Flushed before the rename, so the name never moves to data still unwritten.
    ok = ok && ::fsync(fd) == 0;
    if (!ok) {
        *error = ProfileFileError();
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        *error = ProfileFileError();
    }
    if (ok && ::rename(fresh.c_str(), path.c_str()) != 0) {
        ok = false;
        *error = ProfileFileError();
    }
    if (!ok) {
        ::unlink(fresh.c_str());
    }
    return ok;
}

bool MayChangeStationProfile(const std::string& path, std::string* why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *why = Format("%s cannot be read: %s", EscapeUnprintable(path).c_str(),
                      ProfileFileError().c_str());
        return false;
    }
    // Mode 0444 is refused even for root, whom access() would let through.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0) {
        *why = Format(
            "%s is read-only for this user: only whoever may change the profile "
            "file may unlock it",
            EscapeUnprintable(path).c_str());
        return false;
    }
    // The rename changes the folder's entries, so the folder must be writable too.
    const std::string folder = ProfileFolder(path);
    if (::access(folder.c_str(), W_OK) != 0) {
        *why = Format(
            "the folder %s is read-only for this user: only whoever may change the "
            "profile may unlock it",
            EscapeUnprintable(folder).c_str());
        return false;
    }
    return true;
}

}  // namespace qxv
