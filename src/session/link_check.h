#pragma once
// Which link a product's board can be upgraded over: the TCP upgrade service is the
// slave family's only, its handshake carries a model of at most 23 bytes, and one
// XMODEM transfer over a serial port carries a package of at most 2 GiB.

#include <cstdint>
#include <string>

#include "core/said.h"
#include "core/upgrade_settings.h"
#include "package/product.h"

namespace qxv {

bool LinkServes(const ProductInfo& product, Link linkType);

// The refusal of the TCP link for a product, with productName as it is to be shown: in
// both languages, and the Chinese text that logs and records keep.
Said TcpRefusal(const std::string& productName);
std::string TcpRefusalText(const std::string& productName);

// Why an accepted package cannot go over a link, decided before anything connects.
struct LinkRefusal {
    enum class Kind { kNone, kNoTcpService, kModelTooLong, kTooLargeForSerial };
    Kind kind = Kind::kNone;
    Said message;      // the refusal as a message box says it (the run log keeps the Chinese)
    Said explanation;  // why, and what to do instead, for the result and the records

    explicit operator bool() const { return kind != Kind::kNone; }
};

// packageBytes: the whole package's length. The texts carry the package's names as they
// are (the run log keeps them so); a face escapes them where it shows them.
LinkRefusal CheckLink(const ProductInfo& product, Link linkType, uint64_t packageBytes);

}  // namespace qxv
