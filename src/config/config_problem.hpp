// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quorvex {

// One thing wrong with the configuration, said so that the user can find and mend it: where the
// value came from ("PATH:LINE:COLUMN", "--fps" or "MORROWICK_FPS"; empty for a built-in
// default), the key ("settings.fps", "rotation.presets[1]") and what is wrong. Errors stop the
// daemon from starting; warnings (unknown keys and preset names) are printed and the rest loads.
struct ConfigProblem {
  bool isError = true;
  std::string where;
  std::string key;
  std::string message;
};

// "WHERE: KEY: MESSAGE", leaving out what is empty; one line, whatever the key held.
std::string describeProblem(const ConfigProblem& problem);

// Where each setting's value came from, by key; a key never recorded holds its built-in default.
// Loading the file records its keys, the entry records --fps and MORROWICK_FPS.
void recordSettingOrigin(std::string key, std::string where);
std::string settingOrigin(std::string_view key);
void forgetSettingOrigins();
// Every recorded origin, by key, and putting such a set back (a refused reload does).
using SettingOrigins = std::map<std::string, std::string, std::less<>>;
SettingOrigins settingOrigins();
void restoreSettingOrigins(SettingOrigins origins);

}  // namespace quorvex
