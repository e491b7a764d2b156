#pragma once

#include "engine/preset_family.hpp"

// Each family is defined in src/presets/<name>.cpp and listed once in src/catalog.
namespace quorvex::families {

extern const PresetFamily aurora;
extern const PresetFamily braid;
extern const PresetFamily circuit;
extern const PresetFamily constellation;
extern const PresetFamily loom;
extern const PresetFamily radar;
extern const PresetFamily spectrum;

}  // namespace quorvex::families
