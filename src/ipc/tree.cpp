// SPDX-License-Identifier: MIT
#include "ipc/tree.hpp"

#include <fmt/format.h>

#include "ipc/json_decode.hpp"

namespace quorvex {
namespace {

// A client may set a title of megabytes; no title bar shows more than a few hundred characters,
// so no more is kept (cut where a character starts, so the text stays valid UTF-8).
void keepWithinTitleLimit(std::string& title) {
  if (title.size() <= kMaximumTitleBytes) return;
  // title[cut] is the first byte to be dropped. If it is the A9 of a C3 A9 pair, the loop steps
  // back to the C3 and both bytes go, rather than leaving half a character at the end.
  std::size_t cut = kMaximumTitleBytes;
  while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
  title.resize(cut);
  // Resizing alone keeps the capacity, and with it the memory of the full title.
  title.shrink_to_fit();
}

using json::Element;

// Declared ahead because the decoders call each other in a circle: decodeNode, decodeNodeField,
// decodeNodeList, decodeNodeRef and decodeNode again, once per level of nesting.
Status decodeNode(Element value, TreeNode& node);

// Members that are absent or null keep what `rect` held before, and a null rectangle changes
// nothing at all.
Status decodeRect(Element value, std::string_view key, Rect& rect) {
  return json::readObject(value, key, "Rect", [&rect](std::string_view name, Element member) -> Status {
    if (name == "x") return json::read(member, name, rect.X);
    if (name == "y") return json::read(member, name, rect.Y);
    if (name == "width") return json::read(member, name, rect.Width);
    if (name == "height") return json::read(member, name, rect.Height);
    return {};
  });
}

// Null passes as an object without members, so a window with "window_properties": null keeps the
// properties it had.
Status decodeWindowProperties(Element value, WindowProperties& properties) {
  auto& p = properties;
  return json::readObject(value, "window_properties", "WindowProperties",
                          [&p](std::string_view name, Element member) -> Status {
                            if (name == "class") return json::read(member, name, p.Class);
                            if (name == "instance") return json::read(member, name, p.Instance);
                            if (name == "window_role") return json::read(member, name, p.WindowRole);
                            if (name == "window_type") return json::read(member, name, p.WindowType);
                            if (name == "transient_for") return json::read(member, name, p.TransientFor);
                            return {};
                          });
}

// A node reference: null clears it; an object decodes into the node already there, if any.
Status decodeNodeRef(Element value, std::string_view key, TreeNodeRef& ref) {
  if (value.is_null()) {
    ref.reset();
    return {};
  }
  // Checked before a node is created, so a mismatch leaves an empty reference empty. It also lets
  // the error name `key`, which decodeNode does not know.
  if (!value.is_object()) return std::unexpected(json::typeMismatch(value, key, "TreeNode"));
  if (!ref) ref = std::make_shared<TreeNode>();
  return decodeNode(value, *ref);
}

// A null entry is kept as an empty reference, so [null] gives a list of size one and whoever walks
// the children has to expect null pointers. When an entry fails, `out` holds only the children
// decoded before it.
Status decodeNodeList(Element value, std::string_view key, std::vector<TreeNodeRef>& out) {
  if (value.is_null()) {
    out.clear();
    return {};
  }
  simdjson::dom::array array;
  if (value.get(array) != simdjson::SUCCESS) return std::unexpected(json::typeMismatch(value, key, "[]TreeNode"));
  out.clear();
  out.reserve(array.size());
  for (Element entry : array) {
    // A fresh reference for each entry, so decodeNodeRef creates a new node instead of decoding
    // into the previous sibling.
    TreeNodeRef child;
    if (auto status = decodeNodeRef(entry, key, child); !status) return status;
    out.push_back(std::move(child));
  }
  return {};
}

// Branches on the first letter so that a key is compared with only a few names. A key that matches
// none falls through to the success at the end, which is how unknown members are ignored. A new
// field has to go under the case of its own first letter, or it is never matched.
Status decodeNodeField(TreeNode& n, std::string_view name, Element member) {
  // front() on an empty string is undefined, so an empty key is sent to the default case instead.
  switch (name.empty() ? '\0' : name.front()) {
    case 'a':
      if (name == "app_id") {
        // Set before the value is read, so "app_id": null still records that the key was there,
        // which AppID alone could not tell from a missing key.
        n.HasAppIDKey = true;
        return json::read(member, name, n.AppID);
      }
      break;
    case 'b':
      if (name == "border") return json::read(member, name, n.Border);
      break;
    case 'd':
      if (name == "deco_rect") {
        // Marks the key as present whatever the rectangle holds, so a null one still differs from
        // none.
        n.HasDecoRect = true;
        return decodeRect(member, name, n.DecoRect);
      }
      break;
    case 'f':
      if (name == "focused") return json::read(member, name, n.Focused);
      if (name == "focus") return json::read(member, name, n.Focus);
      if (name == "floating_nodes") return decodeNodeList(member, name, n.FloatingNodes);
      if (name == "fullscreen_mode") return json::read(member, name, n.FullscreenMode);
      break;
    case 'i':
      if (name == "id") return json::read(member, name, n.ID);
      if (name == "inhibit_idle") return json::read(member, name, n.InhibitIdle);
      break;
    case 'l':
      if (name == "layout") return json::read(member, name, n.Layout);
      break;
    case 'm':
      if (name == "marks") return json::read(member, name, n.Marks);
      break;
    case 'n':
      if (name == "name") {
        // The status is held back so that the limit can be applied after the text has arrived and
        // before returning. Null leaves the name as it was.
        auto read = json::read(member, name, n.Name);
        keepWithinTitleLimit(n.Name);
        return read;
      }
      if (name == "nodes") return decodeNodeList(member, name, n.Nodes);
      break;
    case 'p':
      if (name == "pid") return json::read(member, name, n.PID);
      if (name == "percent") return json::read(member, name, n.Percent);
      break;
    case 'r':
      if (name == "rect") return decodeRect(member, name, n.Rect);
      break;
    case 's':
      if (name == "shell") return json::read(member, name, n.Shell);
      if (name == "sandbox_engine") return json::read(member, name, n.SandboxEngine);
      if (name == "sandbox_app_id") return json::read(member, name, n.SandboxAppID);
      if (name == "sandbox_instance_id") return json::read(member, name, n.SandboxInstance);
      break;
    case 't':
      if (name == "type") return json::read(member, name, n.Type);
      break;
    case 'u':
      if (name == "urgent") return json::read(member, name, n.Urgent);
      break;
    case 'w':
      if (name == "window") return json::read(member, name, n.Window);
      if (name == "window_properties") return decodeWindowProperties(member, n.WindowProperties);
      break;
    default:
      break;
  }
  return {};
}

// Fields are written straight into `node`, so a failure part way leaves it half filled; on an
// error DecodeTree and DecodeEvent return no node. A key that occurs twice is decoded twice into
// the same field.
Status decodeNode(Element value, TreeNode& node) {
  return json::readObject(value, "", "TreeNode", [&node](std::string_view name, Element member) {
    return decodeNodeField(node, name, member);
  });
}

// Collects the members of all event types in one place, since decoding comes before the look at
// the message type. What an event does not carry stays at its default.
struct EventFields {
  std::string change;
  TreeNodeRef container;
  TreeNodeRef current;
  TreeNodeRef old;
  std::string payload;
  bool first = false;
};

Status decodeEventField(EventFields& e, std::string_view name, Element member) {
  if (name == "change") return json::read(member, name, e.change);
  if (name == "container") return decodeNodeRef(member, name, e.container);
  if (name == "current") return decodeNodeRef(member, name, e.current);
  if (name == "old") return decodeNodeRef(member, name, e.old);
  if (name == "payload") return json::read(member, name, e.payload);
  if (name == "first") return json::read(member, name, e.first);
  return {};
}

// The views refer to string literals, so they stay valid without an owner. A type that is not
// listed gives nothing, and DecodeEvent turns that into an error.
std::optional<std::string_view> eventKind(MessageType type) {
  switch (type) {
    case message_type::workspaceEvent:
      return "workspace";
    case message_type::outputEvent:
      return "output";
    case message_type::windowEvent:
      return "window";
    case message_type::bindingEvent:
      return "binding";
    case message_type::shutdownEvent:
      return "shutdown";
    case message_type::tickEvent:
      return "tick";
    default:
      return std::nullopt;
  }
}

}  // namespace

// The decoders copy strings out of the document, so the tree does not depend on it after the
// return. A root of null is no error: it yields a node with default values.
Result<TreeNodeRef> DecodeTree(std::string_view text) {
  auto document = json::parseDocument(text);
  if (!document) return std::unexpected(std::move(document).error());
  auto node = std::make_shared<TreeNode>();
  if (auto status = decodeNode(document->root(), *node); !status) return std::unexpected(std::move(status).error());
  return node;
}

// Built without any message. It shares its Type with a decoded shutdown event, so code that looks
// only at Type treats both alike; Change tells them apart.
Event endpointGoneEvent() {
  Event event;
  event.Type = "shutdown";
  event.Change = "endpoint-gone";
  return event;
}

Result<Event> DecodeEvent(MessageType type, std::string_view payload) {
  EventFields fields;
  auto document = json::parseDocument(payload);
  // A payload that does not parse and one of the wrong shape both end up in `decoded`, so they get
  // the same prefix below.
  Status decoded = document ? json::readObject(document->root(), "", "event",
                                               [&fields](std::string_view name, Element member) {
                                                 return decodeEventField(fields, name, member);
                                               })
                            : Status(std::unexpected(std::move(document).error()));
  if (!decoded) return std::unexpected(Error::wrap("decode sway event", std::move(decoded).error()));

  // Comes after decoding, so an unsupported type with an unreadable payload is reported as a
  // decode error.
  const auto kind = eventKind(type);
  if (!kind) return fail(fmt::format("unsupported sway event message type {:#x}", type));
  // A tick needs no "change" member, so the kind stands in for it and replaces one that was sent.
  // For the other kinds an empty string fails just like a missing key.
  if (*kind == "tick") {
    fields.change = "tick";
  } else if (fields.change.empty()) {
    return fail(fmt::format("sway {} event has no change type", *kind));
  }

  Event event;
  event.Type = std::string(*kind);
  // `fields` is local and not used again, so its strings and node references are moved rather than
  // copied.
  event.Change = std::move(fields.change);
  event.Container = std::move(fields.container);
  event.Current = std::move(fields.current);
  event.Old = std::move(fields.old);
  event.Payload = std::move(fields.payload);
  event.First = fields.first;
  return event;
}

}  // namespace quorvex
