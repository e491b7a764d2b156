// SPDX-License-Identifier: MIT
#pragma once

// Typed reading of simdjson DOM values under the decoding rules of the IPC records: exact types,
// integers only from integer literals, null leaving plain fields untouched and clearing optional
// ones. Internal to the ipc library.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "common/error.hpp"

namespace quorvex::json {

using Element = simdjson::dom::element;

// A parsed document; its values stay valid while it lives.
class Document {
 public:
  Document(std::unique_ptr<simdjson::dom::parser> owned, Element root) : owned_(std::move(owned)), root_(root) {}
  Element root() const noexcept { return root_; }

 private:
  std::unique_ptr<simdjson::dom::parser> owned_;  // only for documents too large to keep the memory of
  Element root_;
};

// Parses a whole document; trailing data after the value fails. Invalid UTF-8 and lone surrogate
// escapes inside strings are replaced by U+FFFD (only when the first parse fails because of them),
// so one bad window title cannot make a tree undecodable. Ordinary documents reuse this thread's
// parser; a huge one gets a parser of its own whose memory goes with the Document, so one 64 MiB
// message does not pin hundreds of MiB of parser buffers for the rest of the run. Use one
// Document at a time per thread.
Result<Document> parseDocument(std::string_view text);

Error typeMismatch(Element value, std::string_view key, std::string_view wanted);

// Calls field(name, member) for every member of an object, in document order, so a repeated key
// ends with its later value and a wrong type in any occurrence fails. Null reads as an object
// without members; anything else is a type mismatch.
template <class Field>
Status readObject(Element value, std::string_view key, std::string_view typeName, Field&& field) {
  if (value.is_null()) return {};
  simdjson::dom::object object;
  if (value.get(object) != simdjson::SUCCESS) return std::unexpected(typeMismatch(value, key, typeName));
  for (auto [name, member] : object) {
    if (auto status = field(name, member); !status) return status;
  }
  return {};
}

// The text with every \uD800-\uDFFF escape that is not part of a valid pair replaced by \uFFFD.
// Same length; escapes outside strings are not touched.
std::string replaceLoneSurrogateEscapes(std::string_view text);

// Cuts, in place, every string literal of the JSON text to at most `mostBytes` bytes as written,
// at the start of a character or escape, so the text stays as valid as it was. A peer can send a
// window title of megabytes; cut before parsing, it costs no parsed copy.
void clampLongStrings(std::string& text, std::size_t mostBytes);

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

// One key of a document that is an object, such as "success" of {"success": true}; other keys
// are ignored and an absent key leaves `out` as it is.
template <class T>
Status readDocumentKey(std::string_view text, std::string_view key, T& out) {
  auto document = parseDocument(text);
  if (!document) return std::unexpected(std::move(document).error());
  return readObject(document->root(), "", "object", [&](std::string_view name, Element member) {
    return name == key ? read(member, name, out) : Status{};
  });
}

}  // namespace quorvex::json
