#include <gtest/gtest.h>

#include "KvDbDate.h"
#include "KvDwgStream.h"

namespace kvdbdatetest {

namespace {

using Stream = KvStaticRxObject<KvDwgStream>;

KvDbDate readBack(uint32_t day, uint32_t ms) {
  KvArray<uint8_t> bytes;
  Stream out;
  out.attachForWrite(bytes);
  out.writeInt32(int32_t(day));
  out.writeInt32(int32_t(ms));
  out.finishWrite();
  Stream in;
  in.attachArrayForRead(bytes);
  KvDbDate date;
  date.readDwg(in);
  return date;
}

TEST(DbDate, ReadKeepsTheDayAndClampsTheMillisecondsToTheDay) {
  const struct {
    uint32_t ms, expected;
  } kCases[] = {
      {0, 0},
      {86399999, 86399999},
      {86400000, 86399999},
      {90000000, 86399999},
      {0xFFFFFFFFu, 86399999},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ms);
    const KvDbDate d = readBack(2451545, c.ms);
    EXPECT_EQ(d.julianDay(), 2451545u);
    EXPECT_EQ(d.msecPastMidnight(), c.expected);
  }
}

TEST(DbDate, WriteAndReadBackKeepBothFieldsDayFirst) {
  KvDbDate date;
  date.setJulianDayAndMs(0x80000001u, 12345678);
  KvArray<uint8_t> bytes;
  Stream out;
  out.attachForWrite(bytes);
  date.writeDwg(out);
  out.finishWrite();
  Stream in;
  in.attachArrayForRead(bytes);
  EXPECT_EQ(uint32_t(in.readInt32()), 0x80000001u);
  in.seek(0, KvDb::kSeekFromStart);
  KvDbDate back;
  back.readDwg(in);
  EXPECT_EQ(back, date);
}

TEST(DbDate, OnlyTheCurrentTimeKindsGiveATime) {
  for (int kind : {0, 1, 4, -1})
    EXPECT_EQ(KvDbDate(kind), KvDbDate()) << kind;
  EXPECT_NE(KvDbDate(KvTimeStamp::kLocalNow).julianDay(), 0u);
  EXPECT_NE(KvDbDate(KvTimeStamp::kUniversalNow).julianDay(), 0u);
}

}  // namespace

}  // namespace kvdbdatetest
