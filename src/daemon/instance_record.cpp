// SPDX-License-Identifier: MIT
#include "daemon/instance_record.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include <fmt/format.h>
#include <simdjson.h>

#include "common/system_calls.hpp"
#include "common/utf8.hpp"
#include "daemon/process_identity.hpp"

namespace quorvex {
namespace {

// Converts between the lock file's text and an InstanceRecord, and does the file I/O on both
// sides. Reading rewinds the descriptor, fills a bounded buffer, trims blanks, then tries a JSON
// object and after that a bare decimal pid. Writing gathers this process's identity first and only
// then replaces the content, so a failed lookup leaves the old record in place. Both directions
// use the caller's descriptor and move its offset, but neither locks nor closes it.
constexpr std::size_t kMaxRecordBytes = 4096;

bool isUnicodeWhiteSpace(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Returns a view into `text`, empty when everything is blank. For " 42 \n" the first loop drops
// one byte, the second leaves `end` at 2, and the result is "42".
std::string_view trimWhiteSpace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    // Decoding advances `next`, so `start` moves only once the code point is known to be blank.
    if (!isUnicodeWhiteSpace(decodeUtf8At(text, next))) break;
    start = next;
  }
  text.remove_prefix(start);
  // Walk forward remembering where the last non-blank code point ended; trailing blanks are
  // what follows it.
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (!isUnicodeWhiteSpace(decodeUtf8At(text, pos))) end = pos;
  }
  return text.substr(0, end);
}

// A JSON null leaves a plain field as it is; any other value of the wrong kind fails the record.
template <class T>
bool readNumber(simdjson::dom::element value, T& out) {
  if (value.is_null()) return true;
  // Signedness picks the accepted range: a negative number fails for an unsigned field instead of
  // wrapping to a huge value.
  if constexpr (std::is_signed_v<T>) {
    return value.get_int64().get(out) == simdjson::SUCCESS;
  } else {
    return value.get_uint64().get(out) == simdjson::SUCCESS;
  }
}

bool readIdentity(simdjson::dom::element value, std::optional<ExecutableId>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  simdjson::dom::object object;
  if (value.get_object().get(object) != simdjson::SUCCESS) return false;
  // An identity from an earlier duplicate key is kept and its members are overwritten one by one;
  // a member that is never given stays 0.
  if (!out) out.emplace();
  for (auto field : object) {
    if (field.key == "device" && !readNumber(field.value, out->Device)) return false;
    if (field.key == "inode" && !readNumber(field.value, out->Inode)) return false;
  }
  return true;
}

std::optional<InstanceRecord> decodeJsonRecord(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(simdjson::padded_string(text)).get(root) != simdjson::SUCCESS) return std::nullopt;
  simdjson::dom::object object;
  // A bare number such as 1234 is valid JSON but no object, so it ends here and is left to the
  // decimal fallback.
  if (root.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
  InstanceRecord record;
  // Later duplicates overwrite earlier ones, as the iteration visits keys in document order.
  for (auto field : object) {
    // Stays true for an unknown key, so extra fields do not invalidate a record.
    bool ok = true;
    if (field.key == "version") {
      ok = readNumber(field.value, record.Version);
    } else if (field.key == "pid") {
      ok = readNumber(field.value, record.PID);
    } else if (field.key == "start_time") {
      ok = readNumber(field.value, record.StartTime);
    } else if (field.key == "executable") {
      if (!field.value.is_null()) {
        std::string_view executable;
        ok = field.value.get_string().get(executable) == simdjson::SUCCESS;
        // Copied because the view points into the parser's memory, which ends with this function.
        if (ok) record.Executable = std::string(executable);
      }
    } else if (field.key == "executable_identity") {
      ok = readIdentity(field.value, record.ExecutableIdentity);
    }
    if (!ok) return std::nullopt;
  }
  return record;
}

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
  // from_chars takes a minus but no plus, so one plus is stripped by hand; without the check
  // below, "+-5" would then read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12a" stops early and is refused, as is a number too large
  // for 64 bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string quoteJsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = decodeUtf8At(text, pos);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) {
          out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c));
        } else if (c == kReplacementCharacter) {
          appendUtf8(out, c);  // also stands in for an invalid byte
        } else {
          // Copies the code point's original bytes, from `start` to where decoding left `pos`.
          out.append(text.substr(start, pos - start));
        }
    }
  }
  out += '"';
  return out;
}

std::string encodeInstanceRecord(const InstanceRecord& record) {
  std::string out = "{";
  // Left out when 0, which decodes back to 0.
  if (record.Version != 0) out += fmt::format("\"version\":{},", record.Version);
  out += fmt::format("\"pid\":{},\"start_time\":{},\"executable\":{}", record.PID, record.StartTime,
                     quoteJsonString(record.Executable));
  if (record.ExecutableIdentity) {
    out += fmt::format(",\"executable_identity\":{{\"device\":{},\"inode\":{}}}", record.ExecutableIdentity->Device,
                       record.ExecutableIdentity->Inode);
  }
  out += "}\n";
  return out;
}

Result<InstanceRecord> decodeInstanceRecord(std::string_view text) {
  const std::string_view trimmed = trimWhiteSpace(text);
  if (trimmed.empty()) return fail("instance lock has no PID metadata");
  // A JSON object without a positive pid falls through too; the decimal parser then stops at its
  // brace, so it ends as invalid metadata.
  if (auto record = decodeJsonRecord(trimmed); record && record->PID > 0) return *record;
  if (auto pid = parseDecimalInteger(trimmed); pid && *pid > 0) {
    InstanceRecord legacy;
    legacy.PID = *pid;
    return legacy;
  }
  return fail("instance lock contains invalid PID metadata");
}

Result<InstanceRecord> readInstanceRecord(int fd) {
  // The same descriptor is read again while a replacement waits, so each read must start from the
  // beginning.
  if (::lseek(fd, 0, SEEK_SET) < 0) return std::unexpected(Error::fromErrno("seek instance lock", errno));
  std::string text(kMaxRecordBytes, '\0');
  std::size_t filled = 0;
  // read() may return fewer bytes than asked for; only 0 means the end of the file.
  while (filled < text.size()) {
    const ssize_t got = retryOnInterrupt([&] { return ::read(fd, text.data() + filled, text.size() - filled); });
    if (got < 0) return std::unexpected(Error::fromErrno("read instance lock", errno));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  return decodeInstanceRecord(text);
}

Status writeInstanceRecord(int fd) {
  InstanceRecord record;
  record.Version = 1;
  record.PID = ::getpid();
  auto startTime = processStartTime(record.PID);
  if (!startTime) return std::unexpected(Error::wrap("read current process identity", startTime.error()));
  record.StartTime = *startTime;

  auto executable = currentExecutablePath();
  if (!executable) return std::unexpected(Error::wrap("read current executable", executable.error()));
  record.Executable = std::string(pathBaseName(*executable));

  struct stat status {};
  // stat() follows the link to the running executable itself, giving its device and inode.
  if (::stat("/proc/self/exe", &status) != 0) {
    return std::unexpected(
        Error::wrap("inspect current executable identity", Error::fromErrno("stat /proc/self/exe", errno)));
  }
  record.ExecutableIdentity =
      ExecutableId{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};

  const std::string bytes = encodeInstanceRecord(record);
  // Without this, a record shorter than the old one would leave the old tail behind it and spoil
  // the JSON.
  if (::ftruncate(fd, 0) != 0) {
    return std::unexpected(Error::wrap("truncate instance lock", Error::fromErrno("ftruncate", errno)));
  }
  // Truncating does not move the offset, which an earlier read left at the old end; writing from
  // there would put zero bytes before the record.
  if (::lseek(fd, 0, SEEK_SET) < 0) {
    return std::unexpected(Error::wrap("rewind instance lock", Error::fromErrno("seek", errno)));
  }
  if (auto written = writeAll(fd, bytes); !written) {
    return std::unexpected(Error::wrap("write instance lock", written.error()));
  }
  if (::fsync(fd) != 0) return std::unexpected(Error::fromErrno("fsync instance lock", errno));
  return {};
}

}  // namespace quorvex
