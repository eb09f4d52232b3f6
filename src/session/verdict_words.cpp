/*
 * Maps a product's family and a run's verdict to fixed words, returned as string literals that
 * callers need not free.
 */
#include "session/verdict_words.h"

namespace qxv {

const char* FamilyName(const ProductInfo& product) {
    return product.family == kFamilyMaster  ? "master"
           : product.family == kFamilySlave ? "slave"
                                            : "";
}

const char* VerdictName(RunVerdict verdict, bool started) {
    if (!started) {
        return "not-run";
    }
    switch (verdict) {
        case RunVerdict::kSucceeded:
            return "succeeded";
        case RunVerdict::kStopped:
            return "stopped";
        // An unfinished run counts as failed; leaving the switch also gives any unlisted value
        // that word.
        case RunVerdict::kFailed:
        case RunVerdict::kNotFinished:
            break;
    }
    return "failed";
}

}  // namespace qxv
