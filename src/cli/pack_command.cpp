// qx-vantorix-cli pack: writes an upgrade package from firmware images.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/baud_rates.h"
#include "cli/cli_command.h"
#include "core/file_path.h"
#include "package/package_builder.h"
#include "package/product.h"

namespace qxv::cli {

namespace {

// The command-line parser fills these fields through the bindings in kRegistered and RunPack reads
// them afterwards. Which of image, daemon and modules must be set depends on the product family,
// so RunPack checks that, not the parser.
struct PackOptions {
    std::string product;
    uint32_t commBaud = 0;
    std::string output;
    std::string image;
    std::string daemon;
    // The NAME:LOAD_PARAM:FILE texts as typed, in command-line order; ParseModule takes them apart
    // when the package is built.
    std::vector<std::string> modules;
    bool force = false;
};

// --comm-baud: 0 (the family's default) or a rate the serial page offers, nothing a
// board could not be set to by the tool itself.
std::string CheckCommBaud(const std::string& text) {
    // The comparison is on the text, not the number, so a zero typed as "00" does not match the
    // "0" here. An empty result tells CLI11 that the value is accepted; any other text becomes its
    // error message.
    if (text == "0" || std::find(kCommRates.begin(), kCommRates.end(), text) != kCommRates.end()) {
        return {};
    }
    return "'" + text + "' is neither 0 (the family's default) nor a rate the tool offers (" +
           OfferedCommRatesText() + ")";
}

// Writes bytes to path; an existing file is replaced only when force is set, so a typo
// in -o cannot destroy a package (or anything else) that is already there.
void WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes, bool force) {
    std::error_code ec;
    // The error_code overload does not throw: if the path cannot be examined, exists() returns
    // false and the open below gets to report the trouble.
    if (!force && std::filesystem::exists(PathFromUtf8(path), ec)) {
        throw std::invalid_argument("'" + path + "' exists already; give --force to overwrite it");
    }
    // Opening with trunc empties an existing file at once, so the caller must have the complete
    // package in memory by now. The binary mode keeps Windows from expanding each 0x0A byte to two
    // bytes.
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    // The flush belongs to the test because write() may leave bytes in the stream's buffer. A full
    // disk could then show up as late as the destructor, which reports nothing.
    if (!out ||
        !out.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size())) ||
        !out.flush()) {
        throw std::runtime_error("cannot write '" + path + "': " + std::strerror(errno));
    }
}

// An empty file gives an empty vector, not an error.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open '" + path + "': " + std::strerror(errno));
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
    }
    return data;
}

// NAME:LOAD_PARAM:FILE (the file name may itself hold colons).
ModuleSpec ParseModule(const std::string& text) {
    // Splits at the first two colons and leaves later ones to the file name: in
    // "app:1:C:\fw\app.bin", a is 3 and b is 5, so the file is "C:\fw\app.bin". With fewer than
    // two colons b ends up as npos.
    const size_t a = text.find(':');
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    // This refuses an empty name and an empty file name. An empty LOAD_PARAM, as in
    // "app::app.bin", gets past it and is caught by the number check below.
    if (b == std::string::npos || a == 0 || b == text.size() - 1) {
        throw std::invalid_argument("--module '" + text + "' is not NAME:LOAD_PARAM:FILE");
    }
    ModuleSpec m;
    m.name = text.substr(0, a);
    const std::string param = text.substr(a + 1, b - a - 1);
    size_t used = 0;
    unsigned long value = 0;
    try {
        // Base 0 lets the prefix choose the base: "16", "0x10" and "020" all give 16.
        value = std::stoul(param, &used, 0);
    } catch (const std::exception&) {
        // A used count of 0 can't equal the length of a non-empty param, so the check below
        // refuses the text with the same message as other bad numbers.
        used = 0;
    }
    // Comparing used with the length refuses trailing characters: "12k" converts to 12 with used
    // at 2, but the text has 3. The upper bound matters where unsigned long has 64 bits, for
    // example for 4294967296, which the cast would turn into 0.
    if (used != param.size() || param.empty() || value > 0xFFFFFFFFul) {
        throw std::invalid_argument("--module '" + text + "': LOAD_PARAM '" + param +
                                    "' is not a 32-bit number");
    }
    m.loadParam = static_cast<uint32_t>(value);
    m.data = ReadWholeFile(text.substr(b + 1));
    return m;
}

// Works in a fixed order: classify the product, check that the options fit its family, read the
// inputs, build the package in memory, write it. A failure in the earlier steps therefore leaves
// an existing output file as it was. Failures travel as exceptions and end here as one line on
// stderr and kExitUsage.
int RunPack(const PackOptions& o) {
    try {
        // The limit counts bytes, not characters, so a name with multi-byte characters reaches it
        // sooner.
        if (o.product.size() > 31) {
            throw std::invalid_argument("product name '" + o.product + "' is longer than 31 bytes");
        }
        ProductInfo info;
        info.productName = o.product;
        const int32_t family = ClassifyProduct(info);
        if (family == kFamilyUnsupported) {
            throw std::invalid_argument(
                "product name '" + o.product +
                "' is not supported (use KC6E9, KC517, KC626, KA731, KA842, TERNA:MODEL or "
                "KA905:MODEL)");
        }
        std::vector<uint8_t> package;
        if (family == kFamilySlave) {
            if (o.image.empty() || !o.daemon.empty() || !o.modules.empty()) {
                throw std::invalid_argument("a " + o.product +
                                            " package is one IMAGE; --daemon and --module are "
                                            "for master-family products");
            }
            package = BuildSlavePackage(o.product, o.commBaud, ReadWholeFile(o.image));
        } else {
            // Any supported family other than the slave one takes this branch and needs a daemon
            // and at least one module.
            if (!o.image.empty() || o.daemon.empty() || o.modules.empty()) {
                throw std::invalid_argument(
                    "a " + o.product +
                    " package needs --daemon FILE and at least one --module NAME:LOAD_PARAM:FILE");
            }
            std::vector<ModuleSpec> modules;
            // The order of the --module options is kept, since the help text promises it as the
            // load order.
            for (const std::string& m : o.modules) {
                modules.push_back(ParseModule(m));
            }
            package = BuildMasterPackage(o.product, o.commBaud, ReadWholeFile(o.daemon), modules);
        }
        WriteOutput(o.output, package, o.force);
        std::printf("wrote %s: %s, %zu bytes\n", o.output.c_str(), o.product.c_str(),
                    package.size());
        return kExitOk;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx-vantorix-cli pack: %s\n", e.what());
        return kExitUsage;
    }
}

// The initializer does the work: it registers the command during static initialization. The
// constant's value is not read here.
const bool kRegistered = RegisterCommand(
    20, "pack", "Write an upgrade package from firmware images",
    [](CLI::App& sub) -> CommandRunner {
        // CLI11 keeps references to these fields and writes to them when it parses, after this
        // lambda has returned. The options therefore live on the heap, and the returned runner
        // holds a share that keeps them alive until it has run.
        auto o = std::make_shared<PackOptions>();
        sub.add_option("--product", o->product, "Product name, e.g. KC6E9, KA731, TERNA:MODEL")
            ->required();
        sub.add_option("--comm-baud", o->commBaud,
                       "Communication baud rate stored in the package (0: family default)")
            ->check(CLI::Validator(CheckCommBaud, "RATE"));
        sub.add_flag("--force", o->force, "Overwrite the output file if it exists");
        sub.add_option("-o,--output", o->output, "Package file to write")->required();
        sub.add_option("IMAGE", o->image, "Firmware image (slave-family products)");
        sub.add_option("--daemon", o->daemon, "Daemon program (master-family products)");
        // An option bound to a vector would by default go on taking the arguments that follow it.
        // With extra arguments off, each --module takes one value and is repeated for the next
        // module.
        sub.add_option("--module", o->modules,
                       "Module NAME:LOAD_PARAM:FILE, in load order (master-family products)")
            ->allow_extra_args(false);
        sub.footer(
            "Examples:\n"
            "  qx-vantorix-cli pack --product KC6E9 -o board.pkg firmware.bin\n"
            "  qx-vantorix-cli pack --product KA731 -o board.pkg --daemon daemon.bin \\\n"
            "      --module boot:0:boot.bin --module app:1:app.bin\n"
            "Exit codes: 0 written, 2 usage error or unreadable input.");
        return [o] { return RunPack(*o); };
    });

}  // namespace

}  // namespace qxv::cli
