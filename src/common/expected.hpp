// SPDX-License-Identifier: MIT
#pragma once

// std::expected comes with libstdc++ 12 in C++23 mode, but its header requires concepts that
// clang 14 (the compiler of our libFuzzer builds) does not advertise. For that compiler only, a
// small stand-in offers the subset the code uses: construction from a value or std::unexpected,
// has_value, operator bool, *, ->, value, error and value_or. Monadic operations are not used.
#include <version>
#if __has_include(<expected>)
#include <expected>
#endif

#if !defined(__cpp_lib_expected)
#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

// Supplies std::unexpected and std::expected where the library has none. A function returns either
// a plain value or an unexpected around its error, and the converting constructors turn both into
// an expected. The general form keeps value or error in a variant, at index 0 or 1; the void form
// keeps an error beside a flag. Callers test has_value or bool first, since value() throws on a
// failed result, and in the general form *, -> and error() throw std::bad_variant_access when the
// other side is held.
template <class E>
class unexpected {
 public:
  // Without the constraint this greedy template would also compete for copies and moves of
  // unexpected itself.
  template <class Err = E>
  requires(!is_same_v<remove_cvref_t<Err>, unexpected>) constexpr explicit unexpected(Err&& e)
      : error_(std::forward<Err>(e)) {}
  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

 private:
  E error_;
};
// Lets the error type be deduced, as in `std::unexpected(Error(...))` in common/error.hpp.
template <class E>
unexpected(E) -> unexpected<E>;

class bad_expected_access_base : public exception {
 public:
  const char* what() const noexcept override { return "bad access to std::expected without expected value"; }
};

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  // Default construction means success with a value-initialised T: a Result<std::string> starts as
  // an empty string, not as an error.
  constexpr expected() : storage_(in_place_index<0>) {}
  // Errors and other expected objects are excluded so that they reach their own constructors.
  template <class U = T>
  requires(!is_same_v<remove_cvref_t<U>, expected> && !is_same_v<remove_cvref_t<U>, unexpected<E>> &&
           is_constructible_v<T, U>) constexpr expected(U&& value)
      : storage_(in_place_index<0>, std::forward<U>(value)) {}
  // The index is given explicitly, so the error lands on the right side even when T and E are the
  // same type.
  template <class G>
  constexpr expected(const unexpected<G>& u) : storage_(in_place_index<1>, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : storage_(in_place_index<1>, std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return storage_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr T& operator*() & { return std::get<0>(storage_); }
  constexpr const T& operator*() const& { return std::get<0>(storage_); }
  constexpr T&& operator*() && { return std::get<0>(std::move(storage_)); }
  constexpr T* operator->() { return &std::get<0>(storage_); }
  constexpr const T* operator->() const { return &std::get<0>(storage_); }
  constexpr T& value() & {
    check();
    return std::get<0>(storage_);
  }
  constexpr const T& value() const& {
    check();
    return std::get<0>(storage_);
  }
  constexpr T&& value() && {
    check();
    return std::get<0>(std::move(storage_));
  }
  constexpr E& error() & { return std::get<1>(storage_); }
  constexpr const E& error() const& { return std::get<1>(storage_); }
  constexpr E&& error() && { return std::get<1>(std::move(storage_)); }
  template <class U>
  constexpr T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  void check() const {
    if (!has_value()) throw bad_expected_access_base();
  }
  variant<T, E> storage_;
};

// A variant cannot hold void, hence a separate form for operations that only succeed or fail.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr expected() = default;
  template <class G>
  constexpr expected(const unexpected<G>& u) : error_(u.error()), failed_(true) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : error_(std::move(u).error()), failed_(true) {}

  constexpr bool has_value() const noexcept { return !failed_; }
  constexpr explicit operator bool() const noexcept { return !failed_; }
  constexpr void operator*() const noexcept {}
  constexpr void value() const {
    if (failed_) throw bad_expected_access_base();
  }
  // Unlike the general form this checks nothing: on success it yields the default-constructed
  // error.
  constexpr E& error() & { return error_; }
  constexpr const E& error() const& { return error_; }
  constexpr E&& error() && { return std::move(error_); }

 private:
  // Present on success as well, so E must be default constructible.
  E error_{};
  bool failed_ = false;
};

}  // namespace std
#endif
