// check --json and ports --json: one JSON object a script can read.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "package/package_builder.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::RunCli;
using test::TempDir;
using test::WriteFile;

// The line of the tool's output that is JSON (the runner mixes in standard error, where
// a refusal is explained in words).
nlohmann::json JsonLineOf(const std::string& output) {
    const size_t start = output[0] == '{' ? 0 : output.find("\n{") + 1;
    return nlohmann::json::parse(output.substr(start, output.find('\n', start) - start));
}

TEST(JsonOutput, CheckDescribesAnAcceptedOrARefusedPackage) {
    TempDir dir;
    const std::vector<uint8_t> daemon(700, 1);
    const std::vector<ModuleSpec> modules = {{"boot", 0, std::vector<uint8_t>(1024, 2)},
                                             {"app", 0x20, std::vector<uint8_t>(10, 3)}};
    WriteFile(dir.File("m.pkg"), BuildMasterPackage("KA842", 115200, daemon, modules));
    const test::CliResult accepted = RunCli("check --json " + dir.File("m.pkg"));
    ASSERT_EQ(accepted.exitCode, 0) << accepted.output;
    const nlohmann::json a = JsonLineOf(accepted.output);
    EXPECT_EQ(a["v"], 1);
    EXPECT_EQ(a["accepted"], true);
    EXPECT_EQ(a["product"], "KA842");
    EXPECT_EQ(a["family"], 1);
    EXPECT_EQ(a["comm_baud"], 115200);
    EXPECT_EQ(a["comm_baud_from_package"], true);
    ASSERT_EQ(a["modules"].size(), 3u);
    EXPECT_EQ(a["modules"][0]["daemon"], true);
    EXPECT_EQ(a["modules"][0]["length"], 700);
    EXPECT_EQ(a["modules"][2]["name"], "app");
    EXPECT_EQ(a["modules"][2]["load_param"], 0x20);

    WriteFile(dir.File("z.pkg"), std::vector<uint8_t>(100, 0x41));
    const test::CliResult refused = RunCli("check --json " + dir.File("z.pkg"));
    EXPECT_EQ(refused.exitCode, 2);
    const nlohmann::json r = JsonLineOf(refused.output);
    EXPECT_EQ(r["accepted"], false);
    EXPECT_EQ(r["result"], -3);
}

TEST(JsonOutput, PortsListIsOneObject) {
    const test::CliResult ports = RunCli("ports --json");
    ASSERT_EQ(ports.exitCode, 0) << ports.output;
    const nlohmann::json p = JsonLineOf(ports.output);
    EXPECT_EQ(p["v"], 1);
    ASSERT_TRUE(p["ports"].is_array());
    for (const nlohmann::json& port : p["ports"]) {
        EXPECT_TRUE(port["device"].is_string());
        EXPECT_NE(port["state"], "absent");
    }
}

}  // namespace
}  // namespace qxv
