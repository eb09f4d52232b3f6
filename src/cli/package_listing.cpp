/*
 * Prints what a package holds, as aligned text or as one JSON object. PrintPackageListing reads
 * and parses the header, collects the module chain into ModuleRow entries for the master family,
 * and hands the same arguments to PrintText or PrintJson. Printing starts after these reads have
 * succeeded, so a failure there sets *error and leaves the output stream empty. Names stay raw
 * bytes until a printer converts them, because the two forms need different treatment: text for a
 * terminal goes through the display and escape helpers, JSON takes the decoded text. The trust
 * decision is optional and comes last in both.
 */
#include "cli/package_listing.h"

#include <cinttypes>

#include "core/text.h"
#include "package/module_chain.h"
#include "package/package_format.h"
#include "package/package_source.h"
#include "package/validate.h"
#include "session/json_text.h"
#include "session/verdict_words.h"

namespace qxv::cli {

namespace {

// One line of the module listing. In the daemon's row name, loadParam and moduleSize are just
// fillers, and the printers leave them out.
struct ModuleRow {
    std::string name;  // raw bytes; empty for the daemon program
    bool daemon = false;
    uint32_t loadParam = 0;
    uint32_t moduleSize = 0;
    uint64_t dataOffset = 0;
    uint64_t length = 0;
};

// The module chain as the master engine walks it.
bool ReadModules(const PackageSource& file, std::vector<ModuleRow>* rows, std::string* error) {
    ModuleChain chain(file);
    ChainEntry entry;
    // The daemon is fetched before the first Next(), which gives its row the first place in the
    // list.
    if (!chain.Daemon(entry)) {
        *error = chain.Error();
        return false;
    }
    rows->push_back({"", true, 0, 0, entry.dataOffset, entry.length});
    // The test comes after the body, so at least one module is read after the daemon, whatever the
    // daemon's entry says in last. The entry marked last is still added before the loop ends. If
    // Next() fails, rows keeps the entries read so far and the caller drops them.
    do {
        if (!chain.Next(entry)) {
            *error = chain.Error();
            return false;
        }
        rows->push_back({entry.head.ModuleNameBytes(), false, entry.head.Load_Param,
                         entry.head.Module_Size, entry.dataOffset, entry.length});
    } while (!entry.last);
    return true;
}

// The signature's lines: its state, the signer and, once verified, the trusted comment;
// then whether trusted keys decide and what they decided.
void PrintTrustText(const TrustDecision& trust, std::FILE* out) {
    const SignatureCheck& signature = trust.signature;
    std::fprintf(out, "signature:      %s\n", EscapeUnprintable(signature.text).c_str());
    // The form is printed on the same line as the key id, so both are left out when no signer is
    // known.
    if (!signature.keyId.empty()) {
        std::fprintf(out, "signer key id:  %s (%s form)\n", signature.keyId.c_str(),
                     signature.form == SignatureForm::kLegacy ? "legacy" : "prehashed");
    }
    if (signature.state == SignatureState::kGood) {
        std::fprintf(out, "trusted comment: %s\n",
                     EscapeUnprintable(signature.trustedComment).c_str());
    }
    // enforced is tested first: without a trusted key there is no decision to report, and accepted
    // is not looked at.
    if (!trust.enforced) {
        std::fprintf(out, "trust:          no trusted key is set up; no signature is required\n");
    } else if (trust.accepted) {
        std::fprintf(out,
                     "trust:          accepted: a good signature by a trusted key (%zu set up)\n",
                     trust.trustedKeys);
    } else {
        std::fprintf(out, "trust:          refused: %s\n", EscapeUnprintable(trust.reason).c_str());
    }
}

// Returns a finished JSON object that PrintJson embeds as it is. Unlike PrintTrustText it does not
// pass the texts through EscapeUnprintable.
std::string TrustJson(const TrustDecision& trust) {
    const SignatureCheck& signature = trust.signature;
    JsonLine line;
    line.Add("state", SignatureStateName(signature.state)).Add("file", signature.signaturePath);
    if (!signature.keyId.empty()) {
        line.Add("key_id", signature.keyId)
            .Add("form", signature.form == SignatureForm::kLegacy ? "legacy" : "prehashed");
    }
    // Until the signature is good, the comment is unproven text from the signature file, so it is
    // left out rather than shown as trusted.
    if (signature.state == SignatureState::kGood) {
        line.Add("trusted_comment", signature.trustedComment);
    }
    line.Add("text", signature.text);
    return line.Text();
}

// name and model are the header's raw bytes, while product supplies what was derived from them,
// such as the family and the baud rates.
void PrintText(const std::string& path, const ProductInfo& product, const FW_PKG_HEAD& head,
               const std::string& name, const std::string& model,
               const std::vector<ModuleRow>& modules, const TrustDecision* trust, std::FILE* out) {
    std::fprintf(out, "package:        %s\n", EscapeUnprintable(path).c_str());
    std::fprintf(out, "product:        %s\n", DisplayLocaleText(name).c_str());
    std::fprintf(out, "family:         %d (%s engine)\n", product.family, FamilyName(product));
    std::fprintf(out, "product line:   %s\n", product.productLine.c_str());
    std::fprintf(out, "model:          %s\n", DisplayLocaleText(model).c_str());
    // A stored rate of 0 means that the package names none, so the family's default is shown and
    // labelled as such.
    if (head.Comm_Baud != 0) {
        std::fprintf(out, "comm baud:      %u (from the package)\n", head.Comm_Baud);
    } else {
        std::fprintf(out, "comm baud:      %d (family default)\n", product.commBaud);
    }
    std::fprintf(out, "download baud:  %d\n", product.downloadBaud);
    std::fprintf(out, "body size:      %u bytes\n", head.FW_Size);
    std::fprintf(out, "body CRC-32:    0x%08x\n", head.FW_CRC);
    // The list is empty for families other than the master one, which then get no heading.
    if (!modules.empty()) {
        std::fprintf(out, "modules:\n");
    }
    for (const ModuleRow& m : modules) {
        if (m.daemon) {
            std::fprintf(out, "  %-24s data at %" PRIu64 ", %" PRIu64 " bytes\n",
                         "守护程序 (daemon)", m.dataOffset, m.length);
        } else {
            std::fprintf(out,
                         "  %-24s Load_Param %u, Module_Size %u, data at %" PRIu64 ", %" PRIu64
                         " bytes\n",
                         DisplayLocaleText(m.name).c_str(), m.loadParam, m.moduleSize, m.dataOffset,
                         m.length);
        }
    }
    if (trust != nullptr) {
        PrintTrustText(*trust, out);
    }
}

void PrintJson(const std::string& path, const ProductInfo& product, const FW_PKG_HEAD& head,
               const std::string& name, const std::string& model,
               const std::vector<ModuleRow>& modules, const TrustDecision* trust, std::FILE* out) {
    // Each row is turned into a complete JSON object first; the finished texts are joined into the
    // "modules" array further down.
    std::vector<std::string> rows;
    for (const ModuleRow& m : modules) {
        JsonLine row;
        if (m.daemon) {
            // AddRaw takes values that are already JSON, such as true, an array or a nested
            // object; Add is for plain strings and numbers.
            row.AddRaw("daemon", "true");
        } else {
            // The casts to a signed 64-bit type keep the full range of the 32-bit fields:
            // 4294967295 stays positive.
            row.Add("name", DecodeLocaleText(m.name))
                .Add("load_param", static_cast<int64_t>(m.loadParam))
                .Add("module_size", static_cast<int64_t>(m.moduleSize));
        }
        row.Add("data_offset", static_cast<int64_t>(m.dataOffset))
            .Add("length", static_cast<int64_t>(m.length));
        rows.push_back(row.Text());
    }
    JsonLine line;
    // Without a trust decision "accepted" is true, since a listing is made for a package that has
    // already been accepted. "comm_baud" holds the rate in effect, and "comm_baud_from_package"
    // tells a stored rate from the family default, even where the two are equal.
    line.Add("v", 1)
        .Add("package", path)
        .AddRaw("accepted", trust == nullptr || trust->accepted ? "true" : "false")
        .Add("product", DecodeLocaleText(name))
        .Add("family", product.family)
        .Add("product_line", product.productLine)
        .Add("model", DecodeLocaleText(model))
        .Add("comm_baud", head.Comm_Baud != 0 ? static_cast<int64_t>(head.Comm_Baud)
                                              : static_cast<int64_t>(product.commBaud))
        .AddRaw("comm_baud_from_package", head.Comm_Baud != 0 ? "true" : "false")
        .Add("download_baud", product.downloadBaud)
        .Add("body_size", static_cast<int64_t>(head.FW_Size))
        .Add("body_crc32", Format("0x%08x", head.FW_CRC));
    // The key depends on the family and not on the number of rows, so a reader finds "modules"
    // exactly when the family is master.
    if (product.family == kFamilyMaster) {
        line.AddRaw("modules", JsonArray(rows));
    }
    if (trust != nullptr) {
        JsonLine decision;
        decision.AddRaw("enforced", trust->enforced ? "true" : "false")
            .Add("trusted_keys", static_cast<int64_t>(trust->trustedKeys))
            .AddRaw("accepted", trust->accepted ? "true" : "false");
        // The reason is added for a refusal only, so its presence already tells the outcome.
        if (!trust->accepted) {
            decision.Add("reason", trust->reason);
        }
        line.AddRaw("signature", TrustJson(*trust)).AddRaw("trust", decision.Text());
    }
    std::fprintf(out, "%s\n", line.Text().c_str());
}

}  // namespace

bool PrintPackageListing(const std::string& path, const PackageSource& file,
                         const ProductInfo& product, std::FILE* out, std::string* error, bool json,
                         const TrustDecision* trust) {
    uint8_t raw[FW_PKG_HEAD::kSize] = {};
    // A short read counts as a failure just like a negative result, because Parse needs the whole
    // header. The cast avoids comparing a signed result with an unsigned size.
    if (file.ReadAt(0, raw, sizeof raw) != static_cast<int64_t>(sizeof raw)) {
        *error = "the header is incomplete";
        return false;
    }
    const FW_PKG_HEAD head = FW_PKG_HEAD::Parse(raw);
    std::vector<ModuleRow> modules;
    // ReadModules runs for the master family alone and has set *error itself when it fails.
    if (product.family == kFamilyMaster && !ReadModules(file, &modules, error)) {
        return false;
    }

    // The name and the model are outside text, taken from the header's own bytes; the
    // model is the name itself or what follows "LINE:".
    const std::string name = head.ProductNameBytes();
    // The 6 is the length of a prefix such as "TERNA:" or "KA905:", so "TERNA:X9" gives the model
    // "X9". The length test protects substr, which throws when the start lies beyond the end; a
    // shorter name is shown whole.
    const std::string model =
        product.model == product.productName || name.size() < 6 ? name : name.substr(6);
    (json ? PrintJson : PrintText)(path, product, head, name, model, modules, trust, out);
    return true;
}

}  // namespace qxv::cli
