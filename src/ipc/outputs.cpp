// SPDX-License-Identifier: MIT
#include "ipc/outputs.hpp"

#include <optional>

#include "ipc/json_decode.hpp"

namespace quorvex {

// Reduces a JSON list of outputs to one name and one on/off answer per entry, in the order of the
// reply.
Result<std::vector<OutputPower>> DecodeOutputs(std::string_view json) {
  auto document = json::parseDocument(json);
  if (!document) return std::unexpected(std::move(document).error());
  simdjson::dom::array list;
  // Unlike a null entry, which yields a default output, a null root is a mismatch.
  if (document->root().get(list) != simdjson::SUCCESS) {
    return std::unexpected(json::typeMismatch(document->root(), "", "[]output"));
  }
  std::vector<OutputPower> outputs;
  for (json::Element entry : list) {
    OutputPower& output = outputs.emplace_back();
    std::optional<bool> power;
    std::optional<bool> dpms;
    auto decoded = json::readObject(entry, "", "output", [&](std::string_view name, json::Element member) {
      if (name == "name") return json::read(member, name, output.Name);
      if (name == "power") return json::read(member, name, power);
      if (name == "dpms") return json::read(member, name, dpms);
      return Status{};
    });
    if (!decoded) return std::unexpected(std::move(decoded).error());
    // "power" wins whenever it has a value: power false with dpms true is off. Absent and null
    // both count as not said.
    output.On = power.value_or(dpms.value_or(true));
  }
  return outputs;
}

}  // namespace quorvex
