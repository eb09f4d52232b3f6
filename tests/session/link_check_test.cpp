// What a link can carry: the refusals made before anything connects, and the cautions
// that check and upgrade say about an accepted package.

#include "session/link_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/package_limits.h"
#include "session/package_cautions.h"

namespace qxv {
namespace {

// Only a slave's product name gets the TERNA: prefix; the model stays bare. A 23-byte model is
// accepted over TCP below, so the prefix does not count towards that limit.
ProductInfo Product(int32_t family, const std::string& model, int32_t commBaud = 115200) {
    ProductInfo product;
    product.productName = family == kFamilySlave ? "TERNA:" + model : model;
    product.family = family;
    product.model = model;
    product.commBaud = commBaud;
    return product;
}

TEST(LinkCheck, RefusesWhatTheLinkCannotCarry) {
    using Kind = LinkRefusal::Kind;
    // Exactly at the limit of 23 bytes; the rows that append X make it 24.
    const std::string longest(kMaxHandshakeModelBytes, 'M');
    // The expected message gives this limit as 2147482623. With a closing 0x1A and padding to
    // 1024-byte blocks, that size takes 2097151 blocks, or 2147482624 bytes; one byte more takes
    // 2097152 blocks, or 2147483648 bytes, past a signed 32-bit count.
    const uint64_t serialMost = kMaxSerialImageBytes;
    // Limits are tried in pairs, at the last accepted value and one past it, and again over the
    // other link to show that they belong to one link only. The wide model has 8 characters of 3
    // UTF-8 bytes each, which makes 24.
    const struct {
        const char* name;
        ProductInfo product;
        Link link;
        uint64_t bytes;
        Kind kind;
        // Empty for accepted rows, where find("") matches at 0; the emptiness checks on the texts
        // cover those rows instead.
        std::string says;  // in the English message
    } cases[] = {
        {"slave over TCP", Product(kFamilySlave, "KC6E9"), Link::kTcp, 4096, Kind::kNone, ""},
        {"master over TCP", Product(kFamilyMaster, "KA731"), Link::kTcp, 4096, Kind::kNoTcpService,
         "KA731 cannot be upgraded over TCP"},
        {"a model that fills the field", Product(kFamilySlave, longest), Link::kTcp, 4096,
         Kind::kNone, ""},
        {"a model one byte longer", Product(kFamilySlave, longest + "X"), Link::kTcp, 4096,
         Kind::kModelTooLong, "is 24 bytes long; the TCP handshake holds at most 23"},
        // Counted in the bytes the receiver is sent, not in characters.
        {"a model of wide characters", Product(kFamilySlave, "型号型号型号型号"), Link::kTcp, 4096,
         Kind::kModelTooLong, "is 24 bytes long"},
        {"a long model over serial", Product(kFamilySlave, longest + "X"), Link::kCom, 4096,
         Kind::kNone, ""},
        {"the largest serial package", Product(kFamilySlave, "KC6E9"), Link::kCom, serialMost,
         Kind::kNone, ""},
        {"one byte more over serial", Product(kFamilySlave, "KC6E9"), Link::kCom, serialMost + 1,
         Kind::kTooLargeForSerial, "one transfer over a serial port carries at most 2147482623"},
        {"the same over TCP", Product(kFamilySlave, "KC6E9"), Link::kTcp, serialMost + 1,
         Kind::kNone, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkRefusal refusal = CheckLink(c.product, c.link, c.bytes);
        EXPECT_EQ(refusal.kind, c.kind);
        // The refusal's truth value must agree with its kind, since callers may test either.
        EXPECT_EQ(static_cast<bool>(refusal), c.kind != Kind::kNone);
        EXPECT_NE(refusal.message.english.find(c.says), std::string::npos)
            << refusal.message.english;
        // Refused in both languages, with an explanation for the records.
        EXPECT_EQ(refusal.message.chinese.empty(), c.kind == Kind::kNone);
        EXPECT_EQ(refusal.explanation.english.empty(), c.kind == Kind::kNone);
    }
}

TEST(PackageLimits, LengthsUpToThirtyTwoBitsFit) {
    EXPECT_TRUE(PackageLengthFits(0xFFFFFFFFu));
    EXPECT_FALSE(PackageLengthFits(uint64_t{1} << 32));
    // Cut to 32 bits this length would be 47, so it catches a check made after narrowing.
    EXPECT_FALSE(PackageLengthFits((uint64_t{1} << 32) + 47));
}

TEST(PackageCautions, OddRatesAndLinksThePackageCannotTake) {
    const std::string tooLong(kMaxHandshakeModelBytes + 1, 'M');
    // `says` holds one fragment per expected caution, in order. INT32_MIN must be shown as
    // 2147483648, its bits read as unsigned. The large master package breaks both limits and still
    // expects no caution.
    const struct {
        const char* name;
        ProductInfo product;
        uint64_t bytes;
        std::vector<std::string> says;
    } cases[] = {
        {"a plain package", Product(kFamilySlave, "KC6E9"), 4096, {}},
        {"an offered rate", Product(kFamilyMaster, "KA731", 460800), 4096, {}},
        {"a rate of 7", Product(kFamilyMaster, "KA731", 7), 4096, {"Comm_Baud 7 is neither 0"}},
        {"a rate of 2^31",
         Product(kFamilySlave, "KC6E9", INT32_MIN),
         4096,
         {"Comm_Baud 2147483648 is neither 0"}},
        {"a long model", Product(kFamilySlave, tooLong), 4096, {"over a serial port only"}},
        {"a large slave package",
         Product(kFamilySlave, "KC6E9"),
         kMaxSerialImageBytes + 1,
         {"over TCP only"}},
        // The master family never goes over TCP, and sends its modules one by one.
        {"a large master package", Product(kFamilyMaster, tooLong), kMaxSerialImageBytes + 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Said> cautions = PackageCautions(c.product, c.bytes);
        // Fatal, because the loop uses the same index for both lists.
        ASSERT_EQ(cautions.size(), c.says.size());
        for (size_t i = 0; i < cautions.size(); ++i) {
            EXPECT_NE(cautions[i].english.find(c.says[i]), std::string::npos)
                << cautions[i].english;
            EXPECT_FALSE(cautions[i].chinese.empty());
        }
        // The rate caution is also available alone and must be present exactly when the list
        // starts with it.
        EXPECT_EQ(CommBaudCaution(c.product).has_value(),
                  !c.says.empty() && c.says[0].starts_with("Comm_Baud"));
    }
}

}  // namespace
}  // namespace qxv
