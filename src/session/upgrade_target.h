#pragma once
// The boards one upgrade command reaches: each --port and --tcp is one target, named for
// the lines, the live view, the run log's file name and the record.

#include <string>
#include <string_view>
#include <vector>

#include "core/link.h"

namespace qxv {

struct UpgradeTarget {
    Link link = Link::kCom;
    std::string port;      // serial: the port name as given
    std::string host;      // TCP: the receiver's address
    std::string tcpPort;   // TCP: its port ("3453" unless given)
    std::string given;     // the option's text as given, for messages
    std::string label;     // "ttyUSB3", "192.168.1.20:3453": how lines and the view name it
    std::string fileTag;   // the label made file-name safe: "ttyUSB3", "192.168.1.20-3453"
    std::string identity;  // what makes two targets the same board
};

// Whether text (UTF-8) holds white space (a space, a tab, a line end, a no-break or an
// ideographic space, ...) or a control character.
bool HoldsSpaceOrControl(std::string_view text);

// "HOST" or "HOST:PORT" (port 1 to 65535). False when it is neither, and when the host
// holds white space or a control character.
bool SplitHostPort(const std::string& text, std::string* host, std::string* port);

// text with every character outside A-Z, a-z, 0-9, '.', '_' and '-' replaced by '-'.
std::string FileSafeName(const std::string& text);

// The targets of the serial ports, then of the TCP receivers, labelled so that no two
// share a label. False (and *problem) when a --tcp is no HOST[:PORT] or one board is
// named twice (also under two names, such as COM1 and /dev/ttyS0, or through a symlink).
bool MakeUpgradeTargets(const std::vector<std::string>& ports, const std::vector<std::string>& tcps,
                        std::vector<UpgradeTarget>* targets, std::string* problem);

}  // namespace qxv
