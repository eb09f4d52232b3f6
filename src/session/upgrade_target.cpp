/*
 * Turns --port and --tcp texts into the list of targets an upgrade works through, and refuses a
 * request that names one board twice. MakeUpgradeTargets builds an entry per option, serial ports
 * first, then compares identities, and only then settles labels and file tags, because a label may
 * have to change once the whole list is known. SplitHostPort parses and checks a receiver's
 * address. The remaining helpers test or clean text for names and messages.
 */
#include "session/upgrade_target.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "core/app_info.h"
#include "core/text.h"
#include "session/port_identity.h"

namespace qxv {

namespace {

// Gives the part after the last slash, so "/dev/ttyUSB3" becomes "ttyUSB3" and "COM3" stays whole.
// A name that ends in a slash is returned unchanged, which keeps the label from being empty.
std::string BaseName(const std::string& port) {
    const size_t slash = port.find_last_of('/');
    const std::string base = slash == std::string::npos ? port : port.substr(slash + 1);
    return base.empty() ? port : base;
}

}  // namespace

bool HoldsSpaceOrControl(std::string_view text) {
    // One UTF-16 unit is enough for each test: the listed characters all lie below 0x10000, and
    // surrogate halves match none of the ranges.
    const std::u16string units = Utf8ToUtf16(text);
    return std::any_of(units.begin(), units.end(), [](char16_t c) {
        // C0 and C1 controls with DEL, the space, and the other white space of Unicode
        // (no-break, the typographic spaces, line and paragraph separators, ideographic).
        return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
               c == 0x205F || c == 0x3000;
    });
}

// Both outputs are written before anything is checked, so they hold the split even after a false
// return; MakeUpgradeTargets reads the host then to choose its message. Without a colon the whole
// text is the host and the default port is used, while "host:" has an empty port and is refused.
bool SplitHostPort(const std::string& text, std::string* host, std::string* port) {
    const size_t colon = text.rfind(':');
    *host = text.substr(0, colon);
    *port = colon == std::string::npos ? std::string(kDefaultReceiverPort) : text.substr(colon + 1);
    // The resolver reads a dotted address up to the first white space, so "10.0.0.5 "
    // would be the same receiver as "10.0.0.5" under another name.
    if (host->empty() || HoldsSpaceOrControl(*host) || port->empty() || port->size() > 5 ||
        port->find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // At most five digits get here, so the largest value is 99999 and std::stoi cannot overflow.
    // "0" and "65536" fail the range test; "00080" passes as 80.
    const int number = std::stoi(*port);
    return number >= 1 && number <= 65535;
}

std::string FileSafeName(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // std::isalnum is undefined for negative values, hence the unsigned copy. The 0x80 limit
        // keeps out letters a locale might add, so a two-byte UTF-8 character becomes two dashes.
        const unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) && u < 0x80) && c != '.' && c != '_' && c != '-') {
            c = '-';
        }
    }
    return out;
}

bool MakeUpgradeTargets(const std::vector<std::string>& ports, const std::vector<std::string>& tcps,
                        std::vector<UpgradeTarget>* targets, std::string* problem) {
    targets->clear();
    for (const std::string& port : ports) {
        UpgradeTarget t;
        t.port = port;
        t.given = "--port " + port;
        t.label = EscapeUnprintable(BaseName(port));
        t.identity = SerialPortIdentity(port);
        targets->push_back(std::move(t));
    }
    for (const std::string& tcp : tcps) {
        UpgradeTarget t;
        t.link = Link::kTcp;
        t.given = "--tcp " + tcp;
        if (!SplitHostPort(tcp, &t.host, &t.tcpPort)) {
            const std::string shown = EscapeUnprintable(tcp);
            *problem = HoldsSpaceOrControl(t.host)
                           ? Format(
                                 "--tcp '%s': a host name holds no white space or control "
                                 "characters",
                                 shown.c_str())
                           : Format("--tcp wants HOST or HOST:PORT, not '%s'", shown.c_str());
            return false;
        }
        t.label = EscapeUnprintable(t.host + ":" + t.tcpPort);
        t.identity = ReceiverIdentity(t.host, std::stoi(t.tcpPort));
        targets->push_back(std::move(t));
    }
    // The map points into the targets vector, which must not grow or shrink while these pointers
    // are in use.
    std::map<std::string, const UpgradeTarget*> seen;
    for (const UpgradeTarget& t : *targets) {
        const auto [at, added] = seen.emplace(t.identity, &t);
        if (!added) {
            *problem = Format(
                "the same board is named twice (%s and %s); each board is upgraded once",
                EscapeUnprintable(at->second->given).c_str(), EscapeUnprintable(t.given).c_str());
            return false;
        }
    }
    // Two ports of one name in different folders are told apart by their whole path.
    std::map<std::string, int> uses;
    // Labels are counted before any is changed. With /dev/a/tty0 and /dev/b/tty0, "tty0" counts
    // two, so both take their whole path in the next loop.
    for (const UpgradeTarget& t : *targets) {
        ++uses[t.label];
    }
    for (UpgradeTarget& t : *targets) {
        if (uses[t.label] > 1 && t.link != Link::kTcp) {
            t.label = EscapeUnprintable(t.port);
        }
        std::string tag = FileSafeName(t.label);
        // Leading dashes are dropped, so the label "/dev/ttyS0" gives "dev-ttyS0". A label that
        // leaves nothing but dashes falls back to "board".
        const size_t first = tag.find_first_not_of('-');
        t.fileTag = first == std::string::npos ? "board" : tag.substr(first);
    }
    return true;
}

}  // namespace qxv
