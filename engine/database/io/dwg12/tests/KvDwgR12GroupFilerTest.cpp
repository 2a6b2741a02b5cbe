// The group filer that serves a Release 12 DWG file's records to the DXF reading path: with a
// source it holds only the object being read, goes back within that object as the DXF reading
// needs, names each group's record by its file address and ends where the source ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KvDwgR12GroupFiler.h"
#include "KvError.h"

namespace kvdwgr12groupfilertest {

namespace {

// Circles at addresses 0x200, 0x210, ...: each one record of four groups.
class Circles : public R12GroupSource {
 public:
  explicit Circles(int count) : count_(count) {}
  bool more(R12GroupList& out) override {
    ++calls;
    if (made_ == count_) return false;
    out.beginRecord(0x200 + 0x10 * uint64_t(made_));
    out.addText(0, "CIRCLE");
    out.addText(8, "0");
    out.addReal(10, double(made_));
    out.addReal(40, 0.5 + made_);
    ++made_;
    return true;
  }
  int calls = 0;

 private:
  int count_;
  int made_ = 0;
};

R12GroupList headerRecord() {
  R12GroupList list;
  list.beginRecord(0x100);
  list.addText(0, "SECTION");
  list.addText(2, "ENTITIES");
  return list;
}

KvResult failureOf(const std::function<void()>& act) {
  try {
    act();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

}  // namespace

TEST(KvDwgR12GroupFiler, ServesEachRecordAsTheReadingReachesIt) {
  R12GroupList window = headerRecord();
  Circles source(1000);
  const KvSmartPtr<KvDwgR12GroupFiler> filer(
      new KvRxObjectImpl<KvDwgR12GroupFiler>(window, &source), kvAdopt);
  EXPECT_EQ(filer->nextGroupCode(), 0);
  EXPECT_EQ(filer->readStringValue(), KvString(u"SECTION"));
  EXPECT_EQ(filer->currentAddress(), 0x100u);
  EXPECT_EQ(filer->nextGroupCode(), 2);
  EXPECT_EQ(source.calls, 0);
  size_t largest = 0;
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(filer->nextGroupCode(), 0);
    EXPECT_EQ(filer->readStringValue(), KvString(u"CIRCLE"));
    EXPECT_EQ(filer->currentAddress(), 0x200u + 0x10u * unsigned(i));
    // The reading looks ahead for the end of the object, then goes back to its fields.
    const int64_t fields = filer->tell();
    while (!filer->atEndOfObject()) filer->nextGroupCode();
    filer->seek(fields, 0);
    ASSERT_EQ(filer->nextGroupCode(), 8);
    ASSERT_EQ(filer->nextGroupCode(), 10);
    EXPECT_EQ(filer->readDouble(), double(i));
    ASSERT_EQ(filer->nextGroupCode(), 40);
    EXPECT_EQ(filer->readDouble(), 0.5 + i);
    EXPECT_EQ(filer->currentAddress(), 0x200u + 0x10u * unsigned(i));
    largest = std::max(largest, window.size());
  }
  // The object in hand and the one looked at past its end, never the records read before.
  EXPECT_LE(largest, 8u);
  EXPECT_TRUE(filer->atEndOfObject());
  EXPECT_EQ(failureOf([&] { filer->nextGroupCode(); }), eEndOfFile);
  EXPECT_EQ(source.calls, 1001);
  // Positions count every group served.
  EXPECT_EQ(filer->tell(), int64_t(2 + 4 * 1000));
}

TEST(KvDwgR12GroupFiler, GoesBackWithinTheObjectsInHandOnly) {
  // Positions: 0-1 the header record, 2-5 the first circle, 6-9 the second, 10-13 the third.
  R12GroupList window = headerRecord();
  Circles source(3);
  const KvSmartPtr<KvDwgR12GroupFiler> filer(
      new KvRxObjectImpl<KvDwgR12GroupFiler>(window, &source), kvAdopt);
  filer->nextGroupCode();
  filer->nextGroupCode();
  filer->seek(0, 0);
  EXPECT_EQ(filer->nextGroupCode(), 0);
  EXPECT_EQ(filer->readStringValue(), KvString(u"SECTION"));
  for (int i = 1; i <= 9; ++i) filer->nextGroupCode();
  EXPECT_EQ(filer->readDouble(), 1.5);
  EXPECT_EQ(filer->currentAddress(), 0x210u);
  // The header went when the second circle came: the object before it is all that is kept.
  EXPECT_EQ(failureOf([&] { filer->seek(1, 0); }), eInvalidInput);
  filer->seek(6, 0);
  EXPECT_EQ(filer->nextGroupCode(), 0);
  EXPECT_EQ(filer->currentAddress(), 0x210u);
  for (int i = 7; i <= 10; ++i) filer->nextGroupCode();
  EXPECT_EQ(filer->currentAddress(), 0x220u);
  EXPECT_EQ(failureOf([&] { filer->seek(5, 0); }), eInvalidInput);
  EXPECT_EQ(failureOf([&] { filer->seek(6, 1); }), eInvalidInput);
  // Past the end: the source is asked to its end, the object in hand stays.
  EXPECT_EQ(failureOf([&] { filer->seek(1000, 0); }), eInvalidInput);
  EXPECT_EQ(source.calls, 4);
  filer->seek(10, 0);
  EXPECT_EQ(filer->nextGroupCode(), 0);
  EXPECT_EQ(filer->currentAddress(), 0x220u);
  EXPECT_EQ(filer->nextGroupCode(), 8);
  EXPECT_EQ(failureOf([&] { filer->seek(6, 0); }), eInvalidInput);
}

TEST(KvDwgR12GroupFiler, WithoutASourceTheListIsAllThereIs) {
  R12GroupList list = headerRecord();
  const KvSmartPtr<KvDwgR12GroupFiler> filer(new KvRxObjectImpl<KvDwgR12GroupFiler>(list),
                                             kvAdopt);
  EXPECT_EQ(filer->nextGroupCode(), 0);
  EXPECT_EQ(filer->nextGroupCode(), 2);
  EXPECT_TRUE(filer->atEndOfObject());
  EXPECT_EQ(failureOf([&] { filer->nextGroupCode(); }), eEndOfFile);
  EXPECT_EQ(list.size(), 2u);
  filer->seek(1, 0);
  EXPECT_EQ(filer->nextGroupCode(), 2);
}

}  // namespace kvdwgr12groupfilertest
