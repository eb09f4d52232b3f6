// qx-vantorix-cli upgrade with several targets at once (a production line), end to end:
// the built tool against simulated slave-family boards on pseudo-terminals and upgrade
// services on loopback ports.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_child.h"
#include "package/package_builder.h"
#include "sim/pty_port.h"
#include "sim/slave_board.h"
#include "sim/tcp_upgrade_service.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::CliChild;
using test::TempDir;
using Texts = std::vector<std::string>;
using Json = nlohmann::json;

bool Contains(const Texts& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool StartsWith(const std::string& text, const std::string& head) {
    return text.rfind(head, 0) == 0;
}

// One board of a run: a slave-family board on a serial link or a receiver's service.
struct BoardSpec {
    bool tcp = false;
    bool fails = false;  // serial: reports "upgrade failed"; TCP: resets mid-stream
};

struct RigOptions {
    size_t imageSize = 20000;
    int blockDelayMs = 0;     // serial boards: a pause before each block's ACK
    bool holdStream = false;  // TCP services take no byte of the stream
};

// The boards, the package and the folder the tool runs in.
class StationRig {
  public:
    StationRig(const std::vector<BoardSpec>& specs, RigOptions o = {}) : specs_(specs) {
        std::vector<uint8_t> image(o.imageSize);
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<uint8_t>(i * 31 + 5);
        }
        package = BuildSlavePackage("TERNA:N20", 0, image);
        test::WriteFile(dir.File("fw.pkg"), package);
        for (size_t i = 0; i < specs.size(); ++i) {
            if (specs[i].tcp) {
                TcpUpgradeOptions options;
                options.model = "N20";
                options.package = package;
                options.holdStream = o.holdStream;
                if (specs[i].fails) {
                    options.closeAfterBytes = 10000;
                }
                services.push_back(std::make_unique<TcpUpgradeService>(options));
                EXPECT_TRUE(services.back()->Start()) << services.back()->LastError();
                labels.push_back("127.0.0.1:" + services.back()->PortText());
                tags.push_back("127.0.0.1-" + services.back()->PortText());
            } else {
                SlaveBoardOptions options;
                options.flashMs = 50;
                options.blockDelayMs = o.blockDelayMs;
                options.expectedImage = package;
                if (specs[i].fails) {
                    options.verdict = SlaveBoardOptions::Verdict::kFailed;
                }
                const std::string name = "ttyQX" + std::to_string(i + 1);
                boards.push_back(SlaveBoard::Open(options, dir.File(name)));
                EXPECT_TRUE(boards.back());
                boards.back()->Start();
                labels.push_back(name);
                tags.push_back(name);
            }
        }
    }

    // upgrade fw.pkg with every board as a target, then extra.
    Texts Args(const Texts& extra = {}) const {
        Texts args = {"upgrade", "fw.pkg"};
        bool serial = false;
        for (size_t i = 0; i < specs_.size(); ++i) {
            args.push_back(specs_[i].tcp ? "--tcp" : "--port");
            args.push_back(specs_[i].tcp ? labels[i] : dir.File(labels[i]));
            serial = serial || !specs_[i].tcp;
        }
        if (serial) {
            args.push_back("--auto-restart");
        }
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // The run logs in the folder by file name, their lines without stamps.
    std::map<std::string, Texts> Logs() const {
        std::map<std::string, Texts> logs;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (StartsWith(name, "QX_Vantorix_Log")) {
                Texts& lines = logs[name];
                for (const std::string& line : test::ReadRunLog(entry.path().string()).lines) {
                    lines.push_back(test::WithoutStamp(line));
                }
            }
        }
        return logs;
    }

    // The run log of board i, named for its target.
    Texts LogOf(size_t i) const {
        const std::regex name("QX_Vantorix_Log[0-9]{14}_" +
                              std::regex_replace(tags[i], std::regex("\\."), "\\.") + "\\.txt");
        for (const auto& [file, lines] : Logs()) {
            if (std::regex_match(file, name)) {
                return lines;
            }
        }
        ADD_FAILURE() << "no run log for " << labels[i];
        return {};
    }

    TempDir dir;
    std::vector<uint8_t> package;
    Texts labels;  // as the tool names each board
    Texts tags;    // as its run log's name carries it
    std::vector<std::unique_ptr<SlaveBoard>> boards;
    std::vector<std::unique_ptr<TcpUpgradeService>> services;

  private:
    std::vector<BoardSpec> specs_;
};

// The line of a board that ends its run, as its log and the record hold it.
std::string FailureLine(const BoardSpec& wanted) {
    return wanted.tcp ? "Update FW writing failed!" : "查询升级后状态为失败!";
}

// A CSV file's rows, fields unquoted (RFC 4180).
std::vector<Texts> ReadCsv(const std::string& path) {
    const std::vector<uint8_t> bytes = test::ReadFile(path);
    std::vector<Texts> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (quoted) {
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    rows.pop_back();  // after the last line feed
    return rows;
}

const Texts kColumns = {
    "start_time", "end_time",     "target",     "package",    "package_sha256", "product",
    "family",     "tool_version", "duration_s", "bytes_sent", "blocks_resent",  "timeouts",
    "verdict",    "failing_line", "run_log",    "signature",  "signer_key_id",  "explanation"};

std::string Sha256Sum(const std::string& path) {
    FILE* pipe = ::popen(("sha256sum '" + path + "'").c_str(), "r");
    std::array<char, 65> hex{};
    const size_t n = pipe != nullptr ? std::fread(hex.data(), 1, 64, pipe) : 0;
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    return std::string(hex.data(), n);
}

// Every line of standard output as a JSON event, grouped by target in order.
std::map<std::string, std::vector<Json>> EventsByTarget(const Texts& lines) {
    std::map<std::string, std::vector<Json>> events;
    for (const std::string& line : lines) {
        Json event;
        try {
            event = Json::parse(line);
        } catch (const Json::exception& e) {
            ADD_FAILURE() << "not JSON: " << line << " (" << e.what() << ")";
            continue;
        }
        EXPECT_EQ(event.value("v", 0), 1) << line;
        events[event.value("target", "")].push_back(event);
    }
    return events;
}

struct StationCase {
    const char* name;
    std::vector<BoardSpec> boards;
};

void PrintTo(const StationCase& c, std::ostream* os) {
    *os << c.name;
}

class StationRun : public ::testing::TestWithParam<StationCase> {};

// Every board runs in its own worker with its own log; the one that fails fails alone,
// and the summary and the record say which.
TEST_P(StationRun, EachBoardEndsOnItsOwnAndTheRecordSaysWhich) {
    const StationCase& c = GetParam();
    StationRig rig(c.boards);
    CliChild cli(rig.dir.path().string(), rig.Args({"--report", "line.csv"}));
    const Texts out = cli.ReadRest();
    EXPECT_EQ(cli.Wait(), 1) << cli.Err();

    const size_t n = c.boards.size();
    ASSERT_EQ(rig.Logs().size(), n);
    const std::vector<Texts> csv = ReadCsv(rig.dir.File("line.csv"));
    ASSERT_EQ(csv.size(), n + 1);
    EXPECT_EQ(csv[0], kColumns);
    const std::string sha256 = Sha256Sum(rig.dir.File("fw.pkg"));
    for (size_t i = 0; i < n; ++i) {
        const BoardSpec& wanted = c.boards[i];
        const std::string& label = rig.labels[i];
        SCOPED_TRACE(label);

        // Its lines on standard output, each prefixed with its target.
        const std::string success = wanted.tcp ? "Updating done successfully!!!" : "板卡升级成功!";
        const std::string failure = wanted.tcp ? "Updating done Failed!!!" : "升级失败!";
        bool ended = false;
        for (const std::string& line : out) {
            EXPECT_NE(line, "[" + label + "] ") << "a bare prefix";
            if (StartsWith(line, "[" + label + "] ")) {
                const std::string text = test::WithoutStamp(line.substr(label.size() + 3));
                ended = ended || text == (wanted.fails ? failure : success);
            }
        }
        EXPECT_TRUE(ended);

        // Its log holds what a run on its own writes, and nothing of the other boards.
        const Texts log = rig.LogOf(i);
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(log.front(), "QX_Vantorix 开始运行!");
        EXPECT_EQ(log.back(), "QX_Vantorix 运行结束!");
        EXPECT_TRUE(Contains(log, "升级包文件内容检查通过!"));
        EXPECT_TRUE(Contains(log, wanted.tcp ? "TCP端口:\t" + label.substr(label.find(':') + 1)
                                             : "本地串口:\t" + rig.dir.File(label)));
        EXPECT_EQ(Contains(log, FailureLine(wanted)), wanted.fails);
        EXPECT_EQ(Contains(log, wanted.tcp ? "Updating done successfully!!!" : "板卡升级成功!"),
                  !wanted.fails);
        for (size_t j = 0; j < n; ++j) {
            if (j != i && !c.boards[j].tcp) {
                EXPECT_FALSE(Contains(log, "本地串口:\t" + rig.dir.File(rig.labels[j])));
            }
        }

        // The summary's row.
        const auto row = std::find_if(out.begin(), out.end(), [&](const std::string& line) {
            return StartsWith(line, label + " ");
        });
        ASSERT_NE(row, out.end());
        EXPECT_NE(row->find(wanted.fails ? " failed " : " succeeded "), std::string::npos) << *row;
        if (wanted.fails) {
            EXPECT_NE(row->find(FailureLine(wanted)), std::string::npos) << *row;
        }

        // The record's row.
        const auto record = std::find_if(csv.begin() + 1, csv.end(), [&](const Texts& r) {
            return r.size() > 2 && r[2] == label;
        });
        ASSERT_NE(record, csv.end());
        ASSERT_EQ(record->size(), kColumns.size());
        EXPECT_EQ((*record)[3], "fw.pkg");
        EXPECT_EQ((*record)[4], sha256);
        EXPECT_EQ((*record)[5], "TERNA:N20");
        EXPECT_EQ((*record)[6], "slave");
        EXPECT_EQ((*record)[12], wanted.fails ? "failed" : "succeeded");
        EXPECT_EQ((*record)[13], wanted.fails ? FailureLine(wanted) : "");
        // Why, in English: the serial board said it failed, the receiver reset the stream.
        const std::string& explanation = (*record)[17];
        if (!wanted.fails) {
            EXPECT_EQ(explanation, "");
        } else if (!wanted.tcp) {
            EXPECT_EQ(explanation,
                      "the upgrade failed at step 'verdict': the board reported that its upgrade "
                      "failed: run the upgrade again; if it fails again, check that the package "
                      "fits this board");
        } else {
            EXPECT_TRUE(
                StartsWith(explanation, "the upgrade failed at step 'stream': the receiver " +
                                            label + " closed or reset the connection"))
                << explanation;
        }
        EXPECT_TRUE(std::filesystem::exists(rig.dir.File((*record)[14]))) << (*record)[14];
        if (!wanted.fails) {
            EXPECT_GE(std::stoll((*record)[9]), static_cast<long long>(rig.package.size()));
        }
    }
    EXPECT_TRUE(
        Contains(out, std::to_string(n - 1) + " of " + std::to_string(n) + " boards upgraded"));
    for (size_t i = 0, board = 0; i < n; ++i) {
        if (!c.boards[i].tcp) {
            EXPECT_TRUE(rig.boards[board++]->ImageReceived());
        }
    }
}

const StationCase kStationCases[] = {
    {"TwoSerialOneFailing", {{false, false}, {false, true}}},
    {"FourMixedOneTcpFailing", {{false, false}, {false, false}, {true, false}, {true, true}}},
};

INSTANTIATE_TEST_SUITE_P(Table, StationRun, ::testing::ValuesIn(kStationCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct EventCase {
    const char* name;
    std::vector<BoardSpec> boards;
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

class StationEvents : public ::testing::TestWithParam<EventCase> {};

// --json: every line of standard output is an event; each board's events come in order,
// from its start to its one end, and the text lines are gone.
TEST_P(StationEvents, ParseInOrderWithOneEndPerBoard) {
    const EventCase& c = GetParam();
    StationRig rig(c.boards);
    CliChild cli(rig.dir.path().string(), rig.Args({"--json"}));
    const Texts out = cli.ReadRest();
    const bool anyFails =
        std::any_of(c.boards.begin(), c.boards.end(), [](const BoardSpec& b) { return b.fails; });
    EXPECT_EQ(cli.Wait(), anyFails ? 1 : 0) << cli.Err();

    const auto events = EventsByTarget(out);
    ASSERT_EQ(events.size(), c.boards.size());
    for (size_t i = 0; i < c.boards.size(); ++i) {
        SCOPED_TRACE(rig.labels[i]);
        ASSERT_TRUE(events.count(rig.labels[i]));
        const std::vector<Json>& e = events.at(rig.labels[i]);
        ASSERT_GE(e.size(), 3u);
        EXPECT_EQ(e.front()["event"], "start");
        EXPECT_EQ(e.front()["product"], "TERNA:N20");
        EXPECT_EQ(e.front()["family"], "slave");
        EXPECT_EQ(e.front()["link"], c.boards[i].tcp ? "tcp" : "serial");
        EXPECT_EQ(e.back()["event"], "end");
        int64_t done = 0;
        Texts texts;
        for (size_t k = 1; k + 1 < e.size(); ++k) {
            const std::string kind = e[k]["event"];
            ASSERT_TRUE(kind == "line" || kind == "progress") << e[k].dump();
            if (kind == "line") {
                texts.push_back(e[k]["text"]);
                EXPECT_TRUE(std::regex_match(std::string(e[k]["stamp"]),
                                             std::regex("[0-9-]{10} [0-9:]{12}")));
            } else {
                const int64_t now = e[k]["bytes_done"];
                EXPECT_GT(now, 0);
                EXPECT_GE(now, done);
                done = now;
                if (!e[k]["bytes_total"].is_null()) {
                    EXPECT_LE(e[k]["percent"].get<double>(), 100.0);
                }
            }
        }
        const Json& end = e.back();
        EXPECT_EQ(end["verdict"], c.boards[i].fails ? "failed" : "succeeded");
        EXPECT_EQ(end["failing_line"], c.boards[i].fails ? FailureLine(c.boards[i]) : "");
        const std::string explanation = end["explanation"];
        EXPECT_EQ(explanation.empty(), !c.boards[i].fails) << explanation;
        EXPECT_EQ(explanation.find('\n'), std::string::npos) << explanation;
        // The receiver that reset the connection after 10000 bytes is reported with what
        // its system acknowledged: at most its small receive window beyond that.
        EXPECT_EQ(end["bytes_confirmed"], true);
        if (c.boards[i].fails && c.boards[i].tcp) {
            EXPECT_GE(end["bytes_sent"].get<int64_t>(), 10000);
            EXPECT_LT(end["bytes_sent"].get<int64_t>(), 10000 + 65536);
        }
        if (!c.boards[i].fails) {
            EXPECT_GE(end["bytes_sent"].get<int64_t>(), static_cast<int64_t>(rig.package.size()));
            EXPECT_EQ(texts.back(),
                      c.boards[i].tcp ? "Updating done successfully!!!" : "板卡升级成功!");
        }
        EXPECT_EQ(end["retries"], 0);
        // One board alone keeps the run log's usual name.
        const std::string tag = c.boards.size() == 1 ? "" : "_" + rig.tags[i];
        EXPECT_TRUE(std::regex_match(
            std::string(end["run_log"]),
            std::regex("QX_Vantorix_Log[0-9]{14}" +
                       std::regex_replace(tag, std::regex("\\."), "\\.") + "\\.txt")))
            << end["run_log"];
    }
}

const EventCase kEventCases[] = {
    {"OneBoard", {{true, false}}},
    {"ThreeBoardsOneFailing", {{false, false}, {true, false}, {true, true}}},
};

INSTANTIATE_TEST_SUITE_P(Table, StationEvents, ::testing::ValuesIn(kEventCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A locale that writes "1,5" for one and a half: numbers in events, records and the
// summary stay as scripts read them, with -v's log-only lines stamped as the others.
TEST(StationLocale, NumbersAreWrittenAlikeInACommaLocale) {
    StationRig rig({{false, false}, {true, false}});
    const std::string locales = rig.dir.File("locale");
    std::filesystem::create_directory(locales);
    if (std::system(
            ("localedef -i de_DE -f UTF-8 " + locales + "/de_DE.utf8 >/dev/null 2>&1").c_str()) !=
        0) {
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    }
    const Texts env = {"LOCPATH=" + locales, "LC_ALL=de_DE.UTF-8", QXV_CLI_PATH};
    Texts args = env;
    const Texts run = rig.Args({"--json", "-v", "--report", "line.csv"});
    args.insert(args.end(), run.begin(), run.end());
    CliChild cli(rig.dir.path().string(), args, "/usr/bin/env");
    const Texts out = cli.ReadRest();
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();
    int logOnly = 0;
    for (const std::string& line : out) {
        const Json event = Json::parse(line);  // throws on "0,053"
        if (event.value("log_only", false)) {
            ++logOnly;
            EXPECT_TRUE(
                std::regex_match(std::string(event["stamp"]), std::regex("[0-9-]{10} [0-9:]{12}")))
                << line;
        }
        if (event["event"] == "end") {
            EXPECT_TRUE(event["duration_s"].is_number_float()) << line;
        }
    }
    EXPECT_GT(logOnly, 0);
    EXPECT_FALSE(std::regex_search(cli.Err(), std::regex("[0-9],[0-9]"))) << cli.Err();
    const std::vector<Texts> csv = ReadCsv(rig.dir.File("line.csv"));
    ASSERT_EQ(csv.size(), 3u);
    for (size_t i = 1; i < csv.size(); ++i) {
        EXPECT_TRUE(std::regex_match(csv[i][8], std::regex("[0-9]+\\.[0-9]{3}"))) << csv[i][8];
    }
}

// Each run adds its boards' rows to the same file; only a new file gets the header.
TEST(StationRecord, AppendsWithOneHeaderRow) {
    StationRig rig({{true, false}, {true, false}});
    for (int run = 0; run < 2; ++run) {
        for (const char* file : {"line.csv", "line.jsonl"}) {
            CliChild cli(rig.dir.path().string(), rig.Args({"--report", file}));
            EXPECT_EQ(cli.Wait(), 0) << cli.Err();
        }
    }
    const std::vector<Texts> csv = ReadCsv(rig.dir.File("line.csv"));
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[0], kColumns);
    std::multiset<std::string> targets;
    for (size_t i = 1; i < csv.size(); ++i) {
        ASSERT_EQ(csv[i].size(), kColumns.size());
        targets.insert(csv[i][2]);
        EXPECT_EQ(csv[i][12], "succeeded");
        EXPECT_EQ(csv[i][7], "4.1.5");
        EXPECT_TRUE(std::regex_match(csv[i][0], std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}"
                                                           "\\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}")))
            << csv[i][0];
    }
    EXPECT_EQ(targets, (std::multiset<std::string>{rig.labels[0], rig.labels[0], rig.labels[1],
                                                   rig.labels[1]}));

    const std::vector<uint8_t> jsonl = test::ReadFile(rig.dir.File("line.jsonl"));
    Texts lines;
    std::string line;
    for (const uint8_t b : jsonl) {
        if (b == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(b);
        }
    }
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& l : lines) {
        const Json record = Json::parse(l);
        EXPECT_EQ(record["verdict"], "succeeded");
        EXPECT_EQ(record["package_sha256"], csv[1][4]);
        EXPECT_EQ(record["bytes_sent"], static_cast<int64_t>(rig.package.size()));
    }
}

// A record that cannot be written when the boards end fails the command, and the run
// logs are all there. (A record that could not be written at all is refused before any
// board runs.)
TEST(StationRecord, UnwritableRecordTurnsTheExitCodeToOne) {
    RigOptions o;
    o.blockDelayMs = 50;  // transfers of about a second
    StationRig rig({{false, false}, {false, false}}, o);
    test::WriteFile(rig.dir.File("taken.csv"), {});
    CliChild cli(rig.dir.path().string(), rig.Args({"--json", "--report", "taken.csv"}));
    // The record's place is taken by a folder once the boards have started.
    for (std::string line; cli.ReadLine(&line) && line.find("\"start\"") == std::string::npos;) {
    }
    std::filesystem::remove(rig.dir.File("taken.csv"));
    std::filesystem::create_directory(rig.dir.File("taken.csv"));
    cli.ReadRest();
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_NE(cli.Err().find("cannot write the record"), std::string::npos) << cli.Err();
    const auto logs = rig.Logs();
    ASSERT_EQ(logs.size(), 2u);
    for (const auto& [name, lines] : logs) {
        EXPECT_TRUE(Contains(lines, "板卡升级成功!")) << name;
        EXPECT_EQ(lines.back(), "QX_Vantorix 运行结束!") << name;
    }
}

struct StopCase {
    const char* name;
    std::vector<int> signals;  // sent back to back
    int status;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StationStop : public ::testing::TestWithParam<StopCase> {};

// Ctrl-C (or SIGTERM, also twice at once) while four boards are in their transfers: every
// board takes its failure ending, each serial board gets the sender's cancel, and the
// record still comes.
TEST_P(StationStop, EndsEveryBoardWithItsCancel) {
    const StopCase& c = GetParam();
    RigOptions o;
    o.imageSize = 300 * 1024;
    o.blockDelayMs = 50;  // a transfer of minutes: the interrupt comes in the middle
    o.holdStream = true;  // the receivers never take the stream
    StationRig rig({{false, false}, {false, false}, {true, false}, {true, false}}, o);
    CliChild cli(rig.dir.path().string(), rig.Args({"--json", "--report", "line.csv"}));

    // Wait until every board is in its transfer.
    std::set<std::string> transferring;
    Texts out;
    for (std::string line; transferring.size() < 4 && cli.ReadLine(&line);) {
        out.push_back(line);
        const Json event = Json::parse(line);
        const bool serialMoving = event["event"] == "progress" && event["bytes_done"] > 0;
        const bool tcpStreaming = event["event"] == "line" &&
                                  StartsWith(event["text"], "Connection established with recevier");
        if (serialMoving || tcpStreaming) {
            transferring.insert(event["target"]);
        }
    }
    ASSERT_EQ(transferring.size(), 4u);
    for (const int signal : c.signals) {
        cli.Signal(signal);
    }
    const Texts rest = cli.ReadRest();
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(cli.Wait(), c.status) << cli.Err();

    const auto events = EventsByTarget(out);
    const std::vector<Texts> csv = ReadCsv(rig.dir.File("line.csv"));
    ASSERT_EQ(csv.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rig.labels[i]);
        const Json& end = events.at(rig.labels[i]).back();
        EXPECT_EQ(end["event"], "end");
        EXPECT_EQ(end["verdict"], "stopped");
        EXPECT_NE(std::string(end["explanation"]).find("stopped on request"), std::string::npos)
            << end.dump();
        const Texts log = rig.LogOf(i);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.back(), "QX_Vantorix 运行结束!");
        EXPECT_TRUE(Contains(log, i < 2 ? "升级失败!" : "Updating done Failed!!!"));
        const auto record = std::find_if(csv.begin() + 1, csv.end(), [&](const Texts& r) {
            return r.size() > 2 && r[2] == rig.labels[i];
        });
        ASSERT_NE(record, csv.end());
        EXPECT_EQ((*record)[12], "stopped");
        EXPECT_NE((*record)[17].find("stopped on request"), std::string::npos) << (*record)[17];
        // The summary's row ends with the stop, not with the last line the engine showed.
        std::istringstream summary(cli.Err());
        bool row = false;
        for (std::string line; std::getline(summary, line);) {
            if (StartsWith(line, rig.labels[i] + " ")) {
                row = true;
                EXPECT_TRUE(std::regex_search(line, std::regex(" stopped .* stopped$"))) << line;
            }
        }
        EXPECT_TRUE(row);
    }
    for (const auto& board : rig.boards) {
        const auto cancelled = [](const SlaveBoard& b) {
            return Contains(b.Events(), "transfer failed: the sender cancelled");
        };
        EXPECT_TRUE(board->WaitFor(cancelled, 10000)) << board->LastEvent();
    }
    EXPECT_NE(cli.Err().find("stopping every board"), std::string::npos) << cli.Err();
    EXPECT_NE(cli.Err().find("0 of 4 boards upgraded"), std::string::npos) << cli.Err();
}

const StopCase kStopCases[] = {
    {"Interrupt", {SIGINT}, 130},
    {"InterruptTwiceAtOnce", {SIGINT, SIGINT}, 130},
    {"TerminateTwiceAtOnce", {SIGTERM, SIGTERM}, 143},
};

INSTANTIATE_TEST_SUITE_P(Table, StationStop, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --jobs 1: each board starts only after the one before it has ended.
TEST(StationJobs, OneAtATime) {
    StationRig rig({{true, false}, {true, false}, {true, false}});
    CliChild cli(rig.dir.path().string(), rig.Args({"--json", "--jobs", "1"}));
    const Texts out = cli.ReadRest();
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    std::vector<std::pair<std::string, std::string>> order;  // (event, target)
    for (const std::string& line : out) {
        const Json event = Json::parse(line);
        if (event["event"] == "start" || event["event"] == "end") {
            order.emplace_back(event["event"], event["target"]);
        }
    }
    std::vector<std::pair<std::string, std::string>> expected;
    for (const std::string& label : rig.labels) {
        expected.emplace_back("start", label);
        expected.emplace_back("end", label);
    }
    EXPECT_EQ(order, expected);
}

// The simulator's --count puts its boards at PATH-1 ... PATH-N; --fault-on hands the fault
// switches to one of them only, as a run of the tool over all of them shows.
TEST(SimCount, FaultSwitchesGoToTheBoardNamed) {
    TempDir dir;
    std::vector<uint8_t> image(5000, 7);
    test::WriteFile(dir.File("fw.pkg"), BuildSlavePackage("TERNA:N20", 0, image));
    CliChild sim(dir.path().string(),
                 {"slave", "--link", dir.File("line"), "--count", "3", "--fault-on", "2", "--fail",
                  "--flash-ms", "50"},
                 QXV_SIM_PATH);
    std::string line;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(sim.ReadLine(&line));
        EXPECT_TRUE(StartsWith(line, "slave board " + std::to_string(i) + " on " +
                                         dir.File("line-" + std::to_string(i))))
            << line;
    }
    CliChild cli(dir.path().string(),
                 {"upgrade", "fw.pkg", "--port", dir.File("line-1"), "--port", dir.File("line-2"),
                  "--port", dir.File("line-3"), "--auto-restart"});
    const Texts out = cli.ReadRest();
    EXPECT_EQ(cli.Wait(), 1) << cli.Err();
    // The summary's rows.
    const auto result = [&out](const std::string& board) {
        for (const std::string& l : out) {
            if (StartsWith(l, board + " ")) {
                return l;
            }
        }
        return std::string();
    };
    EXPECT_NE(result("line-1").find(" succeeded "), std::string::npos) << result("line-1");
    EXPECT_NE(result("line-2").find(" failed "), std::string::npos) << result("line-2");
    EXPECT_NE(result("line-2").find("查询升级后状态为失败!"), std::string::npos);
    EXPECT_NE(result("line-3").find(" succeeded "), std::string::npos) << result("line-3");
    EXPECT_TRUE(Contains(out, "2 of 3 boards upgraded"));
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.File("line-2"))));
}

struct AloneCase {
    const char* name;
    BoardSpec board;
    Texts extra;
};

void PrintTo(const AloneCase& c, std::ostream* os) {
    *os << c.name;
}

class OneTarget : public ::testing::TestWithParam<AloneCase> {};

// One target prints exactly what a run always printed: no prefix, no view, no summary,
// and the run log under its usual name. A record does not change that.
TEST_P(OneTarget, PrintsWhatARunAlwaysPrinted) {
    const AloneCase& c = GetParam();
    StationRig rig({c.board});
    CliChild cli(rig.dir.path().string(), rig.Args(c.extra));
    const Texts out = cli.ReadRest();
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    // Standard error is no terminal here: progress comes as plain lines, up to 100 %,
    // and nothing else.
    std::istringstream errLines(cli.Err());
    Texts progress;
    for (std::string line; std::getline(errLines, line);) {
        EXPECT_EQ(line.rfind("progress: ", 0), 0u) << line;
        progress.push_back(line);
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().rfind("progress: 100% (", 0), 0u) << progress.back();

    Texts expected;
    if (c.board.tcp) {
        expected = {"Connection established with recevier: 127.0.0.1 on port " +
                        rig.services[0]->PortText(),
                    "", "", "Updating done successfully!!!", ""};
    } else {
        expected = {"文件读取正确!",
                    "正在自动重启板卡!",
                    "板卡确认为产品模式,准备传输升级包!",
                    "下载升级包大约需要 1 分钟 !",
                    "下载升级包进行中, 请耐心等待......",
                    "下载升级包完成!",
                    "板卡内部固件更新中,大概需要1-3分钟,请不要断电!",
                    "板卡升级成功!"};
    }
    Texts shown;
    bool continues = false;  // the line before was a stamp whose text broke onto this one
    for (const std::string& line : out) {
        shown.push_back(test::WithoutStamp(line));
        EXPECT_TRUE(line.empty() || continues || shown.back() != line) << "no time stamp: " << line;
        continues = !line.empty() && shown.back().empty();
    }
    EXPECT_EQ(shown, expected);
    const auto logs = rig.Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(logs.begin()->first, std::regex("QX_Vantorix_Log[0-9]{14}\\.txt")))
        << logs.begin()->first;
}

const AloneCase kAloneCases[] = {
    {"Tcp", {true, false}, {}},
    {"Serial", {false, false}, {}},
    {"SerialWithRecord", {false, false}, {"--report", "line.csv"}},
};

INSTANTIATE_TEST_SUITE_P(Table, OneTarget, ::testing::ValuesIn(kAloneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A terminal, 120 columns wide, for the tool's standard error: what the tool draws on it,
// read as it comes so that the tool never waits for room.
class TerminalCapture {
  public:
    TerminalCapture() : pty_(PtyPort::Open()) {
        winsize size{};
        size.ws_col = 120;
        size.ws_row = 40;
        EXPECT_EQ(::ioctl(pty_->MasterFd(), TIOCSWINSZ, &size), 0);
        reader_ = std::thread([this] {
            while (!done_) {
                ReadSome(50);
            }
        });
    }
    ~TerminalCapture() { Stop(); }

    int Fd() const { return pty_->SlaveFd(); }

    // Once the tool has ended: every line drawn, the cursor's moves and erasures left out.
    Texts Lines() {
        Stop();
        while (ReadSome(0) > 0) {
        }
        const std::string plain =
            std::regex_replace(std::regex_replace(text_, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), ""),
                               std::regex("\r"), "");
        Texts lines;
        std::istringstream in(plain);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

  private:
    int ReadSome(int timeoutMs) {
        uint8_t buffer[4096];
        const int n = pty_->Read(buffer, sizeof buffer, timeoutMs);
        if (n > 0) {
            text_.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        }
        return n;
    }
    void Stop() {
        done_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
    }

    std::unique_ptr<PtyPort> pty_;
    std::atomic<bool> done_{false};
    std::thread reader_;
    std::string text_;
};

struct TerminalCase {
    const char* name;
    bool fails;
    const char* lastLine;  // the engine's, on standard output
    const char* verdict;   // the tool's last line on standard error, a pattern
};

void PrintTo(const TerminalCase& c, std::ostream* os) {
    *os << c.name;
}

class OneTargetOnATerminal : public ::testing::TestWithParam<TerminalCase> {};

// One board with standard error on a terminal, named by a link in the current folder: the
// engine's lines on standard output as ever, below them the live line of a production
// line (step, bar, rate, time left), and one verdict line at the end that says why.
TEST_P(OneTargetOnATerminal, ShowsTheLiveLineAndEndsWithTheVerdict) {
    const TerminalCase& c = GetParam();
    RigOptions o;
    o.imageSize = 30 * 1024;
    o.blockDelayMs = 100;  // a transfer of about three seconds
    StationRig rig({{false, c.fails}}, o);
    TerminalCapture terminal;
    CliChild cli(rig.dir.path().string(),
                 {"upgrade", "fw.pkg", "--port", rig.labels[0], "--auto-restart"}, QXV_CLI_PATH,
                 terminal.Fd());
    const Texts out = cli.ReadRest();
    EXPECT_EQ(cli.Wait(), c.fails ? 1 : 0);
    const Texts err = terminal.Lines();

    ASSERT_FALSE(out.empty());
    EXPECT_EQ(test::WithoutStamp(out.back()), c.lastLine);
    for (const std::string& line : out) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_FALSE(StartsWith(line, "[")) << "prefixed: " << line;
    }
    const std::regex live(
        "ttyQX1 +send-package +\\[[#.]{20}\\] +[0-9]+% +[0-9.]+ (B|kB|MB)/s +[0-9]+:[0-9]{2} "
        "left");
    EXPECT_TRUE(std::any_of(err.begin(), err.end(), [&](const std::string& line) {
        return std::regex_match(line, live);
    })) << ::testing::PrintToString(err);
    std::string all;
    for (const std::string& line : err) {
        EXPECT_FALSE(StartsWith(line, "progress: ")) << line;
        all += line + "\n";
    }
    EXPECT_EQ(all.find("KB/s"), std::string::npos);
    const auto last = std::find_if(err.rbegin(), err.rend(),
                                   [](const std::string& line) { return !line.empty(); });
    ASSERT_NE(last, err.rend());
    EXPECT_TRUE(std::regex_match(*last, std::regex(c.verdict))) << *last;
    // Why it failed is said once, in the verdict.
    EXPECT_EQ(all.find("at step"), all.rfind("at step")) << all;
}

const TerminalCase kTerminalCases[] = {
    {"Succeeds", false, "板卡升级成功!", "upgrade succeeded in [0-9]+:[0-9]{2}"},
    {"BoardReportsFailure", true, "升级失败!",
     "upgrade failed at step verdict: the board reported that its upgrade failed: run the "
     "upgrade again; if it fails again, check that the package fits this board"},
};

INSTANTIATE_TEST_SUITE_P(Table, OneTargetOnATerminal, ::testing::ValuesIn(kTerminalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// -q keeps only the verdict on standard output, -v adds the log-only lines, --log-dir
// moves the run log; a --log-dir that is no directory is refused before anything runs.
TEST(OneTarget, QuietVerboseAndLogDir) {
    const struct {
        const char* name;
        Texts extra;
        int exitCode;
        bool verdictOnly;    // standard output is the verdict line alone
        bool logOnlyLines;   // the configuration's log-only lines are shown
        const char* logDir;  // where the run log is, relative to the rig's directory
    } cases[] = {
        {"quiet", {"-q"}, 0, true, false, ""},
        {"verbose", {"-v"}, 0, false, true, ""},
        {"log dir", {"--log-dir", "logs"}, 0, false, false, "logs"},
        {"log dir missing", {"--log-dir", "absent"}, 2, false, false, nullptr},
        {"quiet and verbose", {"-q", "-v"}, 2, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The TCP path logs nothing of its own; the serial path does ("打开串口:...成功!").
        StationRig rig({{!c.logOnlyLines, false}});
        std::filesystem::create_directory(rig.dir.path() / "logs");
        CliChild cli(rig.dir.path().string(), rig.Args(c.extra));
        const Texts out = cli.ReadRest();
        EXPECT_EQ(cli.Wait(), c.exitCode) << cli.Err();
        if (c.verdictOnly) {
            EXPECT_EQ(out, Texts{"upgrade succeeded"});
            EXPECT_EQ(cli.Err(), "");
        }
        if (c.exitCode == 0 && !c.verdictOnly) {
            const bool hasLogOnly = std::any_of(out.begin(), out.end(), [](const std::string& l) {
                return l.find(" .. ") != std::string::npos;
            });
            EXPECT_EQ(hasLogOnly, c.logOnlyLines);
        }
        size_t logs = 0;
        if (c.logDir != nullptr) {
            for (const auto& entry :
                 std::filesystem::directory_iterator(rig.dir.path() / c.logDir)) {
                logs += entry.path().filename().string().rfind("QX_Vantorix_Log", 0) == 0;
            }
            EXPECT_EQ(logs, 1u);
        }
    }
}

// The screen follows --lang; the run log, the JSON events' texts and the records do not.
TEST(DisplayLanguage, EnglishOnScreenTheRunLogUnchanged) {
    StationRig rig({{false, false}});
    const auto runIn = [&](const std::string& folder, const Texts& extra) {
        std::filesystem::create_directory(rig.dir.path() / folder);
        Texts args = {"--log-dir", folder};
        args.insert(args.end(), extra.begin(), extra.end());
        CliChild cli(rig.dir.path().string(), rig.Args(args));
        const Texts out = cli.ReadRest();
        EXPECT_EQ(cli.Wait(), 0) << cli.Err();
        Texts shown;
        for (const std::string& line : out) {
            shown.push_back(test::WithoutStamp(line));
        }
        Texts log;
        for (const auto& entry : std::filesystem::directory_iterator(rig.dir.path() / folder)) {
            for (const std::string& line : test::ReadRunLog(entry.path().string()).lines) {
                log.push_back(test::WithoutStamp(line));
            }
        }
        return std::make_pair(shown, log);
    };
    const auto [english, englishLog] = runIn("en", {"--lang", "en"});
    const auto [chinese, chineseLog] = runIn("zh", {});
    EXPECT_EQ(english, (Texts{"Package file read!", "Restarting the board!",
                              "The board is in product mode; sending the package!",
                              "Sending the package takes about 1 min !",
                              "Sending the package, please wait......", "Package sent!",
                              "The board writes its firmware (1-3 min); keep it powered!",
                              "Board upgraded successfully!"}));
    EXPECT_EQ(chinese.back(), "板卡升级成功!");
    ASSERT_FALSE(englishLog.empty());
    EXPECT_EQ(englishLog, chineseLog);

    // Events: the Chinese text with its key.
    std::filesystem::create_directory(rig.dir.path() / "json");
    CliChild cli(rig.dir.path().string(),
                 rig.Args({"--lang", "en", "--json", "--log-dir", "json"}));
    const Texts events = cli.ReadRest();
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    std::map<std::string, std::string> keyed;
    for (const std::string& text : events) {
        const Json event = Json::parse(text);
        if (event["event"] == "line" && event.contains("id")) {
            keyed[event["id"]] = event["text"];
        }
    }
    EXPECT_EQ(keyed["board-upgraded"], "板卡升级成功!");
    EXPECT_EQ(keyed["package-minutes"], "下载升级包大约需要 1 分钟 !");
}

// Why a run failed is said in Chinese only when Chinese was asked for; under the C
// locale the lines stay Chinese and the explanation English, as they always were.
TEST(DisplayLanguage, TheExplanationFollowsAChosenLanguage) {
    const struct {
        const char* name;
        Texts extra;
        Texts env;
        const char* line;
        const char* explanation;
    } cases[] = {
        {"C locale", {}, {}, "升级失败!", "the board reported that its upgrade failed"},
        {"--lang en",
         {"--lang", "en"},
         {},
         "Upgrade failed!",
         "the board reported that its upgrade failed"},
        {"--lang zh", {"--lang", "zh"}, {}, "升级失败!", "板卡报告其升级失败"},
        {"QXV_LANG=zh", {}, {"QXV_LANG=zh"}, "升级失败!", "板卡报告其升级失败"},
        {"zh_CN locale", {}, {"LC_ALL=zh_CN.UTF-8"}, "升级失败!", "板卡报告其升级失败"},
        {"en_US locale",
         {},
         {"LC_ALL=en_US.UTF-8"},
         "Upgrade failed!",
         "the board reported that its upgrade failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationRig rig({{false, true}});
        Texts args = rig.Args(c.extra);
        const char* program = QXV_CLI_PATH;
        if (!c.env.empty()) {
            args.insert(args.begin(), program);
            args.insert(args.begin(), c.env.begin(), c.env.end());
            program = "/usr/bin/env";
        }
        CliChild cli(rig.dir.path().string(), args, program);
        const Texts out = cli.ReadRest();
        EXPECT_EQ(cli.Wait(), 1) << cli.Err();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(test::WithoutStamp(out.back()), c.line);
        EXPECT_NE(cli.Err().find(c.explanation), std::string::npos) << cli.Err();
    }
}

}  // namespace
}  // namespace qxv

namespace qxv {
namespace {

// upgrade --station: the station a profile describes is the one its options give on the
// command line, its paths taken against the profile's folder wherever the tool runs; an
// upgrade option beside it and a faulty line are refused before any board runs.
TEST(StationProfileUpgrade, RunsTheProfilesStation) {
    StationRig rig({{false, false}, {true, false}});
    std::filesystem::create_directory(rig.dir.path() / "logs");
    std::filesystem::create_directory(rig.dir.path() / "elsewhere");
    const std::string profile = rig.dir.File("line.station");
    const std::string text =
        "qx-vantorix station profile 1\n"
        "package = fw.pkg\n"
        "port = " +
        rig.dir.File(rig.labels[0]) +
        "\n"
        "tcp = " +
        rig.labels[1] +
        "\n"
        "auto-restart = true\n"
        "log-dir = logs\n"
        "report = logs/line.csv\n";
    test::WriteFile(profile, std::vector<uint8_t>(text.begin(), text.end()));
    const std::string elsewhere = (rig.dir.path() / "elsewhere").string();
    {
        CliChild cli(elsewhere, {"upgrade", "--station", profile});
        EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    }
    const std::vector<Texts> csv = ReadCsv(rig.dir.File("logs/line.csv"));
    ASSERT_EQ(csv.size(), 3u);
    std::set<std::string> targets;
    for (size_t i = 1; i < csv.size(); ++i) {
        targets.insert(csv[i][2]);
        EXPECT_EQ(csv[i][12], "succeeded");
        EXPECT_EQ(csv[i][3], "fw.pkg");
    }
    EXPECT_EQ(targets, (std::set<std::string>{rig.labels[0], rig.labels[1]}));
    size_t logs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(rig.dir.path() / "logs")) {
        logs += StartsWith(entry.path().filename().string(), "QX_Vantorix_Log") ? 1 : 0;
    }
    EXPECT_EQ(logs, 2u);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

    // The output options are this run's own.
    {
        CliChild cli(elsewhere, {"upgrade", "--station", profile, "--json"});
        const Texts events = cli.ReadRest();
        EXPECT_EQ(cli.Wait(), 0) << cli.Err();
        EXPECT_EQ(EventsByTarget(events).size(), 2u);
    }

    const std::string bad = rig.dir.File("bad.station");
    const std::string badText = text + "baud = 12\n";
    test::WriteFile(bad, std::vector<uint8_t>(badText.begin(), badText.end()));
    const struct {
        Texts args;
        const char* said;
    } refused[] = {
        {{"upgrade", "--station", profile, "--baud", "9600"}, "--baud cannot be given with"},
        {{"upgrade", "fw.pkg", "--station", profile}, "PACKAGE cannot be given with"},
        {{"upgrade", "--station", profile, "--port", "/dev/ttyS0"}, "--port cannot be given"},
        {{"upgrade", "--station", bad}, "line 8: --baud: 12 not in"},
        {{"upgrade", "--station", rig.dir.File("none.station")}, "cannot read the station"},
    };
    for (const auto& r : refused) {
        CliChild cli(elsewhere, r.args);
        EXPECT_EQ(cli.Wait(), 2) << r.said;
        EXPECT_NE(cli.Err().find(r.said), std::string::npos) << cli.Err();
    }
    EXPECT_EQ(ReadCsv(rig.dir.File("logs/line.csv")).size(), 5u);  // no board ran
}

}  // namespace
}  // namespace qxv
