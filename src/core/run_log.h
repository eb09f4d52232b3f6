#pragma once
// The run log: one UTF-16LE text file per program run, each line time-stamped
// and flushed at once, so the log is complete up to the last line even if the
// program dies.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace qxv {

// "2016-03-01 09:05:07:042": local time with milliseconds (colon before them).
std::string FormatLogStamp(std::chrono::system_clock::time_point when);

// "QX_Vantorix_Log20160301090507.txt" for a run started at that local time; with a tag,
// "QX_Vantorix_Log20160301090507_<tag>.txt" (one log per board of a run), the tag
// shortened by RunLogTag.
std::string RunLogFileName(std::chrono::system_clock::time_point start,
                           const std::string& tag = "");

// The longest tag a run log's name carries whole: the name keeps within the 255 bytes of
// a file name, with room for the "_9999" a taken name gets.
inline constexpr size_t kMaxRunLogTagBytes =
    255 - sizeof("QX_Vantorix_Log20160301090507_.txt") - sizeof("_9999") + 2;

// tag, or a longer one cut to kMaxRunLogTagBytes (never inside a UTF-8 sequence) and
// ended by "~" and eight hex digits of a hash of the whole tag, so that tags which begin
// alike keep names of their own.
std::string RunLogTag(const std::string& tag);

class RunLog {
  public:
    // The process-wide log, created (with no file) on first use, never destroyed.
    static RunLog& Instance();

    RunLog() = default;
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Creates the file and writes the byte-order mark. An existing file is never
    // truncated: when the name is taken, the next free one of name_2.ext, name_3.ext, ...
    // is created instead, exclusively, and FileName() tells which. On failure the log
    // stays closed, false is returned and LastError() says why.
    bool Open(const std::string& fileName, bool stampLines);

    // Stamp (if enabled) + " => " + text + CR LF, in UTF-16LE, flushed before return.
    // Does nothing when no file is open. Safe to call from any thread.
    void WriteLine(const std::string& text);

    void Close();
    // Closes the file and removes it: a log made ahead for a run that never came. false
    // when no file was open or it could not be removed.
    bool Discard();
    bool IsOpen() const;
    std::string LastError() const;
    std::string FileName() const;  // the name the open file was created under
    // The open file's absolute path, as the name meant when the file was created: a later
    // change of the current directory (a file dialog's, say) does not move it.
    std::string FullPath() const;

  private:
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool stampLines_ = true;
    std::string fileName_;
    std::string fullPath_;
    std::string lastError_;
};

}  // namespace qxv
