/*
 * Turns run verdicts, run steps and settings into the bar messages and display-language texts a
 * face shows. The functions keep no state of their own, so a face may ask again at any moment. A
 * wait line is built in two stages: WaitOfStep gives the limit and the direction, and
 * WaitStatusText clamps the elapsed time to that limit and formats it with ClockText.
 * Window_words.cpp in turn takes StepTitle and AsSentence from here for its verdicts.
 */
#include "session/window_view.h"

#include <cctype>

#include "core/app_info.h"
#include "core/language.h"
#include "core/report_target.h"
#include "core/text.h"
#include "core/text_catalogue.h"
#include "engines/run_explanation.h"
#include "session/progress_messages.h"
#include "session/window_words.h"

namespace qxv {

namespace {

// Sent twice: the bar repaints before it stores a colour, so the second shows the first.
void AddColour(std::vector<BarMessage>& messages, uint32_t colour) {
    for (int i = 0; i < 2; ++i) {
        messages.push_back({kPbmSetBarColor, 0, static_cast<intptr_t>(colour)});
    }
}

}  // namespace

std::vector<BarMessage> BarAtStart() {
    std::vector<BarMessage> messages;
    // The range travels in one lParam, the minimum in the low word and the maximum in the high
    // word: 100u << 16 is 0x00640000, so 0 to 100.
    messages.push_back({kPbmSetRange, 0, static_cast<intptr_t>(100u << 16)});
    AddColour(messages, kBarBlue);
    messages.push_back({kPbmSetPos, 0, 0});
    return messages;
}

std::vector<BarMessage> BarAtEnding(RunVerdict verdict) {
    std::vector<BarMessage> messages;
    // There is no default case, so a compiler with switch warnings on points out a verdict added
    // later. The position is not sent in any case.
    switch (verdict) {
        case RunVerdict::kNotFinished:
            break;
        case RunVerdict::kSucceeded:
            AddColour(messages, kBarGreen);
            break;
        case RunVerdict::kFailed:
        case RunVerdict::kStopped:
            AddColour(messages, kBarRed);
            break;
    }
    return messages;
}

WaitInfo WaitOfStep(RunStep step) {
    switch (step) {
        case RunStep::kBootPrompt:
            return {kResetWaitSeconds, true};
        case RunStep::kAwaitUpdater:
        case RunStep::kPowerCycle:
            return {kPowerCycleWaitSeconds, true};
        case RunStep::kHandshake:
            return {kHandshakeWaitSeconds, true};
        // The only wait counted upwards: WaitStatusText shows the time used instead of the time
        // left.
        case RunStep::kVerdict:
            return {kFlashWaitSeconds, false};
        default:
            // The limit of 0 is what WaitStatusText takes as "say nothing", so a new step stays
            // silent until it gets a case here.
            return {};
    }
}

std::string WaitStatusText(RunStep step, int64_t elapsedSeconds) {
    const WaitInfo wait = WaitOfStep(step);
    if (wait.limitSeconds <= 0) {
        return {};
    }
    // A negative time would make the time left longer than the limit it is shown beside.
    if (elapsedSeconds < 0) {
        elapsedSeconds = 0;
    }
    const std::string limit = ClockText(wait.limitSeconds);
    if (!wait.countsDown) {
        const std::string elapsed =
            ClockText(elapsedSeconds < wait.limitSeconds ? elapsedSeconds : wait.limitSeconds);
        static constexpr BothLanguages kFlashing = {
            "板卡正在写入固件, 请不要断电: 已用 %s (最多等待 %s)",
            "The board writes its firmware, keep it powered: %s "
            "so far (the tool waits up to %s)"};
        return Format(kFlashing.Shown(), elapsed.c_str(), limit.c_str());
    }
    // With a limit of 90, 30 seconds in reads 1:00 left of 1:30; from 90 on it stays at 0:00
    // rather than turning negative.
    const int64_t left =
        elapsedSeconds < wait.limitSeconds ? wait.limitSeconds - elapsedSeconds : 0;
    const std::string leftText = ClockText(left);
    static constexpr BothLanguages kBoot = {
        "等待板卡的启动提示 (请复位接收机): 还剩 %s, 最多等待 %s",
        "Waiting for the board's boot prompt (reset the receiver): "
        "%s left of %s"};
    static constexpr BothLanguages kUpdater = {
        "等待板卡进入升级程序: 还剩约 %s, 约 %s",
        "Waiting for the board's updater: about %s left of %s"};
    static constexpr BothLanguages kHandshake = {
        "等待接收机应答握手: 还剩 %s, 最多等待 %s",
        "Waiting for the receiver's answer to the handshake: "
        "%s left of %s"};
    // Only steps that count down get this far, so the last choice serves kAwaitUpdater and
    // kPowerCycle. Another such step added to WaitOfStep would get the updater's words unless it
    // is told apart here.
    const BothLanguages& words = step == RunStep::kBootPrompt  ? kBoot
                                 : step == RunStep::kHandshake ? kHandshake
                                                               : kUpdater;
    return Format(words.Shown(), leftText.c_str(), limit.c_str());
}

// The rows are found by the step's numeric value, so their order must follow RunStep. The
// static_assert compares only the number of rows with the last step; two rows swapped would still
// compile.
std::string StepTitle(RunStep step) {
    static constexpr BothLanguages kNames[] = {
        {"", ""},
        {"打开串口", "opening the port"},
        {"读取升级包", "reading the package"},
        {"串口连接", "the serial link"},
        {"等待启动提示", "waiting for the boot prompt"},
        {"发送守护程序", "sending the daemon program"},
        {"检查守护程序", "checking the daemon program"},
        {"核对产品", "checking the product"},
        {"发送模块", "sending a module"},
        {"模块确认", "the module's confirmation"},
        {"复位板卡", "resetting the board"},
        {"进度计时器", "the progress timer"},
        {"等待升级程序", "waiting for the updater"},
        {"发送升级包", "sending the package"},
        {"板卡写入固件", "the board writing its firmware"},
        {"连接接收机", "connecting to the receiver"},
        {"握手", "the handshake"},
        {"发送升级包", "streaming the package"},
        {"连接类型", "the link type"},
        {"重新上电", "the power cycle"},
        {"启动升级", "starting the run"},
    };
    // As an unsigned index a negative value becomes huge, so the one upper bound below also
    // catches it and RunStepName answers instead.
    const auto index = static_cast<size_t>(step);
    static_assert(
        sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(RunStep::kStartBoard) + 1,
        "a name for every step");
    return index < sizeof(kNames) / sizeof(kNames[0]) ? kNames[index].Shown() : RunStepName(step);
}

std::string TargetText(const UpgradeSettings& settings) {
    static constexpr BothLanguages kTarget = {"升级目标: %s", "Target: %s"};
    static constexpr BothLanguages kNone = {"(未选择)", "(none chosen)"};
    std::string target;
    // The link type decides which field counts: with TCP chosen, a filled comPort is ignored and
    // an empty address reads as none chosen.
    if (settings.linkType == Link::kTcp && !settings.receiverIp.empty()) {
        target = settings.receiverIp + ":" + settings.receiverPort;
    } else if (settings.linkType == Link::kCom && !settings.comPort.empty()) {
        target = settings.comPort;
    } else {
        target = kNone.Shown();
    }
    return Format(kTarget.Shown(), EscapeUnprintable(target).c_str());
}

std::string CloseQuestionText() {
    static constexpr BothLanguages kQuestion = {
        "升级正在进行. 现在关闭将中断升级, 板卡需要重新升级.\n仍要关闭吗?",
        "An upgrade is running. Closing now stops it, and the board will need a new "
        "upgrade.\nClose anyway?"};
    return kQuestion.Shown();
}

std::string AboutCaption() {
    return DisplayText(TextId::kAboutCaption);
}

std::string CloseQuestionCaption() {
    return kAppName;
}

// Cuts the line at each LF, drops the empty pieces, joins a bare stamp with its text and puts the
// pieces together again with CR LF. Input with nothing but line ends gives an empty text, without
// a CR LF.
std::string InfoBoxText(const std::string& line) {
    std::vector<std::string> pieces;
    size_t from = 0;
    // The <= lets a line that ends in LF make one last pass with an empty piece, which is dropped;
    // from then lies past the size and the loop ends.
    while (from <= line.size()) {
        size_t end = line.find('\n', from);
        if (end == std::string::npos) {
            end = line.size();
        }
        std::string piece = line.substr(from, end - from);
        // The CR goes before the test for emptiness, so a CR LF pair alone counts as an empty
        // line.
        if (!piece.empty() && piece.back() == '\r') {
            piece.pop_back();
        }
        if (!piece.empty()) {
            pieces.push_back(std::move(piece));
        }
        from = end + 1;
    }
    // A stamp whose text begins on the next line: the text joins it.
    static constexpr std::string_view kSeparators[] = {" => ", " .. "};
    // For example "12:00:01 => \r\nReady\r\n" gives the pieces "12:00:01 => " and "Ready", shown
    // as one line, "12:00:01 => Ready".
    if (pieces.size() >= 2) {
        for (std::string_view separator : kSeparators) {
            const std::string& first = pieces[0];
            // The length test comes first: for a piece shorter than the separator the subtraction
            // would wrap round and compare would throw.
            if (first.size() >= separator.size() &&
                first.compare(first.size() - separator.size(), separator.size(), separator) == 0) {
                pieces[0] += pieces[1];
                // One join is the limit, hence the break: after the erase pieces[1] may not exist,
                // and a joined text could itself end in the other separator.
                pieces.erase(pieces.begin() + 1);
                break;
            }
        }
    }
    std::string text;
    for (const std::string& piece : pieces) {
        text += piece;
        text += "\r\n";
    }
    return text;
}

std::string AsSentence(const std::string& text) {
    // The cast is needed because islower is undefined for the negative values a plain char can
    // hold, as in the bytes of a Chinese text.
    if (text.empty() || !std::islower(static_cast<unsigned char>(text[0]))) {
        return text;
    }
    std::string sentence = text;
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    return sentence;
}

}  // namespace qxv
