// Underlay references and definitions record by record: DWG records of every version, DXF groups
// and their defaults, the strict order of the Navisworks records, counts a record cannot hold,
// placement under transformations, and the clip boundary taken from a polyline.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvDbObjectImpl.h"
#include "KvDbPolyline.h"
#include "KvDbRecordingDraw.h"
#include "KvDbRegAppTable.h"
#include "KvDbUnderlayDefinition.h"
#include "KvDbUnderlayHost.h"
#include "KvDbUnderlayReference.h"
#include "KvDbUndoXlateFiler.h"
#include "KvGeMatrix3d.h"
#include "KvGiContext.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbunderlayreferencetest {

namespace {

constexpr KvDb::DwgVersion kDwgVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                             KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                             KvDb::kDwgAC1032};

KvArray<KvGePoint2d> points(std::initializer_list<KvGePoint2d> list) {
  KvArray<KvGePoint2d> out;
  for (const KvGePoint2d& p : list)
    out.pushBack(p);
  return out;
}

// A DWF reference whose record announces more clip points than it holds.
class ForgedCountReference : public KvDbDwfReference {
 public:
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbEntity::writeDwgFields(filer);
    filer.writeVector3d(KvGeVector3d(0, 0, 1));
    filer.writePoint3d(KvGePoint3d());
    for (double d : {0.0, 1.0, 1.0, 1.0})
      filer.writeDouble(d);
    filer.writeHardPointerRef(KvDbObjectId());
    for (uint8_t b : {uint8_t(3), uint8_t(75), uint8_t(25)})
      filer.writeUInt8(b);
    filer.writeInt32(100000000);
    filer.writePoint2d(KvGePoint2d(1, 1));
  }
};

class UnderlayReference : public KvDbEntitiesTest {
 protected:
  // Reads a DXF record into the resident object, as the loader does after the record name.
  KvResult readDxfInto(KvDbObjectId id, const std::string& text, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(id);
    const KvSmartPtr<KvDbDxfFiler> filer(KvDbAsciiDxfFilerImpl::createInstance().get());
    filer->setController(loader.get());
    filer->nextGroupCode();
    KvString name;
    filer->readString(name);
    return id.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  }
  KvDbObjectId addReference(KvRxClass* c) {
    const KvSmartPtr<KvDbUnderlayReference> ref =
        KvDbUnderlayReference::cast(c->newInstance().get());
    const KvDbObjectId id = add(ref.get());
    ref->setPosition(KvGePoint3d(1, 2, 3));
    ref->setNormal(KvGeVector3d(0, 0.6, 0.8));
    ref->setRotation(0.75);
    ref->setScaleFactors(KvGeScale3d(2, 3, 4));
    ref->setFlags(0x1F);
    ref->setContrast(40);
    ref->setFade(60);
    ref->setClipBoundary(points({{0, 0}, {3, 0}, {3, 2}, {0, 2}}));
    return id;
  }
  // A DWF definition of "plan.dwf" and a reference to it, shown and clipped to the rectangle
  // (0, 0)-(3, 2) given by two opposite corners; the definition tried to load once when
  // tryLoad is set.
  KvDbObjectId addShownDwf(bool tryLoad, bool notToLoad = false) {
    KvDbObjectId defId;
    {
      const KvSmartPtr<KvDbDwfDefinition> made = KvDbDwfDefinition::createInstance();
      defId = database->addObject(made.get());
      made->setSourceFileName(KvString(u"plan.dwf"));
      made->setItemName(KvString(u"Sheet"));
      if (tryLoad) made->load(KvString());
      if (notToLoad) made->unload();
    }
    const KvSmartPtr<KvDbDwfReference> ref = KvDbDwfReference::createInstance();
    const KvDbObjectId id = add(ref.get());
    ref->setPosition(KvGePoint3d(1, 2, 3));
    ref->setScaleFactors(KvGeScale3d(2, 3, 4));
    ref->setDefinitionId(defId);
    ref->setFlags(KvDbUnderlayReference::kShown | KvDbUnderlayReference::kClipped);
    ref->setClipBoundary(points({{3, 2}, {0, 0}}));
    return id;
  }
  static void expectSame(KvDbObjectId a, KvDbObjectId b) {
    const auto x = KvDbUnderlayReference::cast(a.openOrThrow().get());
    const auto y = KvDbUnderlayReference::cast(b.openOrThrow().get());
    EXPECT_EQ(x->dynamicClass(), y->dynamicClass());
    EXPECT_TRUE(x->transform().isEqualTo(y->transform()));
    EXPECT_EQ(x->flags(), y->flags());
    EXPECT_EQ(x->contrast(), y->contrast());
    EXPECT_EQ(x->fade(), y->fade());
    const KvArray<KvGePoint2d> p = x->clipBoundary(), q = y->clipBoundary();
    ASSERT_EQ(p.length(), q.length());
    for (int32_t i = 0; i < p.length(); ++i)
      EXPECT_TRUE(p[i].isEqualTo(q[i]));
  }
};

TEST_F(UnderlayReference, DwgRecordsOfEveryVersionComeBackAndWriteTheSameBytes) {
  for (KvRxClass* c : {KvDbDwfReference::staticClass(), KvDbDgnReference::staticClass(),
                       KvDbPdfReference::staticClass()}) {
    SCOPED_TRACE(c->className().toAnsi());
    const KvDbObjectId id = addReference(c);
    for (KvDb::DwgVersion version : kDwgVersions) {
      SCOPED_TRACE(int(version));
      const KvArray<uint8_t> bytes = writeDwg(id, version);
      const KvDbObjectId read = readDwg(c, bytes, version);
      expectSame(id, read);
      EXPECT_EQ(writeDwg(read, version), bytes);
    }
  }
}

TEST_F(UnderlayReference, ClipCountBeyondTheRecordIsRefused) {
  const KvSmartPtr<ForgedCountReference> forged(new ForgedCountReference(), kvAdopt);
  const KvDbObjectId id = add(forged.get());
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
  EXPECT_EQ(errorRaisedBy([&] { readDwg(KvDbDwfReference::staticClass(), bytes, KvDb::kDwgAC1032); }),
            eDwgObjectImproperlyRead);
}

TEST_F(UnderlayReference, DxfOmitsDefaultsAndReadsTheKindsStartingValues) {
  const struct {
    KvRxClass* c;
    uint8_t contrast, fade;
  } kKinds[] = {{KvDbDwfReference::staticClass(), 75, 25},
                {KvDbDgnReference::staticClass(), 75, 25},
                {KvDbPdfReference::staticClass(), 100, 0}};
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.c->className().toAnsi());
    const KvDbObjectId id = add(KvDbUnderlayReference::cast(k.c->newInstance().get()).get());
    const std::string text = writeDxf(id, KvDb::kDwgAC1032);
    for (const char* absent : {"281", "282", "280", " 41", " 50"})
      EXPECT_EQ(text.find(std::string("\n") + absent + "\n"), std::string::npos) << absent;
    const auto read = KvDbUnderlayReference::cast(
        loadDxf(database.get(), text, KvDb::kDwgAC1032).get());
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read->contrast(), k.contrast);
    EXPECT_EQ(read->fade(), k.fade);
    EXPECT_EQ(read->flags(), 0x0B);
    // Every value away from its default comes back, ASCII and binary.
    const KvDbObjectId full = addReference(k.c);
    for (const bool binary : {false, true}) {
      const KvSmartPtr<KvDbObject> back =
          loadDxf(database.get(), writeDxf(full, KvDb::kDwgAC1032, binary), KvDb::kDwgAC1032,
                  binary);
      ASSERT_NE(back.get(), nullptr);
      expectSame(full, back->id());
    }
  }
}

TEST_F(UnderlayReference, NavisworksRecordsMustKeepTheirOrder) {
  KvDbObjectId defId;
  {
    const KvSmartPtr<KvDbNavisworksDefinition> made = KvDbNavisworksDefinition::createInstance();
    defId = database->addObject(made.get());
    made->setSourceFileName(KvString(u"site.nwd"));
    made->setModelExtents(KvGePoint3d(0, 0, 0), KvGePoint3d(5, 6, 7));
  }
  const Groups groups = dxfGroups(writeDxf(defId, KvDb::kDwgAC1032));
  // Swap the two corners' leading groups: the record is no longer in its order.
  std::string text;
  for (const auto& [code, value] : groups) {
    const int swapped = code == 10 ? 11 : code == 11 ? 10 : code;
    text += std::to_string(swapped) + "\n" + value + "\n";
  }
  text += "0\nEOF\n";
  const KvDbObjectId read = database->addObject(KvDbNavisworksDefinition::createInstance().get());
  EXPECT_EQ(readDxfInto(read, text, KvDb::kDwgAC1032), eMakeMeProxy);
  // In its order it reads.
  const KvDbObjectId good = database->addObject(KvDbNavisworksDefinition::createInstance().get());
  EXPECT_EQ(readDxfInto(good, writeDxf(defId, KvDb::kDwgAC1032), KvDb::kDwgAC1032), eOk);
  KvGePoint3d low, high;
  KvDbNavisworksDefinition::cast(good.openOrThrow().get())->modelExtents(low, high);
  EXPECT_TRUE(high.isEqualTo(KvGePoint3d(5, 6, 7)));
}

TEST_F(UnderlayReference, DefinitionGroupsComeInAnyOrderAndNoLoadIsCaseSensitive) {
  const KvDbObjectId id = database->addObject(KvDbPdfDefinition::createInstance().get());
  const std::string text =
      "0\nPDFDEFINITION\n100\nAcDbUnderlayDefinition\n2\n3\n1\nplan.pdf\n"
      "1001\nACAD\n1000\nnoload\n0\nEOF\n";
  ASSERT_EQ(readDxfInto(id, text, KvDb::kDwgAC1032), eOk);
  const auto def = KvDbPdfDefinition::cast(id.openOrThrow(KvDb::openForWriting).get());
  EXPECT_EQ(def->sourceFileName(), KvString(u"plan.pdf"));
  EXPECT_EQ(def->itemName(), KvString(u"3"));
  KvDbObjectImpl::of(def.get())->upgradeAfterLoad(def.get(), 1, KvDb::kDwgAC1032);
  EXPECT_FALSE(def->isNotToLoad());
  // Unloading writes the mark; no host module loads it back, and the mark stays.
  def->unload();
  EXPECT_TRUE(def->isNotToLoad());
  EXPECT_EQ(def->load(KvString()), eBadProtocolExtension);
  const KvResBufPtr mark = def->xDataFor(KvString(u"ACAD"));
  ASSERT_TRUE(mark && mark->nextInChain());
  EXPECT_EQ(mark->nextInChain()->stringValue(), KvString(u"NOLOAD"));
  EXPECT_EQ(KvDbUnderlayDefinition::dictionaryNameFor(KvDbPdfDefinition::staticClass()),
            KvString(u"ACAD_PDFDEFINITIONS"));
}

// The two names are the definitions' whole record in DWG; a DXF record without the marker reads
// as an empty definition.
TEST_F(UnderlayReference, DefinitionsFileTheirNamesAndAMarkerlessRecordReadsEmpty) {
  for (KvRxClass* c : {KvDbDwfDefinition::staticClass(), KvDbDgnDefinition::staticClass(),
                       KvDbPdfDefinition::staticClass()}) {
    SCOPED_TRACE(c->className().toAnsi());
    const KvSmartPtr<KvDbUnderlayDefinition> made =
        KvDbUnderlayDefinition::cast(c->newInstance().get());
    const KvDbObjectId id = database->addObject(made.get());
    made->setSourceFileName(KvString(u"site/plan.doc"));
    made->setItemName(KvString(u"Sheet 4"));
    made->downgradeToRead();
    for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
      const auto read =
          KvDbUnderlayDefinition::cast(readDwg(c, writeDwg(id, version), version).openOrThrow().get());
      EXPECT_EQ(read->dynamicClass(), c);
      EXPECT_EQ(read->sourceFileName(), KvString(u"site/plan.doc"));
      EXPECT_EQ(read->itemName(), KvString(u"Sheet 4"));
    }
  }
  const KvDbObjectId id = database->addObject(KvDbDwfDefinition::createInstance().get());
  ASSERT_EQ(readDxfInto(id, "0\nDWFDEFINITION\n100\nAcDbOther\n1\nlost.dwf\n2\nx\n0\nEOF\n",
                        KvDb::kDwgAC1032),
            eOk);
  const auto def = KvDbDwfDefinition::cast(id.openOrThrow().get());
  EXPECT_TRUE(def->sourceFileName().isEmpty());
  EXPECT_TRUE(def->itemName().isEmpty());
}

// The Navisworks definition's record in DWG, and its unloaded mark read after loading.
TEST_F(UnderlayReference, NavisworksDefinitionsRoundTripThroughDwgAndReadTheirMark) {
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbNavisworksDefinition> made = KvDbNavisworksDefinition::createInstance();
    id = database->addObject(made.get());
    made->setSourceFileName(KvString(u"site.nwd"));
    made->setFrameVisible(true);
    made->setModelExtents(KvGePoint3d(-1, -2, -3), KvGePoint3d(5, 6, 7));
  }
  for (KvDb::DwgVersion version : kDwgVersions) {
    SCOPED_TRACE(int(version));
    const auto read = KvDbNavisworksDefinition::cast(
        readDwg(KvDbNavisworksDefinition::staticClass(), writeDwg(id, version), version)
            .openOrThrow()
            .get());
    EXPECT_EQ(read->sourceFileName(), KvString(u"site.nwd"));
    EXPECT_TRUE(read->frameVisible());
    KvGePoint3d low, high;
    read->modelExtents(low, high);
    EXPECT_TRUE(low.isEqualTo(KvGePoint3d(-1, -2, -3)));
    EXPECT_TRUE(high.isEqualTo(KvGePoint3d(5, 6, 7)));
  }
  const auto def = KvDbNavisworksDefinition::cast(id.openOrThrow(KvDb::openForWriting).get());
  KvResBufPtr mark = KvResBuf::createWithString(1001, u"ACAD");
  mark->linkNext(KvResBuf::createWithString(1000, u"NOLOAD").get());
  def->setXData(mark.get());
  KvDbObjectImpl::of(def.get())->upgradeAfterLoad(def.get(), 0, KvDb::kDwgAC1032);
  EXPECT_TRUE(def->isNotToLoad());
}

// Without a module for the kind, a load finds no host: the definition is not marked failed, so
// that a module loaded later can still serve it.
TEST_F(UnderlayReference, WithoutAHostModuleALoadFailsWithoutMarkingTheDefinition) {
  const KvSmartPtr<KvDbDgnDefinition> def = KvDbDgnDefinition::createInstance();
  database->addObject(def.get());
  def->setSourceFileName(KvString(u"plan.dgn"));
  EXPECT_EQ(def->load(KvString()), eBadProtocolExtension);
  EXPECT_FALSE(def->hasLoadFailed());
  EXPECT_FALSE(def->isLoaded());
}

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    reports.push_back(value.toAnsi() + std::string(" / ") + validation.toAnsi() + " / " + fix.toAnsi());
  }
  std::vector<std::string> reports;
};

// A reference whose definition is gone is reported, and erased when fixing.
TEST_F(UnderlayReference, TheAuditRemovesAReferenceWithoutItsDefinition) {
  const KvDbObjectId definition = database->addObject(KvDbDwfDefinition::createInstance().get());
  const KvDbObjectId good = addReference(KvDbDwfReference::staticClass());
  KvDbUnderlayReference::cast(good.openOrThrow(KvDb::openForWriting).get())
      ->setDefinitionId(definition);
  RecordingAudit check;
  good.openOrThrow()->auditObject(check);
  EXPECT_TRUE(check.reports.empty());
  EXPECT_EQ(check.numErrors(), 0);

  const KvDbObjectId orphan = addReference(KvDbPdfReference::staticClass());
  RecordingAudit fix;
  fix.setFixErrors(true);
  orphan.openOrThrow(KvDb::openForWriting)->auditObject(fix);
  EXPECT_EQ(fix.reports,
            std::vector<std::string>{"Invalid Definition ID / Invalid / Removed"});
  EXPECT_EQ(fix.numErrors(), 1);
  EXPECT_EQ(fix.numFixes(), 1);
  EXPECT_TRUE(orphan.objectErased());
}

// The frame variable of each kind: not 0 shows the frame, 1 also plots it; outside a drawing
// there is no variable to read.
TEST_F(UnderlayReference, FramesFollowTheVariableOfTheirKind) {
  const struct {
    KvRxClass* c;
    void (*assign)(KvDbDatabase*, int16_t);
  } kinds[] = {
      {KvDbDwfReference::staticClass(), [](KvDbDatabase* d, int16_t v) { d->assignDWFFRAME(int8_t(v)); }},
      {KvDbDgnReference::staticClass(), [](KvDbDatabase* d, int16_t v) { d->assignDGNFRAME(int8_t(v)); }},
      {KvDbPdfReference::staticClass(), [](KvDbDatabase* d, int16_t v) { d->assignPDFFRAME(v); }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.c->className().toAnsi());
    const KvDbObjectId id = addReference(k.c);
    for (int16_t value : {0, 1, 2}) {
      for (const auto& other : kinds) other.assign(database.get(), int16_t(2 - value));
      k.assign(database.get(), value);
      const auto ref = KvDbUnderlayReference::cast(id.openOrThrow().get());
      EXPECT_EQ(ref->isFrameVisible(), value != 0) << value;
      EXPECT_EQ(ref->isFramePlottable(), value == 1) << value;
    }
    const auto loose = KvDbUnderlayReference::cast(k.c->newInstance().get());
    EXPECT_EQ(errorRaisedBy([&] { loose->isFrameVisible(); }), eNoDatabase);
    EXPECT_EQ(errorRaisedBy([&] { loose->isFramePlottable(); }), eNoDatabase);
  }
}

// The Navisworks reference keeps its matrix and unit scale through DWG and DXF, and a transform
// multiplies the matrix on the right.
TEST_F(UnderlayReference, NavisworksReferencesFileTheirMatrixAndTransformOnTheRight) {
  const KvDbObjectId definition =
      database->addObject(KvDbNavisworksDefinition::createInstance().get());
  const KvGeMatrix3d model = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3)) *
                             KvGeMatrix3d::rotationMatrix(0.5, KvGeVector3d(0, 0, 1));
  const KvSmartPtr<KvDbNavisworksReference> made = KvDbNavisworksReference::createInstance();
  const KvDbObjectId id = add(made.get());
  made->setDefinitionId(definition);
  made->setModelMatrix(model);
  made->setUnitScale(0.25);
  made->downgradeToRead();
  const auto expectSame = [&](const KvSmartPtr<KvDbNavisworksReference>& read) {
    ASSERT_NE(read.get(), nullptr);
    EXPECT_TRUE(read->modelMatrix().isEqualTo(model));
    EXPECT_EQ(read->unitScale(), 0.25);
    EXPECT_EQ(read->definitionId().handle(), definition.handle());
  };
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    expectSame(KvDbNavisworksReference::cast(
        readDwg(KvDbNavisworksReference::staticClass(), writeDwg(id, version), version)
            .openOrThrow()
            .get()));
    expectSame(KvDbNavisworksReference::cast(
        loadDxf(database.get(), writeDxf(id, version), version).get()));
  }
  const KvGeMatrix3d moved = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)) *
                             KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 2, 2));
  const auto ref = KvDbNavisworksReference::cast(id.openOrThrow(KvDb::openForWriting).get());
  ASSERT_EQ(ref->transformByMatrix(moved), eOk);
  EXPECT_TRUE(ref->modelMatrix().isEqualTo(model * moved));
}

TEST_F(UnderlayReference, TransformationsKeepThePlacementEvenWhenMirrored) {
  const KvDbObjectId id = addReference(KvDbDwfReference::staticClass());
  const auto ref = KvDbUnderlayReference::cast(id.openOrThrow(KvDb::openForWriting).get());
  const struct {
    const char* name;
    KvGeMatrix3d m;
    bool negativeX;
  } kCases[] = {
      {"moved and turned",
       KvGeMatrix3d::translationMatrix({5, -1, 2}) * KvGeMatrix3d::rotationMatrix(1.0, {0, 0, 1}),
       false},
      {"mirrored in a plane holding the normal", KvGeMatrix3d::scaleMatrix(KvGeScale3d(-1, 1, 1)),
       true},
      {"scaled", KvGeMatrix3d::uniformScaleMatrix(2.5), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ref->setNormal(KvGeVector3d(0, 0, 1));
    ref->setScaleFactors(KvGeScale3d(2, 3, 4));
    const KvGeMatrix3d expected = c.m * ref->transform();
    ASSERT_EQ(ref->transformByMatrix(c.m), eOk);
    EXPECT_TRUE(ref->transform().isEqualTo(expected, 1e-9));
    EXPECT_EQ(ref->scaleFactors().sx < 0, c.negativeX);
    EXPECT_TRUE(ref->normal().equalsComponentwise(KvGeVector3d(0, 0, 1), 1e-12));
    EXPECT_GE(ref->rotation(), 0.0);
    EXPECT_LT(ref->rotation(), 2 * std::numbers::pi);
  }
  KvGeMatrix3d shear;
  shear.entry[0][1] = 0.5;
  EXPECT_EQ(ref->transformByMatrix(shear), eCannotScaleNonOrtho);
}

TEST_F(UnderlayReference, ClipBoundaryFromPolylines) {
  const auto polyline = [&](std::initializer_list<KvGePoint2d> vertices) {
    const KvDbPolylinePtr p = KvDbPolyline::createInstance();
    uint32_t i = 0;
    for (const KvGePoint2d& v : vertices)
      p->insertVertex(i++, v);
    return add(p.get());
  };
  const struct {
    const char* name;
    KvDbObjectId id;
    KvArray<KvGePoint2d> current;
    KvResult result;
    int32_t count;
  } kCases[] = {
      {"closing point repeated", polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}), {}, eOk, 4},
      {"bow tie", polyline({{0, 0}, {4, 4}, {4, 0}, {0, 4}}), {}, eDegenerateGeometry, 0},
      {"two vertices", polyline({{0, 0}, {4, 4}}), {}, eDegenerateGeometry, 0},
      {"cut by the current clip", polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}),
       points({{2, -1}, {6, -1}, {6, 2}, {2, 2}}), eOk, 4},
      {"disjoint from the current clip", polyline({{0, 0}, {1, 0}, {1, 1}}),
       points({{5, 5}, {6, 5}, {6, 6}}), eDegenerateGeometry, 0},
      {"no polyline", add(KvDbTestEntity::create().get()), {}, eNotThatKindOfClass, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvArray<KvGePoint2d> out;
    EXPECT_EQ(kvdbClipBoundaryFromPolyline(c.id, out, KvGeMatrix3d(), c.current), c.result);
    if (c.result == eOk) EXPECT_EQ(out.length(), c.count);
  }
  KvArray<KvGePoint2d> out;
  EXPECT_EQ(kvdbClipBoundaryFromPolyline(KvDbObjectId(), out, KvGeMatrix3d(), {}), eInvalidInput);

  // A 2D polyline gives all its vertices, or for the spline-fit kinds only the fitted ones; the
  // matrix places them.
  const struct {
    KvDb::Poly2dType type;
    std::vector<KvGePoint2d> expected;
  } kinds[] = {
      {KvDb::k2dSimplePoly, {{10, 0}, {11, 0}, {14, 0}, {14, 4}, {10, 4}}},
      {KvDb::k2dCubicSplinePoly, {{11, 0}, {14, 0}, {14, 4}}},
  };
  const KvDb::Vertex2dType vertexTypes[] = {KvDb::k2dSplineCtlVertex, KvDb::k2dSplineFitVertex,
                                            KvDb::k2dSplineFitVertex, KvDb::k2dSplineFitVertex,
                                            KvDb::k2dSplineCtlVertex};
  const KvGePoint2d at[] = {{0, 0}, {1, 0}, {4, 0}, {4, 4}, {0, 4}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(int(k.type));
    const KvSmartPtr<KvDb2dPolyline> made(new KvDb2dPolyline(), kvAdopt);
    const KvDbObjectId id = add(made.get());
    for (int i = 0; i < 5; ++i) {
      const KvSmartPtr<KvDb2dVertex> vertex(new KvDb2dVertex(), kvAdopt);
      vertex->putPosition(KvGePoint3d(at[i].x, at[i].y, 0));
      vertex->putVertexType(vertexTypes[i]);
      made->appendVertex(vertex.get());
    }
    made->putPolyType(k.type);
    made->downgradeToRead();
    KvArray<KvGePoint2d> got;
    ASSERT_EQ(kvdbClipBoundaryFromPolyline(
                  id, got, KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)), {}),
              eOk);
    EXPECT_EQ(std::vector<KvGePoint2d>(got.begin(), got.end()), k.expected);
  }
}


// A host module's document of one item, 4 x 3 units, that counts its world drawings.
class FakeItem : public KvStaticRxObject<KvDbUnderlayItem> {
 public:
  bool extents(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override {
    lowerLeft = KvGePoint2d(0, 0);
    upperRight = KvGePoint2d(4, 3);
    return true;
  }
  void drawWorld(KvGiWorldDraw*, const KvUnderlayDrawParams& params) const override {
    ++worldDrawings;
    lastParams = params;
  }
  void drawViewport(KvGiViewportDraw*, const KvUnderlayDrawParams&) const override {}
  KvResult getOsnapPoints(const KvGeMatrix3d&, int32_t, intptr_t, const KvGePoint3d&,
                          const KvGePoint3d&, const KvGeMatrix3d&,
                          KvArray<KvGePoint3d>&) const override {
    return eNotImplementedYet;
  }
  uint32_t layerCount() const override { return 0; }
  KvResult layerAt(uint32_t, KvUnderlayLayer&) const override { return eNotImplementedYet; }
  mutable int worldDrawings = 0;
  mutable KvUnderlayDrawParams lastParams;
};

class FakeFile : public KvStaticRxObject<KvDbUnderlayFile> {
 public:
  KvSmartPtr<KvDbUnderlayItem> itemByName(const KvString&) const override { return item; }
  KvSmartPtr<KvDbUnderlayItem> itemByIndex(int32_t index) const override {
    return index == 0 ? item : nullptr;
  }
  FakeItem* item = nullptr;
};

class FakeHost : public KvStaticRxObject<KvDbUnderlayHostPE> {
 public:
  KvResult openFile(KvDbDatabase*, const KvString&, const KvString&,
                    KvSmartPtr<KvDbUnderlayFile>& document) override {
    if (openResult != eOk) return openResult;
    document = file;
    return eOk;
  }
  FakeFile* file = nullptr;
  KvResult openResult = eOk;
};

// A drawing context that may be plotting.
class PlotContext : public KvGiDummyContext<KvGiContext> {
 public:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  KvDbDatabase* database() const override { return drawing; }
  bool isPlotOutput() const override { return plotting; }
  KvDbDatabase* drawing = nullptr;
  bool plotting = false;
};

// Puts the fake host module on the DWF definitions for the life of the object; the drawing
// keeps the document until it goes, after the test's body, so the fakes are static.
struct InstalledHost {
  explicit InstalledHost(KvResult openResult) {
    static FakeItem item;
    static FakeFile file;
    static FakeHost host;
    file.item = &item;
    host.file = &file;
    host.openResult = openResult;
    item.worldDrawings = 0;
    this->item = &item;
    // The host interface is the objects module's, which these tests do not load.
    registered = KvDbUnderlayHostPE::staticClass() == nullptr;
    if (registered) KvDbUnderlayHostPE::registerClass();
    KvDbDwfDefinition::staticClass()->addExtension(KvDbUnderlayHostPE::staticClass(), &host);
  }
  ~InstalledHost() {
    KvDbDwfDefinition::staticClass()->removeExtension(KvDbUnderlayHostPE::staticClass());
    if (registered) KvDbUnderlayHostPE::unregisterClass();
  }
  bool registered = false;
  FakeItem* item = nullptr;
};

size_t countKind(std::vector<KvRecordedPrimitive>& primitives, const std::string& kind) {
  size_t n = 0;
  for (const KvRecordedPrimitive& p : primitives)
    n += p.kind == kind;
  return n;
}

// Traits of a vectorizer that can do what the value says.
class CapableTraits : public KvRecordingTraits {
 public:
  uint32_t capabilityFlags() const override { return capabilities; }
  std::vector<uint32_t> drawFlagsSet;
  void assignDrawFlags(uint32_t flags) override {
    drawFlagsSet.push_back(flags);
    KvRecordingTraits::assignDrawFlags(flags);
  }
  uint32_t capabilities = 3;
};

class CapableWorldDraw : public KvRecordingWorldDraw {
 public:
  explicit CapableWorldDraw(uint32_t capabilities) : KvRecordingWorldDraw(2) {
    capable.capabilities = capabilities;
  }
  KvGiSubEntityTraits& traits() const override { return capable; }
  mutable CapableTraits capable;
};

// A vectorizer with the shell-frame capability gets the frame as one shell in the world pass,
// with draw flags 16 around it, and no content; the others get the content.
TEST_F(UnderlayReference, ShellFrameModeDrawsTheFrameAsAShellInsteadOfTheContent) {
  // The drawing keeps the document until it goes, after the test's body.
  static FakeItem item;
  static FakeFile file;
  file.item = &item;
  static FakeHost host;
  host.file = &file;
  item.worldDrawings = 0;
  // The host interface is the objects module's, which these tests do not load.
  const bool registered = KvDbUnderlayHostPE::staticClass() == nullptr;
  if (registered) KvDbUnderlayHostPE::registerClass();
  KvDbDwfDefinition::staticClass()->addExtension(KvDbUnderlayHostPE::staticClass(), &host);
  struct Remove {
    bool registered;
    ~Remove() {
      KvDbDwfDefinition::staticClass()->removeExtension(KvDbUnderlayHostPE::staticClass());
      if (registered) KvDbUnderlayHostPE::unregisterClass();
    }
  } remove{registered};
  KvDbObjectId defId;
  {
    const KvSmartPtr<KvDbDwfDefinition> made = KvDbDwfDefinition::createInstance();
    defId = database->addObject(made.get());
    made->setSourceFileName(KvString(u"plan.dwf"));
    made->setItemName(KvString(u"Sheet"));
    ASSERT_EQ(made->load(KvString()), eOk);
  }
  const KvDbObjectId id = addReference(KvDbDwfReference::staticClass());
  {
    const auto edit = KvDbUnderlayReference::cast(id.openOrThrow(KvDb::openForWriting).get());
    edit->setDefinitionId(defId);
    edit->setFlags(0x03);
    edit->setClipBoundary(points({{3, 2}, {0, 0}}));
  }
  const auto ref = KvDbUnderlayReference::cast(id.openOrThrow().get());

  CapableWorldDraw plain(3);
  EXPECT_FALSE(ref->drawWorld(&plain)) << "the viewport pass draws the frame";
  EXPECT_EQ(item.worldDrawings, 1);
  for (const KvRecordedPrimitive& p : plain.primitives())
    EXPECT_NE(p.kind, "shell");

  CapableWorldDraw shell(7);
  EXPECT_TRUE(ref->drawWorld(&shell));
  EXPECT_EQ(item.worldDrawings, 1) << "no content in the shell-frame mode";
  std::vector<KvRecordedPrimitive> shells;
  for (const KvRecordedPrimitive& p : shell.primitives())
    if (p.kind == "shell") shells.push_back(p);
  ASSERT_EQ(shells.size(), 1u);
  const std::vector<KvGePoint3d> frame = {{0, 0, 0}, {0, 2, 0}, {3, 2, 0}, {3, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(shells[0].points, frame);
  EXPECT_EQ(shells[0].faces, (std::vector<int32_t>{5, 0, 1, 2, 3, 4}));
  EXPECT_EQ(shell.capable.drawFlagsSet, (std::vector<uint32_t>{16, 0}));
}


// --- queries that reach the document -------------------------------------------------------------

// A page of 10 x 8 with three layers; it notes every snap query and answers with the placed
// origin of the page.
class SnappingPage : public KvStaticRxObject<KvDbUnderlayItem> {
 public:
  bool extents(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override {
    lowerLeft = KvGePoint2d(0, 0);
    upperRight = KvGePoint2d(10, 8);
    return true;
  }
  void drawWorld(KvGiWorldDraw*, const KvUnderlayDrawParams&) const override {}
  void drawViewport(KvGiViewportDraw*, const KvUnderlayDrawParams&) const override {
    ++viewportDrawings;
  }
  mutable int viewportDrawings = 0;
  KvResult getOsnapPoints(const KvGeMatrix3d& placement, int32_t mode, intptr_t marker,
                          const KvGePoint3d& pick, const KvGePoint3d&, const KvGeMatrix3d&,
                          KvArray<KvGePoint3d>& points) const override {
    ++asked;
    askedPlacement = placement;
    askedMode = mode;
    askedMarker = marker;
    askedPick = pick;
    points.pushBack(placement * KvGePoint3d(0, 0, 0));
    return eOk;
  }
  uint32_t layerCount() const override { return 3; }
  KvResult layerAt(uint32_t index, KvUnderlayLayer& layer) const override {
    static const char16_t* const kNames[] = {u"WALLS", u"DOORS", u"GRID"};
    if (index >= 3) return eInvalidIndex;
    layer.name = KvString(kNames[index]);
    layer.state = 7;  // the reference decides
    return eOk;
  }
  mutable int asked = 0;
  mutable KvGeMatrix3d askedPlacement;
  mutable int32_t askedMode = -1;
  mutable intptr_t askedMarker = 0;
  mutable KvGePoint3d askedPick;
};

SnappingPage gSnappingPage;

class OnePageDocument : public KvStaticRxObject<KvDbUnderlayFile> {
 public:
  KvSmartPtr<KvDbUnderlayItem> itemByName(const KvString&) const override {
    return KvSmartPtr<KvDbUnderlayItem>(&gSnappingPage);
  }
  KvSmartPtr<KvDbUnderlayItem> itemByIndex(int32_t index) const override {
    return index == 0 ? KvSmartPtr<KvDbUnderlayItem>(&gSnappingPage) : nullptr;
  }
};

OnePageDocument gOnePageDocument;

class OnePageHost : public KvStaticRxObject<KvDbUnderlayHostPE> {
 public:
  KvResult openFile(KvDbDatabase*, const KvString&, const KvString&,
                    KvSmartPtr<KvDbUnderlayFile>& document) override {
    document = KvSmartPtr<KvDbUnderlayFile>(&gOnePageDocument);
    return eOk;
  }
};

OnePageHost gOnePageHost;

enum class DefinitionState { kNone, kNotLoaded, kLoaded };

class UnderlayDocument : public UnderlayReference {
 protected:
  void SetUp() override {
    UnderlayReference::SetUp();
    // Layer overrides are extended data, which needs an application table.
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
    registeredHostClass_ = KvDbUnderlayHostPE::staticClass() == nullptr;
    if (registeredHostClass_) KvDbUnderlayHostPE::registerClass();
    for (KvRxClass* c : definitionClasses())
      c->addExtension(KvDbUnderlayHostPE::staticClass(), &gOnePageHost);
    gSnappingPage.asked = 0;
  }
  void TearDown() override {
    for (KvRxClass* c : definitionClasses())
      c->removeExtension(KvDbUnderlayHostPE::staticClass());
    if (registeredHostClass_) KvDbUnderlayHostPE::unregisterClass();
    UnderlayReference::TearDown();
  }
  static std::vector<KvRxClass*> definitionClasses() {
    return {KvDbDwfDefinition::staticClass(), KvDbDgnDefinition::staticClass(),
            KvDbPdfDefinition::staticClass()};
  }
  // A reference of the kind (0 DWF, 1 DGN, 2 PDF) placed away from the origin, with a definition
  // in the given state.
  KvDbObjectId addPlaced(int kind, DefinitionState state) {
    const KvRxClass* referenceClasses[] = {KvDbDwfReference::staticClass(),
                                           KvDbDgnReference::staticClass(),
                                           KvDbPdfReference::staticClass()};
    const KvDbObjectId id = addReference(const_cast<KvRxClass*>(referenceClasses[kind]));
    if (state == DefinitionState::kNone) return id;
    const KvSmartPtr<KvDbUnderlayDefinition> definition =
        KvDbUnderlayDefinition::cast(definitionClasses()[size_t(kind)]->newInstance().get());
    const KvDbObjectId definitionId = database->addObject(definition.get());
    definition->setSourceFileName(KvString(u"plan"));
    if (state == DefinitionState::kLoaded)
      EXPECT_EQ(definition->load(KvString()), eOk);
    else
      definition->unload();
    open(id, KvDb::openForWriting)->setDefinitionId(definitionId);
    return id;
  }
  static KvSmartPtr<KvDbUnderlayReference> open(KvDbObjectId id,
                                               KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbUnderlayReference::cast(id.openOrThrow(mode).get());
  }

 private:
  bool registeredHostClass_ = false;
};

// The item answers the snap query with the reference's placement; without a document the query
// says why instead of asking anything.
TEST_F(UnderlayDocument, ObjectSnapAsksTheLoadedItemWithThePlacement) {
  const KvGeMatrix3d insertion = KvGeMatrix3d::translationMatrix(KvGeVector3d(100, 0, 0));
  const struct {
    const char* what;
    int kind;
    DefinitionState state;
    bool withInsertion;
    KvResult result;
  } cases[] = {
      {"no definition", 0, DefinitionState::kNone, false, eNullObjectId},
      {"document not loaded", 2, DefinitionState::kNotLoaded, false, eFileNotFound},
      {"DWF page", 0, DefinitionState::kLoaded, false, eOk},
      {"DGN model", 1, DefinitionState::kLoaded, false, eOk},
      {"PDF page inside a block", 2, DefinitionState::kLoaded, true, eOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gSnappingPage.asked = 0;
    const KvDbObjectId id = addPlaced(c.kind, c.state);
    const auto ref = open(id);
    KvArray<KvGePoint3d> found;
    const KvGePoint3d pick(4, 5, 6);
    const KvResult result =
        c.withInsertion
            ? ref->snapPointsWithMatrix(3, 17, pick, KvGePoint3d(), KvGeMatrix3d(), found,
                                        insertion)
            : ref->snapPoints(3, 17, pick, KvGePoint3d(), KvGeMatrix3d(), found);
    EXPECT_EQ(result, c.result);
    if (c.result != eOk) {
      EXPECT_EQ(gSnappingPage.asked, 0);
      EXPECT_TRUE(found.isEmpty());
      continue;
    }
    ASSERT_EQ(gSnappingPage.asked, 1);
    EXPECT_EQ(gSnappingPage.askedMode, 3);
    EXPECT_EQ(gSnappingPage.askedMarker, 17);
    EXPECT_TRUE(gSnappingPage.askedPick.isEqualTo(pick));
    // The page origin lands on the reference's position, seen through its plane.
    const KvGePoint3d origin = KvGeMatrix3d::ocsToWcsMatrix(ref->normal()) * ref->position();
    const KvGePoint3d expected =
        c.withInsertion ? origin + KvGeVector3d(100, 0, 0) : origin;
    ASSERT_EQ(found.length(), 1);
    EXPECT_TRUE(found[0].isEqualTo(expected)) << found[0].x << "," << found[0].y << "," << found[0].z;
  }
}

// Snapping into the document follows the host's setting of the reference's own kind; the other
// kinds' settings are set the other way.
TEST_F(UnderlayDocument, ContentSnapFollowsTheHostSettingOfTheKind) {
  for (int kind = 0; kind < 3; ++kind) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(std::to_string(kind) + (on ? " on" : " off"));
      host.assignDWFOSNAP(kind == 0 ? on : !on);
      host.assignDGNOSNAP(kind == 1 ? on : !on);
      host.assignPDFOSNAP(kind == 2 ? on : !on);
      EXPECT_EQ(open(addPlaced(kind, DefinitionState::kNone))->isContentSnappable(), on);
    }
  }
  const KvSmartPtr<KvDbPdfReference> loose = KvDbPdfReference::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { loose->isContentSnappable(); }), eNoDatabase);
}

// The document's layers with the reference's overrides: a listed name is off, every other on.
TEST_F(UnderlayDocument, LayersAreOffWhereTheOverridesListThem) {
  database->ensureRegApp(KvString(u"AdeskUnderlayLayerOverrideData"));
  const KvDbObjectId id = addPlaced(1, DefinitionState::kLoaded);
  {
    const KvResBufPtr chain =
        KvResBuf::createWithString(1001, u"AdeskUnderlayLayerOverrideData");
    chain->linkNext(KvResBuf::createWithString(1000, u"DOORS").get());
    // Names compare by code units: another spelling does not turn a layer off.
    chain->nextInChain()->linkNext(KvResBuf::createWithString(1000, u"walls").get());
    open(id, KvDb::openForWriting)->setXData(chain.get());
  }
  const auto ref = open(id);
  ASSERT_EQ(ref->underlayLayerCount(), 3u);
  const struct {
    const char* name;
    int32_t state;
  } expected[] = {{"WALLS", 1}, {"DOORS", 0}, {"GRID", 1}};
  for (uint32_t i = 0; i < 3; ++i) {
    KvUnderlayLayer layer;
    ASSERT_EQ(ref->underlayLayer(i, layer), eOk);
    EXPECT_EQ(std::string(layer.name.toAnsi()), expected[i].name);
    EXPECT_EQ(layer.state, expected[i].state) << expected[i].name;
  }
  KvUnderlayLayer layer;
  EXPECT_EQ(ref->underlayLayer(3, layer), eInvalidIndex) << "the item's own answer";
  // Without the overrides every layer is on.
  const KvDbObjectId plain = addPlaced(1, DefinitionState::kLoaded);
  ASSERT_EQ(open(plain)->underlayLayer(1, layer), eOk);
  EXPECT_EQ(layer.state, 1);
  const struct {
    const char* what;
    DefinitionState state;
    KvResult result;
  } missing[] = {{"no definition", DefinitionState::kNone, eNullObjectId},
                 {"not loaded", DefinitionState::kNotLoaded, eFileNotFound}};
  for (const auto& c : missing) {
    SCOPED_TRACE(c.what);
    const auto without = open(addPlaced(1, c.state));
    EXPECT_EQ(without->underlayLayerCount(), 0u);
    EXPECT_EQ(without->underlayLayer(0, layer), c.result);
  }
}

// The outside of an inverted clip within the page: boundary points on the page's edge move
// 0.0004 inside, and a rectangle keeps its region whichever corner comes first.
TEST_F(UnderlayDocument, InvertedPolygonsKeepTheirSlitOffThePageEdge) {
  const auto sorted = [](const KvArray<KvGePoint2d>& points) {
    std::vector<std::pair<double, double>> out;
    for (const KvGePoint2d& p : points)
      out.emplace_back(p.x, p.y);
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto contains = [](const KvArray<KvGePoint2d>& points, const KvGePoint2d& q) {
    for (const KvGePoint2d& p : points)
      if (std::fabs(p.x - q.x) <= 1e-12 && std::fabs(p.y - q.y) <= 1e-12) return true;
    return false;
  };
  const struct {
    const char* what;
    std::vector<KvGePoint2d> boundary;
    std::vector<KvGePoint2d> present;  // in the polygon
    std::vector<KvGePoint2d> absent;   // boundary points that had to move
  } cases[] = {
      {"polygon on the left and bottom edges",
       {{0, 0}, {5, 0}, {5, 4}, {0, 4}},
       {{0.0004, 0.0004}, {5, 0.0004}, {5, 4}, {0.0004, 4}},
       {{5, 0}, {0, 4}}},
      {"polygon on the right and top edges",
       {{6, 3}, {10, 3}, {10, 8}, {6, 8}},
       {{6, 3}, {9.9996, 3}, {9.9996, 7.9996}, {6, 7.9996}},
       {{10, 3}, {6, 8}}},
      {"inside polygon", {{2, 2}, {4, 2}, {3, 5}}, {{2, 2}, {4, 2}, {3, 5}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addPlaced(2, DefinitionState::kLoaded);
    KvArray<KvGePoint2d> boundary;
    for (const KvGePoint2d& p : c.boundary) boundary.pushBack(p);
    open(id, KvDb::openForWriting)->setClipBoundary(boundary);
    const KvArray<KvGePoint2d> polygon = open(id)->effectiveInvertedPolygon();
    // The outside of n boundary points within the page takes n + 7 points.
    EXPECT_EQ(polygon.length(), int32_t(c.boundary.size()) + 7);
    for (const KvGePoint2d& p : c.present)
      EXPECT_TRUE(contains(polygon, p)) << p.x << "," << p.y;
    for (const KvGePoint2d& p : c.absent)
      EXPECT_FALSE(contains(polygon, p)) << p.x << "," << p.y;
  }
  // Two corners in either order give the same outside.
  const KvDbObjectId forward = addPlaced(2, DefinitionState::kLoaded);
  const KvDbObjectId backward = addPlaced(2, DefinitionState::kLoaded);
  open(forward, KvDb::openForWriting)->setClipBoundary(points({{2, 1}, {8, 6}}));
  open(backward, KvDb::openForWriting)->setClipBoundary(points({{8, 6}, {2, 1}}));
  const KvArray<KvGePoint2d> a = open(forward)->effectiveInvertedPolygon();
  const KvArray<KvGePoint2d> b = open(backward)->effectiveInvertedPolygon();
  EXPECT_EQ(a.length(), 11);
  EXPECT_EQ(sorted(a), sorted(b));
  // Without a document the boundary is all there is.
  const KvDbObjectId unloaded = addPlaced(2, DefinitionState::kNotLoaded);
  open(unloaded, KvDb::openForWriting)->setClipBoundary(points({{1, 1}, {3, 1}, {2, 2}}));
  EXPECT_EQ(sorted(open(unloaded)->effectiveInvertedPolygon()),
            sorted(points({{1, 1}, {3, 1}, {2, 2}})));
}

// The inverted polygon is a cache that only copies in memory carry: a file record leaves it out.
TEST_F(UnderlayDocument, OnlyCopiesInMemoryCarryTheInvertedPolygon) {
  const KvDbObjectId id = addPlaced(2, DefinitionState::kLoaded);
  KvArray<KvGePoint2d> polygon;
  {
    const auto ref = open(id, KvDb::openForWriting);
    ref->setClipBoundary(points({{2, 2}, {4, 2}, {3, 5}}));
    ref->setFlags(0x13);
    polygon = ref->effectiveInvertedPolygon();
  }
  ASSERT_GT(polygon.length(), 3);
  const KvDbObjectId fromFile =
      readDwg(KvDbPdfReference::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
  const KvSmartPtr<KvDbUndoXlateFiler> filer = KvDbUndoXlateFiler::create(database.get());
  open(id)->writeDwgFields(*filer);
  filer->seek(0, KvDb::kSeekFromStart);
  const KvDbObjectId inMemory = add(KvDbPdfReference::createInstance().get());
  open(inMemory, KvDb::openForWriting)->readDwgFields(*filer);
  // Without its document a reference can only give its boundary, unless it holds the polygon.
  KvDbUnderlayDefinition::cast(
      open(id)->definitionId().openOrThrow(KvDb::openForWriting).get())->unload();
  EXPECT_EQ(open(fromFile)->effectiveInvertedPolygon().length(), 3);
  EXPECT_EQ(open(inMemory)->effectiveInvertedPolygon().length(), polygon.length());
}

// A file up to Release 2007 cannot keep the outside of a boundary: with round-trip data on, the
// reference is saved clipped to its inverted polygon and gets its boundary back after loading.
TEST_F(UnderlayDocument, AnInvertedClipTravelsThroughOlderFilesAsItsPolygon) {
  const struct {
    KvDb::DwgVersion version;
    bool roundTrip;
    bool inverted;
    bool replaced;
  } cases[] = {
      {KvDb::kDwgAC1018, true, true, true},   {KvDb::kDwgAC1021, true, true, true},
      {KvDb::kDwgAC1024, true, true, false},  {KvDb::kDwgAC1018, false, true, false},
      {KvDb::kDwgAC1018, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.version) << " round trip " << c.roundTrip
                                    << " inverted " << c.inverted);
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvDbObjectId id = addPlaced(2, DefinitionState::kLoaded);
    const KvArray<KvGePoint2d> boundary = points({{2, 2}, {4, 2}, {3, 5}});
    KvArray<KvGePoint2d> polygon;
    {
      const auto ref = open(id, KvDb::openForWriting);
      ref->setClipBoundary(boundary);
      ref->setFlags(uint8_t(c.inverted ? 0x13 : 0x03));
      polygon = ref->effectiveInvertedPolygon();
      KvDbObjectImpl::of(ref.get())->downgradeForSave(ref.get(), 0, c.version);
    }
    EXPECT_EQ(open(id)->clipBoundary().length(),
              c.replaced ? polygon.length() : boundary.length());
    {
      const auto ref = open(id, KvDb::openForWriting);
      KvDbObjectImpl::of(ref.get())->upgradeAfterLoad(ref.get(), 0, c.version);
    }
    const KvArray<KvGePoint2d> back = open(id)->clipBoundary();
    ASSERT_EQ(back.length(), boundary.length());
    for (int32_t i = 0; i < back.length(); ++i) EXPECT_TRUE(back[i].isEqualTo(boundary[i]));
  }
  host.assignSAVEROUNDTRIP(true);
}

// The shaded kinds 3 and 4 show the message instead of the content, except for a PDF reference
// while PDFUNDERLAYSHADEDMODE is on.
TEST_F(UnderlayDocument, ShadedViewsShowContentOnlyForPdfWithItsVariable) {
  const struct {
    int kind;  // 0 DWF, 2 PDF
    bool pdfShaded;
    int32_t regenKind;
    bool content;
  } cases[] = {
      {2, false, 2, true}, {2, false, 3, false}, {2, false, 4, false}, {2, true, 3, true},
      {2, true, 4, true},  {0, true, 3, false},  {0, false, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " PDFUNDERLAYSHADEDMODE "
                                    << c.pdfShaded << " regen " << c.regenKind);
    database->databaseImpl()->header_.vars.PDFUNDERLAYSHADEDMODE = c.pdfShaded;
    const KvDbObjectId id = addPlaced(c.kind, DefinitionState::kLoaded);
    open(id, KvDb::openForWriting)->setFlags(KvDbUnderlayReference::kShown);
    const int before = gSnappingPage.viewportDrawings;
    KvRecordingViewportDraw view(c.regenKind);
    open(id)->drawViewport(&view);
    EXPECT_EQ(gSnappingPage.viewportDrawings - before, c.content ? 1 : 0);
    EXPECT_EQ(view.texts().size(), c.content ? 0u : 1u);
  }
  database->databaseImpl()->header_.vars.PDFUNDERLAYSHADEDMODE = false;
}

// Records the clips pushed around the content.
class ClipRecordingGeometry : public KvRecordingGeometry {
 public:
  struct Clip {
    std::vector<KvGePoint2d> points;
    int32_t kind = -1;  // -1: a plain push without an extended boundary
    std::vector<KvGePoint2d> extended;
  };
  void pushClipRegion(KvGiClipBoundary* boundary) override {
    clips.push_back({std::vector<KvGePoint2d>(boundary->points.begin(), boundary->points.end())});
  }
  void pushClipRegionEx(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended) override {
    Clip clip{std::vector<KvGePoint2d>(boundary->points.begin(), boundary->points.end()),
              extended->clipKind()};
    if (extended->clipKind() == KvGiAbstractClipBoundary::kInverted) {
      const auto* inverted = static_cast<KvGiInvertedClipBoundary*>(extended);
      clip.extended.assign(inverted->invertedPolygon.begin(), inverted->invertedPolygon.end());
    }
    clips.push_back(clip);
  }
  void popClipRegion() override { ++pops; }
  std::vector<Clip> clips;
  int pops = 0;
};

class ClipView : public KvRecordingViewportDraw {
 public:
  ClipView() : KvRecordingViewportDraw(2) { traits_.sink = &clipping; }
  KvGiViewportGeometry& viewportGeometry() const override { return clipping; }
  KvGiGeometry& anyGeometry() const override { return clipping; }
  mutable ClipRecordingGeometry clipping;
};

// A clipped reference pushes its boundary around the content; an inverted one pushes its
// inverted polygon with the boundary (two corners in order) as the extended description.
TEST_F(UnderlayDocument, TheContentIsClippedToTheBoundaryOrItsOutside) {
  for (bool inverted : {false, true}) {
    SCOPED_TRACE(inverted);
    const KvDbObjectId id = addPlaced(2, DefinitionState::kLoaded);
    KvArray<KvGePoint2d> polygon;
    {
      const auto ref = open(id, KvDb::openForWriting);
      ref->setClipBoundary(points({{8, 6}, {2, 1}}));
      ref->setFlags(uint8_t(KvDbUnderlayReference::kShown | KvDbUnderlayReference::kClipped |
                            (inverted ? KvDbUnderlayReference::kClipInverted : 0)));
      polygon = ref->effectiveInvertedPolygon();
    }
    ClipView view;
    open(id)->drawViewport(&view);
    const auto& clips = view.clipping.clips;
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(view.clipping.pops, 1);
    const std::vector<KvGePoint2d> corners = {{2, 1}, {8, 6}};
    if (!inverted) {
      EXPECT_EQ(clips[0].kind, -1);
      EXPECT_EQ(clips[0].points, corners);
      continue;
    }
    EXPECT_EQ(clips[0].kind, KvGiAbstractClipBoundary::kInverted);
    EXPECT_EQ(clips[0].extended, corners);
    EXPECT_EQ(clips[0].points, std::vector<KvGePoint2d>(polygon.begin(), polygon.end()));
    EXPECT_GT(clips[0].points.size(), 4u);
  }
}

// What a definition that holds no document draws: only a host module that failed to open the
// file makes the world pass name it, and no viewport pass draws anything then.
TEST_F(UnderlayReference, ADefinitionWithoutItsDocumentDrawsOnlyTheMissingFileTexts) {
  struct Case {
    const char* what;
    bool host;            // a host module is there
    KvResult openResult;  // what it answers
    bool notToLoad;       // the user unloaded the definition
    int32_t regenKind;
    bool worldAnswer;
    size_t texts;
  };
  const Case cases[] = {
      {"no host module", false, eOk, false, 2, false, 0},
      {"file missing, standard display", true, eFileNotFound, false, 2, true, 3},
      {"file missing, kind 3", true, eFileNotFound, false, 3, true, 3},
      {"file missing, kind 4", true, eFileNotFound, false, 4, true, 3},
      {"file missing, kind 1", true, eFileNotFound, false, 1, true, 0},
      {"file missing, extents", true, eFileNotFound, false, 7, true, 0},
      {"unloaded", true, eOk, true, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<InstalledHost> host;
    if (c.host) host.emplace(c.openResult);
    const KvDbObjectId id = addShownDwf(c.host && !c.notToLoad, c.notToLoad);
    const auto ref = KvDbUnderlayReference::cast(id.openOrThrow().get());
    KvRecordingWorldDraw world(c.regenKind);
    EXPECT_EQ(ref->drawWorld(&world), c.worldAnswer);
    EXPECT_TRUE(world.primitives().empty());
    ASSERT_EQ(world.texts().size(), c.texts);
    if (c.texts == 3) {
      const std::u16string expected[3] = {u"Sheet: Sheet", u"File: plan.dwf",
                                          u"Missing or invalid reference"};
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(world.texts()[i].characters, expected[i]);
        ASSERT_TRUE(world.texts()[i].style.has_value());
        EXPECT_DOUBLE_EQ(world.texts()[i].style->textHeight(), 0.2);
      }
      // The first line starts at the insertion point; the lines stand a third of a unit apart
      // in the underlay's space, which the Y scale of 3 makes one drawing unit.
      EXPECT_TRUE(world.texts()[0].position.isEqualTo(KvGePoint3d(1, 2, 3)));
      EXPECT_NEAR(world.texts()[0].position.distanceTo(world.texts()[1].position), 1.0, 1e-12);
      EXPECT_NEAR(world.texts()[1].position.distanceTo(world.texts()[2].position), 1.0, 1e-12);
    }
    KvRecordingViewportDraw view(c.regenKind);
    ref->drawViewport(&view);
    EXPECT_TRUE(view.primitives().empty());
    EXPECT_TRUE(view.texts().empty());
  }
}

// The standard display draws the item with the reference's display settings and no layers.
TEST_F(UnderlayReference, TheItemIsDrawnWithTheReferencesDisplaySettings) {
  InstalledHost host(eOk);
  PlotContext context;
  context.drawing = database.get();
  const KvDbObjectId id = addShownDwf(true);
  const struct {
    uint8_t flags, contrast, fade;
  } cases[] = {{0x02, 40, 60}, {0x06, 90, 10}, {0x0A, 75, 25}, {0x0E, 0, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.flags));
    {
      const auto ref = KvDbUnderlayReference::cast(id.openOrThrow(KvDb::openForWriting).get());
      ref->setFlags(c.flags);
      ref->setContrast(c.contrast);
      ref->setFade(c.fade);
    }
    const auto ref = KvDbUnderlayReference::cast(id.openOrThrow().get());
    KvRecordingWorldDraw draw(2);
    draw.context = &context;
    const int before = host.item->worldDrawings;
    EXPECT_FALSE(ref->drawWorld(&draw)) << "the viewport pass draws the frame";
    ASSERT_EQ(host.item->worldDrawings, before + 1);
    const KvUnderlayDrawParams& p = host.item->lastParams;
    EXPECT_EQ(p.contrast, c.contrast);
    EXPECT_EQ(p.fade, c.fade);
    EXPECT_EQ(p.monochrome, (c.flags & 0x04) != 0);
    EXPECT_EQ(p.adjustForBackground, (c.flags & 0x08) != 0);
    EXPECT_TRUE(p.layers.isEmpty());
  }
}

class PolygonWorldDraw : public KvRecordingWorldDraw {
 public:
  PolygonWorldDraw() : KvRecordingWorldDraw(2) { geometry_.recordPolygons = true; }
};

// A Navisworks model draws the box of its extents placed by the unit scale and the model matrix,
// and only while its definition shows the frame.
TEST_F(UnderlayReference, ANavisworksModelDrawsItsPlacedExtentsBox) {
  KvDbObjectId definition;
  {
    const KvSmartPtr<KvDbNavisworksDefinition> made = KvDbNavisworksDefinition::createInstance();
    definition = database->addObject(made.get());
    made->setModelExtents(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 2, 1));
    made->setFrameVisible(true);
  }
  const KvSmartPtr<KvDbNavisworksReference> made = KvDbNavisworksReference::createInstance();
  const KvDbObjectId id = add(made.get());
  made->setDefinitionId(definition);
  made->setModelMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 20, 0)));
  made->setUnitScale(0.5);
  made->downgradeToRead();
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible);
    KvDbNavisworksDefinition::cast(definition.openOrThrow(KvDb::openForWriting).get())
        ->setFrameVisible(visible);
    PolygonWorldDraw draw;
    EXPECT_TRUE(KvDbNavisworksReference::cast(id.openOrThrow().get())->drawWorld(&draw));
    ASSERT_EQ(draw.primitives().size(), visible ? 1u : 0u);
    if (!visible) continue;
    EXPECT_EQ(draw.primitives()[0].kind, "polygon");
    EXPECT_EQ(draw.primitives()[0].points,
              (std::vector<KvGePoint3d>{{10, 20, 0}, {12, 20, 0}, {12, 21, 0}, {10, 21, 0}}));
  }
}

// The extents pass takes no content and draws the frame in the world pass, as one closed
// polyline when the frame variable shows it (on screen anything but 0, in plots only 1).
TEST_F(UnderlayReference, TheExtentsPassDrawsTheFrameInTheWorldPass) {
  InstalledHost host(eOk);
  PlotContext context;
  context.drawing = database.get();
  const KvDbObjectId id = addShownDwf(true);
  struct Case {
    int8_t dwfFrame;
    bool plotting;
    bool frame;
  };
  const Case cases[] = {{0, false, false}, {1, false, true}, {2, false, true},
                        {0, true, false},  {1, true, true},  {2, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "DWFFRAME " << int(c.dwfFrame) << " plot " << c.plotting);
    database->assignDWFFRAME(c.dwfFrame);
    context.plotting = c.plotting;
    const auto ref = KvDbUnderlayReference::cast(id.openOrThrow().get());
    KvRecordingWorldDraw extents(7);
    extents.context = &context;
    EXPECT_TRUE(ref->drawWorld(&extents));
    EXPECT_EQ(host.item->worldDrawings, 0);
    ASSERT_EQ(extents.primitives().size(), c.frame ? 1u : 0u);
    if (!c.frame) continue;
    // The clip corners (0, 0)-(3, 2) placed at (1, 2, 3) with scales 2 and 3.
    const std::vector<KvGePoint3d> frame = {{1, 2, 3}, {1, 8, 3}, {7, 8, 3}, {7, 2, 3}, {1, 2, 3}};
    EXPECT_EQ(extents.primitives()[0].kind, "polyline");
    EXPECT_EQ(extents.primitives()[0].points, frame);
  }
}

// The viewport pass draws the frame whether the reference is shown or not; a hidden frame
// stays selectable, as transparent selection-only geometry.
TEST_F(UnderlayReference, TheViewportFrameFollowsTheFrameVariableAndIgnoresTheShownFlag) {
  InstalledHost host(eOk);
  PlotContext context;
  context.drawing = database.get();
  const KvDbObjectId id = addShownDwf(true);
  struct Case {
    bool shown;
    int8_t dwfFrame;
    bool plotting;
    int content;  // world drawings of the item after the world pass
    bool selectionOnly;
  };
  const Case cases[] = {{true, 1, false, 1, false},
                        {false, 1, false, 0, false},
                        {true, 2, false, 1, false},
                        {true, 2, true, 1, true},
                        {true, 0, false, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shown " << c.shown << " DWFFRAME " << int(c.dwfFrame)
                                    << " plot " << c.plotting);
    host.item->worldDrawings = 0;
    database->assignDWFFRAME(c.dwfFrame);
    context.plotting = c.plotting;
    {
      const auto edit = KvDbUnderlayReference::cast(id.openOrThrow(KvDb::openForWriting).get());
      edit->setFlags(c.shown ? 0x03 : 0x01);
    }
    const auto ref = KvDbUnderlayReference::cast(id.openOrThrow().get());
    KvRecordingWorldDraw world(2);
    world.context = &context;
    EXPECT_FALSE(ref->drawWorld(&world));
    EXPECT_EQ(host.item->worldDrawings, c.content);
    KvRecordingViewportDraw view(2);
    view.context = &context;
    ref->drawViewport(&view);
    EXPECT_EQ(countKind(view.primitives(), "polyline"), 4u);
    for (const KvRecordedPrimitive& p : view.primitives()) {
      EXPECT_EQ(p.selectionGeom, c.selectionOnly);
      // The frame asks for marker -1, which the outline passes on as it stands.
      if (p.kind == "polyline") EXPECT_EQ(p.baseMarker, -1);
    }
  }
}

// DWF references cannot show their content in shaded views: the message stands across the
// item's extents at its middle height instead.
TEST_F(UnderlayReference, AShadedViewShowsTheMessageAcrossTheItem) {
  InstalledHost host(eOk);
  const KvDbObjectId id = addShownDwf(true);
  {
    const auto edit = KvDbUnderlayReference::cast(id.openOrThrow(KvDb::openForWriting).get());
    edit->setFlags(KvDbUnderlayReference::kShown);
  }
  const auto ref = KvDbUnderlayReference::cast(id.openOrThrow().get());
  for (int32_t kind : {3, 4}) {
    SCOPED_TRACE(kind);
    KvRecordingViewportDraw view(kind);
    ref->drawViewport(&view);
    ASSERT_EQ(view.texts().size(), 1u);
    const KvRecordedText& text = view.texts()[0];
    EXPECT_EQ(text.characters, u"Underlays can only be viewed in the 2D wireframe visual style.");
    // The item is 4 x 3: the start (0, 1.5) placed at (1, 2, 3) with scales 2 and 3.
    EXPECT_TRUE(text.position.isEqualTo(KvGePoint3d(1, 6.5, 3)));
    ASSERT_TRUE(text.style.has_value());
    EXPECT_GT(text.style->textHeight(), 0.0);
  }
}

// Every underlay reference marks its traits for the vectorizer; the PDF reference also
// answers the attribute flag 0x100.
TEST_F(UnderlayReference, ReferencesMarkTheirTraitsAsUnderlays) {
  struct Case {
    const char* what;
    KvRxClass* (*of)();
    bool pdf;
  };
  const Case cases[] = {{"DWF", &KvDbDwfReference::staticClass, false},
                        {"DGN", &KvDbDgnReference::staticClass, false},
                        {"PDF", &KvDbPdfReference::staticClass, true},
                        {"Navisworks", &KvDbNavisworksReference::staticClass, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(c.of()->newInstance().get());
    add(entity.get());
    KvRecordingTraits traits;
    traits.drawFlags = 0x1;
    const uint32_t answer = entity->applyTraits(&traits);
    EXPECT_EQ(traits.getDrawFlags() & 0x4000000u, 0x4000000u);
    EXPECT_EQ(answer & 0x100u, c.pdf ? 0x100u : 0u);
  }
}

}  // namespace

}  // namespace kvdbunderlayreferencetest
