// The DIMASSOC object and its object-snap point references: their DWG and DXF records, the DXF
// reading's slots and failures, dropping references and the reactors it releases, and the audit
// of an association whose dimension is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbDimAssoc.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLine.h"

namespace kvdbdimassoctest {

namespace {

class DimAssocTest : public KvDbEntitiesTest {
 protected:
  KvDbObjectId addLine() {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    return add(line.get());
  }

  // Slot 0: an end point of the first line, carrying intersection data its type does not file;
  // slot 2: the intersection of both lines, with texts and a chained last reference.
  KvDbObjectId addAssociation(KvDbObjectId first, KvDbObjectId second, KvDbObjectId dimension) {
    const KvDbDimAssocPtr a = KvDbDimAssoc::createInstance();
    a->setDimensionId(dimension);
    a->setRotatedDimensionType(3);
    a->setTransSpaceFlag(true);
    const KvSmartPtr<KvDbOsnapPointRef> end = KvDbOsnapPointRef::createInstance();
    end->snapType = KvDbOsnapPointRef::kEndPoint;
    end->mainPath.ids = {first};
    end->mainPath.subentType = 1;
    end->mainPath.subentIndex = 7;
    end->intersectionPath.ids = {second};
    end->nearParameter = 0.25;
    end->snapPoint = KvGePoint3d(1, 2, 3);
    a->setPointRef(0, end.get());
    const KvSmartPtr<KvDbOsnapPointRef> cross = KvDbOsnapPointRef::createInstance();
    cross->snapType = KvDbOsnapPointRef::kIntersection;
    cross->mainPath.ids = {first};
    cross->mainPath.texts = {KvString(u"first text"), KvString(u"second")};
    cross->intersectionPath.ids = {second};
    cross->intersectionPath.subentType = 2;
    cross->intersectionPath.subentIndex = -4;
    cross->snapPoint = KvGePoint3d(-1, 0.5, 0);
    const KvSmartPtr<KvDbOsnapPointRef> last = KvDbOsnapPointRef::createInstance();
    last->snapType = 2;
    last->mainPath.ids = {second};
    last->snapPoint = KvGePoint3d(9, 8, 7);
    cross->setLastPointRef(last.get());
    a->setPointRef(2, cross.get());
    return database->addObject(a.get());
  }

  static void expectSamePath(const KvDbPointRefPath& a, const KvDbPointRefPath& b) {
    ASSERT_EQ(a.ids.size(), b.ids.size());
    for (size_t i = 0; i < a.ids.size(); ++i)
      EXPECT_EQ(a.ids[i].handleValue(), b.ids[i].handleValue());
    EXPECT_EQ(a.subentType, b.subentType);
    EXPECT_EQ(a.subentIndex, b.subentIndex);
    EXPECT_EQ(a.texts, b.texts);
  }

  static void expectSameRef(const KvDbOsnapPointRef& a, const KvDbOsnapPointRef& b) {
    EXPECT_EQ(a.snapType, b.snapType);
    expectSamePath(a.mainPath, b.mainPath);
    if (a.filesIntersection())
      expectSamePath(a.intersectionPath, b.intersectionPath);
    else
      // Only intersections file their second path.
      EXPECT_TRUE(b.intersectionPath.ids.empty());
    EXPECT_EQ(a.nearParameter, b.nearParameter);
    expectPoint(a.snapPoint, b.snapPoint);
    ASSERT_EQ(a.lastPointRef().get() != nullptr, b.lastPointRef().get() != nullptr);
    if (a.lastPointRef()) expectSameRef(*a.lastPointRef(), *b.lastPointRef());
  }

  static void expectSame(const KvDbDimAssoc& a, const KvDbDimAssoc& b) {
    EXPECT_EQ(a.dimensionId().handleValue(), b.dimensionId().handleValue());
    EXPECT_EQ(a.rotatedDimensionType(), b.rotatedDimensionType());
    EXPECT_EQ(a.transSpaceFlag(), b.transSpaceFlag());
    for (int32_t i = 0; i < KvDbDimAssoc::kSlotCount; ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(a.pointRef(i).get() != nullptr, b.pointRef(i).get() != nullptr);
      if (a.pointRef(i)) expectSameRef(*a.pointRef(i), *b.pointRef(i));
    }
  }
};

}  // namespace

TEST_F(DimAssocTest, ComesBackEqualFromDwgAndDxfOfEveryVersionThatHoldsIt) {
  const KvDbObjectId first = addLine(), second = addLine(), dimension = addLine();
  const KvDbObjectId id = addAssociation(first, second, dimension);
  const KvDbDimAssocPtr original = KvDbDimAssoc::cast(id.openOrThrow().get());
  for (const KvDb::DwgVersion version :
       {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvDbDimAssocPtr fromDwg =
        KvDbDimAssoc::cast(readDwg(KvDbDimAssoc::staticClass(), bytes, version).openOrThrow().get());
    expectSame(*original, *fromDwg);
    for (const bool binary : {false, true}) {
      const std::string text = writeDxf(id, version, binary);
      if (!binary) {
        const Groups groups = dxfGroups(text);
        EXPECT_EQ(groupValue(groups, 90), "5");
        EXPECT_EQ(groupValue(groups, 75), "0");
      }
      // The drawing read into outlives what is read from it.
      const KvSmartPtr<KvDbDatabase> into = newDatabase();
      const KvDbDimAssocPtr fromDxf =
          KvDbDimAssoc::query(loadDxf(into.get(), text, version, binary).get());
      ASSERT_NE(fromDxf.get(), nullptr);
      expectSame(*original, *fromDxf);
    }
  }
  // An empty association files no references.
  const KvDbObjectId empty = database->addObject(KvDbDimAssoc::createInstance().get());
  const Groups groups = dxfGroups(writeDxf(empty, KvDb::kDwgAC1032));
  EXPECT_EQ(groupValue(groups, 90), "0");
  EXPECT_FALSE(hasGroup(groups, 1));
  const KvDbDimAssocPtr back = KvDbDimAssoc::cast(
      readDwg(KvDbDimAssoc::staticClass(), writeDwg(empty, KvDb::kDwgAC1032), KvDb::kDwgAC1032)
          .openOrThrow()
          .get());
  for (int32_t i = 0; i < KvDbDimAssoc::kSlotCount; ++i) EXPECT_EQ(back->pointRef(i).get(), nullptr);
  EXPECT_EQ(back->rotatedDimensionType(), 1);
}

TEST_F(DimAssocTest, DxfReferencesFillTheSlotsOfThePresenceFlags) {
  const std::string ref = "  1\nAcDbOsnapPointRef\n 72\n1\n 40\n0.5\n 10\n1\n 20\n2\n 30\n3\n 75\n0\n";
  const struct {
    const char* what;
    std::string groups;
    KvResult result;
    std::vector<int32_t> filled;
  } cases[] = {
      {"two references for slots 0 and 2", " 90\n5\n" + ref + ref, eOk, {0, 2}},
      {"a third one finds no slot", " 90\n5\n" + ref + ref + ref, eInvalidInput, {0, 2}},
      {"a reference before the flags", ref + " 90\n5\n", eInvalidInput, {}},
      {"a reference group before any reference", " 90\n1\n 72\n1\n", eInvalidInput, {}},
      {"another kind of reference", " 90\n1\n  1\nAcDbOtherRef\n", eInvalidInput, {}},
      // The chained reference's groups belong to the reference that announced it.
      {"a chained reference",
       " 90\n2\n  1\nAcDbOsnapPointRef\n 72\n1\n 75\n1\n  1\nAcDbOsnapPointRef\n 72\n2\n 75\n0\n",
       eOk,
       {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text =
        "100\nAcDbDimAssoc\n330\n0\n" + c.groups + "  0\nEOF\n";
    const KvDbDimAssocPtr a = KvDbDimAssoc::createInstance();
    const KvDbObjectId id = database->addObject(a.get());
    (void)id;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(loader.get());
    EXPECT_EQ(a->KvDbDimAssoc::readDxfFields(*filer), c.result);
    std::vector<int32_t> filled;
    for (int32_t i = 0; i < KvDbDimAssoc::kSlotCount; ++i)
      if (a->pointRef(i)) filled.push_back(i);
    EXPECT_EQ(filled, c.filled);
    if (std::string(c.what) == "a chained reference") {
      ASSERT_NE(a->pointRef(1)->lastPointRef().get(), nullptr);
      EXPECT_EQ(a->pointRef(1)->lastPointRef()->snapType, 2);
    }
  }
}

TEST_F(DimAssocTest, DroppingAReferenceReleasesOnlyObjectsNoOtherSlotNames) {
  const KvDbObjectId first = addLine(), second = addLine();
  const KvDbObjectId id = addAssociation(first, second, KvDbObjectId());
  for (const KvDbObjectId watched : {first, second})
    watched.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(id);
  const KvDbDimAssocPtr a = KvDbDimAssoc::cast(id.openOrThrow(KvDb::openForWriting).get());
  EXPECT_EQ(a->collectReferencedIds(), (std::vector<KvDbObjectId>{first, second}));
  EXPECT_EQ(a->dropPointRef(4), eInvalidIndex);
  EXPECT_EQ(a->dropPointRef(-1), eInvalidIndex);
  // Slot 0 names the first line too: it keeps watching; the second line, first of slot 2's
  // intersection path and of no other slot's paths once slot 0 lets go of its own, stops.
  ASSERT_EQ(a->dropPointRef(2), eOk);
  EXPECT_TRUE(second.openOrThrow()->hasPersistentReactor(id));
  a->pointRef(0)->intersectionPath.ids.clear();
  const KvDbObjectId again = addAssociation(first, second, KvDbObjectId());
  (void)again;
  a->setPointRef(2, KvDbDimAssoc::cast(again.openOrThrow().get())->pointRef(2).get());
  ASSERT_EQ(a->dropPointRef(2), eOk);
  EXPECT_EQ(a->pointRef(2).get(), nullptr);
  EXPECT_TRUE(first.openOrThrow()->hasPersistentReactor(id));
  EXPECT_FALSE(second.openOrThrow()->hasPersistentReactor(id));
  ASSERT_EQ(a->dropPointRef(0), eOk);
  EXPECT_FALSE(first.openOrThrow()->hasPersistentReactor(id));
  EXPECT_EQ(a->dropPointRef(3), eOk);
}

// A copy keeps the references whose objects the copy takes along and drops the others, leaving
// the source and its objects as they were.
TEST_F(DimAssocTest, ACopyDropsTheReferencesToObjectsOutsideIt) {
  const KvDbObjectId first = addLine(), second = addLine();
  const KvDbObjectId id = addAssociation(first, second, KvDbObjectId());
  first.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(id);
  const struct {
    std::vector<KvDbObjectId> copied;
    std::vector<int32_t> kept;
  } cases[] = {
      {{first, second}, {0, 2}},
      // The copy is made through the filed form: slot 0's intersection path, which its type
      // does not file, names nothing in the copy; slot 2 names the second line and goes.
      {{first}, {0}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copied.size());
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), database.get(),
                                            KvDbCloneContext::kDeepCopy);
    for (const KvDbObjectId& object : c.copied)
      map.record(KvDbCloneIdPair{object, object, true, false, false});
    const KvDbObjectPtr owner = database->modelSpaceBlockId().openOrThrow();
    const KvDbObjectPtr copy = id.openOrThrow()->copyDeep(owner.get(), map, true);
    const KvDbDimAssocPtr a = KvDbDimAssoc::query(copy.get());
    ASSERT_NE(a.get(), nullptr);
    std::vector<int32_t> kept;
    for (int32_t i = 0; i < KvDbDimAssoc::kSlotCount; ++i)
      if (a->pointRef(i)) kept.push_back(i);
    EXPECT_EQ(kept, c.kept);
    const KvDbDimAssocPtr source = KvDbDimAssoc::cast(id.openOrThrow().get());
    EXPECT_NE(source->pointRef(0).get(), nullptr);
    EXPECT_NE(source->pointRef(2).get(), nullptr);
    EXPECT_TRUE(first.openOrThrow()->hasPersistentReactor(id));
  }
}

TEST_F(DimAssocTest, TheAuditRemovesAnAssociationWithoutDimensionAndItsReactors) {
  const KvDbObjectId first = addLine(), second = addLine();
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    const KvDbObjectId id = addAssociation(first, second, KvDbObjectId());
    first.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(id);
    KvRecordingAudit audit;
    audit.setFixErrors(fixing);
    id.openOrThrow(fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(audit);
    EXPECT_EQ(audit.errors, (std::vector<std::string>{"Dimension Id (0)|Invalid|Removed"}));
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), fixing ? 1 : 0);
    EXPECT_EQ(id.objectErased(), fixing);
    EXPECT_EQ(first.openOrThrow()->hasPersistentReactor(id), !fixing);
  }
  // A dimension that opens: nothing to report.
  const KvDbObjectId id = addAssociation(first, second, second);
  KvRecordingAudit audit;
  audit.setFixErrors(true);
  id.openOrThrow(KvDb::openForWriting)->auditObject(audit);
  EXPECT_TRUE(audit.errors.empty());
}

TEST_F(DimAssocTest, AChainOfLastReferencesBeyondTheBoundIsRefused) {
  const KvDbDimAssocPtr a = KvDbDimAssoc::createInstance();
  const KvSmartPtr<KvDbOsnapPointRef> head = KvDbOsnapPointRef::createInstance();
  KvDbOsnapPointRef* tail = head.get();
  for (int32_t i = 1; i < KvDbOsnapPointRef::kMaxChainDepth + 1; ++i) {
    const KvSmartPtr<KvDbOsnapPointRef> next = KvDbOsnapPointRef::createInstance();
    tail->setLastPointRef(next.get());
    tail = next.get();
  }
  a->setPointRef(0, head.get());
  const KvDbObjectId id = database->addObject(a.get());
  a->downgradeToRead();
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
  EXPECT_THROW(readDwg(KvDbDimAssoc::staticClass(), bytes, KvDb::kDwgAC1032), KvError);
  // One short of the bound reads back whole.
  tail = head.get();
  for (int32_t i = 1; i < KvDbOsnapPointRef::kMaxChainDepth; ++i) tail = tail->lastPointRef().get();
  tail->setLastPointRef(nullptr);
  const KvDbDimAssocPtr back = KvDbDimAssoc::cast(
      readDwg(KvDbDimAssoc::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032)
          .openOrThrow()
          .get());
  int32_t depth = 0;
  for (const KvDbOsnapPointRef* r = back->pointRef(0).get(); r; r = r->lastPointRef().get()) ++depth;
  EXPECT_EQ(depth, KvDbOsnapPointRef::kMaxChainDepth);
}

}  // namespace kvdbdimassoctest
