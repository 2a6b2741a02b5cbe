#include "KvSysVarHostSettings.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "KvDbDatabase.h"
#include "KvDbDxfValueKind.h"
#include "KvDbHostAppServices.h"
#include "KvDbSysVarValues.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvString.h"
#include "KvSysVarEvents.h"
#include "KvSysVarTranslators.h"
#include "KvSysvarErrors.h"

namespace {

KvDbHostAppServices* hostOf(KvDbDatabase* database) {
  return database ? database->hostServices() : nullptr;
}

const KvResBuf& present(const KvResBuf* value) {
  if (!value) throw KvError_InvalidResBuf();
  return *value;
}

KvString upperName(const KvChar* name) {
  KvString upper(name);
  upper.toUpper();
  return upper;
}

// The integer a buffer holds, whole: a 32-bit buffer is not cut to 16 bits and a 16-bit one not
// to 8, so that 65539 is refused rather than taken as 3. A bool buffer gives 0 or 1; an 8-bit
// buffer its byte as a signed number.
int64_t wholeInteger(const KvResBuf& value) {
  switch (kvdbGroupCodeKind(value.groupCode())) {
    case KvDb::kInt8:
      return int8_t(value.int8Value());
    case KvDb::kInt32:
      return value.intValue();
    default:
      return value.int16Value();  // 16-bit and bool; eInvalidResBuf for any other kind
  }
}

void requireIntegerRange(const KvChar* name, int64_t value, int32_t low, int32_t high) {
  if (low <= high && (value < low || value > high))
    throw kvdbInvalidSysvarIntRangeError(upperName(name), low, high);
}

// How a setting's value travels: its stored form (stored) and the test of a new value (accept).
struct Switch {  // bool member shown as a 16-bit 0 or 1
  static KvResBufPtr stored(bool v) { return KvResBuf::createWithInt16(KvResBufCode::kInt16, v); }
  static bool accept(const KvResBuf* value, const KvChar* name, int32_t, int32_t) {
    const int64_t byte = KvDbSysVarValue::boolByte(value);
    requireIntegerRange(name, byte, 0, 1);
    return byte != 0;
  }
};
struct Bool290 {  // bool member kept as a bool, 0 or 1
  static KvResBufPtr stored(bool v) { return KvResBuf::createWithBool(290, v); }
  static bool accept(const KvResBuf* value, const KvChar* name, int32_t low, int32_t high) {
    return Switch::accept(value, name, low, high);
  }
};
struct Byte290 {  // bool member passed on as the bool the buffer gives, without a test
  static KvResBufPtr stored(bool v) { return KvResBuf::createWithBool(290, v); }
  static bool accept(const KvResBuf* value, const KvChar*, int32_t, int32_t) {
    return present(value).boolValue();
  }
};
struct Range16 {  // 16-bit member
  static KvResBufPtr stored(int16_t v) {
    return KvResBuf::createWithInt16(KvResBufCode::kInt16, v);
  }
  static int16_t accept(const KvResBuf* value, const KvChar* name, int32_t low, int32_t high) {
    const int64_t whole = wholeInteger(present(value));
    requireIntegerRange(name, whole, low, high);
    requireIntegerRange(name, whole, INT16_MIN, INT16_MAX);
    return int16_t(whole);
  }
};
struct Wide16 {  // 32-bit member shown and set as a 16-bit value
  static KvResBufPtr stored(int32_t v) {
    return KvResBuf::createWithInt16(KvResBufCode::kInt16, int16_t(uint16_t(uint32_t(v))));
  }
  static int32_t accept(const KvResBuf* value, const KvChar* name, int32_t low, int32_t high) {
    return Range16::accept(value, name, low, high);
  }
};
struct Byte280 {  // 8-bit member kept as an 8-bit value
  static KvResBufPtr stored(int8_t v) { return KvResBuf::createWithInt8(280, v); }
  static int8_t accept(const KvResBuf* value, const KvChar* name, int32_t low, int32_t high) {
    const int64_t whole = wholeInteger(present(value));
    requireIntegerRange(name, whole, low, high);
    requireIntegerRange(name, whole, INT8_MIN, INT8_MAX);
    return int8_t(whole);
  }
};
struct Int32 {
  static KvResBufPtr stored(int32_t v) { return KvResBuf::newWithInt32(KvResBufCode::kInt32, v); }
  static int32_t accept(const KvResBuf* value, const KvChar* name, int32_t low, int32_t high) {
    const int32_t v = present(value).intValue();
    requireIntegerRange(name, v, low, high);
    return v;
  }
};
struct Real {
  static KvResBufPtr stored(double v) { return KvResBuf::createWithReal(KvResBufCode::kReal, v); }
  static double accept(const KvResBuf* value, const KvChar* name, double low, double high) {
    const double v = present(value).doubleValue();
    // Written so that NaN is refused wherever there is a range.
    if (low <= high && !(v >= low && v <= high))
      throw kvdbInvalidSysvarRealRangeError(upperName(name), low, high);
    return v;
  }
};
struct Text {
  static KvResBufPtr stored(const KvString& v) {
    return KvResBuf::createWithString(KvResBufCode::kString, v);
  }
  static KvString accept(const KvResBuf* value, const KvChar*, int32_t, int32_t) {
    return present(value).stringValue();
  }
};
struct LineWeight {  // 32-bit member shown as 16 bits; only the standard lineweights
  static KvResBufPtr stored(int32_t v) { return Wide16::stored(v); }
  static int32_t accept(const KvResBuf* value, const KvChar* name, int32_t, int32_t) {
    static constexpr int32_t kStandard[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                            53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    const int64_t whole = wholeInteger(present(value));
    if (std::find(std::begin(kStandard), std::end(kStandard), whole) == std::end(kStandard))
      throw kvdbInvalidSysvarValueError(upperName(name));
    return int32_t(whole);
  }
};

// The application hears of the change around the host's store.
template <class Store>
void storeAnnounced(KvDbDatabase* database, const KvChar* name, Store&& store) {
  const KvString upper = upperName(name);
  kvdbFireSysVarWillChange(database, upper);
  store();
  kvdbFireSysVarChanged(database, upper);
}

}  // namespace

#define KV_HOST_SYSVAR(NAME, KIND, LOW, HIGH, TRANSLATOR)                       \
  KvResBufPtr kvdbSysVarGet##NAME(KvDbDatabase* database) {                     \
    KvDbHostAppServices* host = hostOf(database);                               \
    return host ? KIND::stored(host->fetch##NAME()) : KvResBufPtr();            \
  }                                                                             \
  void kvdbSysVarSet##NAME(KvDbDatabase* database, KvResBuf* value) {           \
    KvDbHostAppServices* host = hostOf(database);                               \
    if (!host) return;                                                          \
    const auto accepted = KIND::accept(value, u"" #NAME, LOW, HIGH);            \
    storeAnnounced(database, u"" #NAME, [&] { host->assign##NAME(accepted); }); \
  }
#include "KvSysVarHostSettingList.inc"

std::span<const KvSysVarRow> kvdbHostSettingRows() {
  static constexpr KvSysVarRow kRows[] = {
#define KV_HOST_SYSVAR(NAME, KIND, LOW, HIGH, TRANSLATOR) \
  {u"" #NAME, kvdbSysVarGet##NAME, kvdbSysVarSet##NAME, TRANSLATOR},
#include "KvSysVarHostSettingList.inc"
  };
  return kRows;
}
