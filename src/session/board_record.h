#pragma once
// The record a production line keeps of every board: one line per board, appended to a
// CSV file (with a header row when the file is new) or a JSON Lines file.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "package/package_signature.h"

namespace qxv {

struct BoardRecord {
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end;
    std::string target;
    std::string package;        // the package's file name
    std::string packageSha256;  // 64 hex digits
    std::string product;
    std::string family;  // "master", "slave", or empty when the package was never read
    std::string toolVersion;
    double durationSeconds = 0;
    int64_t bytesSent = 0;
    int32_t blocksResent = 0;
    int32_t timeouts = 0;
    std::string verdict;  // "succeeded", "failed", "stopped", "not-run"
    std::string failingLine;
    std::string runLog;        // the run log's file name; empty when none was written
    SignatureCheck signature;  // the package's signature (unsigned when never checked)
    std::string explanation;   // why it did not succeed and what to try; empty after success
};

// {"state":"good","key_id":"..."}: a package's signature for events and records (the key
// id is null when there is none).
std::string SignatureJson(const SignatureCheck& signature);

// text without the line breaks at either end (some engine lines carry their own).
std::string WithoutOuterBreaks(const std::string& text);

// The columns, in order: the CSV header row and the JSON Lines keys.
const std::vector<std::string>& RecordColumns();

// One CSV row (RFC 4180 quoting) or one JSON object, without the line end.
std::string CsvRow(const std::vector<std::string>& fields);
std::string RecordCsvRow(const BoardRecord& record);
std::string RecordJsonLine(const BoardRecord& record);

// Appends text to the file at path, creating it, with headerIfNew first when the file is
// empty; locked against other processes while it writes. False (and *error) when the
// file cannot be written or is no regular file. The platform's side of RecordFile.
bool AppendLocked(const std::string& path, const std::string& headerIfNew, const std::string& text,
                  std::string* error);

// Whether a record can be appended at path before anything runs: an existing regular file
// that can be written, or a new file in a folder that exists. A symbolic link is refused.
// False (and *problem, e.g. "is a directory") otherwise. The platform's side.
bool RecordPathUsable(const std::string& path, std::string* problem);

// Whether a CSV file at path can take this tool's records: new, empty, or with this
// tool's header row (its line end in either form). False (and *problem) for a file that
// begins with another row, whose columns the records would not match.
bool CsvHeaderFits(const std::string& path, std::string* problem);

class RecordFile {
  public:
    enum class Kind { kCsv, kJsonLines };
    // Which kind a path's extension asks for (.csv or .jsonl, any case); false for another.
    static bool KindFor(const std::string& path, Kind* kind);

    explicit RecordFile(std::string path);
    // Appends one record: created if missing, a CSV header first when the file is empty.
    // The file is locked while the record is written, so tools on several stations can
    // share one file. False (and *error) when it cannot be written.
    bool Append(const BoardRecord& record, std::string* error);
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    Kind kind_ = Kind::kCsv;
};

}  // namespace qxv
