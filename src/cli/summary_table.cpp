/*
 * Lays out the closing table in two passes: the rows are first turned into cells of finished text,
 * then each column is made as wide as its widest cell or heading. Widths are measured in terminal
 * columns rather than bytes, after escaping, so they match what is shown. With no rows, the header
 * and "0 of 0 boards upgraded" remain.
 */
#include "cli/summary_table.h"

#include <algorithm>

#include "cli/figures_text.h"
#include "core/text.h"

namespace qxv::cli {

namespace {

// Display width of UTF-8 text: one column per character, two for East Asian wide ones.
size_t Columns(const std::string& text) {
    size_t columns = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) {
            continue;
        }
        columns += c >= 0xE3 && c <= 0xED ? 2 : 1;  // U+3000..U+DFFF: CJK and Hangul
    }
    return columns;
}

std::string Pad(const std::string& text, size_t width, bool right) {
    const size_t columns = Columns(text);
    // The comparison comes first because the sizes are unsigned: subtracting a larger one would
    // wrap to a huge fill.
    const std::string fill(width > columns ? width - columns : 0, ' ');
    return right ? fill + text : text + fill;
}

std::string OneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            // A run of line breaks becomes one space, and none is added at the start: "a\r\nb"
            // gives "a b". Breaks have to go before EscapeUnprintable sees the text.
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    while (!out.empty() && out.front() == ' ') {
        out.erase(0, 1);
    }
    return EscapeUnprintable(out);
}

}  // namespace

std::string SummaryTableText(const std::vector<SummaryRow>& rows) {
    const std::vector<std::string> header = {"target",     "product",   "result",  "duration",
                                             "bytes sent", "mean rate", "retries", "ended by"};
    // One flag per heading, in the same order as the cells below; a new column needs an entry in
    // all three.
    const bool right[] = {false, false, false, true, true, true, true, false};
    std::vector<std::vector<std::string>> cells;
    int succeeded = 0;
    for (const SummaryRow& r : rows) {
        succeeded += r.result == "succeeded" ? 1 : 0;
        cells.push_back({EscapeUnprintable(r.target), EscapeUnprintable(r.product), r.result,
                         ClockText(r.seconds), std::to_string(r.bytesSent), RateText(r.rate),
                         std::to_string(r.retries),
                         r.result == "succeeded" ? std::string() : OneLine(r.endedBy)});
    }
    std::vector<size_t> widths(header.size());
    for (size_t i = 0; i < header.size(); ++i) {
        widths[i] = Columns(header[i]);
        for (const auto& row : cells) {
            widths[i] = std::max(widths[i], Columns(row[i]));
        }
    }
    auto lineOf = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            const bool last = i + 1 == row.size();
            // The last column is not padded, and the trimming below removes the padding left
            // behind when "ended by" is empty, as it is for a board that succeeded.
            line += last ? row[i] : Pad(row[i], widths[i], right[i]) + "  ";
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        return line + "\n";
    };
    std::string text = lineOf(header);
    for (const auto& row : cells) {
        text += lineOf(row);
    }
    text += Format("%d of %zu boards upgraded\n", succeeded, rows.size());
    return text;
}

}  // namespace qxv::cli
