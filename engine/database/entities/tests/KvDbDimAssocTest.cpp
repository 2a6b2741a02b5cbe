// The DIMASSOC object and its object-snap point references: their DWG and DXF records, the DXF
// reading's slots and failures, dropping references and the reactors it releases, and the audit
// of an association whose dimension is missing; a reference's point found again from the current
// geometry through its path.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAnnotationTestSupport.h"
#include "KvDbArc.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDimAssoc.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfLoader.h"
#include "KvDbEllipse.h"
#include "KvDbEntity.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEvalWatcherPE.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLine.h"
#include "KvDbPoint.h"
#include "KvDbPointRef.h"
#include "KvDbViewport.h"
#include "KvDwgFileStream.h"
#include "KvGePoint3d.h"
#include "KvMemoryStream.h"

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

namespace {

std::string hexOf(KvDbObjectId id) { return std::string(id.handleValue().toHexText().toAnsi()); }

// The codes of the groups, in order.
std::vector<int> codesOf(const std::vector<std::pair<int, std::string>>& groups) {
  std::vector<int> codes;
  for (const auto& g : groups) codes.push_back(g.first);
  return codes;
}

}  // namespace

// Every group of the association's own record and of each reference, in the order filed, with
// the groups that only some references carry.
TEST_F(DimAssocTest, DxfGroupsComeInTheirOrderAndOnlyWhereTheirConditionHolds) {
  const KvDbObjectId first = addLine(), second = addLine(), dimension = addLine();
  const KvDbObjectId id = addAssociation(first, second, dimension);
  const Groups head = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, "AcDbDimAssoc");
  const Groups expectedHead = {{100, "AcDbDimAssoc"}, {330, hexOf(dimension)}, {90, "5"},
                               {70, "1"},           {71, "3"}};
  ASSERT_GE(head.size(), expectedHead.size());
  EXPECT_EQ(Groups(head.begin(), head.begin() + 5), expectedHead);

  const std::vector<int> point = {40, 10, 20, 30};
  const auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const struct {
    const char* what;
    int32_t snapType;
    bool mainIds;
    bool intersectionIds;
    bool last;
    std::vector<int> codes;
  } cases[] = {
      {"an end point files no intersection path", 1, true, true, false,
       join({{1, 72, 331, 73, 91, 301}, point, {75}})},
      {"a main path without ids files none of its groups", 1, false, false, false,
       join({{1, 72}, point, {75}})},
      {"an intersection files both paths", 6, true, true, false,
       join({{1, 72, 331, 73, 91, 301}, point, {332, 74, 92, 302, 75}})},
      {"an apparent intersection files both paths", 11, true, true, false,
       join({{1, 72, 331, 73, 91, 301}, point, {332, 74, 92, 302, 75}})},
      {"an intersection path without ids files nothing", 11, true, false, false,
       join({{1, 72, 331, 73, 91, 301}, point, {75}})},
      {"a last reference follows from its own group 1", 2, false, false, true,
       join({{1, 72}, point, {75}, {1, 72}, point, {75}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbDimAssocPtr a = KvDbDimAssoc::createInstance();
    const KvSmartPtr<KvDbOsnapPointRef> ref = KvDbOsnapPointRef::createInstance();
    ref->snapType = c.snapType;
    if (c.mainIds) ref->mainPath.ids = {first};
    ref->mainPath.subentType = 4;
    ref->mainPath.subentIndex = 70000;
    ref->mainPath.texts = {KvString(u"main")};
    if (c.intersectionIds) ref->intersectionPath.ids = {second};
    ref->intersectionPath.subentType = 5;
    ref->intersectionPath.subentIndex = -3;
    ref->intersectionPath.texts = {KvString(u"other")};
    ref->nearParameter = 0.125;
    ref->snapPoint = KvGePoint3d(1.5, -2, 4);
    if (c.last) {
      const KvSmartPtr<KvDbOsnapPointRef> last = KvDbOsnapPointRef::createInstance();
      last->snapType = 13;
      ref->setLastPointRef(last.get());
    }
    a->setPointRef(3, ref.get());
    const KvDbObjectId one = database->addObject(a.get());
    a->downgradeToRead();
    const Groups all = dxfGroups(writeDxf(one, KvDb::kDwgAC1032), 100, "AcDbDimAssoc");
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(groupValue(all, 90), "8");
    const Groups groups(all.begin() + 5, all.end());
    EXPECT_EQ(codesOf(groups), c.codes);
    const auto valueOf = [&](int code, size_t nth = 0) {
      for (const auto& g : groups)
        if (g.first == code && nth-- == 0) return g.second;
      return std::string();
    };
    EXPECT_EQ(valueOf(1), "AcDbOsnapPointRef");
    EXPECT_EQ(valueOf(72), std::to_string(c.snapType));
    EXPECT_DOUBLE_EQ(std::stod(valueOf(40)), 0.125);
    EXPECT_DOUBLE_EQ(std::stod(valueOf(10)), 1.5);
    EXPECT_DOUBLE_EQ(std::stod(valueOf(20)), -2.0);
    EXPECT_DOUBLE_EQ(std::stod(valueOf(30)), 4.0);
    EXPECT_EQ(valueOf(75), c.last ? "1" : "0");
    if (c.last) {
      EXPECT_EQ(valueOf(1, 1), "AcDbOsnapPointRef");
      EXPECT_EQ(valueOf(72, 1), "13");
      EXPECT_EQ(valueOf(75, 1), "0");
    }
    if (c.mainIds) {
      EXPECT_EQ(valueOf(331), hexOf(first));
      EXPECT_EQ(valueOf(73), "4");
      EXPECT_EQ(valueOf(91), "70000");
      EXPECT_EQ(valueOf(301), "main");
    }
    if (hasGroup(groups, 332)) {
      EXPECT_EQ(valueOf(332), hexOf(second));
      EXPECT_EQ(valueOf(74), "5");
      EXPECT_EQ(valueOf(92), "-3");
      EXPECT_EQ(valueOf(302), "other");
    }
  }
}

// Each group the reader knows lands in its own field; the association's groups are taken
// anywhere in the record, and groups it does not know are passed over.
TEST_F(DimAssocTest, DxfGroupsAreReadIntoTheirFields) {
  const std::string ref = "  1\nAcDbOsnapPointRef\n";
  using Check = std::function<bool(const KvDbDimAssoc&)>;
  const auto refOf = [](const KvDbDimAssoc& a) { return a.pointRef(0); };
  const struct {
    const char* what;
    std::string groups;
    Check check;
  } cases[] = {
      {"70 other than 0 sets the trans-space flag", " 70\n5\n",
       [](const KvDbDimAssoc& a) { return a.transSpaceFlag(); }},
      {"70 of 0 clears it", " 70\n1\n 70\n0\n",
       [](const KvDbDimAssoc& a) { return !a.transSpaceFlag(); }},
      {"71 is kept in 8 bits", " 71\n300\n",
       [](const KvDbDimAssoc& a) { return a.rotatedDimensionType() == 44; }},
      {"330 after the references", " 90\n1\n" + ref + "330\n0\n 71\n2\n",
       [](const KvDbDimAssoc& a) { return a.rotatedDimensionType() == 2 && a.pointRef(0); }},
      {"72 the snap type", " 90\n1\n" + ref + " 72\n9\n",
       [=](const KvDbDimAssoc& a) { return refOf(a)->snapType == 9; }},
      {"40 the near parameter", " 90\n1\n" + ref + " 40\n2.5\n",
       [=](const KvDbDimAssoc& a) { return refOf(a)->nearParameter == 2.5; }},
      {"10 the snap point", " 90\n1\n" + ref + " 10\n1\n 20\n2\n 30\n3\n",
       [=](const KvDbDimAssoc& a) { return refOf(a)->snapPoint == KvGePoint3d(1, 2, 3); }},
      {"73 and 91 the main path, 74 and 92 the intersection path",
       " 90\n1\n" + ref + " 73\n3\n 91\n100000\n 74\n-2\n 92\n-100000\n",
       [=](const KvDbDimAssoc& a) {
         const auto r = refOf(a);
         return r->mainPath.subentType == 3 && r->mainPath.subentIndex == 100000 &&
                r->intersectionPath.subentType == -2 && r->intersectionPath.subentIndex == -100000;
       }},
      {"301 and 302 append texts to their paths",
       " 90\n1\n" + ref + "301\na\n302\nb\n301\nc\n",
       [=](const KvDbDimAssoc& a) {
         const auto r = refOf(a);
         return r->mainPath.texts == std::vector<KvString>{KvString(u"a"), KvString(u"c")} &&
                r->intersectionPath.texts == std::vector<KvString>{KvString(u"b")};
       }},
      {"331 and 332 append ids to their paths", " 90\n1\n" + ref + "331\n0\n332\n0\n332\n0\n",
       [=](const KvDbDimAssoc& a) {
         const auto r = refOf(a);
         return r->mainPath.ids.size() == 1 && r->intersectionPath.ids.size() == 2;
       }},
      {"75 of 0 makes no last reference", " 90\n1\n" + ref + " 75\n0\n",
       [=](const KvDbDimAssoc& a) { return !refOf(a)->lastPointRef(); }},
      {"an unknown group is passed over", " 90\n1\n" + ref + " 62\n5\n 72\n4\n",
       [=](const KvDbDimAssoc& a) { return refOf(a)->snapType == 4; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "100\nAcDbDimAssoc\n" + c.groups + "  0\nEOF\n";
    const KvDbDimAssocPtr a = KvDbDimAssoc::createInstance();
    database->addObject(a.get());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbAsciiDxfFilerImpl::createInstance().get();
    filer->setController(loader.get());
    ASSERT_EQ(a->KvDbDimAssoc::readDxfFields(*filer), eOk);
    EXPECT_TRUE(c.check(*a));
  }
}

// The DWG form of a reference, item by item: read back in the order and the types it is filed
// with, for the snap types that do and do not file an intersection path.
TEST_F(DimAssocTest, DwgItemsOfAReferenceComeInTheirOrder) {
  const KvDbObjectId first = addLine(), second = addLine();
  for (const int32_t type : {1, 6, 11, 12}) {
    SCOPED_TRACE(type);
    const bool intersection = type == 6 || type == 11;
    const KvSmartPtr<KvDbOsnapPointRef> ref = KvDbOsnapPointRef::createInstance();
    ref->snapType = type;
    ref->mainPath.ids = {first, second};
    ref->mainPath.subentType = 2;
    ref->mainPath.subentIndex = 9;
    ref->mainPath.texts = {KvString(u"t")};
    ref->intersectionPath.ids = {second};
    ref->intersectionPath.subentType = 3;
    ref->intersectionPath.subentIndex = -1;
    ref->nearParameter = 0.75;
    ref->snapPoint = KvGePoint3d(4, 5, 6);
    const KvSmartPtr<KvDbOsnapPointRef> last = KvDbOsnapPointRef::createInstance();
    last->snapType = 3;
    ref->setLastPointRef(last.get());

    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(KvDb::kDwgAC1015, 0);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    ref->writeDwgFields(out);
    out.finishWrite();

    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    const auto expectPath = [&](const std::vector<KvDbObjectId>& ids, int32_t type, int32_t marker,
                                size_t texts) {
      ASSERT_EQ(in.readInt32(), int32_t(ids.size()));
      for (const KvDbObjectId& id : ids) {
        KvDbObjectId read;
        in.readSoftPointerRef(read);
        EXPECT_EQ(read, id);
      }
      EXPECT_EQ(in.readInt32(), type);
      EXPECT_EQ(in.readInt32(), marker);
      ASSERT_EQ(in.readInt32(), int32_t(texts));
      for (size_t i = 0; i < texts; ++i) EXPECT_EQ(in.readString(), KvString(u"t"));
    };
    EXPECT_EQ(in.readString(), KvString(u"AcDbOsnapPointRef"));
    EXPECT_EQ(in.readUInt8(), uint8_t(type));
    expectPath({first, second}, 2, 9, 1);
    EXPECT_EQ(in.readDouble(), 0.75);
    expectPoint(in.readPoint3d(), KvGePoint3d(4, 5, 6));
    if (intersection) expectPath({second}, 3, -1, 0);
    EXPECT_TRUE(in.readBool());
    // The last reference's own form, its empty paths only a count of 0.
    EXPECT_EQ(in.readString(), KvString(u"AcDbOsnapPointRef"));
    EXPECT_EQ(in.readUInt8(), 3);
    EXPECT_EQ(in.readInt32(), 0);
    EXPECT_EQ(in.readDouble(), 0.0);
    expectPoint(in.readPoint3d(), KvGePoint3d());
    EXPECT_FALSE(in.readBool());
  }
}

// The association's own DWG items follow the object's common fields in their order and types,
// then the references of the occupied slots only.
TEST_F(DimAssocTest, DwgItemsOfTheAssociationComeInTheirOrder) {
  const KvDbObjectId first = addLine(), second = addLine(), dimension = addLine();
  const KvDbObjectId id = addAssociation(first, second, dimension);
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1015, 0);
  KvStaticRxObject<KvDwgFileStream> out;
  out.setController(controller.get());
  out.setCurrentObject(id);
  KvArray<uint8_t> bytes;
  out.attachForWrite(bytes);
  id.openOrThrow()->writeDwgFields(out);
  out.finishWrite();

  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(id);
  in.attachArrayForRead(bytes);
  // The common fields, taken by an object of the same class.
  const KvDbDimAssocPtr scratch = KvDbDimAssoc::createInstance();
  database->addObject(scratch.get());
  scratch->KvDbObject::readDwgFields(in);
  EXPECT_EQ(in.readInt32(), 5);
  EXPECT_TRUE(in.readBool());
  EXPECT_EQ(in.readUInt8(), 3);
  KvDbObjectId read;
  in.readSoftPointerRef(read);
  EXPECT_EQ(read, dimension);
  // Slot 0's reference, then slot 2's: each starts with its class text.
  EXPECT_EQ(in.readString(), KvString(u"AcDbOsnapPointRef"));
  EXPECT_EQ(in.readUInt8(), 1);
  EXPECT_EQ(in.readInt32(), 1);
  in.readSoftPointerRef(read);
  EXPECT_EQ(read, first);
  EXPECT_EQ(in.readInt32(), 1);
  EXPECT_EQ(in.readInt32(), 7);
  EXPECT_EQ(in.readInt32(), 0);
  EXPECT_EQ(in.readDouble(), 0.25);
  expectPoint(in.readPoint3d(), KvGePoint3d(1, 2, 3));
  EXPECT_FALSE(in.readBool());
  EXPECT_EQ(in.readString(), KvString(u"AcDbOsnapPointRef"));
  EXPECT_EQ(in.readUInt8(), 6);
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

namespace {

// What the association's watcher extension heard, in order.
class RecordingWatcher : public KvDbEvalWatcherPE {
 public:
  void onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) override {
    heard.push_back("changed " + std::to_string(KvDbObjectImpl::of(changed)->id_ == watched));
    (void)watcher;
  }
  void onWatchedFirstChange(KvDbObject*, const KvDbObject*) override { heard.push_back("first"); }
  void onWatchedErased(KvDbObject*, const KvDbObject*, bool erased) override {
    heard.push_back(erased ? "erased" : "unerased");
  }
  std::vector<std::string> heard;
  KvDbObjectId watched;
};

KvStaticRxObject<RecordingWatcher> gWatcher;

}  // namespace

TEST_F(DimAssocTest, WhatTheWatchedObjectsReportGoesToTheWatcherExtension) {
  const KvDbObjectId line = addLine();
  const KvDbObjectId id = addAssociation(line, addLine(), addLine());
  line.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(id);
  // Without a watcher extension nothing follows, and nothing fails.
  KvDbLine::cast(line.openOrThrow(KvDb::openForWriting).get())->putEndPoint(KvGePoint3d(4, 0, 0));

  gWatcher.heard.clear();
  gWatcher.watched = line;
  KvDbDimAssoc::staticClass()->addExtension(KvDbEvalWatcherPE::staticClass(), &gWatcher);
  database->startUndoStep();
  KvDbLine::cast(line.openOrThrow(KvDb::openForWriting).get())->putEndPoint(KvGePoint3d(5, 0, 0));
  line.openOrThrow(KvDb::openForWriting)->setErased(true);
  line.openOrThrow(KvDb::openForWriting, true)->setErased(false);
  KvDbDimAssoc::staticClass()->removeExtension(KvDbEvalWatcherPE::staticClass());
  const std::vector<std::string> expected = {"first", "changed 1", "first", "erased",
                                             "changed 1", "first", "unerased", "changed 1"};
  EXPECT_EQ(gWatcher.heard, expected);
}

// --- evaluation ---------------------------------------------------------------------------------

namespace {

// What an entity class offers as snap points and intersections, set by each test; the arguments
// of the last call are kept, so that a test sees what the evaluation asked for.
class FixedSnapPointsPE : public KvDbGripPointsPE {
 public:
  KvResult gripPoints(const KvDbEntity*, KvArray<KvGePoint3d>&) override {
    return eNotImplementedYet;
  }
  KvResult moveGripPointsByIndex(KvDbEntity*, const KvArray<int32_t>&,
                                 const KvGeVector3d&) override {
    return eNotImplementedYet;
  }
  KvResult stretchPoints(const KvDbEntity*, KvArray<KvGePoint3d>&) override {
    return eNotImplementedYet;
  }
  KvResult moveStretchPointsByIndex(KvDbEntity*, const KvArray<int32_t>&,
                                    const KvGeVector3d&) override {
    return eNotImplementedYet;
  }
  KvResult snapPoints(const KvDbEntity*, int32_t mode, intptr_t marker, const KvGePoint3d& pick,
                      const KvGePoint3d& last, const KvGeMatrix3d&, KvArray<KvGePoint3d>& points,
                      const KvGeMatrix3d*) override {
    askedMode = mode;
    askedMarker = marker;
    askedPick = pick;
    askedLast = last;
    for (const KvGePoint3d& p : offered) points.append(p);
    return answer;
  }
  std::vector<KvGePoint3d> offered;
  KvResult answer = eOk;
  int32_t askedMode = 0;
  intptr_t askedMarker = -1;
  KvGePoint3d askedPick{-99, -99, -99}, askedLast{-99, -99, -99};
};

class FixedIntersectionPE : public KvDbEntityIntersectionPE {
 public:
  KvResult intersectWith(const KvDbEntity*, const KvDbEntity*, int32_t, KvArray<KvGePoint3d>& points,
                         intptr_t, intptr_t) override {
    for (const KvGePoint3d& p : offered) points.append(p);
    return answer;
  }
  KvResult intersectWithProjected(const KvDbEntity*, const KvDbEntity*, int32_t, const KvGePlane&,
                                  KvArray<KvGePoint3d>&, intptr_t, intptr_t) override {
    return eNotImplementedYet;
  }
  std::vector<KvGePoint3d> offered;
  KvResult answer = eOk;
};

constexpr double kHalfPi = std::numbers::pi / 2;

KvStaticRxObject<FixedSnapPointsPE> gCircleSnaps;
KvStaticRxObject<FixedIntersectionPE> gLineIntersections;

class PointRefEvaluation : public DimAssocTest {
 protected:
  void SetUp() override {
    DimAssocTest::SetUp();
    gCircleSnaps.offered.clear();
    gCircleSnaps.answer = eOk;
    gLineIntersections.offered.clear();
    gLineIntersections.answer = eOk;
  }
  void TearDown() override {
    KvDbCircle::staticClass()->removeExtension(KvDbGripPointsPE::staticClass());
    KvDbLine::staticClass()->removeExtension(KvDbEntityIntersectionPE::staticClass());
    DimAssocTest::TearDown();
  }

  KvDbObjectId addLine(const KvGePoint3d& from, const KvGePoint3d& to) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(from);
    line->putEndPoint(to);
    return add(line.get());
  }
  KvDbObjectId addCircle(const KvGePoint3d& centre, double radius) {
    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
    circle->putCenter(centre);
    circle->putRadius(radius);
    return add(circle.get());
  }
  KvDbObjectId addArc(const KvGePoint3d& centre, double radius, const KvGeVector3d& normal,
                      double start, double end) {
    const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
    arc->putNormal(normal);
    arc->putCenter(centre);
    arc->putRadius(radius);
    arc->putStartAngle(start);
    arc->putEndAngle(end);
    return add(arc.get());
  }
  // A block whose base point is the origin holding a line to (1, 2, 0), and a reference to it
  // at (10, 0, 0); lineInBlock names the line.
  KvDbObjectId addInsertedLine(KvDbObjectId& lineInBlock) {
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    if (ids.blockTable.isNull())
      ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"PART"));
    record->putOrigin(KvGePoint3d::kOrigin);
    const KvDbObjectId block =
        KvDbBlockTable::query(ids.blockTable.openOrThrow(KvDb::openForWriting).get())
            ->addRecord(record.get());
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(0, 0, 0));
    line->putEndPoint(KvGePoint3d(1, 2, 0));
    lineInBlock = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get())
                      ->addEntity(line.get());
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    const KvDbObjectId referenceId = add(reference.get());
    const KvSmartPtr<KvDbBlockReference> open =
        KvDbBlockReference::cast(referenceId.openOrThrow(KvDb::openForWriting).get());
    open->putBlockRecordId(block);
    open->putPosition(KvGePoint3d(10, 0, 0));
    return referenceId;
  }
  // The model (0,0)-(10,5) at scale 0.5 about paper (20,20).
  KvDbObjectId addHalfScaleViewport() {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(KvGePoint3d(20, 20, 0));
    viewport->putWidth(5);
    viewport->putHeight(2.5);
    viewport->putViewCenter(KvGePoint2d(5, 2.5));
    viewport->putViewHeight(5);
    return add(viewport.get());
  }

  static KvSmartPtr<KvDbOsnapPointRef> reference(int32_t type, std::vector<KvDbObjectId> path,
                                                 double nearParameter = 0.0) {
    const KvSmartPtr<KvDbOsnapPointRef> r = KvDbOsnapPointRef::createInstance();
    r->snapType = type;
    r->mainPath.ids = std::move(path);
    r->nearParameter = nearParameter;
    return r;
  }
};

}  // namespace

TEST_F(PointRefEvaluation, CurvePointsFollowTheGeometryAndTheContainersOfThePath) {
  KvDbObjectId inBlock;
  const KvDbObjectId insert = addInsertedLine(inBlock);
  const KvDbObjectId line = addLine(KvGePoint3d(2, 0, 0), KvGePoint3d(6, 4, 0));
  const KvDbObjectId viewport = addHalfScaleViewport();
  const KvDbObjectId modelLine = addLine(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 5, 0));
  const KvDbObjectId circle = addCircle(KvGePoint3d(0, 0, 0), 1);
  const KvDbObjectId arc = addArc(KvGePoint3d(1, 1, 0), 2, KvGeVector3d(0, 0, 1), 0, kHalfPi);
  const struct {
    const char* what;
    int32_t type;
    std::vector<KvDbObjectId> path;
    double nearParameter;
    KvGePoint3d expected;
  } cases[] = {
      {"end through the block reference", 1, {insert, inBlock}, 0, {11, 2, 0}},
      {"start through the block reference", 13, {insert, inBlock}, 0, {10, 0, 0}},
      {"end of the entity alone", 1, {line}, 0, {6, 4, 0}},
      {"middle of a line", 2, {line}, 0, {4, 2, 0}},
      {"nearest along a line", 10, {line}, 0.25, {3, 1, 0}},
      {"end through the viewport", 1, {viewport, modelLine}, 0, {22.5, 21.25, 0}},
      {"start through the viewport", 13, {viewport, modelLine}, 0, {17.5, 18.75, 0}},
      // Any other container adds nothing to the transform.
      {"through another entity", 1, {circle, line}, 0, {6, 4, 0}},
      // An arc's middle is where its end would be at the near angle.
      {"middle of an arc at its angle", 2, {arc}, kHalfPi / 2,
       {1 + std::sqrt(2.0), 1 + std::sqrt(2.0), 0}},
      {"nearest on an arc", 10, {arc}, 0, {3, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvGePoint3d point(-7, -7, -7);
    ASSERT_EQ(reference(c.type, c.path, c.nearParameter)->computePoint(point), eOk);
    expectPoint(point, c.expected);
  }
  // The arc is as it was.
  const KvSmartPtr<KvDbArc> after = KvDbArc::cast(arc.openOrThrow().get());
  EXPECT_DOUBLE_EQ(after->fetchEndAngle(), kHalfPi);
  EXPECT_DOUBLE_EQ(after->fetchStartAngle(), 0.0);
}

// The pick point of every snap type on a curve: the types of the near rule on a line, an arc
// and an ellipse, the middle, ends and centre, and the types that form no point.
TEST_F(PointRefEvaluation, EachSnapTypeFormsItsPickPointOnACurve) {
  const KvDbObjectId line = addLine(KvGePoint3d(2, 0, 0), KvGePoint3d(6, 4, 0));
  const KvDbObjectId arc = addArc(KvGePoint3d(1, 1, 0), 2, KvGeVector3d(0, 0, 1), 0, kHalfPi);
  const KvSmartPtr<KvDbEllipse> e = KvDbEllipse::createInstance();
  e->putEllipse(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(2, 0, 0), 0.5, kHalfPi,
                3 * kHalfPi);
  const KvDbObjectId ellipse = add(e.get());
  const KvSmartPtr<KvDbPoint> node = KvDbPoint::createInstance();
  const KvDbObjectId point = add(node.get());
  const KvGePoint3d untouched(-7, -7, -7);
  const struct {
    const char* what;
    int32_t type;
    KvDbObjectId entity;
    double nearParameter;
    KvResult result;
    KvGePoint3d expected;
  } cases[] = {
      {"end point", 1, line, 0, eOk, {6, 4, 0}},
      {"start point", 13, line, 0, eOk, {2, 0, 0}},
      {"mid point of a line", 2, line, 0.9, eOk, {4, 2, 0}},
      {"centre: the middle of the extents", 3, line, 0, eOk, {4, 2, 0}},
      {"quadrant along a line", 5, line, 0.25, eOk, {3, 1, 0}},
      {"perpendicular along a line", 8, line, 0.25, eOk, {3, 1, 0}},
      {"tangent along a line", 9, line, 0.25, eOk, {3, 1, 0}},
      {"nearest along a line", 10, line, 0.25, eOk, {3, 1, 0}},
      {"apparent intersection along a line", 11, line, 0.25, eOk, {3, 1, 0}},
      {"quadrant on an arc at its angle", 5, arc, kHalfPi, eOk, {1, 3, 0}},
      {"tangent on an arc at its angle", 9, arc, 0, eOk, {3, 1, 0}},
      // An ellipse's parameter counts from its start angle.
      {"perpendicular on an ellipse", 8, ellipse, 0, eOk, {0, 1, 0}},
      {"nearest on an ellipse", 10, ellipse, kHalfPi, eOk, {-2, 0, 0}},
      {"node forms no point", 4, line, 0.25, eOk, untouched},
      {"intersection forms no point", 6, line, 0.25, eOk, untouched},
      {"insertion forms no point", 7, line, 0.25, eOk, untouched},
      {"parallel forms no point", 12, line, 0.25, eOk, untouched},
      {"no curve", 1, point, 0, eNotImplementedYet, untouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbEntityPtr entity = KvDbEntity::cast(c.entity.openOrThrow().get());
    KvGePoint3d q = untouched;
    EXPECT_EQ(reference(c.type, {c.entity}, c.nearParameter)->pickPointOnCurve(entity.get(), q),
              c.result);
    expectPoint(q, c.expected);
  }
}

TEST_F(PointRefEvaluation, AReferenceWithoutItsGeometryGivesNoPoint) {
  const KvDbObjectId line = addLine(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvDbObjectId erased = addLine(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  erased.openOrThrow(KvDb::openForWriting)->setErased(true);
  const KvDbObjectId erasedContainer = addCircle(KvGePoint3d(0, 0, 0), 1);
  erasedContainer.openOrThrow(KvDb::openForWriting)->setErased(true);
  const KvSmartPtr<KvDbPoint> node = KvDbPoint::createInstance();
  const KvDbObjectId point = add(node.get());
  const struct {
    const char* what;
    int32_t type;
    std::vector<KvDbObjectId> path;
    KvResult result;
  } cases[] = {
      {"parallel", 12, {line}, eNotImplementedYet},
      {"type 0", 0, {line}, eNotImplementedYet},
      {"type 14", 14, {line}, eNotImplementedYet},
      {"an erased entity", 1, {erased}, eWasErased},
      {"an erased container", 1, {erasedContainer, line}, eWasErased},
      {"no path", 1, {}, eWasErased},
      {"an entity that is no curve", 1, {point}, eNotImplementedYet},
      {"middle of no curve", 2, {point}, eNotImplementedYet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGePoint3d before(-7, -7, -7);
    KvGePoint3d p = before;
    EXPECT_EQ(reference(c.type, c.path)->computePoint(p), c.result);
    expectPoint(p, before);
  }
  // A path ending at an object that is no entity.
  const KvDbObjectId notAnEntity = database->addObject(KvDbDimAssoc::createInstance().get());
  KvGePoint3d p;
  EXPECT_THROW(reference(1, {notAnEntity})->computePoint(p), KvError);
}

TEST_F(PointRefEvaluation, SnapsTakeTheEntitysCandidateNearestToTheirPickPoint) {
  KvDbCircle::staticClass()->addExtension(KvDbGripPointsPE::staticClass(), &gCircleSnaps);
  KvDbObjectId inBlock;
  const KvDbObjectId insert = addInsertedLine(inBlock);
  const KvDbObjectId circle = addCircle(KvGePoint3d(5, 5, 0), 2);
  const struct {
    const char* what;
    std::vector<KvGePoint3d> offered;
    KvGePoint3d expected;
  } cases[] = {
      {"the centre among others", {{7, 5, 0}, {5, 5, 0}, {3, 5, 0}}, {5, 5, 0}},
      // Equally near: the first of the entity's list.
      {"two as near", {{6, 5, 0}, {4, 5, 0}}, {6, 5, 0}},
      {"one", {{1, 1, 0}}, {1, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gCircleSnaps.offered = c.offered;
    const KvSmartPtr<KvDbOsnapPointRef> r = reference(3, {circle});
    const KvSmartPtr<KvDbOsnapPointRef> last = reference(1, {circle});
    last->snapPoint = KvGePoint3d(8, 9, 10);
    r->setLastPointRef(last.get());
    KvGePoint3d point;
    ASSERT_EQ(r->computePoint(point), eOk);
    expectPoint(point, c.expected);
    // The centre's pick point is the middle of the circle's extents; the last point is the
    // chained reference's snap point.
    EXPECT_EQ(gCircleSnaps.askedMode, 3);
    expectPoint(gCircleSnaps.askedPick, KvGePoint3d(5, 5, 0));
    expectPoint(gCircleSnaps.askedLast, KvGePoint3d(8, 9, 10));
  }
  // A node takes the candidate nearest to the origin, the stored snap point being the pick.
  gCircleSnaps.offered = {{5, 5, 0}, {1, 2, 0}, {3, 3, 0}};
  const KvSmartPtr<KvDbOsnapPointRef> node = reference(4, {circle});
  node->snapPoint = KvGePoint3d(4, 4, 4);
  KvGePoint3d point;
  ASSERT_EQ(node->computePoint(point), eOk);
  expectPoint(point, KvGePoint3d(1, 2, 0));
  expectPoint(gCircleSnaps.askedPick, KvGePoint3d(4, 4, 4));
  expectPoint(gCircleSnaps.askedLast, KvGePoint3d(0, 0, 0));

  // No candidate leaves the point as it was; the entity's failure passes on.
  gCircleSnaps.offered.clear();
  point = KvGePoint3d(-7, -7, -7);
  EXPECT_EQ(reference(5, {circle})->computePoint(point), eNotApplicable);
  expectPoint(point, KvGePoint3d(-7, -7, -7));
  gCircleSnaps.offered = {{1, 1, 0}};
  gCircleSnaps.answer = eInvalidInput;
  EXPECT_EQ(reference(9, {circle})->computePoint(point), eInvalidInput);
  expectPoint(point, KvGePoint3d(-7, -7, -7));
  // Lines offer no snap points here: the entity's answer is the result.
  EXPECT_EQ(reference(3, {insert, inBlock})->computePoint(point), eNotImplementedYet);
}

TEST_F(PointRefEvaluation, IntersectionsTakeTheCrossingNearestToOriginOrPickPoint) {
  KvDbLine::staticClass()->addExtension(KvDbEntityIntersectionPE::staticClass(),
                                        &gLineIntersections);
  const KvDbObjectId first = addLine(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  const KvDbObjectId second = addLine(KvGePoint3d(0, -1, 0), KvGePoint3d(10, 1, 0));
  gLineIntersections.offered = {{8, 0, 0}, {2, 0, 0}, {5, 0, 0}};
  const struct {
    int32_t type;
    double nearParameter;
    KvGePoint3d expected;
  } cases[] = {
      {6, 0.9, {2, 0, 0}},  // nearest to the origin, whatever the near parameter
      {11, 0.9, {8, 0, 0}},  // nearest to the pick point (9, 0, 0)
      {11, 0.45, {5, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.nearParameter);
    const KvSmartPtr<KvDbOsnapPointRef> r = reference(c.type, {first}, c.nearParameter);
    r->intersectionPath.ids = {second};
    KvGePoint3d point;
    ASSERT_EQ(r->computePoint(point), eOk);
    expectPoint(point, c.expected);
  }
  const KvSmartPtr<KvDbOsnapPointRef> r = reference(6, {first});
  KvGePoint3d point(-7, -7, -7);
  // Without the second entity's path, or when the entities do not meet.
  EXPECT_EQ(r->computePoint(point), eWasErased);
  r->intersectionPath.ids = {second};
  gLineIntersections.offered.clear();
  EXPECT_EQ(r->computePoint(point), eNoIntersections);
  gLineIntersections.answer = eInvalidInput;
  EXPECT_EQ(r->computePoint(point), eInvalidInput);
  expectPoint(point, KvGePoint3d(-7, -7, -7));
}

TEST_F(PointRefEvaluation, AnArcTurningClockwiseInTheWorldMirrorsItsAngle) {
  const struct {
    const char* what;
    KvGeVector3d normal;
    double angle;
    KvGePoint3d expected;
  } cases[] = {
      // Normal -Z: the arc's own angle pi lies at world angle 0.
      {"normal down, angle 0", {0, 0, -1}, 0, {1, 0, 0}},
      {"normal down, angle pi/2", {0, 0, -1}, kHalfPi, {0, 1, 0}},
      {"normal up, angle 0", {0, 0, 1}, 0, {1, 0, 0}},
      {"normal up, angle pi/4", {0, 0, 1}, kHalfPi / 2, {std::sqrt(0.5), std::sqrt(0.5), 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addArc(KvGePoint3d(0, 0, 0), 1, c.normal, 0, kHalfPi);
    // Only read: an arc open for reading serves.
    const KvSmartPtr<KvDbArc> arc = KvDbArc::cast(id.openOrThrow().get());
    double end = 0;
    ASSERT_EQ(arc->paramOfEnd(end), eOk);
    expectPoint(KvDbOsnapPointRef::pointOnArcAtAngle(arc.get(), c.angle, end), c.expected);
    EXPECT_DOUBLE_EQ(arc->fetchEndAngle(), kHalfPi);
  }
}

TEST_F(PointRefEvaluation, APathOfOneEntityHasTheIdentityAndAnEmptyPathNone) {
  KvDbObjectId inBlock;
  const KvDbObjectId insert = addInsertedLine(inBlock);
  KvDbPointRefPath path;
  KvGeMatrix3d m = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 1, 1));
  EXPECT_FALSE(path.computeTransform(m));
  path.ids = {inBlock};
  ASSERT_TRUE(path.computeTransform(m));
  EXPECT_TRUE(m.isEqualTo(KvGeMatrix3d()));
  path.ids = {insert, inBlock};
  ASSERT_TRUE(path.computeTransform(m));
  expectPoint(m * KvGePoint3d(1, 1, 0), KvGePoint3d(11, 1, 0));
  // A container that is not in the drawing any more.
  insert.openOrThrow(KvDb::openForWriting)->setErased(true);
  EXPECT_FALSE(path.computeTransform(m));
}

}  // namespace kvdbdimassoctest
