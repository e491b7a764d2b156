#pragma once

namespace quorvex {

// Fills presetRegistry with every built-in preset (plain and sound) and sets rotationPresets to
// the default rotation, keeping only names that are registered. Idempotent; the entry calls it
// before anything else, and test programs call it in their set-up.
void registerBuiltinPresets();

}  // namespace quorvex
