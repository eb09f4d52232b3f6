#pragma once
// The words every face, event and record uses for a product's family and a run's end.

#include "engines/run_outcome.h"
#include "package/product.h"

namespace qxv {

// "master", "slave", or "" for a product that was never classified.
const char* FamilyName(const ProductInfo& product);
// "succeeded", "failed", "stopped", or "not-run" for a board that was never started.
const char* VerdictName(RunVerdict verdict, bool started = true);

}  // namespace qxv
