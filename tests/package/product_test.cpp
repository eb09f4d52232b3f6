/*
 * Feeds product names to ClassifyProduct and compares the family, line and model it derives from
 * them. Each row of the table at the end becomes one run of the parameterised test, which also
 * checks that the fields outside the classification keep their values.
 */
#include "package/product.h"

#include <gtest/gtest.h>

namespace qxv {
namespace {

struct ClassifyCase {
    std::string name;
    int32_t family;  // 0: not recognised
    std::string line;
    std::string model;
};

class ClassifyProductTest : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyProductTest, GivesFamilyLineAndModel) {
    const ClassifyCase& c = GetParam();
    ProductInfo p;
    p.productName = c.name;
    // Marker values tell a field left alone from one that was written: an unrecognised name must
    // leave both texts as they were, while a recognised one must replace them, even with an empty
    // model.
    p.productLine = "untouched";
    p.model = "untouched";
    p.commBaud = 1234;
    EXPECT_EQ(ClassifyProduct(p), c.family);
    if (c.family == 0) {
        EXPECT_EQ(p.family, 0);
        EXPECT_EQ(p.productLine, "untouched");
        EXPECT_EQ(p.model, "untouched");
    } else {
        EXPECT_EQ(p.family, c.family);
        EXPECT_EQ(p.productLine, c.line);
        EXPECT_EQ(p.model, c.model);
    }
    EXPECT_EQ(p.commBaud, 1234);  // no other field is touched
    EXPECT_EQ(p.productName, c.name);
}

// A name with a colon gives its line before the first colon and its model after it, so "TERNA:A:B"
// has the model "A:B". Matching is exact: lower case, a trailing space or a longer prefix such as
// "TERNAX" is not recognised.
INSTANTIATE_TEST_SUITE_P(
    Names, ClassifyProductTest,
    testing::Values(
        ClassifyCase{"KC6E9", 2, "TERNA", "KC6E9"}, ClassifyCase{"KC517", 2, "TERNA", "KC517"},
        ClassifyCase{"KC626", 2, "TERNA", "KC626"}, ClassifyCase{"KA731", 1, "KA905", "KA731"},
        ClassifyCase{"KA842", 1, "KA905", "KA842"},
        ClassifyCase{"TERNA:KC6E9", 2, "TERNA", "KC6E9"},
        ClassifyCase{"KA905:KA731", 1, "KA905", "KA731"}, ClassifyCase{"KA905:", 1, "KA905", ""},
        ClassifyCase{"TERNA:A:B", 2, "TERNA", "A:B"}, ClassifyCase{"kc6e9", 0, "", ""},
        ClassifyCase{"KC6E9 ", 0, "", ""}, ClassifyCase{"KA9:05", 0, "", ""},
        ClassifyCase{"ABCDE:X", 0, "", ""}, ClassifyCase{"terna:KC6E9", 0, "", ""},
        ClassifyCase{"", 0, "", ""}, ClassifyCase{"TERNAX:KC6E9", 0, "", ""}));

}  // namespace
}  // namespace qxv
