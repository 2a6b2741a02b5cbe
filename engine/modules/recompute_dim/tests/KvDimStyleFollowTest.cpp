// Dimensions follow their style: a change of the style's variables rebuilds the block of every
// dimension on it, once per change, and of no other; joining or leaving the style's reactors,
// and reading a drawing, rebuild nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbDimensionRecomputePE.h"
#include "KvDbFileType.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDimBlockTestHelpers.h"
#include "KvMemoryStream.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimstylefollowtest {

namespace {

using namespace kvdimblocktesthelpers;

// Hands every request to the module's own extension and notes each block rebuild.
class CountingRecompute : public KvDbDimensionRecomputePE {
 public:
  void updateMeasurement(KvDbDimension* dimension) override { inner->updateMeasurement(dimension); }
  void recomputeDimBlock(KvDbDimension* dimension,
                         KvDbDimensionObjectContextData* contextData) override {
    rebuilt.push_back(KvDbObjectImpl::of(dimension)->id_);
    inner->recomputeDimBlock(dimension, contextData);
  }
  void formatDimensionText(KvDbDimension* dimension, KvString& text, double value,
                           const KvString& textOverride) override {
    inner->formatDimensionText(dimension, text, value, textOverride);
  }
  size_t rebuildsOf(KvDbObjectId id) const {
    return size_t(std::count(rebuilt.begin(), rebuilt.end(), id));
  }

  KvDbDimensionRecomputePE* inner = nullptr;
  std::vector<KvDbObjectId> rebuilt;
};

class DimStyleFollow : public KvRecomputeDimTest {
 protected:
  void SetUp() override {
    KvRecomputeDimTest::SetUp();
    KvRxClass* rotated = KvDbRotatedDimension::staticClass();
    original = rotated->getExtension(KvDbDimensionRecomputePE::staticClass());
    counter.inner = dynamic_cast<KvDbDimensionRecomputePE*>(original.get());
    ASSERT_NE(counter.inner, nullptr);
    rotated->addExtension(KvDbDimensionRecomputePE::staticClass(), &counter);
  }
  void TearDown() override {
    KvDbRotatedDimension::staticClass()->addExtension(KvDbDimensionRecomputePE::staticClass(),
                                                      original.get());
    counter.inner = nullptr;
    original = nullptr;
    KvRecomputeDimTest::TearDown();
  }

  KvDbObjectId addStyle(const KvChar* name) {
    const KvDbDimStyleTableRecordPtr style = KvDbDimStyleTableRecord::createInstance();
    style->putName(KvString(name));
    return KvDbSymbolTable::cast(database->dimStyleTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(style.get());
  }
  static KvDbDimStyleTableRecordPtr openStyle(KvDbObjectId id,
                                              KvDb::OpenMode mode = KvDb::openForWriting) {
    return KvDbDimStyleTableRecordPtr::fromObject(id.openOrThrow(mode).get());
  }
  static bool follows(KvDbObjectId style, KvDbObjectId dimension) {
    return openStyle(style, KvDb::openForReading)->hasPersistentReactor(dimension);
  }
  // A rotated dimension 10 long on its own row.
  KvDbObjectId addRow(int row) {
    const double y = 10.0 * row;
    return addRotated(KvGePoint3d(0, y, 0), KvGePoint3d(10, y, 0), KvGePoint3d(5, y + 4, 0), 0.0);
  }
  static KvDbObjectId styleOf(KvDbObjectId dimension) {
    return KvDbDimension::cast(dimension.openOrThrow().get())->fetchDimensionStyle();
  }
  KvSmartPtr<KvDbDatabase> reread(int32_t fileType) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    database->saveToStream(stream.get(), fileType, KvDb::kDwgAC1032, false, 16);
    stream->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    loaded->databaseImpl()->hostServices_ = &host;
    loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    return loaded;
  }
  static std::vector<KvDbObjectId> dimensionsIn(KvDbDatabase* drawing) {
    std::vector<KvDbObjectId> found;
    const KvDbBlockTableRecordPtr space = KvDbBlockTableRecordPtr::fromObject(
        drawing->modelSpaceBlockId().openOrThrow().get());
    for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
         id = space->nextEntityId(id))
      if (KvSmartPtr<KvDbDimension>::queryFrom(id.openOrThrow().get())) found.push_back(id);
    return found;
  }

  KvStaticRxObject<CountingRecompute> counter;
  KvRxObjectPtr original;
};

}  // namespace

TEST_F(DimStyleFollow, AChangeOfTheStylesVariablesRebuildsEveryDimensionOnItAndNoOther) {
  const KvDbObjectId standard = database->fetchDIMSTYLE();
  const KvDbObjectId other = addStyle(u"Other");
  std::vector<KvDbObjectId> onStandard;
  for (int row = 0; row < 3; ++row) onStandard.push_back(addRow(row));
  const KvDbObjectId moved = addRow(3);
  KvDbDimension::cast(moved.openOrThrow(KvDb::openForWriting).get())->putDimensionStyle(other);
  for (const KvDbObjectId id : onStandard) {
    EXPECT_TRUE(follows(standard, id));
    EXPECT_FALSE(follows(other, id));
    EXPECT_EQ(textOf(blockEntities(id)), "10.0000");
  }
  // Moved to the other style: it left the reactors of the first.
  EXPECT_FALSE(follows(standard, moved));
  EXPECT_TRUE(follows(other, moved));
  EXPECT_EQ(styleOf(moved), other);

  counter.rebuilt.clear();
  openStyle(standard)->putDimdec(2);
  for (const KvDbObjectId id : onStandard) {
    EXPECT_EQ(counter.rebuildsOf(id), 1u);
    EXPECT_EQ(textOf(blockEntities(id)), "10.00");
  }
  EXPECT_EQ(counter.rebuildsOf(moved), 0u);
  EXPECT_EQ(textOf(blockEntities(moved)), "10.0000");

  // A change of the other style that is not one of its variables: nothing to rebuild.
  counter.rebuilt.clear();
  openStyle(other)->putName(KvString(u"Renamed"));
  EXPECT_TRUE(counter.rebuilt.empty());

  // Its variables: only the dimension on it.
  openStyle(other)->putDimdec(1);
  EXPECT_EQ(counter.rebuilt, std::vector<KvDbObjectId>{moved});
  EXPECT_EQ(textOf(blockEntities(moved)), "10.0");
  EXPECT_EQ(textOf(blockEntities(onStandard.front())), "10.00");
}

TEST_F(DimStyleFollow, MakingManyDimensionsOnOneStyleRebuildsEachOnce) {
  const KvDbObjectId standard = database->fetchDIMSTYLE();
  constexpr size_t kCount = 2000;
  std::vector<KvDbObjectId> made;
  for (size_t i = 0; i < kCount; ++i) made.push_back(addRow(int(i)));
  // Each new dimension is built when it closes; its joining the style's reactors rebuilds none
  // of those before it.
  EXPECT_EQ(counter.rebuilt.size(), kCount);
  EXPECT_EQ(openStyle(standard, KvDb::openForReading)->persistentReactorIds().length(), int32_t(kCount));

  counter.rebuilt.clear();
  openStyle(standard)->putDimasz(0.25);
  ASSERT_EQ(counter.rebuilt.size(), kCount);
  std::vector<KvDbObjectId> rebuilt = counter.rebuilt;
  std::sort(rebuilt.begin(), rebuilt.end());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(rebuilt, made);
}

TEST_F(DimStyleFollow, AnErasedDimensionStopsFollowingItsStyle) {
  const KvDbObjectId standard = database->fetchDIMSTYLE();
  const KvDbObjectId kept = addRow(0);
  const KvDbObjectId gone = addRow(1);
  EXPECT_TRUE(follows(standard, gone));
  ASSERT_EQ(gone.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_FALSE(follows(standard, gone));
  EXPECT_TRUE(follows(standard, kept));

  counter.rebuilt.clear();
  openStyle(standard)->putDimdec(3);
  EXPECT_EQ(counter.rebuilt, std::vector<KvDbObjectId>{kept});
  EXPECT_EQ(textOf(blockEntities(kept)), "10.000");
}

TEST_F(DimStyleFollow, AChangedDimensionThatWasNotAmongItsStylesReactorsJoinsThem) {
  const KvDbObjectId standard = database->fetchDIMSTYLE();
  const KvDbObjectId id = addRow(0);
  // As a drawing from another producer may bring it: on the style, not among its reactors.
  openStyle(standard)->detachPersistentReactor(id);
  ASSERT_FALSE(follows(standard, id));
  counter.rebuilt.clear();
  openStyle(standard)->putDimdec(2);
  EXPECT_TRUE(counter.rebuilt.empty());
  // Opened for read it stays out; changed, it joins and is rebuilt on closing.
  KvDbDimension::cast(id.openOrThrow().get());
  EXPECT_FALSE(follows(standard, id));
  KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get())->putTextRotation(0.0);
  EXPECT_TRUE(follows(standard, id));
  EXPECT_EQ(textOf(blockEntities(id)), "10.00");
  counter.rebuilt.clear();
  openStyle(standard)->putDimdec(1);
  EXPECT_EQ(counter.rebuilt, std::vector<KvDbObjectId>{id});
  EXPECT_EQ(textOf(blockEntities(id)), "10.0");
}

TEST_F(DimStyleFollow, ReadingADrawingRebuildsNothingAndItsDimensionsStillFollowTheirStyle) {
  for (int row = 0; row < 3; ++row) addRow(row);
  for (const int32_t fileType : {int32_t(kFileTypeDwg), int32_t(kFileTypeAsciiDxf)}) {
    SCOPED_TRACE(fileType == kFileTypeDwg ? "DWG" : "DXF");
    counter.rebuilt.clear();
    const KvSmartPtr<KvDbDatabase> loaded = reread(fileType);
    EXPECT_TRUE(counter.rebuilt.empty());
    const std::vector<KvDbObjectId> dimensions = dimensionsIn(loaded.get());
    ASSERT_EQ(dimensions.size(), 3u);
    const KvDbObjectId style = styleOf(dimensions.front());
    for (const KvDbObjectId id : dimensions) EXPECT_TRUE(follows(style, id));
    openStyle(style)->putDimdec(2);
    EXPECT_EQ(counter.rebuilt.size(), 3u);
    for (const KvDbObjectId id : dimensions) EXPECT_EQ(textOf(blockEntities(id)), "10.00");
  }
}

}  // namespace kvdimstylefollowtest
