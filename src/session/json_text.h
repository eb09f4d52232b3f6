#pragma once
// One JSON object on one line, built field by field, for the tool's events and records.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qxv {

// text as a JSON string literal, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

// "[a,b,...]" of items that are JSON already.
std::string JsonArray(const std::vector<std::string>& items);

class JsonLine {
  public:
    JsonLine& Add(std::string_view key, std::string_view value);
    JsonLine& Add(std::string_view key, const char* value) {
        return Add(key, std::string_view(value));
    }
    JsonLine& Add(std::string_view key, int64_t value);
    JsonLine& Add(std::string_view key, int value) { return Add(key, static_cast<int64_t>(value)); }
    JsonLine& Add(std::string_view key, double value, int decimals);
    JsonLine& AddBool(std::string_view key, bool value);
    JsonLine& AddNull(std::string_view key);
    // json as it stands: an array or an object built by the caller.
    JsonLine& AddRaw(std::string_view key, std::string_view json);
    // "{...}" without a line end.
    std::string Text() const { return "{" + fields_ + "}"; }

  private:
    void Key(std::string_view key);
    std::string fields_;
};

}  // namespace qxv
