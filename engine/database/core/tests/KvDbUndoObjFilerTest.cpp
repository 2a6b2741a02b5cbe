#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "KvDbDwgVersion.h"
#include "KvDbFiler.h"
#include "KvDbObjectId.h"
#include "KvDbUndoObjFiler.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvString.h"
#include "KvTestSupport.h"

namespace kvdbundoobjfilertest {

namespace {

using namespace KvDbUndoDiffCode;

// A list of 32-bit values, one per letter ('a' is 1).
void fill(KvDbUndoObjFiler& list, const std::string& letters) {
  list.clear();
  for (const char c : letters)
    list.writeInt32(c - 'a' + 1);
}

std::string lettersOf(KvDbUndoObjFiler& list) {
  std::string s;
  list.setPosition(0);
  for (int32_t i = 0; i < list.entryCount(); ++i)
    s += char('a' + list.readInt32() - 1);
  return s;
}

// The operations as a readable trace: code, count (for many), position, inserted letters.
std::string traceOf(KvDbUndoObjFiler& ops) {
  std::string s;
  ops.setPosition(0);
  for (;;) {
    const uint8_t code = ops.readUInt8();
    s += std::to_string(code);
    if (code == kEnd) return s;
    const int32_t count = code == kInsertMany || code == kRemoveMany ? ops.readInt32() : 1;
    if (code == kInsertMany || code == kRemoveMany) s += " n" + std::to_string(count);
    s += " @" + std::to_string(ops.readInt32());
    if (code == kInsertOne || code == kInsertMany)
      for (int32_t i = 0; i < count; ++i) {
        ops.readUInt8();  // the kind
        s += " " + std::string(1, char('a' + ops.readInt32() - 1));
      }
    s += "; ";
  }
}

TEST(UndoObjFiler, DifferencesTurnTheNewerStateBackIntoTheRecordedOne) {
  struct Case {
    const char* recorded;
    const char* current;
    const char* trace;
    const char* replayed;  // may hold surplus values after the recorded ones
  };
  const Case cases[] = {
      {"abc", "axc", "0 @1 b; 2 @1; 4", "abc"},
      {"abc", "ac", "1 n2 @1 b c; 4", "abcc"},
      {"abc", "abc", "4", "abc"},
      {"abcd", "abxycd", "3 n2 @2; 4", "abcd"},
      {"ab", "", "1 n2 @0 a b; 4", "ab"},
      {"", "xy", "4", "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.recorded) + " <- " + c.current);
    KvStaticRxObject<KvDbUndoObjFiler> recorded, current, ops;
    fill(recorded, c.recorded);
    fill(current, c.current);
    kvdbWriteUndoDifferences(recorded, ops, current);
    EXPECT_EQ(traceOf(ops), c.trace);
    ops.setPosition(0);
    kvdbReplayUndoDifferences(ops, current);
    EXPECT_EQ(lettersOf(current), c.replayed);
  }
}

TEST(UndoObjFiler, ValuesCompareByTheirKindsRules) {
  KvStaticRxObject<KvDbUndoObjFiler> a, b;
  a.writeDouble(1.0);
  b.writeDouble(1.0 + 1e-15);
  a.writePoint3d(KvGePoint3d(1, 2, 3));
  b.writePoint3d(KvGePoint3d(1, 2, 3 + 1e-11));
  a.writeInt32(5);
  b.writeInt16(5);
  a.writeString(KvString(u"x"));
  b.writeString(KvString(u"x"));
  a.writeDouble(std::numeric_limits<double>::quiet_NaN());
  b.writeDouble(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(a.entriesEqual(0, b, 0));
  EXPECT_TRUE(a.entriesEqual(1, b, 1));
  EXPECT_FALSE(a.entriesEqual(2, b, 2));
  EXPECT_TRUE(a.entriesEqual(3, b, 3));
  EXPECT_FALSE(a.entriesEqual(4, b, 4));
  EXPECT_EQ(errorRaisedBy([&] { (void)a.entriesEqual(5, b, 0); }), eInvalidIndex);
}

TEST(UndoObjFiler, EveryKindSurvivesADifferenceRecord) {
  KvStaticRxObject<KvDbUndoObjFiler> recorded, current, ops;
  recorded.writeInt64(int64_t(0x123456789abcdefLL));
  recorded.writeString(KvString(u"text"));
  const uint8_t bytes[] = {1, 2, 3};
  recorded.writeBytes(bytes, 3);
  recorded.writeScale3d(KvGeScale3d(2, 3, 4));
  recorded.writeHandle(KvDbHandle(0x2a));
  current.writeInt64(0);
  kvdbWriteUndoDifferences(recorded, ops, current);
  ops.setPosition(0);
  kvdbReplayUndoDifferences(ops, current);
  current.setPosition(0);
  EXPECT_EQ(current.readInt64(), int64_t(0x123456789abcdefLL));
  EXPECT_EQ(current.readString(), KvString(u"text"));
  uint8_t back[3] = {};
  current.readBytes(back, 3);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>({1, 2, 3}));
  const KvGeScale3d scale = current.readScale3d();
  EXPECT_EQ(scale.sz, 4.0);
  EXPECT_EQ(current.readHandle().value(), 0x2au);
  // Reading past what was written is an error, not a guess.
  current.setPosition(current.entryCount());
  EXPECT_EQ(errorRaisedBy([&] { current.readInt32(); }), eInvalidIndex);
}

TEST(UndoObjFiler, EachWriteStoresItsKindAndTheListReportsAnUndoFilerOfTheNewestFormat) {
  KvStaticRxObject<KvDbUndoObjFiler> list;
  using namespace KvDbUndoValueKind;
  list.writeBool(true);
  list.writeInt8(-1);
  list.writeUInt8(1);
  list.writeInt16(1);
  list.writeInt32(1);
  list.writeInt64(1);
  list.writeSoftOwnerRef(KvDbObjectId());
  list.writeHardOwnerRef(KvDbObjectId());
  list.writeSoftPointerRef(KvDbObjectId());
  list.writeHardPointerRef(KvDbObjectId());
  list.writeString(KvString(u"t"));
  list.writeRawInt32(7);
  list.writeThickness(1.5);
  list.writeHandle(KvDbHandle(1));
  list.writePoint2d(KvGePoint2d(1, 2));
  list.writePoint3d(KvGePoint3d(1, 2, 3));
  list.writeVector2d(KvGeVector2d(1, 0));
  list.writeExtrusion(KvGeVector3d(0, 0, 1));
  list.writeScale3d(KvGeScale3d(2, 2, 2));
  const int32_t kinds[] = {kBool,    kInt8,      kUInt8,     kInt16,       kInt32,
                           kInt64,   kSoftOwner, kHardOwner, kSoftPointer, kHardPointer,
                           kString,  kBytes,     kDouble,    kHandle,      kPoint2d,
                           kPoint3d, kVector2d,  kVector3d,  kScale3d};
  ASSERT_EQ(list.entryCount(), int32_t(std::size(kinds)));
  for (int32_t i = 0; i < list.entryCount(); ++i)
    EXPECT_EQ(list.kindAt(i), kinds[i]) << i;
  list.setPosition(0);
  EXPECT_TRUE(list.readBool());
  EXPECT_EQ(list.readInt8(), -1);
  EXPECT_EQ(list.filerKind(), KvDb::kUndoFiler);
  int32_t release = 0;
  EXPECT_EQ(list.dwgVersion(&release), KvDb::kDwgAC1032);
  EXPECT_EQ(release, 55);
  // Seeking moves nothing; the place is the entry position alone.
  list.seek(0, KvDb::kSeekFromStart);
  EXPECT_EQ(list.position(), 2);
  EXPECT_EQ(list.tell(), 0);
  // An entry put in at or before the position moves the position on; one after it does not.
  list.insertEntry(2, kInt32);
  EXPECT_EQ(list.position(), 3);
  list.insertEntry(5, kInt32);
  EXPECT_EQ(list.position(), 3);
  EXPECT_EQ(list.entryCount(), int32_t(std::size(kinds)) + 2);
  list.removeEntries(2, 1);
  EXPECT_EQ(list.entryCount(), int32_t(std::size(kinds)) + 1);
  EXPECT_EQ(list.kindAt(2), kUInt8);
}

TEST(UndoObjFiler, TheSwitchIsOff) { EXPECT_FALSE(kvdbIsDiffUndoEnabled()); }

}  // namespace

}  // namespace kvdbundoobjfilertest
