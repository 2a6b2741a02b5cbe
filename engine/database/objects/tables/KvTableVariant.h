// The typed value of table data: a text, a boolean, an integer of 8 to 64 bits, a double, an
// object id or three doubles. Each setter replaces value and kind; each getter raises
// KvError_InvalidVariantType when another kind is held.
#pragma once

#include <array>
#include <cstdint>
#include <variant>

#include "KvDbObjectId.h"
#include "KvString.h"
#include "KvVariant.h"

class KvTableVariant {
 public:
  // The kinds, numbered as the runtime variant numbers its own; 10 and 11 are table data's.
  enum Kind : uint32_t {
    kVoid = KvVariant::kVoid,
    kString = KvVariant::kString,
    kBool = KvVariant::kBool,
    kInt8 = KvVariant::kInt8,
    kInt16 = KvVariant::kInt16,
    kInt32 = KvVariant::kInt32,
    kInt64 = KvVariant::kInt64,
    kDouble = KvVariant::kDouble,
    kObjectId = 10,
    kThreeDoubles = 11,
  };

  Kind kind() const { return Kind(kinds_[value_.index()]); }
  bool isEmpty() const { return value_.index() == 0; }

  void setString(const KvString& v) { value_ = v; }
  void setBool(bool v) { value_ = v; }
  void setInt8(int8_t v) { value_ = v; }
  void setInt16(int16_t v) { value_ = v; }
  void setInt32(int32_t v) { value_ = v; }
  void setInt64(int64_t v) { value_ = v; }
  void setDouble(double v) { value_ = v; }
  void setObjectId(KvDbObjectId v) { value_ = v; }
  void setThreeDoubles(double x, double y, double z) { value_ = std::array<double, 3>{x, y, z}; }

  const KvString& stringValue() const { return get<KvString>(); }
  bool boolValue() const { return get<bool>(); }
  int8_t int8Value() const { return get<int8_t>(); }
  int16_t int16Value() const { return get<int16_t>(); }
  int32_t int32Value() const { return get<int32_t>(); }
  int64_t int64Value() const { return get<int64_t>(); }
  double doubleValue() const { return get<double>(); }
  KvDbObjectId objectIdValue() const { return get<KvDbObjectId>(); }
  const std::array<double, 3>& threeDoublesValue() const { return get<std::array<double, 3>>(); }

 private:
  using Value = std::variant<std::monostate, KvString, bool, int8_t, int16_t, int32_t, int64_t,
                             double, KvDbObjectId, std::array<double, 3>>;
  static constexpr uint32_t kinds_[] = {kVoid,  kString, kBool,   kInt8,     kInt16,
                                        kInt32, kInt64,  kDouble, kObjectId, kThreeDoubles};
  template <class T>
  const T& get() const {
    const T* held = std::get_if<T>(&value_);
    if (!held) throw KvError_InvalidVariantType();
    return *held;
  }
  Value value_;
};
