// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "config/config_problem.hpp"

namespace quorvex {

// Reads, checks, decodes and applies the file. An empty path or a missing file keeps every
// default; the record is applied only when the whole file decoded, so a failed load changes
// nothing. The file must be a regular file of at most 1 MiB ("not a regular file",
// "larger than 1048576 bytes") nesting at most 64 levels.
// With `problems`, every error and warning found is added to it in the file's order, each placed
// "PATH:LINE:COLUMN" (unknown keys and tables, unknown rotation names: the load goes on).
// `applyWhatDecoded` is for checking a file: the values that decoded are applied despite the
// errors, so that validation can judge them too; the first error is still returned.
enum class ConfigErrors { applyNothing, applyWhatDecoded };
Status loadConfig(const std::string& path, std::vector<ConfigProblem>* problems = nullptr,
                  ConfigErrors onErrors = ConfigErrors::applyNothing);

// Writes the example file, creating missing parent folders (0755). Never overwrites: anything
// already at the path, even a dangling symbolic link, gives "<path> already exists".
Status initConfig(const std::string& path);

// The text that initConfig writes.
std::string_view exampleConfigText();

}  // namespace quorvex
