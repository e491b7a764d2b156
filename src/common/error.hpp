// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace quorvex {

// Kinds exist only where a caller must tell failures apart; everything else is `generic`.
enum class ErrorKind {
  generic,
  canceled,                // the stop request ended the operation
  deadlineExceeded,        // a time-out ended the operation
  commandOutcomeUnknown,   // a command may or may not have taken effect
  commandResponseInvalid,  // a command reply that cannot be judged
  alreadyRunning,          // another daemon holds the instance lock
  notFound,                // a file or process that does not exist
};

// An error value: its message, a kind, and the error it wraps. Wrapping keeps the cause so that
// callers can ask `is(kind)` of the whole chain, the way "prefix: {}" does.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::generic);

  // "prefix: <cause message>", keeping the cause.
  static Error wrap(std::string_view prefix, Error cause, ErrorKind kind = ErrorKind::generic);
  // "<operation>: <strerror(errnum)>"; ENOENT becomes `notFound`.
  static Error fromErrno(std::string_view operation, int errnum);

  const std::string& message() const noexcept { return message_; }
  ErrorKind kind() const noexcept { return kind_; }
  const Error* cause() const noexcept { return cause_.get(); }
  int errnum() const noexcept;  // the errno of the nearest errno-born error in the chain, or 0

  // True when this error or any error it wraps has the kind.
  bool is(ErrorKind kind) const noexcept;

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::generic;
  int errnum_ = 0;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::generic) {
  return std::unexpected(Error(std::move(message), kind));
}

}  // namespace quorvex
