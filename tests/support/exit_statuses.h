#pragma once
// The exit statuses a text lists, so that the help, the manual page and the Windows
// README can be held to one another.

#include <regex>
#include <set>
#include <string>

namespace qxv::test {

// The numbers of an "Exit codes: 0 success, 1 ..., 130 stopped by Ctrl-C." sentence
// (up to its full stop), or of "Exit code: 0, ...": each number that opens the sentence
// or follows a comma. Empty when the text holds no such sentence.
inline std::set<int> ExitCodesSentence(const std::string& text) {
    std::set<int> codes;
    const std::regex head(R"(Exit codes?:)");
    std::smatch found;
    if (!std::regex_search(text, found, head)) {
        return codes;
    }
    std::string sentence = found.suffix().str();
    const std::regex stop(R"(\.(\s|$))");
    std::smatch end;
    if (std::regex_search(sentence, end, stop)) {
        sentence = sentence.substr(0, static_cast<size_t>(end.position(0)));
    }
    const std::regex number(R"((^|,)\s*(\d+)\b)");
    for (std::sregex_iterator it(sentence.begin(), sentence.end(), number), last; it != last;
         ++it) {
        codes.insert(std::stoi((*it)[2].str()));
    }
    return codes;
}

}  // namespace qxv::test
