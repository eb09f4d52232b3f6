// A whole master upgrade at 9600 on a paced line: each XMODEM frame lasts about 1.07 s
// there, longer than the sender's answer budget of 1000, so the run only succeeds when
// every frame has left before its answer is awaited.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/master_rig.h"
#include "serial/paced_line.h"
#include "serial/serial_backend.h"

namespace qxv {
namespace {

using test::LineCall;
using test::LineEvent;
using test::MasterRig;
using test::XmodemFilled;
using Texts = std::vector<std::string>;

Texts ModuleLines(const std::string& name) {
    return {"产品名称验证成功!", "发送下载命令成功!", "开始下载模块" + name + " ......",
            "下载Image成功!", "查询接收机下载状态成功!"};
}

TEST(MasterEngineLineRate, UpgradesABoardAtNineThousandSixHundred) {
    test::PacedLine line;
    ScopedSerialBackendFactory use(line.Factory());
    MasterRig rig;
    rig.product.commBaud = 9600;
    // Five frames in all: a few seconds at this rate.
    rig.modules = {{"boot", 0, test::Pattern(1500, 1)},
                   {"cfg", 0xFFFFFFF0u, test::Pattern(700, 3)}};
    rig.WritePackage();
    rig.StartBoard({});
    rig.Run();

    Texts expected = {"打开串口:" + rig.settings.comPort + "成功!",
                      "请复位接收机......",
                      "开始下载守护程序......",
                      "下载守护程序成功!",
                      "守护程序状态正常......",
                      "发送版本查询命令成功!"};
    for (const char* name : {"boot", "cfg"}) {
        const Texts lines = ModuleLines(name);
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    expected.insert(expected.end(), {"发送复位命令成功!", "升级成功完成!"});
    EXPECT_EQ(rig.target.Texts(), expected);
    EXPECT_TRUE(rig.worker->Succeeded());

    const MasterBoardRecord board = rig.board->Record();
    EXPECT_EQ(board.daemon, XmodemFilled(rig.daemon));
    ASSERT_EQ(board.modules.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(board.modules[i].complete);
        EXPECT_EQ(board.modules[i].data, XmodemFilled(rig.modules[i].data));
    }

    const std::vector<LineEvent> events = line.Record().Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().call, LineCall::kOpen);
    EXPECT_EQ(events.front().value, 9600u);
    int frames = 0;
    for (const LineEvent& e : events) {
        frames += e.call == LineCall::kWrite && e.bytes.size() == 1029 ? 1 : 0;
    }
    EXPECT_EQ(frames, 5) << "no frame is sent twice";
}

}  // namespace
}  // namespace qxv
