#include "cli/tool_notes.h"

#include <mutex>

#include "cli/screen_language.h"
#include "core/app_info.h"
#include "core/run_log.h"
#include "core/said.h"
#include "core/text.h"
#include "core/text_catalogue.h"
#include "engines/run_explanation.h"
#include "session/link_check.h"
#include "session/port_check.h"

namespace qxv::cli {

std::string PackageRefusedNote(const std::string& reason) {
    return Say(TextId::kPackageRefusedNote, reason.c_str()).In(NotesLanguage());
}

ToolNotes::ToolNotes(bool alone, std::function<void(const std::string&)> note, bool explain)
    : alone_(alone), note_(std::move(note)), explain_(explain) {}

void ToolNotes::Note(const StationBoard& board, const std::string& text) const {
    note_(alone_ ? text : "[" + board.target->label + "] " + text);
}

void ToolNotes::Notice(const StationBoard& board, const BoardNotice& n) {
    switch (n.kind) {
        case BoardNotice::Kind::kLogNotCreated:
            Note(board,
                 Format("qx-vantorix-cli: cannot create the run log %s (%s); going on without it",
                        n.subject.c_str(), n.detail.c_str()));
            break;
        case BoardNotice::Kind::kLogIncomplete:
            Note(board, Format("qx-vantorix-cli: the run log %s is incomplete: a write to it "
                               "failed (%s)",
                               EscapeUnprintable(n.subject).c_str(), n.detail.c_str()));
            break;
        case BoardNotice::Kind::kPackageNotOpened:
            Note(board, Format("qx-vantorix-cli: cannot open package '%s': %s",
                               EscapeUnprintable(n.subject).c_str(), n.detail.c_str()));
            break;
        case BoardNotice::Kind::kPackageRefused:
            // A run on its own says why as the message box would; several boards have
            // been refused before they ran, so this is the rare package that changed.
            if (alone_) {
                Note(board, std::string(kAppName) + ": " + EscapeUnprintable(n.detail));
            } else {
                Note(board,
                     Format("qx-vantorix-cli: package '%s' was refused (the run log says why)",
                            n.subject.c_str()));
            }
            break;
        case BoardNotice::Kind::kPackageUntrusted:
            Note(board, "qx-vantorix-cli: " + EscapeUnprintable(PackageRefusedNote(n.detail)));
            break;
        case BoardNotice::Kind::kTcpRefused:
            Note(board,
                 "qx-vantorix-cli upgrade: " + TcpRefusal(EscapeUnprintable(n.subject)).Shown());
            break;
        case BoardNotice::Kind::kLinkRefused:
            Note(board, "qx-vantorix-cli upgrade: " + EscapeUnprintable(n.detail));
            break;
        case BoardNotice::Kind::kPackageCaution:
            Note(board, "qx-vantorix-cli upgrade: warning: " +
                            EscapeUnprintable(NotesLanguage() == Language::kChinese ? n.subject
                                                                                    : n.detail));
            break;
        case BoardNotice::Kind::kPowerCycle:
            Note(board,
                 "qx-vantorix-cli: " + PowerCycleNotice(kPowerCycleWaitSeconds, NotesLanguage()));
            break;
        case BoardNotice::Kind::kResetRequest:
            Note(board,
                 "qx-vantorix-cli: " + ResetRequestNotice(kResetWaitSeconds, NotesLanguage()));
            break;
        case BoardNotice::Kind::kWorkerNotStarted:
            Note(board,
                 n.detail.empty()
                     ? std::string("qx-vantorix-cli: cannot start the upgrade worker")
                     : "qx-vantorix-cli: cannot start the upgrade worker (" + n.detail + ")");
            break;
    }
}

void ToolNotes::Message(const StationBoard& board, const MessageBoxRequest& request) {
    // With several boards a box would not say which board it is about: each board's
    // failure is explained under its own name after its run instead. A device that is no
    // serial line makes the driver report the system's text (such as "Inappropriate
    // ioctl for device"); the diagnosis after the run says it in words.
    if (!alone_ ||
        (board.target->link != Link::kTcp &&
         DiagnoseSerialDevice(board.target->port).problem == DeviceProblem::kNotSerial)) {
        return;
    }
    const std::string caption = request.caption.empty() ? kAppName : request.caption;
    Note(board, caption + ": " + EscapeUnprintable(request.text));
}

// What the engine's lines cannot say: why the serial device did not open (also written
// to the run log), or that it went away under the run; empty for other failures.
Said ToolNotes::ExplainSerialFailure(const StationBoard& board, const RunOutcome& outcome,
                                     RunLog& log) const {
    const std::string& port = board.target->port;
    if (outcome.failedStep == RunStep::kOpenPort) {
        // The diagnosis looks up users and groups through calls that are not safe on
        // several threads at once: boards that fail together are explained in turn.
        static std::mutex diagnosing;
        std::lock_guard<std::mutex> lock(diagnosing);
        // The engine's line names the port only; say why it did not open and what to do.
        Said why = DiagnoseSerialDevice(port).text;
        if (why.english.empty()) {
            why = SerialDeviceBusyHint(port);
            if (!alone_ && !outcome.portSystemText.empty()) {
                const Said said = Say(TextId::kWhySystemSaid, outcome.portSystemText.c_str());
                why.chinese += said.chinese;
                why.english += said.english;
            }
        }
        // The run log keeps the words it has always had, whatever the notes' language.
        log.WriteLine(why.english);
        return why;
    }
    if (outcome.failedStep == RunStep::kLinkLost) {
        return Say(TextId::kLinkDisappeared, port.c_str());
    }
    return {};
}

// Why the run failed, from its outcome, after the engine's own lines.
void ToolNotes::RunEnded(const StationBoard& board, const RunOutcome& outcome, Said& explanation,
                         RunLog& log) {
    if (explanation.english.empty() && board.target->link != Link::kTcp) {
        explanation = ExplainSerialFailure(board, outcome, log);
    }
    const std::string& why = explanation.In(NotesLanguage());
    if (explain_ && !why.empty()) {
        Note(board, "qx-vantorix-cli: " + EscapeUnprintable(why));
    }
}

void ToolNotes::Stopping() {
    note_(std::string("qx-vantorix-cli: ") +
          CatalogueText(alone_ ? TextId::kStoppingOne : TextId::kStoppingAll, NotesLanguage()));
}

}  // namespace qxv::cli
