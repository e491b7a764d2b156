// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvex {

// The art is UTF-8 whatever the user's locale says, and curses encodes what it draws according to
// the character-type locale: take the environment's when it is UTF-8, else C.UTF-8. The previous
// setting comes back on destruction. Create it before other threads start: setlocale is not
// thread-safe.
class TerminalLocale {
 public:
  TerminalLocale();
  ~TerminalLocale();
  TerminalLocale(const TerminalLocale&) = delete;
  TerminalLocale& operator=(const TerminalLocale&) = delete;

 private:
  std::string previous_;
};

}  // namespace quorvex
