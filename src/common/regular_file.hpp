// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

#include "common/error.hpp"

namespace quorvex {

// Reads a file that must be a regular file of at most `maxBytes` bytes. It is opened without
// blocking and checked before anything is read, so a FIFO, a device or a directory named by
// mistake (or on purpose) gives "not a regular file" at once instead of a hang or an endless
// read; a larger file gives "larger than N bytes". Opening keeps the platform's error
// ("open PATH: No such file or directory", of kind notFound).
Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace quorvex
