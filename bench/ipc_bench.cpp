// SPDX-License-Identifier: MIT
// Costs of the compositor IPC layer:
// - decoding a GET_TREE reply of 100 windows in the shape and spacing Sway 1.7 sends, including
//   the walk over the resulting TreeNodes (bytes/s is the figure to watch);
// - the CPU of one RUN_COMMAND round trip through the Client against the fake Sway, next to a
//   bare blocking write-then-read loop on the same kind of socket. CPU time is this thread's
//   only; the fake answers on a thread of its own.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "ipc/client.hpp"
#include "ipc/tree.hpp"
#include "support/fake_sway.hpp"

namespace quorvex {
namespace {

// json-c's default ("spaced") layout, which Sway uses: a blank after ':' and ',' and inside
// brackets, none inside strings.
std::string swaySpacing(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() * 5 / 4);
  bool inString = false;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    out += c;
    if (inString) {
      if (c == '\\')
        out += compact[++i];
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == ':' || c == ',')
      out += ' ';
    else if ((c == '{' || c == '[') && i + 1 < compact.size() && compact[i + 1] != '}' && compact[i + 1] != ']')
      out += ' ';
    if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']') && c != '{' && c != '[') out += ' ';
  }
  return out;
}

std::string hundredWindowTree() {
  std::vector<FakeWindow> windows;
  for (int i = 0; i < 100; ++i) {
    FakeWindow window;
    window.id = 10 + i;
    window.name =
        fmt::format("user@workstation: ~/src/project-{} \u2014 nvim src/module_{}/implementation_file.cpp", i, i);
    window.appId = i % 3 == 0 ? "" : (i % 3 == 1 ? "foot" : "org.mozilla.firefox");
    window.pid = 10000 + i;
    window.focused = i == 42;
    window.width = 1280;
    if (i % 4 == 0) window.marks = {"_quorvex_indicator_busy", fmt::format("mark{}", i)};
    windows.push_back(window);
  }
  return swaySpacing(fakeTreeJson(windows));
}

std::size_t walk(const TreeNode& node, const TreeNode** focused) {
  std::size_t windows = node.Type == "con" && node.Nodes.empty() ? 1 : 0;
  if (node.Focused) *focused = &node;
  for (const auto* list : {&node.Nodes, &node.FloatingNodes}) {
    for (const TreeNodeRef& child : *list) {
      if (child) windows += walk(*child, focused);
    }
  }
  return windows;
}

void BM_DecodeTree100Windows(benchmark::State& state) {
  const std::string json = hundredWindowTree();
  for (auto _ : state) {
    auto tree = DecodeTree(json);
    if (!tree) {
      state.SkipWithError(tree.error().message().c_str());
      return;
    }
    const TreeNode* focused = nullptr;
    benchmark::DoNotOptimize(walk(**tree, &focused));
    benchmark::DoNotOptimize(focused);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  state.counters["reply_bytes"] = static_cast<double>(json.size());
  state.counters["bytes_per_window"] = static_cast<double>(json.size()) / 100.0;
}
BENCHMARK(BM_DecodeTree100Windows);

// A title_format command of the length the daemon sends.
const std::string kCommand = R"([con_id=42] title_format "<span>\uf120</span> foot: vim notes.txt ▁▂▃▄▅▆▇█▇▆▅▄▃▂▁")";

void BM_ClientRunCommandRoundTrip(benchmark::State& state) {
  FakeSway sway;
  sway.setRecording(false);
  Client client(sway.socketPath());
  const Context ctx = Context::background();
  for (auto _ : state) {
    auto result = client.RunCommand(ctx, kCommand);
    if (!result) {
      state.SkipWithError(result.error().message().c_str());
      return;
    }
  }
}
BENCHMARK(BM_ClientRunCommandRoundTrip)->UseRealTime();

// The same exchange without the reply check, under a stop token as the daemon's requests are.
void BM_ClientRequestRoundTrip(benchmark::State& state) {
  FakeSway sway;
  sway.setRecording(false);
  Client client(sway.socketPath());
  std::stop_source stop;
  const Context ctx{stop.get_token(), std::nullopt};
  for (auto _ : state) {
    auto reply = client.Request(ctx, message_type::runCommand, kCommand);
    if (!reply) {
      state.SkipWithError(reply.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(reply->payload.data());
  }
}
BENCHMARK(BM_ClientRequestRoundTrip)->UseRealTime();

// The floor: one blocking write of the framed command, blocking reads of the reply.
class BareExchange {
 public:
  explicit BareExchange(const std::string& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.size());
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    auto head = header(static_cast<std::uint32_t>(kCommand.size()), message_type::runCommand);
    request_ = std::string(head.data(), head.size()) + kCommand;
  }
  ~BareExchange() { ::close(fd_); }

  // Empty on success, else what failed.
  const char* once() {
    if (!connected_) return "connect";
    if (::write(fd_, request_.data(), request_.size()) != static_cast<ssize_t>(request_.size())) return "write";
    if (::recv(fd_, reply_, kHeaderSize, MSG_WAITALL) != static_cast<ssize_t>(kHeaderSize)) return "read header";
    std::uint32_t length = 0;
    std::memcpy(&length, reply_ + 6, 4);
    if (length > sizeof(reply_) || ::recv(fd_, reply_, length, MSG_WAITALL) != static_cast<ssize_t>(length)) {
      return "read payload";
    }
    return nullptr;
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string request_;
  char reply_[4096];
};

void BM_BareWriteThenRead(benchmark::State& state) {
  FakeSway sway;
  sway.setRecording(false);
  BareExchange bare(sway.socketPath());
  for (auto _ : state) {
    if (const char* failed = bare.once()) {
      state.SkipWithError(failed);
      break;
    }
  }
}
BENCHMARK(BM_BareWriteThenRead)->UseRealTime();

std::int64_t threadCpuNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The two loops above, interleaved in batches on the same fake so that a busy machine weighs on
// both alike; `cpu_ratio` is the client's CPU per request over the bare loop's.
void BM_ClientOverBareCpuRatio(benchmark::State& state) {
  constexpr int kBatch = 200;
  FakeSway sway;
  sway.setRecording(false);
  Client client(sway.socketPath());
  BareExchange bare(sway.socketPath());
  std::stop_source stop;
  const Context ctx{stop.get_token(), std::nullopt};
  std::int64_t clientNs = 0, bareNs = 0, requests = 0;
  for (auto _ : state) {
    std::int64_t started = threadCpuNanoseconds();
    for (int i = 0; i < kBatch; ++i) {
      if (auto result = client.RunCommand(ctx, kCommand); !result) {
        state.SkipWithError(result.error().message().c_str());
        return;
      }
    }
    clientNs += threadCpuNanoseconds() - started;
    started = threadCpuNanoseconds();
    for (int i = 0; i < kBatch; ++i) {
      if (const char* failed = bare.once()) {
        state.SkipWithError(failed);
        return;
      }
    }
    bareNs += threadCpuNanoseconds() - started;
    requests += kBatch;
  }
  state.counters["client_cpu_ns"] = static_cast<double>(clientNs) / static_cast<double>(requests);
  state.counters["bare_cpu_ns"] = static_cast<double>(bareNs) / static_cast<double>(requests);
  state.counters["cpu_ratio"] = static_cast<double>(clientNs) / static_cast<double>(bareNs);
}
BENCHMARK(BM_ClientOverBareCpuRatio)->UseRealTime();

}  // namespace
}  // namespace quorvex

BENCHMARK_MAIN();
