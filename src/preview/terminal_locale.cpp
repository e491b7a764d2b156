// SPDX-License-Identifier: MIT
#include "preview/terminal_locale.hpp"

#include <clocale>
#include <cstring>

#include <langinfo.h>

namespace quorvex {

namespace {

// Switches the process's LC_CTYPE to a UTF-8 locale for the object's lifetime, trying the
// environment's first, and restores the saved name at the end.
bool ctypeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

TerminalLocale::TerminalLocale() {
  // Copied at once, since a later setlocale call may overwrite the returned string.
  if (const char* current = std::setlocale(LC_CTYPE, nullptr)) previous_ = current;
  if (std::setlocale(LC_CTYPE, "") != nullptr && ctypeIsUtf8()) return;
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

TerminalLocale::~TerminalLocale() {
  if (!previous_.empty()) std::setlocale(LC_CTYPE, previous_.c_str());
}

}  // namespace quorvex
