// SPDX-License-Identifier: MIT
// GET_TREE decoding on arbitrary bytes, with a walk over whatever decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
  auto tree = quorvex::DecodeTree(std::string_view(reinterpret_cast<const char*>(data), size));
  if (tree) (void)countNodes(**tree, 0);
  return 0;
}
