#include "KvDbDate.h"

#include "KvDbDwgFiler.h"

namespace {
constexpr uint32_t kLastMillisecondOfDay = 86399999;
}  // namespace

void KvDbDate::readDwg(KvDbDwgFiler& filer) {
  const auto day = uint32_t(filer.readInt32());
  const auto ms = uint32_t(filer.readInt32());
  setJulianDayAndMs(day, ms > kLastMillisecondOfDay ? kLastMillisecondOfDay : ms);
}

void KvDbDate::writeDwg(KvDbDwgFiler& filer) const {
  filer.writeInt32(int32_t(julianDay()));
  filer.writeInt32(int32_t(msecPastMidnight()));
}
