#pragma once

#include "engine/preset_family.hpp"

// Each family is defined in src/presets/<name>.cpp and listed once in src/catalog.
namespace quorvex::families {

extern const PresetFamily aurora;
extern const PresetFamily constellation;
extern const PresetFamily radar;
extern const PresetFamily ribbon;
extern const PresetFamily spectrum;
extern const PresetFamily spline;
extern const PresetFamily wave;

}  // namespace quorvex::families
