#pragma once

// Typed reading of simdjson DOM values under the decoding rules of the IPC records: exact types,
// integers only from integer literals, null leaving plain fields untouched and clearing optional
// ones. Internal to the ipc library.

#include "common/error.hpp"

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::json {

using Element = simdjson::dom::element;

// Parses a whole document with this thread's parser. Trailing data after the value fails. Invalid
// UTF-8 and lone surrogate escapes inside strings are replaced by U+FFFD (only when the first
// parse fails because of them), so one bad window title cannot make a tree undecodable.
Result<Element> parseDocument(std::string_view text);

// The text with every \uD800-\uDFFF escape that is not part of a valid pair replaced by \uFFFD.
// Same length; escapes outside strings are not touched.
std::string replaceLoneSurrogateEscapes(std::string_view text);

Error typeMismatch(Element value, std::string_view key, std::string_view wanted);

Status read(Element value, std::string_view key, std::string& out);
Status read(Element value, std::string_view key, std::int64_t& out);
Status read(Element value, std::string_view key, double& out);
Status read(Element value, std::string_view key, bool& out);
Status read(Element value, std::string_view key, std::vector<std::string>& out);
Status read(Element value, std::string_view key, std::vector<std::int64_t>& out);

template <class T>
Status read(Element value, std::string_view key, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  T decoded{};
  if (out) decoded = *out;
  if (auto status = read(value, key, decoded); !status) return status;
  out = std::move(decoded);
  return {};
}

}  // namespace quorvex::json
