// SPDX-License-Identifier: MIT
#include "daemon/control_entry.hpp"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/system_calls.hpp"
#include "daemon/control_protocol.hpp"
#include "daemon/control_socket.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// Turns a command line into one request for the running daemon and prints the reply. The words are
// split into options and command, joined into a request text and checked by parseControlRequest,
// so mistakes end with the usage status before a socket is looked for. What follows, from finding
// the socket to a refusal by the daemon, ends with the failure status.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A reload reads a file and may restart the recorder; anything else is answered at once.
constexpr std::chrono::seconds kAnswerTimeout{5};

void say(std::string_view line) { printErrorLine(fmt::format("quorvexctl: {}\n", line)); }

int usageMistake(std::string_view complaint) {
  say(complaint);
  printErrorLine(controlUsage());
  return kExitUsage;
}

}  // namespace

std::string controlUsage() {
  return "Usage: quorvexctl COMMAND\n"
         "Steers the running quorvex daemon.\n"
         "\n"
         "Commands:\n"
         "  status [--json]  what plays: one line, or a JSON object for scripts\n"
         "  pause            show the focused title without its art\n"
         "  resume           bring the art back\n"
         "  toggle           pause or resume\n"
         "  next             cross-fade to the next preset of the rotation\n"
         "  previous         cross-fade to the previous preset of the rotation\n"
         "  preset NAME      play NAME until told otherwise\n"
         "  rotate           go back to the rotation\n"
         "  reload           read the configuration file again\n"
         "\n"
         "Options:\n"
         "  -h, --help       show this help\n"
         "  --version        print the version\n";
}

int runControlEntry(int argc, char** argv) {
  // A daemon that closes before the request is written must give EPIPE, not end this process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);

  std::vector<std::string_view> words;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Acted on as soon as it is read, so "status --help" prints the help and succeeds. An unknown
    // option standing before it is reported first.
    if (word == "-h" || word == "--help" || word == "-help" || word == "help") {
      std::fputs(controlUsage().c_str(), stdout);
      return 0;
    }
    if (word == "--version" || word == "-version") {
      fmt::print(stdout, "quorvexctl {}\n", QUORVEX_VERSION);
      return 0;
    }
    // Only noted here, since the command may still follow; whether the two go together is checked
    // after the loop.
    if (word == "--json" || word == "-json" || word == "-j") {
      json = true;
    } else if (word.starts_with('-') && word.size() > 1 && words.empty()) {
      return usageMistake(fmt::format("unknown option {}", quoteForMessage(word)));
    } else {
      words.push_back(word);
    }
  }
  if (words.empty()) return usageMistake("no command given");
  std::string request(words[0]);
  // Lets "preset" through without a name; parseControlRequest then answers that it needs one.
  if (words.size() > 2 || (words.size() == 2 && words[0] != "preset")) {
    return usageMistake(
        fmt::format("{} takes {}", quoteForMessage(words[0]), words[0] == "preset" ? "one name" : "no argument"));
  }
  if (words.size() == 2) request += " " + std::string(words[1]);
  if (json) {
    if (words[0] != "status") return usageMistake("--json goes with status only");
    request = "status-json";
  }
  const auto parsed = parseControlRequest(request);
  // The protocol knows handover, but this command does not offer it, so it is reported like a word
  // that does not exist.
  if (!parsed || parsed->verb == ControlVerb::handover) {
    return usageMistake(parsed ? fmt::format("unknown command {}", quoteForMessage(words[0]))
                               : parsed.error().message());
  }

  const auto path = controlSocketPath(false);
  if (!path) {
    if (path.error().is(ErrorKind::notFound)) {
      say("no quorvex daemon is running (it has no runtime directory)");
    } else {
      say(path.error().message());
    }
    return kExitFailure;
  }
  // Sends the text rebuilt from the parsed request, which carries the closing newline that the
  // typed words lack.
  const auto answered = requestControl(*path, controlRequestText(*parsed), kAnswerTimeout);
  if (!answered) {
    say(answered.error().message());
    return kExitFailure;
  }
  const auto reply = parseControlReply(*answered);
  if (!reply) {
    say(reply.error().message());
    return kExitFailure;
  }
  // The daemon's text is shown, never obeyed: no escape sequence of a preset name reaches the
  // terminal.
  std::string shown;
  std::string_view rest = reply->text;
  while (!rest.empty()) {
    // Split before cleaning, so the reply keeps its line breaks. Each line gets a newline back,
    // even a last one that came without: "a\nb" is shown as "a\nb\n".
    const std::size_t end = rest.find('\n');
    shown += textForMessage(rest.substr(0, end)) + "\n";
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (!reply->ok) {
    std::fflush(stdout);
    printErrorLine("quorvexctl: " + shown);
    return kExitFailure;
  }
  std::fputs(shown.c_str(), stdout);
  return 0;
}

}  // namespace quorvex
