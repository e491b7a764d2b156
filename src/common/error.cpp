// SPDX-License-Identifier: MIT
#include "common/error.hpp"

#include <cerrno>
#include <cstring>

namespace quorvex {

// Errors form a chain: wrapping copies the cause's text into the new message and keeps the cause
// itself behind a shared pointer, and the queries walk from the outermost error inwards.
Error::Error(std::string message, ErrorKind kind) : message_(std::move(message)), kind_(kind) {}

Error Error::wrap(std::string_view prefix, Error cause, ErrorKind kind) {
  // The message has to be composed before the next line moves `cause` away.
  Error wrapped(std::string(prefix) + ": " + cause.message(), kind);
  wrapped.cause_ = std::make_shared<const Error>(std::move(cause));
  return wrapped;
}

Error Error::fromErrno(std::string_view operation, int errnum) {
  Error error(std::string(operation) + ": " + std::strerror(errnum),
              errnum == ENOENT ? ErrorKind::notFound : ErrorKind::generic);
  error.errnum_ = errnum;
  return error;
}

int Error::errnum() const noexcept {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    // 0 marks an error not born of an errno, so the walk passes on to its cause.
    if (e->errnum_ != 0) return e->errnum_;
  }
  return 0;
}

bool Error::is(ErrorKind wanted) const noexcept {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->kind_ == wanted) return true;
  }
  return false;
}

}  // namespace quorvex
