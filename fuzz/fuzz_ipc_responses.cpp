// SPDX-License-Identifier: MIT
// The judges of RUN_COMMAND and SUBSCRIBE replies on arbitrary payloads.
#include <cstddef>
#include <cstdint>

#include "ipc/client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvex;
  if (size < 1) return 0;
  std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
  const MessageType type = data[0] & 1 ? message_type::subscribe : message_type::runCommand;
  if (type == message_type::runCommand) {
    (void)CheckRunCommandResponse(type, payload);
  } else {
    (void)CheckSubscribeResponse(type, payload);
  }
  return 0;
}
