#pragma once
// The one value type of the native by-name dispatch: what a late-bound caller passes in and gets
// back. It holds nothing or one of the kinds the automation contract uses. Strings and sample
// arrays are held by value: a result is the caller's own copy, and nothing in it points back
// into the control.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace control::dispatch {

class Value {
 public:
  enum class Kind : uint8_t { Empty, I2, I4, Bool, String, ArrayI2 };

  Value() = default;
  static Value I2(int16_t v) { return Value(Kind::I2, Payload(std::in_place_index<1>, v)); }
  static Value I4(int32_t v) { return Value(Kind::I4, Payload(std::in_place_index<2>, v)); }
  // The raw VARIANT_BOOL: -1 is true, 0 false; other values are passed on as they are.
  static Value Bool(int16_t v) { return Value(Kind::Bool, Payload(std::in_place_index<1>, v)); }
  static Value Flag(bool v) { return Bool(static_cast<int16_t>(v ? -1 : 0)); }
  static Value String(std::string v) {
    return Value(Kind::String, Payload(std::in_place_index<3>, std::move(v)));
  }
  static Value ArrayI2(std::vector<int16_t> v) {
    return Value(Kind::ArrayI2, Payload(std::in_place_index<4>, std::move(v)));
  }

  Kind kind() const { return kind_; }
  bool empty() const { return kind_ == Kind::Empty; }

  // The held value of exactly this kind; nothing for any other kind.
  std::optional<int16_t> AsI2() const { return Small(Kind::I2); }
  std::optional<int32_t> AsI4() const {
    if (kind_ != Kind::I4) return std::nullopt;
    return std::get<2>(payload_);
  }
  std::optional<int16_t> AsBool() const { return Small(Kind::Bool); }
  const std::string* AsString() const {
    return kind_ == Kind::String ? &std::get<3>(payload_) : nullptr;
  }
  const std::vector<int16_t>* AsArrayI2() const {
    return kind_ == Kind::ArrayI2 ? &std::get<4>(payload_) : nullptr;
  }
  // Hands the array over, leaving this value empty.
  std::vector<int16_t> TakeArrayI2();

  friend bool operator==(const Value&, const Value&) = default;

 private:
  using Payload = std::variant<std::monostate, int16_t, int32_t, std::string, std::vector<int16_t>>;
  Value(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
  std::optional<int16_t> Small(Kind kind) const {
    if (kind_ != kind) return std::nullopt;
    return std::get<1>(payload_);
  }

  Kind kind_ = Kind::Empty;
  Payload payload_;
};

// Text for messages and tests: "I4 5", "String \"x\"", "ArrayI2[3]".
std::string Describe(const Value& value);

}  // namespace control::dispatch
