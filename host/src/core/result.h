// Errors travel as values: the error text is the message the author sees.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kalamo {

struct Error {
  std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  // Index 0 holds the value and 1 the error, so a Result made from an Error tests false. value(),
  // operator* and operator-> on a failed Result throw std::bad_variant_access, as do error() and
  // take_error() on a successful one.
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const std::string& error() const { return std::get<1>(v_).text; }
  Error take_error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

struct Unit {};
using Status = Result<Unit>;
// Status carries no value, so success is only an empty Unit.
inline Status ok() { return Unit{}; }

}  // namespace kalamo
