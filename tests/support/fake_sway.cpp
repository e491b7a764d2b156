// SPDX-License-Identifier: MIT
#include "support/fake_sway.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "common/unique_fd.hpp"
#include "support/sway_command_model.hpp"

namespace quorvex {
namespace {

// A configured reply of one result answers each command of a payload alike, as Sway answers
// one result per command.
std::string resultPerCommand(const std::string& reply, const std::string& payload) {
  // Only an array holding a single result is repeated. Anything else, such as a reply that already
  // lists several results, goes out as configured.
  if (reply.size() < 2 || reply.front() != '[' || reply.back() != ']' || reply.find("},{") != std::string::npos) {
    return reply;
  }
  const std::size_t count = splitSwayCommands(payload).size();
  const std::string one = reply.substr(1, reply.size() - 2);
  if (one.empty()) return reply;
  // For two commands, [{"success":true}] becomes [{"success":true},{"success":true}].
  std::string all = "[";
  for (std::size_t i = 0; i < count; ++i) all += (i == 0 ? "" : ",") + one;
  return all + "]";
}

// Builds a complete frame with the true payload length. A different magic overwrites the start of
// the header, so one of equal length leaves the other fields intact.
std::string framed(MessageType type, std::string_view payload, std::string_view magic = kMagic) {
  auto head = header(static_cast<std::uint32_t>(payload.size()), type);
  std::string bytes(head.data(), head.size());
  bytes.replace(0, magic.size(), magic);
  bytes.append(payload);
  return bytes;
}

// Replies and events are appended to `output` and sent as the socket accepts them.
// closeWhenFlushed lets a deliberately cut reply reach the client before the connection ends.
struct Connection {
  std::uint64_t number = 0;
  UniqueFd fd;
  FrameDecoder input;
  std::string output;
  bool subscribed = false;
  bool closeWhenFlushed = false;
};

// With remaining = 2 the next two requests of the type fail and the third is answered normally.
struct FaultPlan {
  FakeFault fault = FakeFault::none;
  int remaining = 0;  // negative: forever
};

}  // namespace

// Everything the server thread shares with the test. Setters change the configuration under mu and
// the thread reads it anew for each request, while work on sockets is handed over through
// request(), so the connections are touched by the server thread alone.
struct FakeSway::State {
  mutable std::mutex mu;
  mutable std::condition_variable changed;

  // Configuration, guarded by mu.
  std::map<MessageType, std::string> replies;
  // Maps a request type to the type written into its reply header. A type without an entry is
  // answered with its own.
  std::map<MessageType, MessageType> replyTypes;
  std::map<MessageType, FaultPlan> faults;
  // Runs on the server thread without the lock, so it may call the locking getters and setters. It
  // must not call anything that goes through request(), which would wait for the very thread it
  // runs on.
  FakeReplyHandler handler;
  bool stallAll = false;
  bool recording = true;

  // Records, guarded by mu.
  std::vector<RecordedRequest> requests;
  std::size_t accepted = 0;
  std::size_t open = 0;
  std::size_t subscribed = 0;
  std::uint64_t generation = 0;  // bumped under mu by every change a waiter may look for

  // Work for the server thread, guarded by mu.
  std::vector<std::pair<std::string, std::size_t*>> broadcasts;  // bytes, delivered-count out
  bool dropAll = false;
  bool closeListener = false;
  bool reopenListener = false;

  // Owned by the server thread.
  std::string socketPath;
  UniqueFd listener;
  UniqueFd wake;
  std::vector<std::unique_ptr<Connection>> connections;
  std::uint64_t nextNumber = 1;
  std::jthread thread;

  // Raises the eventfd's count, which wakes the server thread from a poll that has no timeout.
  void poke() {
    const std::uint64_t one = 1;
    while (::write(wake.get(), &one, sizeof(one)) < 0 && errno == EINTR) {
    }
  }

  // Runs `work` under the lock on the server thread's data and waits until the thread has
  // carried it out, so the caller sees its effect on return.
  void request(const std::function<void(State&)>& work) {
    std::unique_lock lock(mu);
    work(*this);
    ++pendingWork;
    poke();
    // Waiting releases mu, which the server thread needs to collect the work.
    changed.wait(lock, [this] { return pendingWork == 0; });
  }
  std::size_t pendingWork = 0;

  void listen() {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for a terminating zero in sun_path, which the zeroed address
    // supplies.
    if (!fd || socketPath.size() >= sizeof(address.sun_path)) throw std::runtime_error("fake sway: socket");
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    ::unlink(socketPath.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd.get(), 64) != 0) {
      throw std::runtime_error(fmt::format("fake sway: bind {}: {}", socketPath, std::strerror(errno)));
    }
    // Assigned only after bind and listen have succeeded, so `listener` is never a half-prepared
    // socket.
    listener = std::move(fd);
  }

  // The caller holds mu. A request type without a configured reply gets an empty array.
  std::string replyFor(const RecordedRequest& request, MessageType& replyType) {
    replyType = request.type;
    if (auto found = replyTypes.find(request.type); found != replyTypes.end()) replyType = found->second;
    if (auto found = replies.find(request.type); found != replies.end()) {
      return request.type == message_type::runCommand ? resultPerCommand(found->second, request.payload)
                                                      : found->second;
    }
    return "[]";
  }

  // The caller holds mu, as a call may use up one of the planned faults. stallAll takes precedence
  // and uses up none, and a negative count is never lowered.
  FakeFault takeFault(MessageType type) {
    if (stallAll) return FakeFault::stall;
    auto found = faults.find(type);
    if (found == faults.end() || found->second.remaining == 0) return FakeFault::none;
    if (found->second.remaining > 0) --found->second.remaining;
    return found->second.fault;
  }

  // Handles one complete request; false when the connection must close at once.
  bool answer(Connection& connection, Message message) {
    RecordedRequest record{connection.number, message.type, std::move(message.payload)};
    FakeFault fault;
    std::optional<Message> custom;
    MessageType replyType = 0;
    std::string reply;
    FakeReplyHandler handlerCopy;
    {
      std::lock_guard lock(mu);
      // Recorded before the fault takes effect, so a test can wait for a request that is never
      // answered.
      if (recording) requests.push_back(record);
      ++generation;
      fault = takeFault(record.type);
      reply = replyFor(record, replyType);
      // Copied so that the handler runs after the lock is released and a concurrent
      // setReplyHandler cannot replace it during the call.
      handlerCopy = handler;
    }
    changed.notify_all();
    // A planned fault takes precedence over the handler. When the handler returns nothing, the
    // configured reply stands.
    if (handlerCopy && fault == FakeFault::none) custom = handlerCopy(record);
    if (custom) {
      replyType = custom->type;
      reply = std::move(custom->payload);
    }
    switch (fault) {
      // The client gets no answer but its connection stays open, so only a timeout of its own can
      // end the wait.
      case FakeFault::stall:
        return true;
      case FakeFault::closeBeforeReply:
        return false;
      case FakeFault::closeMidHeader:
        // Seven bytes are the six of the magic and the first byte of the length.
        connection.output += framed(replyType, reply).substr(0, 7);
        connection.closeWhenFlushed = true;
        return true;
      case FakeFault::closeMidPayload:
        // A very short reply is replaced so that half of it is still something. The 18 bytes of
        // this one are announced in the header and 9 are sent.
        if (reply.size() < 2) reply = "[{\"success\":true}]";
        connection.output += framed(replyType, reply).substr(0, kHeaderSize + reply.size() / 2);
        connection.closeWhenFlushed = true;
        return true;
      case FakeFault::badMagic:
        connection.output += framed(replyType, reply, "i3-ipX");
        return true;
      case FakeFault::oversizedLength: {
        // Announces one byte more than the limit and sends no payload, so the client has to judge
        // by the header alone.
        auto head = header(static_cast<std::uint32_t>(kMaxPayloadSize + 1), replyType);
        connection.output.append(head.data(), head.size());
        return true;
      }
      case FakeFault::none:
        break;
    }
    connection.output += framed(replyType, reply);
    // The connection counts as a subscriber only if the reply says so to the client: right type
    // and a "true" in it. A second subscription on the same connection is not counted again.
    if (record.type == message_type::subscribe && replyType == message_type::subscribe &&
        reply.find("true") != std::string::npos && !connection.subscribed) {
      connection.subscribed = true;
      {
        std::lock_guard lock(mu);
        ++subscribed;
        ++generation;
      }
      changed.notify_all();
    }
    return true;
  }

  // Removing an entry shifts those behind it, so callers that loop go from the last index to the
  // first. The socket closes when its Connection is destroyed.
  void closeConnection(std::size_t index) {
    {
      std::lock_guard lock(mu);
      --open;
      ++generation;
      if (connections[index]->subscribed) --subscribed;
    }
    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
    changed.notify_all();
  }

  // Reads what is there; false when the connection ended or must close.
  bool readFrom(Connection& connection) {
    for (;;) {
      char* tail = connection.input.writableTail(std::max<std::size_t>(connection.input.missing(), 65536));
      const ssize_t got = ::recv(connection.fd.get(), tail, connection.input.writableSize(), MSG_DONTWAIT);
      if (got == 0) return false;
      // An interrupted call or an empty socket keeps the connection, and the next poll reports
      // when there is more. Other errors end it.
      if (got < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
      connection.input.commit(static_cast<std::size_t>(got));
      // One read may bring several requests or only part of one. Complete ones are answered in
      // order and the rest stays in the decoder.
      for (;;) {
        auto message = connection.input.take();
        if (!message) return false;  // a client that breaks the framing is hung up on
        if (!*message) break;
        if (!answer(connection, std::move(**message))) return false;
      }
    }
  }

  bool writeTo(Connection& connection) {
    while (!connection.output.empty()) {
      const ssize_t sent =
          ::send(connection.fd.get(), connection.output.data(), connection.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
      // After a partial send the unsent rest stays queued, and serve() asks poll for writability
      // while there is any.
      connection.output.erase(0, static_cast<std::size_t>(sent));
    }
    return !connection.closeWhenFlushed;
  }

  // Takes the work out under the lock and carries it out without it, because closeConnection locks
  // mu itself and the mutex is not recursive.
  void carryOutWork() {
    std::vector<std::pair<std::string, std::size_t*>> work;
    bool drop = false, closeL = false, reopenL = false;
    {
      std::lock_guard lock(mu);
      work.swap(broadcasts);
      drop = std::exchange(dropAll, false);
      closeL = std::exchange(closeListener, false);
      reopenL = std::exchange(reopenListener, false);
    }
    for (auto& [bytes, delivered] : work) {
      for (auto& connection : connections) {
        if (!connection->subscribed) continue;
        // Only queues the bytes; serve() sends them in a later round.
        connection->output += bytes;
        ++*delivered;
      }
    }
    // The listener goes first, as when a process dies: a client that sees its connection break
    // and tries again at once is already refused.
    if (closeL) listener.reset();
    if (drop) {
      while (!connections.empty()) closeConnection(connections.size() - 1);
    }
    if (reopenL && !listener) listen();
    {
      std::lock_guard lock(mu);
      pendingWork = 0;
      ++generation;
    }
    changed.notify_all();
  }

  // The one loop that owns the sockets. Slot 0 of the poll list is the wake-up, slot 1 the
  // listener, and connection i sits in slot i + 2.
  void serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
      std::vector<pollfd> fds;
      fds.push_back({wake.get(), POLLIN, 0});
      // poll ignores a descriptor of -1, so the slot remains and the connections keep their offset
      // of 2 while there is no listener.
      fds.push_back({listener ? listener.get() : -1, POLLIN, 0});
      for (auto& connection : connections) {
        // Asking for POLLOUT with nothing to send would make poll return at once, over and over.
        const short events = static_cast<short>(POLLIN | (connection->output.empty() ? 0 : POLLOUT));
        fds.push_back({connection->fd.get(), events, 0});
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;

      if (fds[0].revents & POLLIN) {
        // Reading resets the eventfd's count; EAGAIN only means that nothing is left to reset.
        std::uint64_t count = 0;
        while (::read(wake.get(), &count, sizeof(count)) < 0 && errno == EINTR) {
        }
        carryOutWork();
        continue;  // the connection list may have changed
      }
      // Runs backwards so that closing connection i leaves the lower indices in step with fds.
      for (std::size_t i = connections.size(); i-- > 0;) {
        const short revents = fds[i + 2].revents;
        Connection& connection = *connections[i];
        bool keep = true;
        if (revents & (POLLIN | POLLHUP | POLLERR)) keep = readFrom(connection);
        // Tries to send at once what the requests just read have produced, without another round
        // of poll.
        if (keep) keep = writeTo(connection);
        if (!keep) closeConnection(i);
      }
      // Comes after the loop over the connections, because a new connection has no slot in this
      // round's fds.
      if (listener && (fds[1].revents & POLLIN)) {
        UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (accepted) {
          auto connection = std::make_unique<Connection>();
          connection->number = nextNumber++;
          connection->fd = std::move(accepted);
          connections.push_back(std::move(connection));
          {
            std::lock_guard lock(mu);
            // Needs this-> because the local descriptor hides the counter of the same name.
            ++this->accepted;
            ++open;
            ++generation;
          }
          changed.notify_all();
        }
      }
    }
  }
};

FakeSway::FakeSway() : state_(std::make_unique<State>()) {
  char pattern[] = "/tmp/fake-sway-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("fake sway: mkdtemp");
  directory_ = pattern;
  socketPath_ = directory_ + "/sway-ipc.sock";
  state_->socketPath = socketPath_;
  // The default tree holds one focused window, enough for a test that needs some window but does
  // not care which.
  FakeWindow window;
  window.id = 7;
  window.name = "fake window";
  window.appId = "foot";
  window.focused = true;
  state_->replies[message_type::getTree] = fakeTreeJson({window});
  state_->replies[message_type::runCommand] = R"([{"success":true}])";
  state_->replies[message_type::subscribe] = R"({"success":true})";
  state_->replies[message_type::getConfig] = R"({"config":""})";
  state_->replies[message_type::getVersion] =
      R"({"human_readable":"1.7","variant":"sway","major":1,"minor":7,"patch":0,"loaded_config_file_name":"/etc/sway/config"})";
  state_->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // The wake-up descriptor and the listener exist before the thread starts, so a client can
  // connect as soon as the constructor returns.
  state_->listen();
  // The thread keeps a plain pointer to State, so the destructor has to join it before releasing
  // state_.
  state_->thread = std::jthread([state = state_.get()](std::stop_token stop) { state->serve(stop); });
}

FakeSway::~FakeSway() {
  // Stop is requested before the poke. The other way round, the thread could use up the wake-up,
  // see no stop request and block in poll again.
  state_->thread.request_stop();
  state_->poke();
  state_->thread.join();
  state_.reset();
  // Takes the error instead of an exception, since a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void FakeSway::setTree(std::string json) { setReply(message_type::getTree, std::move(json)); }

void FakeSway::setConfigText(const std::string& configText) {
  // Quoting as JSON keeps line breaks and quotation marks of the configuration intact.
  setReply(message_type::getConfig, "{\"config\":" + jsonQuote(configText) + "}");
}

void FakeSway::setReply(MessageType requestType, std::string payload) {
  std::lock_guard lock(state_->mu);
  state_->replies[requestType] = std::move(payload);
}

void FakeSway::setReplyType(MessageType requestType, MessageType replyType) {
  std::lock_guard lock(state_->mu);
  state_->replyTypes[requestType] = replyType;
}

void FakeSway::setReplyHandler(FakeReplyHandler handler) {
  std::lock_guard lock(state_->mu);
  state_->handler = std::move(handler);
}

// Replaces an earlier plan for the type. A count of 0 switches the fault off and a negative one
// keeps it for good.
void FakeSway::setFault(MessageType requestType, FakeFault fault, int times) {
  std::lock_guard lock(state_->mu);
  state_->faults[requestType] = FaultPlan{fault, times};
}

void FakeSway::stallEverything(bool stall) {
  std::lock_guard lock(state_->mu);
  state_->stallAll = stall;
}

std::size_t FakeSway::pushEvent(MessageType type, std::string payload) { return pushRaw(framed(type, payload)); }

// Returns the number of subscribed connections the bytes were queued for, 0 when there are none.
// The bytes go out unchecked, so a test can send broken frames.
std::size_t FakeSway::pushRaw(std::string bytes) {
  std::size_t delivered = 0;
  state_->request([&](State& s) { s.broadcasts.emplace_back(std::move(bytes), &delivered); });
  return delivered;
}

// While off, requests are still answered but not kept, so requestCount() and waitForRequests() do
// not see them.
void FakeSway::setRecording(bool record) {
  std::lock_guard lock(state_->mu);
  state_->recording = record;
}

std::vector<RecordedRequest> FakeSway::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

std::vector<RecordedRequest> FakeSway::requestsFrom(std::size_t first) const {
  std::lock_guard lock(state_->mu);
  // Covers a start at or past the end, for which the iterators below would be out of range.
  if (first >= state_->requests.size()) return {};
  return {state_->requests.begin() + static_cast<std::ptrdiff_t>(first), state_->requests.end()};
}

std::size_t FakeSway::requestCount() const {
  std::lock_guard lock(state_->mu);
  return state_->requests.size();
}

std::vector<std::string> splitSwayCommands(const std::string& payload) { return testing::modelSplitCommands(payload); }

// Flattens the recorded command payloads in order of arrival: a payload of two commands adds two
// entries.
std::vector<std::string> FakeSway::commands() const {
  std::vector<std::string> out;
  for (auto& request : requests()) {
    if (request.type != message_type::runCommand) continue;
    for (auto& command : splitSwayCommands(request.payload)) out.push_back(std::move(command));
  }
  return out;
}

std::size_t FakeSway::acceptedConnections() const {
  std::lock_guard lock(state_->mu);
  return state_->accepted;
}

std::size_t FakeSway::openConnections() const {
  std::lock_guard lock(state_->mu);
  return state_->open;
}

std::size_t FakeSway::subscribedConnections() const {
  std::lock_guard lock(state_->mu);
  return state_->subscribed;
}

bool FakeSway::waitUntil(const std::function<bool(const FakeSway&)>& condition,
                         std::chrono::milliseconds timeout) const {
  // Every change bumps the generation under the lock, so no change between the check and the
  // wait is missed.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(state_->mu);
      seen = state_->generation;
    }
    // Called without holding mu, because conditions use getters that lock it. It is checked at
    // least once, even with a timeout of zero.
    if (condition(*this)) return true;
    std::unique_lock lock(state_->mu);
    // Returns to the check after any change, whether or not it concerns the condition.
    if (!state_->changed.wait_until(lock, deadline, [&] { return state_->generation != seen; })) return false;
  }
}

// Counts from the start of the recording, not from this call, so a test waiting for further
// requests adds the count it already has.
bool FakeSway::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil([count](const FakeSway& fake) { return fake.requests().size() >= count; }, timeout);
}

bool FakeSway::waitForSubscribers(std::size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil([count](const FakeSway& fake) { return fake.subscribedConnections() >= count; }, timeout);
}

// The listener stays open, so clients can reconnect at once.
void FakeSway::dropConnections() {
  state_->request([](State& s) { s.dropAll = true; });
}

// Connections already made live on. The socket file stays too, so a new attempt is refused and
// does not fail for a missing path.
void FakeSway::refuseConnections() {
  state_->request([](State& s) { s.closeListener = true; });
}

// Binds the same path again, and does nothing when the listener is still open.
void FakeSway::listenAgain() {
  state_->request([](State& s) { s.reopenListener = true; });
}

// Unlike crash(), also removes the socket file, so clients find no path at all instead of one that
// refuses them.
void FakeSway::vanish() {
  state_->request([](State& s) {
    s.dropAll = true;
    s.closeListener = true;
  });
  removeSocket();
}

void FakeSway::crash() {
  state_->request([](State& s) {
    s.dropAll = true;
    s.closeListener = true;
  });
}

void FakeSway::removeSocket() { ::unlink(socketPath_.c_str()); }

}  // namespace quorvex
