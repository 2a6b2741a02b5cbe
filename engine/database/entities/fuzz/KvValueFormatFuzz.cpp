// libFuzzer target for the value formatter: an arbitrary format string applied to a value of
// every data type, with arbitrary options and payload, must end in a text or a KvError, never in
// a crash, a hang or unbounded work. The format rows of the tests run first as seeds.
#include <cstdint>
#include <cstring>
#include <string>

#include "KvDbDatabase.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"
#include "KvValue.h"
#include "KvValueImpl.h"

namespace kvvalueformatfuzz {

constexpr int32_t kDataTypes[] = {KvValue::dtLong,    KvValue::dtDouble,   KvValue::dtString,
                                  KvValue::dtDate,    KvValue::dtPoint2d,  KvValue::dtPoint3d,
                                  KvValue::dtObjectId, KvValue::dtUnknown, 3};

const char16_t* const kSeedFormats[] = {
    u"%.1f KB%by2", u"%bl2",   u"%tc1%bl1", u"%.2f mm%lw1", u"%lw1",  u"Value: %05d",
    u"%d and %d",   u"%s",     u"%X",       u"%lu2",        u"%fn2",  u"%fn6",
    u"%tc4",        u"%n",     u"%s%s",     u"%99999f",     u"%lu2%pr3%ps[(,)]",
    u"%tf[x]%lu4%pr8%th1%ds44%zs15%ct9[2]", u"%lu5%pt7%ls[;]", u"%au1%pr99", u"dddd MMMM yyyy",
    u"%#c",         u"h:mm tt", u"%sn",     u"%ct8[1e308]%lu1%pr16"};

KvValue valueOf(const uint8_t* data, size_t size) {
  KvValue value;
  KvValueImpl& v = *value.impl();
  v.dataType = kDataTypes[data[0] % 9];
  v.flags = data[0] & 0x80 ? KvValue::kNoValue : 0;
  uint64_t bits = 0;
  for (size_t i = 0; i < 8 && 2 + i < size; ++i)
    bits |= uint64_t(data[2 + i]) << (8 * i);
  double real;
  std::memcpy(&real, &bits, sizeof real);
  // The payload of the data type, or (with bit 0x40) of another one, as a damaged file may
  // leave it: the formatter must cope with either.
  const int32_t payloadType = data[0] & 0x40 ? kDataTypes[data[1] % 9] : v.dataType;
  switch (payloadType) {
    case KvValue::dtLong:
      v.assignInt32(int32_t(bits));
      break;
    case KvValue::dtDouble:
      v.assignDouble(real);
      break;
    case KvValue::dtString:
      v.assignString(KvString(u"C:\\dwg\\big door.dwg"));
      break;
    case KvValue::dtDate:
      v.assignInt64(int64_t(bits));
      break;
    case KvValue::dtPoint2d:
      v.putPoint2d(KvGePoint2d(real, -real));
      break;
    case KvValue::dtPoint3d:
      v.putPoint3d(KvGePoint3d(real, -real, real * 0.5));
      break;
    case KvValue::dtObjectId:
      v.putObjectId(KvDbObjectId());
      break;
    default:
      break;
  }
  return value;
}

void formatAll(const KvValue& value, const KvString& format, uint32_t options,
               KvDbDatabase* database) {
  try {
    value.format(format, options, database);
    KvValue copy = value;
    copy.impl()->formatString = format;
    copy.formattedText(options & 0x6, database);
  } catch (const KvError&) {
  }
}


extern "C" const char* kvFuzzAlphabet() {
  return "%lubyblwtcfnprzsdsthctqfptlsaupsnqenxXdiEeGg0123456789.[],\\()-+# 'dMyhHmst";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  static bool seeded = false;
  if (!seeded) {
    seeded = true;
    for (const char16_t* format : kSeedFormats)
      for (uint8_t kind = 0; kind < 9; ++kind) {
        const uint8_t seed[10] = {kind, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0};
        formatAll(valueOf(seed, sizeof seed), KvString(format), 0, database);
      }
  }
  const KvValue value = valueOf(data, size);
  std::u16string format;
  for (size_t i = size > 10 ? 10 : size; i < size; ++i)
    format.push_back(char16_t(data[i]));
  formatAll(value, KvString(std::u16string_view(format)), data[1], data[1] & 1 ? database : nullptr);
  return 0;
}

}  // namespace kvvalueformatfuzz
