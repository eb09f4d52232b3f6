// A package is read from disk once: for a check (validation and the signature, from one
// pass through a small buffer, as the tool's check command does; or from an image) and
// for an upgrade of a whole station (validation, the signature, the record's digest and
// every board's engine), all of which take the one image, as the upgrade command does.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/run_log.h"
#include "engines/master_rig.h"
#include "package/package_builder.h"
#include "package/package_file.h"
#include "package/package_image.h"
#include "package/package_trust.h"
#include "package/streamed_package.h"
#include "package/validate.h"
#include "session/station.h"
#include "signing_tool.h"
#include "sim/tcp_upgrade_service.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

TEST(PackageReadOnce, ACheckAndAStationOfBoardsReadTheFileOnce) {
    test::TempDir dir;
    const std::vector<uint8_t> package =
        BuildSlavePackage("TERNA:N20", 0, test::Pattern(3 * 1048576 + 5, 4));
    const std::string path = dir.File("fw.pkg");
    test::WriteFile(path, package);
    const test::SigningKey key = test::MakeSigningKey(dir.path().string(), "line");
    ASSERT_TRUE(test::SignFile(key, path, "release 7"));
    TrustSettings trust;
    trust.keyFiles = {key.publicKeyFile};

    const uint64_t before = PackageBytesRead();
    RunLog none;
    ProductInfo product;
    std::shared_ptr<const PackageImage> image;
    ASSERT_EQ(ValidatePackageImage(path, product, &image, nullptr, nullptr, &none),
              kPackageAccepted);
    ASSERT_NE(image, nullptr);
    const TrustDecision decision = DecidePackageTrust(*image, trust);
    EXPECT_TRUE(decision.accepted) << decision.reason;
    EXPECT_EQ(decision.signature.state, SignatureState::kGood);
    // The header's look, then the whole file once; and the small key and signature
    // files, which each judgement reads again.
    const uint64_t once = package.size() + 48;
    const uint64_t keyFiles = std::filesystem::file_size(key.publicKeyFile) +
                              std::filesystem::file_size(path + ".minisig");
    EXPECT_EQ(PackageBytesRead() - before, once + keyFiles);

    std::vector<std::unique_ptr<TcpUpgradeService>> services;
    std::vector<UpgradeTarget> targets;
    for (int i = 0; i < 4; ++i) {
        TcpUpgradeOptions options;
        options.model = "N20";
        options.package = package;
        services.push_back(std::make_unique<TcpUpgradeService>(options));
        ASSERT_TRUE(services.back()->Start()) << services.back()->LastError();
        UpgradeTarget target;
        target.link = Link::kTcp;
        target.host = "127.0.0.1";
        target.tcpPort = services.back()->PortText();
        target.label = target.host + ":" + target.tcpPort;
        target.fileTag = "127.0.0.1-" + target.tcpPort;
        target.identity = target.label;
        targets.push_back(target);
    }
    UpgradeJob job;
    job.packagePath = path;
    job.package = image;
    job.trust = trust;
    StationOptions options;
    options.tagLogNames = true;
    options.logDir = dir.path().string();
    Station station(job, targets, options);
    station.Run([] { return false; });

    EXPECT_EQ(PackageBytesRead() - before, once + (1 + targets.size()) * keyFiles);
    for (const StationBoard* board : station.Boards()) {
        EXPECT_TRUE(board->result.Succeeded()) << board->result.outcome.failingLine;
        EXPECT_EQ(board->result.signature.state, SignatureState::kGood);
    }
    for (const auto& service : services) {
        ASSERT_TRUE(service->WaitSessions(1));
        EXPECT_TRUE(service->Sessions()[0].streamMatches) << service->Sessions()[0].problem;
    }
    // No board kept a copy or a hold of its own.
    EXPECT_EQ(image.use_count(), 2);

    // The check command's pass: the same bytes read, nothing held but the header.
    const uint64_t beforeCheck = PackageBytesRead();
    ProductInfo checked;
    std::shared_ptr<const StreamedPackage> streamed;
    ASSERT_EQ(ValidatePackageStream(path, checked, &streamed, nullptr, nullptr, &none),
              kPackageAccepted);
    ASSERT_NE(streamed, nullptr);
    EXPECT_EQ(DecidePackageTrust(*streamed, trust).signature.state, SignatureState::kGood);
    EXPECT_EQ(streamed->HeldBytes().size(), 48u);
    EXPECT_EQ(PackageBytesRead() - beforeCheck, once + keyFiles);
}

}  // namespace
}  // namespace qxv
