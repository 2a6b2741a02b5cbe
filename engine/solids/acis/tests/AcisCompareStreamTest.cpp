#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "AcisFile.h"
#include "AcisStreams.h"

namespace aciscomparestreamtest {

using ACIS::CompareStream;
using ACIS::File;

KvTimeStamp fixedTime() {
  KvTimeStamp t;
  t.setDate(5, 5, 2004);
  t.setTime(14, 46, 44, 0);
  return t;
}

// A body with one point record, the point's x given and any extra record text appended.
std::string pointDocument(double x, const std::string& extra = {}) {
  return "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n"
         "point $-1 -1 $-1 " +
         ACIS::formatDouble17(x) + " 2 3 #\r\n" + extra + "End-of-ACIS-data \r\n";
}

void record(const std::string& sat, CompareStream& stream) {
  File file;
  file.clock = fixedTime;
  ASSERT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), nullptr,
                                 1, nullptr, false));
  file.writeWithStream(stream, 1, 700, nullptr);
}

TEST(AcisCompareStream, DocumentsCompareWithinTheToleranceOnDoubles) {
  struct Case {
    const char* what;
    std::string other;
    bool equal;
  } cases[] = {
      {"the same", pointDocument(1.0), true},
      {"5e-7 larger", pointDocument(1.0 + 5e-7), true},
      {"5e-7 smaller", pointDocument(1.0 - 5e-7), true},
      {"2e-6 larger", pointDocument(1.0 + 2e-6), false},
      {"2e-6 smaller", pointDocument(1.0 - 2e-6), false},
      {"one more record", pointDocument(1.0, "point $-1 -1 $-1 1 2 3 #\r\n"), false},
  };
  CompareStream first;
  record(pointDocument(1.0), first);
  ASSERT_FALSE(first.recording().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompareStream second;
    record(c.other, second);
    EXPECT_EQ(first.isEqualTo(second, 1e-6), c.equal);
    EXPECT_EQ(second.isEqualTo(first, 1e-6), c.equal);
  }
}

TEST(AcisCompareStream, EveryValueCarriesItsMarker) {
  CompareStream s;
  s.writeInt32(7);
  s.writeUInt16(0x0102);
  s.writeByte(0xAB);
  s.writeDouble(std::numeric_limits<double>::infinity());
  s.writeInt64(0x0102030405060708ull);
  s.writeBytes("xyz", 3);
  const std::string want(
      "\xFF\xFF\xFF\xFF\x07\x00\x00\x00"
      "\xFE\xFF\xFF\xFF\x02\x01"
      "\xFD\xFF\xFF\xFF\xAB"
      "\xFC\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00\x00\x00"
      "\xFB\xFF\xFF\xFF\x08\x07\x06\x05\x04\x03\x02\x01"
      "\x03\x00\x00\x00xyz",
      8 + 6 + 5 + 12 + 12 + 7);
  EXPECT_EQ(s.recording(), want);
}

TEST(AcisCompareStream, ValuesOfAnotherKindOrLengthAreUnequal) {
  struct Case {
    const char* what;
    void (*fill)(CompareStream&);
  } cases[] = {
      {"int32 for int64", [](CompareStream& s) { s.writeInt32(1); }},
      {"two bytes for one", [](CompareStream& s) { s.writeBytes("ab", 2); }},
      {"nothing", [](CompareStream&) {}},
      {"int64 one apart", [](CompareStream& s) { s.writeInt64(2); }},
  };
  CompareStream base;
  base.writeInt64(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompareStream other;
    c.fill(other);
    EXPECT_FALSE(base.isEqualTo(other, 1.0));
    EXPECT_FALSE(other.isEqualTo(base, 1.0));
  }
  CompareStream same;
  same.writeInt64(1);
  EXPECT_TRUE(base.isEqualTo(same, 0.0));
}

TEST(AcisCompareStream, ATruncatedRecordingComparesUnequalWithoutReadingPastItsEnd) {
  // A recording whose marker announces more bytes than follow: reached by writing the marker
  // through the raw adapter below the compare stream.
  CompareStream damaged;
  static_cast<ACIS::AUXStreamBufKVOutImpl&>(damaged).AUXStreamBufKVOutImpl::writeInt32(100);
  static_cast<ACIS::AUXStreamBufKVOutImpl&>(damaged).AUXStreamBufKVOutImpl::writeBytes("ab", 2);
  CompareStream other;
  other.writeBytes("ab", 2);
  EXPECT_FALSE(damaged.isEqualTo(damaged, 0.0));
  EXPECT_FALSE(other.isEqualTo(damaged, 0.0));
}

TEST(AcisCompareStream, SubnormalAndNonFiniteDoublesCompareAsZero) {
  double subnormal = 0.0;
  const uint64_t bits = 1;
  std::memcpy(&subnormal, &bits, sizeof bits);
  for (double odd : {subnormal, std::numeric_limits<double>::quiet_NaN(),
                     -std::numeric_limits<double>::infinity()}) {
    CompareStream a, zero;
    a.writeDouble(odd);
    zero.writeDouble(0.0);
    EXPECT_TRUE(a.isEqualTo(zero, 0.0)) << odd;
  }
}

}  // namespace aciscomparestreamtest
