// qx-vantorix-cli.exe as Explorer and an operator meet it: its icon and version record,
// what it does when double-clicked (a console of its own), and the README beside it in
// the zip agreeing with its --help.

#include <windows.h>
// clang-format off
#include <shellapi.h>
#include <winver.h>
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/exit_statuses.h"

namespace {

// A path of the build tree as Windows programs name it: Wine shows / as drive Z:.
std::wstring WindowsPath(const std::string& path) {
    std::wstring wide = L"Z:";
    for (const char c : path) {
        wide += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return wide;
}

const std::wstring& CliExe() {
    static const std::wstring exe = WindowsPath(QXV_CLI_EXE);
    return exe;
}

std::string Narrow(const std::wstring& wide) {
    return std::string(wide.begin(), wide.end());
}

// One string of the version record's English block, or empty.
std::wstring VersionString(const std::vector<char>& record, const wchar_t* name) {
    void* value = nullptr;
    UINT size = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(record.data(), key.c_str(), &value, &size) || size == 0) {
        return {};
    }
    return static_cast<const wchar_t*>(value);
}

TEST(CliExe, CarriesTheProgramIconAndAVersionRecord) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(CliExe().c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version record in " << Narrow(CliExe());
    std::vector<char> record(size);
    ASSERT_TRUE(GetFileVersionInfoW(CliExe().c_str(), 0, size, record.data()));
    EXPECT_EQ(Narrow(VersionString(record, L"ProductVersion")), QXV_VERSION);
    EXPECT_EQ(Narrow(VersionString(record, L"FileVersion")), std::string(QXV_VERSION) + ".0");
    EXPECT_EQ(Narrow(VersionString(record, L"OriginalFilename")), "qx-vantorix-cli.exe");
    EXPECT_EQ(Narrow(VersionString(record, L"ProductName")), "QX_Vantorix");
    EXPECT_FALSE(VersionString(record, L"FileDescription").empty());

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    const std::string text = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                             std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                             std::to_string(HIWORD(fixed->dwProductVersionLS));
    EXPECT_EQ(text, QXV_VERSION);

    // The icon Explorer shows, at the sizes of the GUI's.
    EXPECT_GE(ExtractIconExW(CliExe().c_str(), -1, nullptr, nullptr, 0), 1u);
    HICON large = nullptr;
    ASSERT_EQ(ExtractIconExW(CliExe().c_str(), 0, &large, nullptr, 1), 1u);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(large, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_GE(colour.bmWidth, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(large);
}

// The tool started with its standard handles on pipes, as CreateProcess flags say. The
// output is read as it comes, never up to the pipe's end: processes that Wine starts
// for the program may hold the pipe open after it has ended.
class Started {
  public:
    Started(const std::wstring& arguments, DWORD flags) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr;
        HANDLE childOut = nullptr;
        EXPECT_TRUE(CreatePipe(&childIn, &input_, &inherit, 0));
        EXPECT_TRUE(CreatePipe(&output_, &childOut, &inherit, 0));
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = childOut;
        std::wstring line = L"\"" + CliExe() + L"\" " + arguments;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(CliExe().c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                           nullptr, &startup, &process)) {
            process_ = process.hProcess;
            CloseHandle(process.hThread);
        } else {
            ADD_FAILURE() << "CreateProcess: " << GetLastError();
        }
        CloseHandle(childIn);
        CloseHandle(childOut);
    }
    ~Started() {
        if (process_ != nullptr) {
            TerminateProcess(process_, 9);
            WaitForSingleObject(process_, INFINITE);
            CloseHandle(process_);
        }
        CloseHandle(input_);
        CloseHandle(output_);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool ok() const { return process_ != nullptr; }
    const std::string& Text() const { return text_; }
    // Whether the output shows what within the bound (a safety net, not a measure).
    bool Shows(const std::string& what) {
        for (const auto until = Bound(); std::chrono::steady_clock::now() < until;) {
            const bool ended = WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
            Drain();
            if (text_.find(what) != std::string::npos) {
                return true;
            }
            if (ended) {
                return false;
            }
            Sleep(20);
        }
        return false;
    }
    bool Running(DWORD waitMs) { return WaitForSingleObject(process_, waitMs) == WAIT_TIMEOUT; }
    void Type(const std::string& keys) {
        DWORD n = 0;
        WriteFile(input_, keys.data(), static_cast<DWORD>(keys.size()), &n, nullptr);
    }
    // The exit status once the program has ended, with all it wrote.
    DWORD Finish() {
        bool ended = false;
        for (const auto until = Bound(); !ended && std::chrono::steady_clock::now() < until;) {
            Drain();
            ended = WaitForSingleObject(process_, 20) == WAIT_OBJECT_0;
        }
        EXPECT_TRUE(ended) << "the program did not end: " << text_;
        Drain();
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return code;
    }

  private:
    static std::chrono::steady_clock::time_point Bound() {
        return std::chrono::steady_clock::now() + std::chrono::seconds(60);
    }
    // Takes what the pipe holds now, without waiting for more.
    void Drain() {
        DWORD available = 0;
        while (PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            std::string chunk(available, '\0');
            DWORD n = 0;
            if (!ReadFile(output_, chunk.data(), available, &n, nullptr) || n == 0) {
                return;
            }
            text_.append(chunk.data(), n);
        }
    }

    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    HANDLE process_ = nullptr;
    std::string text_;
};

TEST(CliExe, DoubleClickedShowsItsHelpAndWaitsForEnter) {
    // Explorer gives a console program a console of its own.
    Started tool(L"", CREATE_NEW_CONSOLE);
    ASSERT_TRUE(tool.ok());
    ASSERT_TRUE(tool.Shows("Press Enter to close this window.")) << tool.Text();
    // It waits for the key: a program that did not would have ended by now.
    EXPECT_TRUE(tool.Running(2000));
    const std::string help = tool.Text();
    EXPECT_NE(help.find("Usage: qx-vantorix-cli"), std::string::npos) << help;
    EXPECT_NE(help.find("upgrade"), std::string::npos) << help;
    EXPECT_NE(help.find("Exit codes:"), std::string::npos) << help;
    EXPECT_EQ(help.find("A subcommand is required"), std::string::npos) << help;
    tool.Type("\r\n");
    EXPECT_EQ(tool.Finish(), 2u);
}

TEST(CliExe, FromACommandPromptOrWithoutConsoleAMissingCommandIsAUsageError) {
    // Sharing the caller's console (cmd.exe, a script), or with no console at all.
    for (const DWORD flags : {DWORD{0}, DWORD{DETACHED_PROCESS}}) {
        Started tool(L"", flags);
        ASSERT_TRUE(tool.ok());
        EXPECT_EQ(tool.Finish(), 2u) << "flags " << flags;
        EXPECT_NE(tool.Text().find("A subcommand is required"), std::string::npos)
            << "flags " << flags << ": " << tool.Text();
        EXPECT_EQ(tool.Text().find("Press Enter"), std::string::npos) << tool.Text();
    }
}

std::string HelpOf(const std::wstring& arguments) {
    Started tool(arguments, 0);
    EXPECT_EQ(tool.Finish(), 0u) << tool.Text();
    return tool.Text();
}

TEST(CliExe, ReadmeInTheZipAgreesWithTheHelp) {
    std::ifstream in(QXV_WINDOWS_README);
    std::stringstream readme;
    readme << in.rdbuf();
    ASSERT_FALSE(readme.str().empty()) << QXV_WINDOWS_README;

    // The exit statuses: the same in the README, the tool's help and upgrade's help, and
    // only those a Windows program can end with (no signal but Ctrl-C).
    const std::set<int> documented = qxv::test::ExitCodesSentence(readme.str());
    EXPECT_EQ(documented, (std::set<int>{0, 1, 2, 130}));
    const std::string help = HelpOf(L"--help");
    EXPECT_EQ(qxv::test::ExitCodesSentence(help), documented) << help;
    const std::string upgrade = HelpOf(L"upgrade --help");
    EXPECT_EQ(qxv::test::ExitCodesSentence(upgrade), documented) << upgrade;
    EXPECT_EQ(upgrade.find("SIGTERM"), std::string::npos) << upgrade;

    // Every option the README shows is one the tool takes.
    std::string options = help;
    for (const wchar_t* sub : {L"upgrade", L"check", L"pack", L"ports"}) {
        options += HelpOf(std::wstring(sub) + L" --help");
    }
    const std::string text = readme.str();
    const std::regex option(R"((^|\s)(--[a-z][a-z0-9-]*))");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        const std::string name = (*it)[2].str();
        EXPECT_TRUE(std::regex_search(options, std::regex("(^|[\\s,])" + name + "([\\s=]|$)")))
            << name << " is in the README but in no --help";
    }
}

}  // namespace
