/*
 * Writes a run's lines to a new UTF-16LE text file. Open finds a name not yet taken, creates the
 * file and writes the byte order mark; WriteLine then converts, appends and flushes one line at a
 * time, until Close ends the log or Discard ends it and deletes the file. One mutex guards the
 * file handle, the names and the last error, so threads may share a log.
 */
#include "core/run_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/file_path.h"
#include "core/run_log_file.h"
#include "core/text.h"

namespace qxv {

namespace {

using run_log_internal::LocalTime;

// Low byte first whatever the machine's own byte order, to match the mark Open writes: U+5347
// becomes 47 53.
void AppendUtf16Le(std::string& out, std::u16string_view units) {
    for (char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
}

// How many numbered names are tried before giving up.
constexpr int kMaxNameSuffix = 9999;

// "dir/name_2.txt" for "dir/name.txt" and 2: the number goes before the extension.
std::string NumberedName(const std::string& fileName, int number) {
    const size_t slash = fileName.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = fileName.rfind('.');
    // A dot in a directory name or at the start of the file name begins no extension, so the
    // number goes at the end: "dir.d/name" becomes "dir.d/name_2".
    if (dot == std::string::npos || dot <= base) {
        dot = fileName.size();
    }
    return fileName.substr(0, dot) + "_" + std::to_string(number) + fileName.substr(dot);
}

// A name taken by a file goes on to the next numbered name; a directory in the way
// fails as it always did.
std::FILE* CreateNewFile(const std::string& fileName, std::string& usedName, std::string& error) {
    usedName = fileName;
    for (int number = 2;; ++number) {
        const run_log_internal::NewFile created = run_log_internal::CreateNewFile(usedName);
        if (created.file != nullptr) {
            return created.file;
        }
        if (!created.nameTaken) {
            error = created.error;
            return nullptr;
        }
        // The plain name comes first, then _2 to _9999; when _9999 is taken too, number is 10000
        // and the search ends.
        if (number > kMaxNameSuffix) {
            error = std::strerror(EEXIST);
            return nullptr;
        }
        // Built from fileName, not usedName, so the suffixes do not pile up as "_2_3".
        usedName = NumberedName(fileName, number);
    }
}

}  // namespace

std::string FormatLogStamp(std::chrono::system_clock::time_point when) {
    const std::tm tm = LocalTime(when);
    // The calendar fields stop at seconds, so the milliseconds come from the time since the epoch:
    // 1700000000045 ms gives 45, printed as "045".
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    return Format("%04d-%02d-%02d %02d:%02d:%02d:%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
}

std::string RunLogTag(const std::string& tag) {
    if (tag.size() <= kMaxRunLogTagBytes) {
        return tag;
    }
    // FNV-1a over the whole tag tells apart tags that share their beginning.
    uint32_t hash = 2166136261u;
    for (const char c : tag) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    const std::string suffix = Format("~%08x", hash);
    // The suffix is nine bytes, "~" and eight hex digits, so the shortened tag stays within
    // kMaxRunLogTagBytes.
    size_t cut = kMaxRunLogTagBytes - suffix.size();
    // A byte of the form 10xxxxxx continues a character. If the cut falls on the second byte of a
    // three-byte character, it moves back one and the whole character is dropped.
    while (cut > 0 && (static_cast<uint8_t>(tag[cut]) & 0xC0) == 0x80) {
        --cut;  // never inside a UTF-8 sequence
    }
    return tag.substr(0, cut) + suffix;
}

std::string RunLogFileName(std::chrono::system_clock::time_point start, const std::string& tag) {
    const std::tm tm = LocalTime(start);
    return "QX_Vantorix_Log" +
           Format("%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec) +
           (tag.empty() ? "" : "_" + RunLogTag(tag)) + ".txt";
}

// True only if a log was open and its file was removed; a log already closed keeps its file. The
// file is closed first because Windows normally refuses to delete an open one.
bool RunLog::Discard() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == nullptr) {
        return false;
    }
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ignored;
    return std::filesystem::remove(PathFromUtf8(fullPath_), ignored);
}

RunLog& RunLog::Instance() {
    // Never deleted, so its destructor does not run and code that runs during static destruction
    // can still log.
    static RunLog* instance = new RunLog();  // lives until the process ends
    return *instance;
}

RunLog::~RunLog() {
    Close();
}

bool RunLog::Open(const std::string& fileName, bool stampLines) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A log already open is closed before the new one is tried, so a failed Open leaves no log
    // open.
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    std::string usedName;
    std::string error;
    std::FILE* f = CreateNewFile(fileName, usedName, error);
    if (f == nullptr) {
        lastError_ = error;
        return false;
    }
    static const unsigned char kBom[2] = {0xFF, 0xFE};
    if (std::fwrite(kBom, 1, 2, f) != 2 || std::fflush(f) != 0) {
        // A full disk: the file this call created holds nothing, so nothing is left behind.
        lastError_ = std::strerror(errno);
        // The error text is taken before this call because fclose may change errno.
        std::fclose(f);
        std::error_code ignored;
        std::filesystem::remove(PathFromUtf8(usedName), ignored);
        return false;
    }
    file_ = f;
    stampLines_ = stampLines;
    fileName_ = usedName;
    // Made absolute now, so that Discard still finds the file if the current directory changes
    // later.
    fullPath_ = AbsolutePath(usedName);
    lastError_.clear();
    return true;
}

void RunLog::WriteLine(const std::string& text) {
    // Taken before the lock, so the stamp tells when the line was reported, not when a waiting
    // thread got its turn.
    const auto now = std::chrono::system_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ == nullptr) {
        return;
    }
    std::string line;
    if (stampLines_) {
        line = FormatLogStamp(now) + " => ";
    }
    line += text;
    line += "\r\n";
    std::string bytes;
    AppendUtf16Le(bytes, Utf8ToUtf16(line));
    // Flushed line by line, so the lines written so far have left the program's buffer if it ends
    // abruptly.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0) {
        lastError_ = std::strerror(errno);  // a full disk: keep running, keep the reason
        std::clearerr(file_);
    }
}

void RunLog::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool RunLog::IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_ != nullptr;
}

std::string RunLog::LastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

std::string RunLog::FileName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileName_;
}

std::string RunLog::FullPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fullPath_;
}

}  // namespace qxv
