// SPDX-License-Identifier: MIT
#include "daemon/number_parsing.hpp"

#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <locale.h>
#include <stdlib.h>

namespace quorvex {
namespace {

// Folds only the ASCII letters A to Z, without consulting the locale, so every other byte passes
// through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexLetter(char c) { return lower(c) >= 'a' && lower(c) <= 'f'; }

// Only text is folded, so word must already be given in lower case or its capitals would never
// match.
bool equalsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

// Handles the spellings that wellFormed would reject for having no digits. An empty result means
// "not a special word", and parseFloat64 then tries the text as a finite number, where "+nan"
// fails on its first letter.
std::optional<double> specialValue(std::string_view text) {
  double sign = 1;
  std::string_view word = text;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    sign = word.front() == '-' ? -1 : 1;
    word.remove_prefix(1);
    if (equalsIgnoringCase(word, "inf") || equalsIgnoringCase(word, "infinity")) {
      return sign * std::numeric_limits<double>::infinity();
    }
    return std::nullopt;  // a sign before "nan" is not accepted
  }
  if (equalsIgnoringCase(word, "inf") || equalsIgnoringCase(word, "infinity")) {
    return std::numeric_limits<double>::infinity();
  }
  if (equalsIgnoringCase(word, "nan")) return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

// An underscore must sit between two digits, or between the 0x prefix and a digit.
bool underscoresWellPlaced(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  std::size_t i = 0;
  bool hex = false;
  if (text.size() >= 2 && text[0] == '0' && lower(text[1]) == 'x') {
    // Counting the prefix as a digit is what lets "0x_1p0" through, while "_1" is refused because
    // saw is still '^'.
    i = 2;
    saw = '0';
    hex = true;
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (isDecimalDigit(c) || (hex && isHexLetter(c))) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  // A trailing underscore has no following character to reject it inside the loop, so "1_" is
  // caught here.
  return saw != '_';
}

// Checks the shape of a finite number; true when the whole text is one.
bool wellFormed(std::string_view text, bool& sawUnderscore) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  bool hex = false;
  // Needs at least one character after the prefix. A bare "0x" is therefore read as decimal 0
  // followed by a stray x, and fails the final length check.
  if (i + 2 < n && text[i] == '0' && lower(text[i + 1]) == 'x') {
    hex = true;
    i += 2;
  }
  bool sawDot = false;
  bool sawDigits = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c == '_') {
      sawUnderscore = true;
    } else if (c == '.') {
      if (sawDot) break;
      sawDot = true;
    } else if (isDecimalDigit(c) || (hex && isHexLetter(c))) {
      sawDigits = true;
    } else {
      break;
    }
  }
  if (!sawDigits) return false;
  // In hex text "e" is already taken as a digit by the loop above, so only "p" can open the
  // exponent: "0x1p-2" is 0.25.
  if (i < n && lower(text[i]) == (hex ? 'p' : 'e')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= n || !isDecimalDigit(text[i])) return false;
    for (; i < n && (isDecimalDigit(text[i]) || text[i] == '_'); ++i) {
      if (text[i] == '_') sawUnderscore = true;
    }
  } else if (hex) {
    return false;  // a hex float needs its binary exponent
  }
  return i == n;
}

// Created on the first call, then shared by all later calls and never freed.
locale_t cLocale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

Result<double> parseFloat64(std::string_view text) {
  if (auto special = specialValue(text)) return *special;
  bool sawUnderscore = false;
  if (!wellFormed(text, sawUnderscore) || (sawUnderscore && !underscoresWellPlaced(text))) {
    return fail("parse error");
  }
  // strtod_l knows no underscores and needs a terminated string, so the digits are copied without
  // them: "1_000" becomes "1000".
  std::string digits;
  digits.reserve(text.size());
  for (const char c : text) {
    if (c != '_') digits.push_back(c);
  }
  // strtod_l: the process locale must not change what a decimal point is.
  char* end = nullptr;
  // strtod_l leaves errno alone on success, so an old ERANGE would otherwise be mistaken for this
  // call's result.
  errno = 0;
  const double value = ::strtod_l(digits.c_str(), &end, cLocale());
  if (end != digits.c_str() + digits.size()) return fail("parse error");
  // ERANGE is also reported for underflow, hence the test for infinity: "1e400" is refused,
  // "1e-400" is accepted.
  if (errno == ERANGE && std::isinf(value)) return fail("value out of range");
  return value;
}

}  // namespace quorvex
