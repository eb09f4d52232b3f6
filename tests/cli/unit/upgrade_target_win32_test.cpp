// Windows opens a COM port whatever the case of its name: two names of one port are one
// board, refused before anything runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/upgrade_target.h"

namespace qxv::cli {
namespace {

TEST(UpgradeTargetsWindows, NamesOfOnePortInAnyCaseAreOneBoard) {
    const struct {
        std::vector<std::string> ports;
        bool sameBoard;
    } cases[] = {
        {{"COM7", "com7"}, true},        {{"COM7", "\\\\.\\COM7"}, true},
        {{"\\\\.\\com7", "Com7"}, true}, {{"COM7", "COM17"}, false},
        {{"COM7", "COM8"}, false},
    };
    for (const auto& c : cases) {
        std::vector<UpgradeTarget> targets;
        std::string problem;
        EXPECT_EQ(MakeUpgradeTargets(c.ports, {}, &targets, &problem), !c.sameBoard)
            << c.ports[0] << " " << c.ports[1];
        if (c.sameBoard) {
            EXPECT_NE(problem.find("the same board is named twice"), std::string::npos) << problem;
        } else {
            ASSERT_EQ(targets.size(), 2u);
            EXPECT_NE(targets[0].fileTag, targets[1].fileTag);
        }
    }
}

}  // namespace
}  // namespace qxv::cli
