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

namespace {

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
  value.dataType = kDataTypes[data[0] % 9];
  value.flags = data[0] & 0x80 ? KvValue::kNoValue : 0;
  uint64_t bits = 0;
  for (size_t i = 0; i < 8 && 2 + i < size; ++i)
    bits |= uint64_t(data[2 + i]) << (8 * i);
  double real;
  std::memcpy(&real, &bits, sizeof real);
  value.longValue = int32_t(bits);
  value.doubleValue = real;
  value.date = int64_t(bits);
  value.point[0] = real;
  value.point[1] = -real;
  value.point[2] = real * 0.5;
  value.text = KvString(u"C:\\dwg\\big door.dwg");
  return value;
}

void formatAll(const KvValue& value, const KvString& format, uint32_t options,
               KvDbDatabase* database) {
  try {
    value.formatWith(format, options, database);
    KvValue copy = value;
    copy.format = format;
    copy.formattedText(options & 0x6, database);
  } catch (const KvError&) {
  }
}

}  // namespace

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
