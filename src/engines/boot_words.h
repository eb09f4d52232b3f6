#pragma once
// What a board prints as it powers up, as the engines look for it: the master family's
// boot prompt, the slave family's boot loader and updater banners. A slot that waits for
// the next board behind an adapter that stays takes these as the sign of a power-up.

namespace qxv {

inline constexpr const char* kBootPrompt = "10C";                  // master family
inline constexpr const char* kUpdaterBanner = "QuelLis Updating";  // slave family, product mode
inline constexpr const char* kBootLoaderBanner = "MX35 U-Boot";    // slave family, boot loader

}  // namespace qxv
