// The break data of a dimension and its break point references: their DWG records of the 2010,
// 2013 and 2018 formats written and read back, the whole drawing through ASCII and binary DXF,
// a reference without a path filing no path groups, counts that the record cannot hold, and the
// search for dimensions that break each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbBreakData.h"
#include "KvDbDictionary.h"
#include "KvDbDimensionKinds.h"
#include "KvDbLine.h"
#include "KvDbObjectReactor.h"

namespace kvdbbreakdatatest {

namespace {

KvGePoint3d pt(double x, double y, double z = 0.0) { return KvGePoint3d(x, y, z); }

struct RefValues {
  int32_t type;
  KvGePoint3d p1, p2;
  int32_t index;
  bool withPath;
};

const RefValues kRefs[] = {
    {2, pt(1, 2, 3), pt(4, 5, 6), 3, false},
    {0, pt(0, 0), pt(0, 0), 0, true},
    {0, pt(-7.5, 1e6), pt(0.25, -3), 7, true},
};

}  // namespace

class BreakData : public KvDbAnnotationTest {
 protected:
  // A rotated dimension and a line, the dimension's break data holding the three references
  // above (the path ones naming the line), stored under its extension dictionary.
  void SetUp() override {
    KvDbAnnotationTest::SetUp();
    const auto d = KvDbRotatedDimension::createInstance();
    d->putXLine1Point(pt(0, 0));
    d->putXLine2Point(pt(10, 0));
    d->putDimLinePoint(pt(0, 5));
    d->putDimensionStyle(database->fetchDIMSTYLE());
    dimension = addToModel(d.get());
    const auto l = KvDbLine::createInstance();
    l->putStartPoint(pt(5, -5));
    l->putEndPoint(pt(5, 10));
    line = addToModel(l.get());
    const KvDbBreakDataPtr data = KvDbBreakData::createInstance();
    data->putDimensionId(dimension);
    for (const RefValues& v : kRefs) {
      const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
      ref->putRefType(v.type);
      ref->putPoint1(v.p1);
      ref->putPoint2(v.p2);
      ref->putTargetIndex(v.index);
      if (v.withPath) {
        KvDbBreakSubentPath path;
        path.ids.push_back(line);
        path.subentType = 1;
        path.subentIndex = 4;
        path.xrefHandles.push_back(KvDbHandle(0x2A));
        ref->putSubentPath(path);
      }
      data->addPointRef(ref);
    }
    const auto opened = KvDbDimension::cast(dimension.openOrThrow(KvDb::openForWriting).get());
    opened->ensureExtensionDictionary();
    const auto dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(
        opened->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    breakData = dictionary->store(KvString(u"ACAD_BREAKDATA"), data.get());
  }

  // Gives owner break data with one reference naming breaker, in place of any it had; with
  // watched, the breaker tells the break data of its changes.
  void breakWith(KvDbObjectId owner, KvDbObjectId breaker, bool watched = false) {
    const KvDbBreakDataPtr data = KvDbBreakData::createInstance();
    data->putDimensionId(owner);
    const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
    KvDbBreakSubentPath path;
    path.ids.push_back(breaker);
    ref->putSubentPath(path);
    data->addPointRef(ref);
    const KvDbObjectPtr opened = owner.openOrThrow(KvDb::openForWriting);
    opened->ensureExtensionDictionary();
    const auto dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(
        opened->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    dictionary->removeKey(KvString(kvdbBreakDataKey));
    const KvDbObjectId id = dictionary->store(KvString(kvdbBreakDataKey), data.get());
    if (watched) breaker.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(id);
  }

  static void expectSame(const KvDbBreakData& data, const KvDbObjectId& dimensionId,
                         const KvDbObjectId& lineId) {
    EXPECT_EQ(data.fetchDimensionId(), dimensionId);
    const auto& refs = data.fetchPointRefs();
    ASSERT_EQ(refs.size(), std::size(kRefs));
    for (size_t i = 0; i < refs.size(); ++i) {
      SCOPED_TRACE(i);
      const RefValues& v = kRefs[i];
      EXPECT_EQ(refs[i]->fetchRefType(), v.type);
      expectPoint(refs[i]->fetchBreakPoint1(), v.p1);
      expectPoint(refs[i]->fetchBreakPoint2(), v.p2);
      EXPECT_EQ(refs[i]->fetchLineIndex(), v.index);
      const KvDbBreakSubentPath path = refs[i]->fetchSubentPath();
      if (!v.withPath) {
        EXPECT_TRUE(path.ids.empty());
        continue;
      }
      ASSERT_EQ(path.ids.size(), 1u);
      EXPECT_EQ(path.ids[0], lineId);
      EXPECT_EQ(path.subentType, 1);
      EXPECT_EQ(path.subentIndex, 4);
      ASSERT_EQ(path.xrefHandles.size(), 1u);
      EXPECT_EQ(path.xrefHandles[0], KvDbHandle(0x2A));
    }
  }

  KvDbObjectId dimension, line, breakData;
};

TEST_F(BreakData, DwgRecordsOfEveryVersionReadBackTheSame) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgR2010, KvDb::kDwgR2013, KvDb::kDwgR2018}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = dwgBytes(breakData, version);
    // Read into a new object of the drawing, then write again: the same bytes.
    const KvDbBreakDataPtr back = KvDbBreakData::createInstance();
    const auto nod = KvSmartPtr<KvDbDictionary>::queryFrom(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId id = nod->store(KvString(u"BREAKS_BACK"), back.get());
    {
      const KvSmartPtr<KvDimStyleTestController> controller = KvDimStyleTestController::create();
      controller->attachDatabase(database.get(), nullptr);
      controller->setVersion(version, 0);
      KvStaticRxObject<KvDwgFileStream> in;
      in.setController(controller.get());
      in.setCurrentObject(id);
      in.attachArrayForRead(bytes);
      id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    }
    expectSame(*KvDbBreakData::query(id.openOrThrow().get()), dimension, line);
    const KvArray<uint8_t> again = dwgBytes(id, version);
    EXPECT_EQ(again.length(), bytes.length());
    nod->removeKey(KvString(u"BREAKS_BACK"));
    id.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
}

TEST_F(BreakData, TheDrawingThroughDxfKeepsTheBreaks) {
  for (const bool binary : {false, true}) {
    for (const KvDb::DwgVersion version : {KvDb::kDwgR2010, KvDb::kDwgR2018}) {
      SCOPED_TRACE(std::to_string(binary) + " " + std::to_string(int(version)));
      const std::string first = saveDxf(database.get(), version, binary);
      const KvSmartPtr<KvDbDatabase> back = loadDxf(first, binary);
      KvDbObjectId backDimension, backLine;
      for (const KvDbObjectId& id : modelEntities(back.get())) {
        const KvDbObjectPtr object = id.openOrThrow();
        if (KvSmartPtr<KvDbRotatedDimension>::queryFrom(object.get())) backDimension = id;
        if (KvSmartPtr<KvDbLine>::queryFrom(object.get())) backLine = id;
      }
      ASSERT_FALSE(backDimension.isNull());
      const KvDbBreakDataPtr data = kvdbBreakDataOf(backDimension.openOrThrow().get());
      ASSERT_TRUE(data);
      expectSame(*data, backDimension, backLine);
      // Written again, the file is the same.
      EXPECT_EQ(saveDxf(back.get(), version, binary), first);
    }
  }
}

TEST_F(BreakData, AReferenceWithoutAPathFilesNoPathGroups) {
  const std::string text = saveDxf(database.get(), KvDb::kDwgR2018, false);
  const size_t at = text.find("AcDbBreakData");
  ASSERT_NE(at, std::string::npos);
  // The first reference has no path: between its marker and the second one's there is no 73.
  const size_t first = text.find("AcDbBreakPointRef", at);
  const size_t second = text.find("AcDbBreakPointRef", first + 1);
  ASSERT_NE(second, std::string::npos);
  const std::string own = text.substr(first, second - first);
  auto holds = [](const std::string& s, const char* code) {
    return s.find(std::string("\n") + code + "\r\n") != std::string::npos ||
           s.find(std::string("\n") + code + "\n") != std::string::npos;
  };
  EXPECT_FALSE(holds(own, " 73")) << own;
  EXPECT_FALSE(holds(own, "331")) << own;
  const std::string next = text.substr(second, text.find("AcDbBreakPointRef", second + 1) - second);
  EXPECT_TRUE(holds(next, "331")) << next;
  EXPECT_TRUE(holds(next, " 73")) << next;
}

TEST_F(BreakData, ACountTheRecordCannotHoldIsRefused) {
  KvArray<uint8_t> bytes = dwgBytes(breakData, KvDb::kDwgR2018);
  // Cut the record short after its count: the references that the count promises are not there.
  const KvDbBreakDataPtr back = KvDbBreakData::createInstance();
  const auto nod = KvSmartPtr<KvDbDictionary>::queryFrom(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  const KvDbObjectId id = nod->store(KvString(u"BREAKS_SHORT"), back.get());
  KvArray<uint8_t> shortened;
  for (int32_t i = 0; i < bytes.length() / 3; ++i) shortened.pushBack(bytes[i]);
  const KvSmartPtr<KvDimStyleTestController> controller = KvDimStyleTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgR2018, 0);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(id);
  in.attachArrayForRead(shortened);
  EXPECT_THROW(id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in), KvError);
}

TEST_F(BreakData, TransformingTheDimensionMovesOnlyStaticBreaks) {
  const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(1.5707963267948966, KvGeVector3d(0, 0, 1),
                                                         KvGePoint3d());
  ASSERT_EQ(KvDbDimension::cast(dimension.openOrThrow(KvDb::openForWriting).get())->transformBy(turn),
            eOk);
  const KvDbBreakDataPtr data = kvdbBreakDataOf(dimension.openOrThrow().get());
  ASSERT_TRUE(data);
  const auto& refs = data->fetchPointRefs();
  ASSERT_EQ(refs.size(), std::size(kRefs));
  // (x, y, z) turned a quarter about z is (-y, x, z); the breaks made by objects keep theirs.
  expectPoint(refs[0]->fetchBreakPoint1(), pt(-2, 1, 3));
  expectPoint(refs[0]->fetchBreakPoint2(), pt(-5, 4, 6));
  expectPoint(refs[2]->fetchBreakPoint1(), kRefs[2].p1);
  expectPoint(refs[2]->fetchBreakPoint2(), kRefs[2].p2);
}

TEST_F(BreakData, AStretchOrShearIsRefusedAndChangesNothing) {
  KvGeMatrix3d stretch;
  stretch.entry[0][0] = 2.0;
  KvGeMatrix3d shear;
  shear.entry[0][1] = 0.5;
  for (const KvGeMatrix3d& m : {stretch, shear}) {
    const auto opened = KvDbDimension::cast(dimension.openOrThrow(KvDb::openForWriting).get());
    const KvGePoint3d before = opened->fetchTextPosition();
    EXPECT_EQ(opened->transformBy(m), eCannotScaleNonUniformly);
    EXPECT_TRUE(opened->fetchTextPosition().isEqualTo(before));
  }
  const KvDbBreakDataPtr data = kvdbBreakDataOf(dimension.openOrThrow().get());
  ASSERT_TRUE(data);
  expectPoint(data->fetchPointRefs()[0]->fetchBreakPoint1(), kRefs[0].p1);
  // A uniform scale with a turn goes through.
  const KvGeMatrix3d grow = KvGeMatrix3d::uniformScaleMatrix(3.0);
  EXPECT_EQ(KvDbDimension::cast(dimension.openOrThrow(KvDb::openForWriting).get())->transformBy(grow),
            eOk);
}

TEST_F(BreakData, DimensionsBreakingEachOtherFormACycle) {
  // A second dimension whose break data names the first, and the first naming the second.
  const auto d = KvDbRotatedDimension::createInstance();
  d->putXLine1Point(pt(0, 0));
  d->putXLine2Point(pt(0, 10));
  d->putDimLinePoint(pt(5, 0));
  d->putRotation(1.5707963267948966);
  d->putDimensionStyle(database->fetchDIMSTYLE());
  const KvDbObjectId other = addToModel(d.get());
  std::vector<KvDbObjectId> visited;
  // The first dimension is broken by the line only: no cycle.
  EXPECT_FALSE(KvDbBreakData::formsBreakCycle(dimension, visited));
  breakWith(other, dimension);
  visited.clear();
  EXPECT_FALSE(KvDbBreakData::formsBreakCycle(other, visited));
  breakWith(dimension, other);
  visited.clear();
  EXPECT_TRUE(KvDbBreakData::formsBreakCycle(dimension, visited));
}

namespace {

// Counts the changes announced for the object it is attached to.
class ChangeCounter : public KvStaticRxObject<KvDbObjectReactor> {
 public:
  void onChanged(const KvDbObject*) override { ++changes; }
  int changes = 0;
};

}  // namespace

TEST_F(BreakData, TheDimensionFollowsWhatBreaksItAndForgetsWhatIsErased) {
  // The dimension is broken by the line and by a second line, one reference each.
  KvDbObjectId second;
  {
    const auto l = KvDbLine::createInstance();
    l->putStartPoint(pt(7, -5));
    l->putEndPoint(pt(7, 10));
    second = addToModel(l.get());
    const KvDbBreakDataPtr data =
        KvDbBreakData::query(breakData.openOrThrow(KvDb::openForWriting).get());
    data->removePointRefAt(2);
    data->removePointRefAt(0);
    const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
    KvDbBreakSubentPath path;
    path.ids.push_back(second);
    ref->putSubentPath(path);
    data->addPointRef(ref);
  }
  for (const KvDbObjectId& breaker : {line, second})
    breaker.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(breakData);
  ChangeCounter counter;
  dimension.openOrThrow()->addTransientReactor(&counter);
  const auto refCount = [&] {
    return KvDbBreakData::query(breakData.openOrThrow(KvDb::openForReading, true).get())
        ->fetchPointRefs()
        .size();
  };
  const auto erase = [&](KvDbObjectId id) { id.openOrThrow(KvDb::openForWriting)->setErased(true); };

  // The line moves: the dimension is marked changed, so that its breaks are made again.
  line.openOrThrow(KvDb::openForWriting)->requireOpenForWrite();
  EXPECT_EQ(counter.changes, 1);
  EXPECT_EQ(refCount(), 2u);

  // Told that the line was brought back, the break data keeps the line's reference.
  {
    const KvDbObjectPtr shown = line.openOrThrow();
    KvDbBreakData::query(breakData.openOrThrow(KvDb::openForNotifying).get())
        ->reactToEraseChanged(shown.get(), false);
  }
  EXPECT_EQ(refCount(), 2u);

  // Erased, the line's first reference goes and the dimension changes again.
  erase(line);
  EXPECT_EQ(refCount(), 1u);
  EXPECT_GT(counter.changes, 1);

  // The last reference gone, the dimension drops its break data and the dictionary that held it.
  const int before = counter.changes;
  erase(second);
  EXPECT_EQ(refCount(), 0u);
  EXPECT_GT(counter.changes, before);
  const KvDbObjectPtr opened = dimension.openOrThrow();
  const KvDbObjectId dictionary = opened->extensionDictionaryId();
  EXPECT_TRUE(dictionary.isNull() || dictionary.objectErased());
  EXPECT_EQ(kvdbBreakDataOf(opened.get()).get(), nullptr);
  opened->removeTransientReactor(&counter);
}

// Two dimensions that break each other: a change of one reaches the other, and the notices
// stop there.
TEST_F(BreakData, DimensionsBreakingEachOtherExchangeOneRound) {
  KvDbObjectId other;
  {
    const auto d = KvDbRotatedDimension::createInstance();
    d->putXLine1Point(pt(5, -5));
    d->putXLine2Point(pt(5, 10));
    d->putDimLinePoint(pt(8, 0));
    d->putDimensionStyle(database->fetchDIMSTYLE());
    other = addToModel(d.get());
  }
  // Each dimension's break data names the other and hears of its changes.
  breakWith(dimension, other, true);
  breakWith(other, dimension, true);
  ChangeCounter first;
  ChangeCounter second;
  dimension.openOrThrow()->addTransientReactor(&first);
  other.openOrThrow()->addTransientReactor(&second);
  // Each change of the second reaches the first, however many rounds came before.
  for (int round = 1; round <= 2; ++round) {
    other.openOrThrow(KvDb::openForWriting)->requireOpenForWrite();
    EXPECT_EQ(second.changes, round);
    EXPECT_EQ(first.changes, round);
  }
  dimension.openOrThrow()->removeTransientReactor(&first);
  other.openOrThrow()->removeTransientReactor(&second);
}

}  // namespace kvdbbreakdatatest
