// SPDX-License-Identifier: MIT
#include "config/toml_nesting.hpp"

#include <string>
#include <utility>
#include <vector>

namespace quorvex {
namespace {

class nestingScanner {
 public:
  nestingScanner(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}

  bool deeperThanLimit() {
    while (pos_ < text_.size() && !tooDeep_) step();
    return tooDeep_;
  }

 private:
  enum class frameKind { array, inlineTable };
  struct frame {
    frameKind kind;
    std::size_t depth;  // the level of the array or inline table itself
  };

  void reach(std::size_t depth) {
    if (depth > limit_) tooDeep_ = true;
  }
  std::size_t keyBase() const { return frames_.empty() ? tableDepth_ : frames_.back().depth; }
  bool inArray() const { return !frames_.empty() && frames_.back().kind == frameKind::array; }

  void startKey() {
    expectingKey_ = true;
    keyParts_ = 0;
  }

  void step() {
    const char c = text_[pos_];
    if (c == '#') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      return;
    }
    if (c == '\n') {
      ++pos_;
      if (frames_.empty()) {
        startKey();
        atLineStart_ = true;
      }
      return;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++pos_;
      return;
    }
    const bool lineStart = std::exchange(atLineStart_, false);
    if (expectingKey_) {
      keyCharacter(c, lineStart);
    } else {
      valueCharacter(c);
    }
  }

  void keyCharacter(char c, bool lineStart) {
    if (c == '[' && lineStart && frames_.empty()) {
      tableHeader();
      return;
    }
    if (c == '"' || c == '\'') {
      if (keyParts_ == 0) keyParts_ = 1;
      skipString();
      return;
    }
    ++pos_;
    if (c == '.') {
      ++keyParts_;
    } else if (c == '=') {
      expectingKey_ = false;
      valueDepth_ = keyBase() + (keyParts_ == 0 ? 1 : keyParts_);
      reach(valueDepth_);
    } else if (c == '}' || c == ',') {
      closeOrNext(c);
    } else if (keyParts_ == 0) {
      keyParts_ = 1;
    }
  }

  void valueCharacter(char c) {
    if (c == '"' || c == '\'') {
      skipString();
      return;
    }
    ++pos_;
    switch (c) {
      case '[':
        frames_.push_back({frameKind::array, valueDepth_});
        valueDepth_ += 1;
        reach(valueDepth_);
        break;
      case '{':
        frames_.push_back({frameKind::inlineTable, valueDepth_});
        startKey();
        break;
      case ']':
      case '}':
      case ',':
        closeOrNext(c);
        break;
      default:
        break;  // numbers, dates, booleans: a dot in them is no level
    }
  }

  // After a value (or an empty key position): a comma starts the next element or key, a closing
  // bracket ends the innermost array or inline table.
  void closeOrNext(char c) {
    if (c == ',') {
      if (inArray()) {
        expectingKey_ = false;
        valueDepth_ = frames_.back().depth + 1;
      } else if (!frames_.empty()) {
        startKey();
      }
      return;
    }
    if (!frames_.empty()) frames_.pop_back();
    expectingKey_ = false;
    if (inArray()) valueDepth_ = frames_.back().depth + 1;
  }

  void tableHeader() {
    ++pos_;
    bool arrayOfTables = false;
    if (pos_ < text_.size() && text_[pos_] == '[') {
      arrayOfTables = true;
      ++pos_;
    }
    std::size_t parts = 1;
    while (pos_ < text_.size() && text_[pos_] != ']' && text_[pos_] != '\n') {
      if (text_[pos_] == '"' || text_[pos_] == '\'') {
        skipString();
        continue;
      }
      if (text_[pos_] == '.') ++parts;
      ++pos_;
    }
    while (pos_ < text_.size() && text_[pos_] == ']') ++pos_;
    tableDepth_ = parts + (arrayOfTables ? 1 : 0);
    reach(tableDepth_);
    startKey();
  }

  // Basic strings know backslash escapes; literal strings do not; both come in a one-line and a
  // multi-line ("""/''') form. An unterminated one-line string ends at the line break.
  void skipString() {
    const char quote = text_[pos_];
    const bool multiLine = text_.substr(pos_, 3) == std::string(3, quote);
    pos_ += multiLine ? 3 : 1;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\\' && quote == '"') {
        pos_ += 2;
        continue;
      }
      if (c == '\n' && !multiLine) return;
      if (c == quote && (!multiLine || text_.substr(pos_, 3) == std::string(3, quote))) {
        pos_ += multiLine ? 3 : 1;
        // A closing run may carry up to two more quotes that belong to the content.
        while (multiLine && pos_ < text_.size() && text_[pos_] == quote) ++pos_;
        return;
      }
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t limit_;
  std::size_t pos_ = 0;
  std::vector<frame> frames_;
  std::size_t tableDepth_ = 0;
  std::size_t valueDepth_ = 0;
  std::size_t keyParts_ = 0;
  bool expectingKey_ = true;
  bool atLineStart_ = true;
  bool tooDeep_ = false;
};

}  // namespace

bool tomlNestsDeeperThan(std::string_view text, std::size_t limit) {
  return nestingScanner(text, limit).deeperThanLimit();
}

}  // namespace quorvex
