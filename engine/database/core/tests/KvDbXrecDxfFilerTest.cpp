#include "KvDbXrecDxfFiler.h"

#include <gtest/gtest.h>

#include "KvDbTestObjects.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvTestSupport.h"

namespace kvdbxrecdxffilertest {

namespace {

class XrecDxfFiler : public KvDbObjectModel {
 protected:
  void SetUp() override {
    KvDbObjectModel::SetUp();
    KvResBuf::registerClass();
  }
  void TearDown() override {
    database = nullptr;
    KvResBuf::unregisterClass();
    KvDbObjectModel::TearDown();
  }
  // A new xrecord resident in the database and open for write.
  KvSmartPtr<KvDbXrecord> make() {
    KvSmartPtr<KvDbXrecord> x(static_cast<KvDbXrecord*>(KvDbXrecord::newInstance().detach()),
                              kvAdopt);
    database->addObject(x.get());
    return x;
  }
  // The group codes of the xrecord's data in order.
  std::vector<int> codesOf(const KvDbXrecord& x) {
    std::vector<int> codes;
    for (KvResBufPtr b = x.dataChain(database.get()); b; b = b->nextInChain())
      codes.push_back(b->groupCode());
    return codes;
  }
};

}  // namespace

TEST_F(XrecDxfFiler, WrittenGroupsReachTheXrecordAfterItsDataWhenTheFilerGoes) {
  const KvSmartPtr<KvDbXrecord> x = make();
  const KvResBufPtr held = KvResBuf::createWithString(1, u"kept");
  ASSERT_EQ(x->storeResBufChain(held.get(), database.get()), eOk);
  {
    const auto filer = KvDbXrecDxfFiler::createOverXrecord(x.get(), database.get());
    filer->writeInt16(70, 3);
    filer->writePoint3d(10, KvGePoint3d(1, 2, 3));
    filer->writeAngle(50, 1.5);
    // Nothing reaches the xrecord while the filer lives.
    EXPECT_EQ(codesOf(*x), (std::vector<int>{1}));
  }
  EXPECT_EQ(codesOf(*x), (std::vector<int>{1, 70, 10, 50}));

  const auto reader = KvDbXrecDxfFiler::createOverXrecord(x.get(), database.get());
  ASSERT_EQ(reader->nextGroupCode(), 1);
  KvString text;
  reader->readString(text);
  EXPECT_EQ(text, KvString(u"kept"));
  ASSERT_EQ(reader->nextGroupCode(), 70);
  EXPECT_EQ(reader->readInt16(), 3);
  ASSERT_EQ(reader->nextGroupCode(), 10);
  KvGePoint3d point;
  reader->readPoint3d(point);
  EXPECT_EQ(point, KvGePoint3d(1, 2, 3));
  ASSERT_EQ(reader->nextGroupCode(), 50);
  // Angles go unconverted, in radians both ways.
  EXPECT_EQ(reader->readAngle(), 1.5);
  EXPECT_TRUE(reader->atSubclassDataEnd());
}

TEST_F(XrecDxfFiler, AFilerThatOnlyReadsLeavesTheXrecordAsItWas) {
  const KvSmartPtr<KvDbXrecord> x = make();
  const KvResBufPtr held = KvResBuf::createWithInt16(70, 9);
  ASSERT_EQ(x->storeResBufChain(held.get(), database.get()), eOk);
  {
    const auto filer = KvDbXrecDxfFiler::createOverXrecord(x.get(), database.get());
    ASSERT_EQ(filer->nextGroupCode(), 70);
  }
  EXPECT_EQ(codesOf(*x), (std::vector<int>{70}));
}

TEST_F(XrecDxfFiler, OneItemCanBePushedBackButNotTwoInARow) {
  const KvSmartPtr<KvDbXrecord> x = make();
  const KvResBufPtr held = KvResBuf::createWithInt16(70, 9);
  held->linkNext(KvResBuf::createWithReal(40, 2.5).get());
  ASSERT_EQ(x->storeResBufChain(held.get(), database.get()), eOk);
  const auto filer = KvDbXrecDxfFiler::createOverXrecord(x.get(), database.get());
  ASSERT_EQ(filer->nextGroupCode(), 70);
  filer->pushBackItem();
  EXPECT_FALSE(filer->atSubclassDataEnd());
  EXPECT_EQ(errorRaisedBy([&] { filer->pushBackItem(); }), eNotApplicable);
  EXPECT_EQ(filer->nextGroupCode(), 70);
  EXPECT_EQ(filer->readInt16(), 9);
  ASSERT_EQ(filer->nextGroupCode(), 40);
  filer->pushBackItem();
  EXPECT_EQ(filer->nextGroupCode(), 40);
}

// A filer over an xrecord files as the newest drawing file does, whatever the drawing's version:
// version 33 of maintenance release 55, with no controller.
TEST_F(XrecDxfFiler, FilesAsTheNewestVersionWithoutAController) {
  const KvSmartPtr<KvDbXrecord> x = make();
  const auto filer = KvDbXrecDxfFiler::createOverXrecord(x.get(), database.get());
  int32_t maintenance = -1;
  EXPECT_EQ(filer->dwgVersion(&maintenance), KvDb::kDwgAC1032);
  EXPECT_EQ(maintenance, 55);
  EXPECT_EQ(filer->controller(), nullptr);
  EXPECT_EQ(filer->database(), database.get());
}

}  // namespace kvdbxrecdxffilertest
