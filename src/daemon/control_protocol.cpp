// SPDX-License-Identifier: MIT
#include "daemon/control_protocol.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// Translates control requests and replies between values and the text sent over the socket. One
// table gives each verb its word and says whether it takes an argument; writing and parsing both
// read it, so a verb added there works in both directions. A request is a single line, a reply is
// a status line followed by free text.
struct VerbName {
  ControlVerb verb;
  std::string_view name;
  bool takesArgument;
};

// The size must equal the number of rows: a spare element would have an empty name, which an empty
// request would match.
constexpr std::array<VerbName, 11> kVerbs{{
    {ControlVerb::status, "status", false},
    {ControlVerb::statusJson, "status-json", false},
    {ControlVerb::pause, "pause", false},
    {ControlVerb::resume, "resume", false},
    {ControlVerb::toggle, "toggle", false},
    {ControlVerb::next, "next", false},
    {ControlVerb::previous, "previous", false},
    {ControlVerb::preset, "preset", true},
    {ControlVerb::rotate, "rotate", false},
    {ControlVerb::reload, "reload", false},
    {ControlVerb::handover, "handover", false},
}};

}  // namespace

std::string controlRequestText(const ControlRequest& request) {
  for (const VerbName& verb : kVerbs) {
    if (verb.verb != request.verb) continue;
    std::string text(verb.name);
    if (verb.takesArgument) text += " " + request.argument;
    return text + "\n";
  }
  // Reached only for a verb without a row in the table; parseControlRequest refuses the empty
  // line.
  return "\n";
}

Result<ControlRequest> parseControlRequest(std::string_view text) {
  // Drops one closing newline; a newline left after that means a second line, which is refused.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.find('\n') != std::string_view::npos) return fail("one request per connection");
  // Only the first space separates, so "preset my loom" asks for "my loom".
  const std::size_t space = text.find(' ');
  const std::string_view word = text.substr(0, space);
  const std::string_view argument = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  for (const VerbName& verb : kVerbs) {
    if (verb.name != word) continue;
    if (verb.takesArgument && argument.empty()) return fail(fmt::format("{} needs a name", verb.name));
    // Tests for the space, not for an argument, so "pause " with nothing behind the space is
    // refused too.
    if (!verb.takesArgument && space != std::string_view::npos) {
      return fail(fmt::format("{} takes no argument", verb.name));
    }
    return ControlRequest{verb.verb, std::string(argument)};
  }
  return fail(fmt::format("unknown request {}", quoteForMessage(word)));
}

std::string controlReplyText(const ControlReply& reply) { return (reply.ok ? "ok\n" : "error\n") + reply.text; }

Result<ControlReply> parseControlReply(std::string_view text) {
  // The newline is part of the head, so a reply starting with "okay" is not taken for "ok".
  for (const auto& [ok, head] : {std::pair{true, std::string_view("ok\n")}, {false, std::string_view("error\n")}}) {
    if (text.starts_with(head)) return ControlReply{ok, std::string(text.substr(head.size()))};
  }
  return fail("the daemon's answer is not one of quorvex's");
}

std::string jsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      quoted += fmt::format("\\u{:04x}", byte);
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace quorvex
