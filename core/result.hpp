// Result<T>: a value, or the text that explains why there is none.
//
// Commands answer either a JSON result or a plain error text, and no exception may cross a
// command boundary; every fallible body in the core therefore returns one of these. The text is
// what the page shows unchanged, so it is written for the user, not for a log, and it is held in
// every language (core/text.hpp) until the answer picks the user's.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "core/text.hpp"

namespace quenvo::core {

// The error side of a Result: a human-readable text.
struct Failure {
  Text text;
};

// The value of a Result that carries no value on success.
struct Done {};

template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // Access like std::optional's, for callers that have checked ok().
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  const Text& error() const { return std::get<1>(state_).text; }

 private:
  std::variant<T, Failure> state_;
};

using Status = Result<Done>;

}  // namespace quenvo::core
