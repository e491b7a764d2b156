// SPDX-License-Identifier: MIT
// GET_TREE decoding on arbitrary bytes, with a walk over whatever decoded; and the cut of long
// strings before parsing, which must never turn a tree that decodes into one that does not, nor
// change its shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ipc/json_decode.hpp"
#include "ipc/tree.hpp"

namespace {

std::size_t countNodes(const quorvex::TreeNode& node, int depth) {
  if (depth > 10000) std::abort();
  std::size_t count = 1;
  for (const auto* list : {&node.Nodes, &node.FloatingNodes}) {
    for (const auto& child : *list) {
      if (child) count += countNodes(*child, depth + 1);
    }
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = quorvex::DecodeTree(text);
  if (tree) (void)countNodes(**tree, 0);
  // A bound small enough for short inputs to reach it, and longer than every key a tree has, so
  // a cut key is never one that means something.
  std::string clamped(text);
  quorvex::json::clampLongStrings(clamped, 32);
  auto cut = quorvex::DecodeTree(clamped);
  if (tree && !cut) std::abort();
  if (tree && countNodes(**cut, 0) != countNodes(**tree, 0)) std::abort();
  return 0;
}
