/*
 * Turns one board's upgrade record into a CSV row or a JSON line and appends it to a file whose
 * format follows from the path's extension. Both formats start from the same list of text fields,
 * matched by position to the column names; the JSON side then replaces some of them with numbers
 * and a nested signature object. CsvHeaderFits lets a caller find out beforehand whether an
 * existing CSV file has the same columns.
 */
#include "session/board_record.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "core/file_path.h"
#include "core/text.h"
#include "session/iso_time.h"
#include "session/json_text.h"

namespace qxv {

namespace {

// The order must match RecordColumns entry for entry: CSV rows carry no names, and RecordJsonLine
// pairs the two lists by index. A field added here needs its column at the same place.
std::vector<std::string> Fields(const BoardRecord& r) {
    return {IsoTime(r.start),
            IsoTime(r.end),
            r.target,
            r.package,
            r.packageSha256,
            r.product,
            r.family,
            r.toolVersion,
            FixedText(r.durationSeconds, 3),
            std::to_string(r.bytesSent),
            std::to_string(r.blocksResent),
            std::to_string(r.timeouts),
            r.verdict,
            WithoutOuterBreaks(r.failingLine),
            r.runLog,
            SignatureStateName(r.signature.state),
            r.signature.keyId,
            r.explanation};
}

// Only text is lowered, in its own copy, so tail must be given in lower case.
bool EndsWith(std::string text, const std::string& tail) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string SignatureJson(const SignatureCheck& signature) {
    JsonLine line;
    line.Add("state", SignatureStateName(signature.state));
    // An absent key id is written as null, so a reader can tell it from a real one.
    if (signature.keyId.empty()) {
        line.AddNull("key_id");
    } else {
        line.Add("key_id", signature.keyId);
    }
    return line.Text();
}

std::string WithoutOuterBreaks(const std::string& text) {
    const size_t first = text.find_first_not_of("\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // Breaks inside the text stay: for "\r\nab\ncd\n" first is 2 and the last kept index is 6,
    // which gives the 5 characters "ab\ncd".
    return text.substr(first, text.find_last_not_of("\r\n") - first + 1);
}

const std::vector<std::string>& RecordColumns() {
    static const std::vector<std::string> columns = {
        "start_time", "end_time",     "target",     "package",    "package_sha256", "product",
        "family",     "tool_version", "duration_s", "bytes_sent", "blocks_resent",  "timeouts",
        "verdict",    "failing_line", "run_log",    "signature",  "signer_key_id",  "explanation"};
    return columns;
}

std::string CsvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            row += ',';
        }
        std::string field = SanitizeUtf8(fields[i]);
        // Outside text that a spreadsheet would take for a formula is kept text by a
        // leading apostrophe, quoted.
        const bool formula = !field.empty() && std::strchr("=+-@\t\r", field[0]) != nullptr;
        if (formula) {
            field.insert(0, 1, '\'');
        }
        // A field with a comma, quote or line break must be quoted, or it would split the row. A
        // guarded field is quoted in any case: =1+2 is written as "'=1+2".
        if (!formula && field.find_first_of(",\"\r\n") == std::string::npos) {
            row += field;
            continue;
        }
        row += '"';
        for (const char c : field) {
            row += c;
            // A quote inside a quoted field is doubled, so a"b becomes "a""b".
            if (c == '"') {
                row += '"';
            }
        }
        row += '"';
    }
    return row;
}

std::string RecordCsvRow(const BoardRecord& record) {
    return CsvRow(Fields(record));
}

std::string RecordJsonLine(const BoardRecord& record) {
    const std::vector<std::string> fields = Fields(record);
    const std::vector<std::string>& columns = RecordColumns();
    JsonLine line;
    line.Add("v", 1);
    for (size_t i = 0; i < columns.size(); ++i) {
        // Columns singled out by name take their value from the record itself, so numbers are not
        // passed on as the text the CSV row uses; the rest fall through to fields[i].
        if (columns[i] == "duration_s") {
            line.Add(columns[i], record.durationSeconds, 3);
        } else if (columns[i] == "bytes_sent") {
            line.Add(columns[i], record.bytesSent);
        } else if (columns[i] == "blocks_resent") {
            line.Add(columns[i], record.blocksResent);
        } else if (columns[i] == "timeouts") {
            line.Add(columns[i], record.timeouts);
        } else if (columns[i] == "signature") {
            line.AddRaw(columns[i], SignatureJson(record.signature));
        } else if (columns[i] == "signer_key_id") {
            continue;  // in the signature's object
        } else {
            line.Add(columns[i], fields[i]);
        }
    }
    return line.Text();
}

// Upper-case extensions match too. On false *kind is left untouched, so a caller should test the
// result before using it.
bool RecordFile::KindFor(const std::string& path, Kind* kind) {
    if (EndsWith(path, ".csv")) {
        *kind = Kind::kCsv;
        return true;
    }
    if (EndsWith(path, ".jsonl")) {
        *kind = Kind::kJsonLines;
        return true;
    }
    return false;
}

RecordFile::RecordFile(std::string path) : path_(std::move(path)) {
    // Reads path_, since path has already been moved from. The result is dropped here, so an
    // unknown extension leaves kind_ as it was.
    KindFor(path_, &kind_);
}

bool RecordFile::Append(const BoardRecord& record, std::string* error) {
    if (kind_ == Kind::kCsv) {
        // The header line goes along with every CSV append, while JSON lines name their own fields
        // and pass an empty one.
        return AppendLocked(path_, CsvRow(RecordColumns()) + "\n", RecordCsvRow(record) + "\n",
                            error);
    }
    return AppendLocked(path_, "", RecordJsonLine(record) + "\n", error);
}

bool CsvHeaderFits(const std::string& path, std::string* problem) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    std::string first;
    if (!in || !std::getline(in, first)) {
        return true;  // new or empty: the header comes with the first record
    }
    // The file is read in binary and getline removes only the "\n", so a header saved with "\r\n"
    // endings would otherwise fail the comparison.
    if (!first.empty() && first.back() == '\r') {
        first.pop_back();
    }
    // The match is exact, so renamed, reordered or additional columns are refused, and *problem is
    // set only then.
    if (first == CsvRow(RecordColumns())) {
        return true;
    }
    *problem =
        "has another header row than this tool's columns: its records would not line up; "
        "choose a new file or one this tool wrote";
    return false;
}

}  // namespace qxv
