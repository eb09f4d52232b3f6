// check --json and ports --json: one JSON object a script can read.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "package/package_builder.h"
#include "package/package_format.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::RunCli;
using test::TempDir;
using test::WriteFile;

// The line of the tool's output that is JSON (the runner mixes in standard error, where
// a refusal is explained in words).
nlohmann::json JsonLineOf(const std::string& output) {
    // The search finds the line feed before the brace, and 1 steps over it. When no line starts
    // with a brace, npos + 1 wraps to 0 and parsing starts at the beginning of the output.
    const size_t start = output[0] == '{' ? 0 : output.find("\n{") + 1;
    return nlohmann::json::parse(output.substr(start, output.find('\n', start) - start));
}

TEST(JsonOutput, CheckDescribesAnAcceptedOrARefusedPackage) {
    TempDir dir;
    const std::vector<uint8_t> daemon(700, 1);
    // These are the modules after the daemon. The tool's list counts the daemon too, at index 0,
    // so two entries here make three there and "app" stands at index 2.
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
    // A file of one repeated byte is no package. The tool exits with 2 but must still print its
    // object, with a numeric result.
    const test::CliResult refused = RunCli("check --json " + dir.File("z.pkg"));
    EXPECT_EQ(refused.exitCode, 2);
    const nlohmann::json r = JsonLineOf(refused.output);
    EXPECT_EQ(r["accepted"], false);
    EXPECT_EQ(r["result"], -3);
}

// Standard output alone, where --json puts its one object.
test::CliResult StdoutOf(const std::string& args) {
    // Unlike RunCli, this drops standard error instead of merging it, so a test can parse the
    // whole output and notice any stray text beside the object.
    test::CliResult r;
    FILE* pipe = ::popen((std::string(QXV_CLI_PATH) + " " + args + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// However a package is refused, standard output holds one JSON object that says why.
TEST(JsonOutput, CheckPrintsOneObjectForEveryRefusal) {
    TempDir dir;
    std::vector<uint8_t> damaged = BuildSlavePackage("KC6E9", 0, std::vector<uint8_t>(500, 4));
    // Changed after the package was built and not sealed again, unlike the broken chain below.
    damaged[300] ^= 0xFF;
    WriteFile(dir.File("damaged.pkg"), damaged);
    // The module after the daemon claims a header of 0x40 bytes: the chain is broken.
    std::vector<uint8_t> chain = BuildMasterPackage("KA731", 0, std::vector<uint8_t>(100, 1),
                                                    {{"app", 0, std::vector<uint8_t>(50, 2)}});
    // The daemon's data is 100 bytes long, so the next module's header starts at kDaemonDataOffset
    // + 100, and the field changed lies 4 bytes into it.
    WriteLe32(chain.data() + kDaemonDataOffset + 100 + 4, 0x40);
    // Sealed again after the edit, so that the refusal comes from the broken chain and not from a
    // seal that no longer fits.
    SealPackage(chain);
    WriteFile(dir.File("chain.pkg"), chain);
    // Longer than a 32-bit length: a sparse file, nothing of it is read but the header.
    std::vector<uint8_t> huge = BuildSlavePackage("KC6E9", 0, {});
    WriteLe32(huge.data() + 36, 0xFFFFFFFFu);
    WriteFile(dir.File("huge.pkg"), huge);
    // 4294967296 + 47 = 4294967343 bytes, the number the refusal must name. It is also the length
    // written at offset 36 plus 48 (4294967295 + 48), so the file is as long as its header claims.
    std::filesystem::resize_file(dir.File("huge.pkg"), (uint64_t{1} << 32) + 47);

    const struct {
        std::string package;
        // No value means that the object must have no "result" field at all, as for a package that
        // cannot be read through; the reason then stands alone.
        std::optional<int> result;
        std::string reason;
    } cases[] = {
        {dir.File("missing.pkg"), -1, "cannot open package: No such file or directory"},
        {dir.File("damaged.pkg"), -4, "damaged"},
        {dir.File("chain.pkg"), std::nullopt, "cannot read package: "},
        {dir.File("huge.pkg"), -6, "The package is too large: 4294967343 bytes"},
    };
    for (const auto& c : cases) {
        const test::CliResult r = StdoutOf("check --json " + c.package);
        EXPECT_EQ(r.exitCode, 2) << c.package;
        // One line feed in all means one object on one line. This stops the test before the parse,
        // which would throw on anything else.
        ASSERT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        const nlohmann::json j = nlohmann::json::parse(r.output);
        EXPECT_EQ(j["v"], 1);
        EXPECT_EQ(j["package"], c.package);
        EXPECT_EQ(j["accepted"], false);
        EXPECT_EQ(j.contains("result"), c.result.has_value()) << r.output;
        if (c.result) {
            EXPECT_EQ(j["result"], *c.result);
        }
        EXPECT_NE(j["reason"].get<std::string>().find(c.reason), std::string::npos) << r.output;
    }
}

TEST(JsonOutput, PortsListIsOneObject) {
    const test::CliResult ports = RunCli("ports --json");
    ASSERT_EQ(ports.exitCode, 0) << ports.output;
    const nlohmann::json p = JsonLineOf(ports.output);
    EXPECT_EQ(p["v"], 1);
    ASSERT_TRUE(p["ports"].is_array());
    // A machine without serial ports gives an empty array, and the test then passes on the exit
    // code and the array alone.
    for (const nlohmann::json& port : p["ports"]) {
        EXPECT_TRUE(port["device"].is_string());
        EXPECT_NE(port["state"], "absent");
        for (const char* field : {"slot", "by_path", "location_path", "place"}) {
            EXPECT_TRUE(port[field].is_string()) << field;
        }
    }
}

}  // namespace
}  // namespace qxv
