// SPDX-License-Identifier: MIT
#include "ipc/json_decode.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace quorvex::json {
namespace {

// Parses JSON text into a simdjson DOM and copies values out of it into plain C++ types, turning
// each mismatch into an error that names the key. parseDocument picks a parser and parseWith runs
// it, trying once more on repaired text; the read overloads then work on single elements of the
// result. Null leaves a scalar as it was but empties a list. Elements point into the parser's
// memory, so a Document made with the thread's shared parser is usable only until the next
// parseDocument on that thread.
std::string_view jsonTypeName(Element value) {
  switch (value.type()) {
    case simdjson::dom::element_type::ARRAY:
      return "array";
    case simdjson::dom::element_type::OBJECT:
      return "object";
    case simdjson::dom::element_type::STRING:
      return "string";
    case simdjson::dom::element_type::BOOL:
      return "bool";
    case simdjson::dom::element_type::NULL_VALUE:
      return "null";
    default:
      return "number";
  }
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The code unit of a "\uXXXX" escape at `pos`, or nothing.
std::optional<unsigned> escapeAt(std::string_view text, std::size_t pos) {
  // The length test comes first, so `pos` may lie at or past the end, as it can when the caller
  // probes for a second escape at `pos + 6`.
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    if (!isHex(text[i])) return std::nullopt;
    const char c = text[i];
    // isHex has already passed, so anything above '9' is a letter, and `| 0x20` folds its case:
    // 'D' and 'd' both give 13. "00e9" adds up to 14 * 16 + 9 = 233.
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return value;
}

constexpr std::size_t kLargeDocument = std::size_t{4} << 20;

// The element returned refers to memory held by `parser`, which must outlive it and must not parse
// anything else meanwhile.
Result<Element> parseWith(simdjson::dom::parser& parser, std::string_view text) {
  Element root;
  simdjson::error_code code = parser.parse(text.data(), text.size()).get(root);
  if (code == simdjson::UTF8_ERROR || code == simdjson::STRING_ERROR) {
    // Sway passes client titles through unchecked; repair rather than lose the whole document.
    const std::string repaired = replaceLoneSurrogateEscapes(isValidUtf8(text) ? std::string(text) : repairUtf8(text));
    // The DOM keeps its own copy of the strings, so `repaired` may go out of scope after this. If
    // the repair did not remove the cause, the second code is the one reported below.
    code = parser.parse(repaired.data(), repaired.size()).get(root);
  }
  if (code != simdjson::SUCCESS) return fail(simdjson::error_message(code));
  return root;
}

}  // namespace

// Overwrites four hex digits with four others, so no position shifts during the walk. The quote
// state is tracked because only escapes within string literals count.
std::string replaceLoneSurrogateEscapes(std::string_view text) {
  std::string out(text);
  bool inString = false;
  for (std::size_t pos = 0; pos < out.size(); ++pos) {
    const char c = out[pos];
    if (!inString) {
      inString = c == '"';
      continue;
    }
    if (c == '"') {
      inString = false;
    } else if (c == '\\') {
      const auto unit = escapeAt(out, pos);
      if (!unit) {
        ++pos;  // a two-character escape such as \" or \\; skip its second character
        continue;
      }
      if (*unit >= 0xD800 && *unit <= 0xDBFF) {
        const auto low = escapeAt(out, pos + 6);
        if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
          // A valid pair is 12 characters: 11 skipped here and one by the loop.
          pos += 11;
          continue;
        }
      }
      if (*unit >= 0xD800 && *unit <= 0xDFFF) out.replace(pos + 2, 4, "fffd");
      pos += 5;
    }
  }
  return out;
}

void clampLongStrings(std::string& text, std::size_t mostBytes) {
  const std::size_t size = text.size();
  std::size_t write = 0;
  std::size_t read = 0;
  bool inString = false;
  bool full = false;
  std::size_t kept = 0;
  const auto isHex = [&](std::size_t at) { return at < size && std::isxdigit(static_cast<unsigned char>(text[at])); };
  while (read < size) {
    const auto c = static_cast<unsigned char>(text[read]);
    // A quote seen here really delimits a string, because an escaped one is consumed below
    // together with its backslash.
    if (!inString || c == '"') {
      if (c == '"') {
        inString = !inString;
        full = false;
        kept = 0;
      }
      text[write++] = text[read++];
      continue;
    }
    // One character or one escape, whole: never the start of an escape without its end.
    std::size_t piece = 1;
    if (c == '\\') {
      piece = 2;
      if (read + 1 < size && text[read + 1] == 'u') {
        while (piece < 6 && isHex(read + piece)) ++piece;
      }
    } else if (c >= 0xC0) {
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      // Stops at the first byte that is not a continuation byte, so a truncated character cannot
      // swallow the closing quote.
      while (piece < length && read + piece < size && (static_cast<unsigned char>(text[read + piece]) & 0xC0) == 0x80) {
        ++piece;
      }
    }
    // A backslash as the very last byte claims two bytes where one is left; without this, `read`
    // would run past the end.
    piece = std::min(piece, size - read);
    if (!full && kept + piece <= mostBytes) {
      if (write != read) std::memmove(text.data() + write, text.data() + read, piece);
      write += piece;
      kept += piece;
    } else {
      // Stays set until the closing quote, so a shorter piece later on cannot slip in after a gap.
      full = true;
    }
    read += piece;
  }
  text.resize(write);
}

Result<Document> parseDocument(std::string_view text) {
  std::unique_ptr<simdjson::dom::parser> owned;
  thread_local simdjson::dom::parser shared;
  simdjson::dom::parser* parser = &shared;
  if (text.size() > kLargeDocument) {
    owned = std::make_unique<simdjson::dom::parser>();
    parser = owned.get();
  }
  auto root = parseWith(*parser, text);
  if (!root) return std::unexpected(std::move(root).error());
  // Moving the unique_ptr leaves the parser object where it is, so the root element stays valid.
  // For an ordinary document `owned` is null.
  return Document(std::move(owned), *root);
}

Error typeMismatch(Element value, std::string_view key, std::string_view wanted) {
  return Error(fmt::format("json: cannot unmarshal {} into field \"{}\" of type {}", jsonTypeName(value), key, wanted));
}

Status read(Element value, std::string_view key, std::string& out) {
  if (value.is_null()) return {};
  std::string_view text;
  if (value.get(text) != simdjson::SUCCESS) return std::unexpected(typeMismatch(value, key, "string"));
  out.assign(text);
  return {};
}

Status read(Element value, std::string_view key, std::int64_t& out) {
  if (value.is_null()) return {};
  // Only an integer literal that fits: 12.5, 1e3 and 2^63 all fail.
  if (value.type() != simdjson::dom::element_type::INT64) {
    return std::unexpected(typeMismatch(value, key, "int64"));
  }
  out = value.get_int64().value_unsafe();
  return {};
}

Status read(Element value, std::string_view key, double& out) {
  if (value.is_null()) return {};
  switch (value.type()) {
    case simdjson::dom::element_type::DOUBLE:
      out = value.get_double().value_unsafe();
      return {};
    case simdjson::dom::element_type::INT64:
      // Integer literals count as numbers here, so 3 reads as 3.0; beyond 2^53 the value may be
      // rounded.
      out = static_cast<double>(value.get_int64().value_unsafe());
      return {};
    case simdjson::dom::element_type::UINT64:
      out = static_cast<double>(value.get_uint64().value_unsafe());
      return {};
    default:
      return std::unexpected(typeMismatch(value, key, "float64"));
  }
}

Status read(Element value, std::string_view key, bool& out) {
  if (value.is_null()) return {};
  if (value.get(out) != simdjson::SUCCESS) return std::unexpected(typeMismatch(value, key, "bool"));
  return {};
}

namespace {
// A null entry appends a default value: [1, null, 3] gives 1, 0, 3. If an entry has the wrong
// type, `out` has already lost its old content and holds the entries before it.
template <class T>
Status readList(Element value, std::string_view key, std::vector<T>& out, std::string_view wanted) {
  if (value.is_null()) {
    out.clear();
    return {};
  }
  simdjson::dom::array array;
  if (value.get(array) != simdjson::SUCCESS) return std::unexpected(typeMismatch(value, key, wanted));
  out.clear();
  out.reserve(array.size());
  for (Element entry : array) {
    T decoded{};
    if (auto status = read(entry, key, decoded); !status) return status;
    out.push_back(std::move(decoded));
  }
  return {};
}
}  // namespace

Status read(Element value, std::string_view key, std::vector<std::string>& out) {
  return readList(value, key, out, "[]string");
}

Status read(Element value, std::string_view key, std::vector<std::int64_t>& out) {
  return readList(value, key, out, "[]int64");
}

}  // namespace quorvex::json
