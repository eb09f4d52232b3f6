#include "package/validate.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/run_log.h"
#include "core/text.h"
#include "package/crc32.h"
#include "package/package_file.h"
#include "package/package_format.h"
#include "package/package_image.h"
#include "package/package_limits.h"
#include "package/streamed_package.h"

namespace qxv {

namespace {

constexpr size_t kCrcBlock = 1 << 20;

void Tell(Said* message, Said said) {
    if (message != nullptr) {
        *message = std::move(said);
    }
}

}  // namespace

uint32_t PackageCrc(const PackageSource& package, RunLog* log) {
    const uint64_t size = package.Size();
    if (size <= FW_PKG_HEAD::kSize) {
        return 0;
    }
    // Blocks of at most kCrcBlock: a small package does not pay for a large buffer.
    std::vector<uint8_t> block(
        static_cast<size_t>(std::min<uint64_t>(kCrcBlock, size - FW_PKG_HEAD::kSize)));
    uint32_t crc = 0;
    for (uint64_t offset = FW_PKG_HEAD::kSize; offset < size; offset += block.size()) {
        const int64_t n = package.ReadAt(offset, block.data(), block.size());
        if (n < 0) {
            (log != nullptr ? *log : RunLog::Instance())
                .WriteLine("Calc File CRC Read File Error!");
            return 0xFFFFFFFFu;
        }
        crc = Crc32Update(crc, block.data(), static_cast<size_t>(n));
        if (static_cast<size_t>(n) < block.size()) {
            break;
        }
    }
    return crc;
}

namespace {

// Opens the package at path as validation takes it; false with the result to give.
bool OpenForValidation(const std::string& path, PackageFile& file, Said* message,
                       std::string* openError, int32_t* result) {
    // Paths are bytes on this system: the UTF-8 path is opened as it stands.
    if (file.Open(path)) {
        return true;
    }
    if (const auto* kind = file.Kind()) {
        // The Chinese text names the kind in both languages, the English one in its own.
        Said said;
        said.id = TextId::kNotRegularFile;
        said.chinese =
            Format("%s%s (%s, %s)", kMsgNotRegularFile, path.c_str(), kind->chinese, kind->english);
        said.english = Format(CatalogueText(TextId::kNotRegularFile, Language::kEnglish),
                              path.c_str(), kind->english);
        Tell(message, std::move(said));
        *result = kPackageNotRegularFile;
        return false;
    }
    if (openError != nullptr) {
        *openError = file.Error();
    }
    *result = kPackageCannotOpen;
    return false;
}

// The checks over source; crcOf gives the CRC-32 of its body each time it is needed.
template <typename CrcOf>
int32_t ValidateSource(const PackageSource& file, ProductInfo& product, Said* message,
                       RunLog* runLog, CrcOf crcOf) {
    // A short file leaves the rest of the header zero; it fails below either way.
    uint8_t raw[FW_PKG_HEAD::kSize] = {};
    (void)file.ReadAt(0, raw, sizeof raw);
    const FW_PKG_HEAD head = FW_PKG_HEAD::Parse(raw);

    // Up to the first NUL; a name that fills all 32 bytes is a 32-byte name.
    product.productName = DecodeLocaleText(head.ProductNameBytes());
    ProductInfo classified = product;
    if (ClassifyProduct(classified) <= kFamilyUnsupported) {
        // The name is outside text: shown with its control and undecodable bytes escaped.
        Tell(message,
             Say(TextId::kUnsupportedProduct, DisplayLocaleText(head.ProductNameBytes()).c_str()));
        product.productName.clear();
        return kPackageUnsupported;
    }
    product = classified;

    RunLog& log = runLog != nullptr ? *runLog : RunLog::Instance();
    log.WriteLine(Format("FW_PKG_HEAD size = %d", static_cast<int>(FW_PKG_HEAD::kSize)));
    if (!PackageLengthFits(file.Size())) {
        const Said said =
            Say(TextId::kPackageTooLarge, static_cast<unsigned long long>(file.Size()),
                static_cast<unsigned long long>(kMaxPackageBytes));
        log.WriteLine(said.chinese);
        Tell(message, said);
        return kPackageTooLarge;
    }

    const uint32_t crc = crcOf(log);
    const int64_t bodySize =
        static_cast<int64_t>(file.Size()) - static_cast<int64_t>(FW_PKG_HEAD::kSize);
    if (crc == head.FW_CRC && static_cast<int64_t>(head.FW_Size) == bodySize) {
        log.WriteLine("升级包文件内容检查通过!");
        if (head.Comm_Baud != 0) {
            product.commBaud = static_cast<int32_t>(head.Comm_Baud);
        } else if (product.family == kFamilyMaster) {
            product.commBaud = 38400;
        } else {
            product.commBaud = 115200;
            product.downloadBaud = 115200;
        }
        product.userBaud = false;
        return kPackageAccepted;
    }

    Tell(message, Say(TextId::kPackageContentError));
    const uint32_t calcCrc = crcOf(log);
    const int64_t calcSize =
        static_cast<int64_t>(file.Size()) - static_cast<int64_t>(FW_PKG_HEAD::kSize);
    log.WriteLine(Format("%s File CRC = 0x%x, Calc CRC = 0x%x, FW_Size = %d, Calc Size = %d",
                         kMsgContentError, head.FW_CRC, calcCrc, static_cast<int>(head.FW_Size),
                         static_cast<int>(calcSize)));
    return kPackageContentError;
}

}  // namespace

int32_t ValidatePackage(const std::string& path, ProductInfo& product, Said* message,
                        std::string* openError, RunLog* runLog) {
    PackageFile file;
    int32_t result = kPackageCannotOpen;
    if (!OpenForValidation(path, file, message, openError, &result)) {
        return result;
    }
    return ValidatePackage(file, product, message, runLog);
}

int32_t ValidatePackage(const PackageSource& file, ProductInfo& product, Said* message,
                        RunLog* runLog) {
    return ValidateSource(file, product, message, runLog,
                          [&file](RunLog& log) { return PackageCrc(file, &log); });
}

int32_t ValidatePackage(const DigestedPackage& package, ProductInfo& product, Said* message,
                        RunLog* runLog) {
    return ValidateSource(package, product, message, runLog,
                          [&package](RunLog&) { return package.BodyCrc(); });
}

namespace {

// ValidatePackageImage and ValidatePackageStream: readHeld(file, path, family, &why) reads
// an accepted package's file once into what is given in *held; family is the product
// family its header names.
template <typename Held, typename ReadHeld>
int32_t ValidateAndRead(const std::string& path, ProductInfo& product,
                        std::shared_ptr<const Held>* held, Said* message, std::string* openError,
                        RunLog* runLog, ReadHeld readHeld) {
    held->reset();
    auto opened = std::make_shared<PackageFile>();
    const PackageFile& file = *opened;
    int32_t result = kPackageCannotOpen;
    if (!OpenForValidation(path, *opened, message, openError, &result)) {
        return result;
    }
    // Held whole only when the header vouches for the length and names a product, and a
    // 32-bit length describes it: what is refused anyway is judged in blocks.
    uint8_t raw[FW_PKG_HEAD::kSize] = {};
    ProductInfo named;
    const bool worthHolding =
        PackageLengthFits(file.Size()) &&
        file.ReadAt(0, raw, sizeof raw) == static_cast<int64_t>(sizeof raw) &&
        FW_PKG_HEAD::Parse(raw).FW_Size == file.Size() - FW_PKG_HEAD::kSize &&
        (named.productName = DecodeLocaleText(FW_PKG_HEAD::Parse(raw).ProductNameBytes()),
         ClassifyProduct(named) > kFamilyUnsupported);
    std::shared_ptr<const Held> read;
    PackageReadError why;
    if (worthHolding) {
        read = readHeld(opened, path, static_cast<ProductFamily>(named.family),
                        &why);  // opened stays for a refusal judged from it
        if (read == nullptr && why.kind == PackageReadError::Kind::kNoMemory) {
            return kPackageNoMemory;
        }
    }
    // A file that could not be read whole is judged from the file, which finds and logs
    // the same read error.
    result = read != nullptr ? ValidatePackage(*read, product, message, runLog)
                             : ValidatePackage(file, product, message, runLog);
    if (result == kPackageAccepted && read == nullptr) {
        // Accepted from the file, but no image of it could be made: nothing to send.
        if (openError != nullptr) {
            *openError = why.text;
        }
        return kPackageCannotOpen;
    }
    if (result == kPackageAccepted) {
        *held = std::move(read);
    }
    return result;
}

}  // namespace

int32_t ValidatePackageImage(const std::string& path, ProductInfo& product,
                             std::shared_ptr<const PackageImage>* image, Said* message,
                             std::string* openError, RunLog* runLog) {
    return ValidateAndRead(
        path, product, image, message, openError, runLog,
        [](std::shared_ptr<const PackageFile> file, const std::string& at, ProductFamily,
           PackageReadError* why) { return PackageImage::Read(*file, at, why); });
}

int32_t ValidatePackageStream(const std::string& path, ProductInfo& product,
                              std::shared_ptr<const StreamedPackage>* package, Said* message,
                              std::string* openError, RunLog* runLog) {
    return ValidateAndRead(path, product, package, message, openError, runLog,
                           [](std::shared_ptr<const PackageFile> file, const std::string& at,
                              ProductFamily family, PackageReadError* why) {
                               // A master package's module chain is judged after the pass: from the
                               // bytes the pass digested, never from the file again, which may have
                               // changed since.
                               return StreamedPackage::Read(std::move(file), at,
                                                            family == kFamilyMaster, why);
                           });
}

}  // namespace qxv
