// SPDX-License-Identifier: MIT
#pragma once

#include "engine/preset_family.hpp"

// Each family is defined in src/presets/<name>.cpp and listed once in src/catalog.
namespace quorvex::families {

extern const PresetFamily aurora;
extern const PresetFamily bloom;
extern const PresetFamily braid;
extern const PresetFamily circuit;
extern const PresetFamily comet;
extern const PresetFamily constellation;
extern const PresetFamily domino;
extern const PresetFamily glitch;
extern const PresetFamily loom;
extern const PresetFamily radar;
extern const PresetFamily ribbon;
extern const PresetFamily ripples;
extern const PresetFamily smileys;
extern const PresetFamily spectrum;
extern const PresetFamily spline;
extern const PresetFamily square;
extern const PresetFamily wave;

}  // namespace quorvex::families
