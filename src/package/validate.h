#pragma once
// Validation of an upgrade package before it is offered to an engine.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/said.h"
#include "package/product.h"

namespace qxv {

class DigestedPackage;
class PackageImage;
class StreamedPackage;
class PackageSource;
class RunLog;

enum PackageResult : int32_t {
    kPackageAccepted = 0,
    kPackageCannotOpen = -1,
    kPackageNoMemory = -2,
    kPackageUnsupported = -3,
    kPackageContentError = -4,
    kPackageNotRegularFile = -5,  // a directory, FIFO, device or socket: nothing was read
    kPackageTooLarge = -6,        // longer than a 32-bit length describes: its body is not read
};

inline constexpr const char* kMsgUnsupportedProduct = "不支持的产品线名称:";
inline constexpr const char* kMsgContentError = "升级包文件内容错误!";
// Followed by the path and what it names, e.g. "(命名管道, a FIFO (named pipe))".
inline constexpr const char* kMsgNotRegularFile = "升级包不是普通文件:";

// Reads the header of the package at path, classifies its product, checks the body's
// CRC-32 and length and fills product (see PackageResult). What the operator must be
// told (a face shows it as a message box, in the display language; the Chinese text is
// the one logs and scripts keep) goes to message, when given; it stays empty for an
// accepted package and for a file that could not be opened. Findings go to log
// (the process-wide run log when null). A path that is not a regular file is refused
// with a message before anything is read. When the file cannot be opened and openError
// is given, it receives the system's reason.
int32_t ValidatePackage(const std::string& path, ProductInfo& product, Said* message = nullptr,
                        std::string* openError = nullptr, RunLog* log = nullptr);

// The same checks over a package that is already open or held in memory (see
// MemoryPackage): product, CRC-32 and length, with the same messages and findings.
int32_t ValidatePackage(const PackageSource& package, ProductInfo& product, Said* message = nullptr,
                        RunLog* log = nullptr);

// The same checks over a package read with its digests (an image or a streamed
// package), with the CRC-32 the reading computed: the body is not read again.
int32_t ValidatePackage(const DigestedPackage& package, ProductInfo& product,
                        Said* message = nullptr, RunLog* log = nullptr);

// ValidatePackage of the file at path (the same results, messages and findings) that
// reads an accepted package once, whole, and gives its image in *image (null for a
// refused one). A file whose header names no supported product or whose length is not
// the header's is judged from the file in blocks, as before, and never held whole.
int32_t ValidatePackageImage(const std::string& path, ProductInfo& product,
                             std::shared_ptr<const PackageImage>* image, Said* message = nullptr,
                             std::string* openError = nullptr, RunLog* log = nullptr);

// ValidatePackageImage for a command that only checks the package: the same results,
// messages and findings, but an accepted package is read once through a small buffer and
// given in *package, which reads its header and module chain from the file again.
int32_t ValidatePackageStream(const std::string& path, ProductInfo& product,
                              std::shared_ptr<const StreamedPackage>* package,
                              Said* message = nullptr, std::string* openError = nullptr,
                              RunLog* log = nullptr);

// CRC-32 of everything after the 48-byte header of a package, read in blocks.
// A read error logs "Calc File CRC Read File Error!" (to log, or the process-wide run
// log when null) and gives 0xFFFFFFFF.
uint32_t PackageCrc(const PackageSource& package, RunLog* log = nullptr);

}  // namespace qxv
