// SPDX-License-Identifier: MIT
// DecodeEvent on an arbitrary message type and payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ipc/tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvex;
  if (size < 1) return 0;
  // The first byte chooses the type: mostly the five event types, sometimes anything.
  static constexpr MessageType kTypes[] = {0x80000000, 0x80000003, 0x80000005, 0x80000006,
                                           0x80000007, 0x80000001, 0,          4};
  const MessageType type = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
  auto event = DecodeEvent(type, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (event && event->Change.empty()) std::abort();  // a decoded event always has a change
  return 0;
}
