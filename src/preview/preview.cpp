#include "preview/preview.hpp"

namespace quorvex {

// Placeholder until the preview lands.
Status runPreview(int, double) { return fail("preview is not built yet"); }

}  // namespace quorvex
