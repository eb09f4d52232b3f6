/*
 * Builds JSON by appending text to one string. Each adder goes through Key, which writes the
 * separator and the name, and then appends its value; the braces are added only by Text, so a line
 * can be read and still be extended. Strings are escaped by JsonString, while AddRaw and JsonArray
 * insert what they are given unchecked, and repeated keys are not detected.
 */
#include "session/json_text.h"

#include <cmath>
#include <cstdio>

#include "core/text.h"

namespace qxv {

std::string JsonString(std::string_view text) {
    // Repaired first, so that the loop can copy the bytes of multi-byte characters unchanged.
    const std::string clean = SanitizeUtf8(text);
    std::string out = "\"";
    for (const char c : clean) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

void JsonLine::Key(std::string_view key) {
    if (!fields_.empty()) {
        fields_ += ',';
    }
    fields_ += JsonString(key);
    fields_ += ':';
}

JsonLine& JsonLine::Add(std::string_view key, std::string_view value) {
    Key(key);
    fields_ += JsonString(value);
    return *this;
}

JsonLine& JsonLine::Add(std::string_view key, int64_t value) {
    Key(key);
    fields_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::Add(std::string_view key, double value, int decimals) {
    // JSON has no NaN or infinity. The test comes before Key because AddNull writes the key
    // itself.
    if (!std::isfinite(value)) {
        return AddNull(key);
    }
    Key(key);
    fields_ += FixedText(value, decimals);
    return *this;
}

JsonLine& JsonLine::AddBool(std::string_view key, bool value) {
    Key(key);
    fields_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::AddNull(std::string_view key) {
    Key(key);
    fields_ += "null";
    return *this;
}

JsonLine& JsonLine::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    fields_ += json;
    return *this;
}

std::string JsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i == 0 ? "" : ",") + items[i];
    }
    return out + "]";
}

}  // namespace qxv
