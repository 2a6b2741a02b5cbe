// The arc length and jogged radius dimensions: what a save to an older version makes of them, the
// points they keep per annotation scale, and a bag's copy of the jogged radius as the scale in
// effect shows it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvBagFiler.h"
#include "KvDbAnnotationScale.h"
#include "KvDbAnnotativeTextTestSupport.h"
#include "KvDbArcDimension.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbEntityImpl.h"
#include "KvDbLine.h"
#include "KvDbObjectContextPE.h"
#include "KvDbSymbolTable.h"
#include "KvResBuf.h"

namespace kvdbarcdimensiontest {

namespace {

KvGePoint3d at(double x, double y, double z = 0.0) { return KvGePoint3d(x, y, z); }

void expectSame(const KvGePoint3d& a, const KvGePoint3d& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-12) << what;
  EXPECT_NEAR(a.y, b.y, 1e-12) << what;
  EXPECT_NEAR(a.z, b.z, 1e-12) << what;
}

enum class Kind { kArc, kLarge };

const char* nameOf(Kind kind) { return kind == Kind::kArc ? "arc" : "large radial"; }

class ArcAndLargeRadial : public KvDbAnnotativeTextTest {
 protected:
  KvDbObjectId addToModel(KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }

  // A block of two lines, (0,0)-(4,0) and (0,0)-(0,3), under a name of its own.
  KvDbObjectId twoLineBlock(const KvChar* name) {
    const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(name));
    const KvDbObjectId id =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(record.get());
    for (const KvGePoint3d& end : {at(4, 0), at(0, 3)}) {
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->putStartPoint(at(0, 0));
      line->putEndPoint(end);
      record->addEntity(line.get());
    }
    return id;
  }

  // A dimension of the kind in model space showing the block.
  KvDbObjectId addDimension(Kind kind, KvDbObjectId block) {
    KvSmartPtr<KvDbDimension> d;
    if (kind == Kind::kArc) {
      const auto arc = KvDbArcDimension::createInstance();
      arc->putCenter(at(0, 0));
      arc->putArcPoint(at(0, 5));
      d = arc;
    } else {
      const auto large = KvDbRadialDimensionLarge::createInstance();
      large->putCenter(at(0, 0));
      large->putChordPoint(at(3, 4));
      d = large;
    }
    d->putDimensionStyle(database->fetchDIMSTYLE());
    const KvDbObjectId id = addToModel(d.get());
    d->putDimBlockId(block, true);
    d->downgradeToRead();
    return id;
  }

  // Representations at 1:1 (made first, the default) and at 1:2.
  void makeAnnotative(KvDbEntity* entity) {
    KvDbEntityImpl::of(entity)->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(entity);
    ASSERT_EQ(extension->attachContext(entity, scale(u"1:1")), eOk);
    ASSERT_EQ(extension->attachContext(entity, scale(u"1:2")), eOk);
  }
  KvDbDimensionObjectContextDataImpl* representation(KvDbEntity* entity, const KvChar* name) {
    const KvDbObjectContextDataPtr data =
        kvdbObjectContextPE(entity)->contextDataFor(entity, scale(name));
    const auto dimension = KvSmartPtr<KvDbDimensionObjectContextData>::queryFrom(data.get());
    return dimension ? dimension->dimensionDataImpl() : nullptr;
  }
};

// Release 13 and 14 ASCII DXF cannot hold either class: the dimension becomes a reference to a
// new block of the pieces it shows. Their DWG and binary DXF, and every later version, keep it.
TEST_F(ArcAndLargeRadial, OnlyTheAsciiDxfOfReleases13And14TakesThePiecesInstead) {
  const struct {
    int32_t format;
    KvDb::DwgVersion version;
    bool pieces;
  } cases[] = {
      {1, KvDb::kDwgAC1014, true},  {1, KvDb::kDwgAC1012, true},  {2, KvDb::kDwgAC1014, false},
      {0, KvDb::kDwgAC1014, false}, {0, KvDb::kDwgAC1012, false}, {1, KvDb::kDwgAC1015, false},
      {1, KvDb::kDwgAC1032, false}, {2, KvDb::kDwgAC1012, false},
  };
  int32_t made = 0;
  for (const auto& c : cases) {
    for (const Kind kind : {Kind::kArc, Kind::kLarge}) {
      SCOPED_TRACE(std::string(nameOf(kind)) + " format " + std::to_string(c.format) + " version " +
                   std::to_string(int(c.version)));
      const std::u16string blockName = u"DIMPIECES" + std::u16string(1, char16_t(u'A' + made++));
      const KvDbObjectId block = twoLineBlock(blockName.c_str());
      const KvDbObjectId id = addDimension(kind, block);
      KvRxClass* own = id.openOrThrow()->dynamicClass();
      {
        const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
        KvDbObjectImpl::of(object.get())->downgradeForSave(object.get(), c.format, c.version);
      }
      const KvDbObjectPtr after = id.openOrThrow();
      if (!c.pieces) {
        EXPECT_EQ(after->dynamicClass(), own) << "the class is kept";
        continue;
      }
      const KvDbBlockReferencePtr reference = KvDbBlockReference::query(after.get());
      ASSERT_TRUE(reference) << "the dimension's place holds a block reference";
      EXPECT_NE(reference->blockRecordId(), block)
          << "the pieces are copies in a block of their own";
      const KvSmartPtr<KvDbBlockTableRecord> pieces =
          KvDbBlockTableRecord::query(reference->blockRecordId().openOrThrow().get());
      ASSERT_TRUE(pieces);
      EXPECT_TRUE(pieces->isAnonymous());
      std::vector<KvGePoint3d> ends;
      for (KvDbObjectId e = pieces->nextEntityId(KvDbObjectId()); !e.isNull();
           e = pieces->nextEntityId(e)) {
        const KvDbLinePtr line = KvDbLine::query(e.openOrThrow().get());
        ASSERT_TRUE(line);
        // Placed by the reference, each piece lies where the dimension showed it.
        KvGePoint3d end = line->fetchEndPoint();
        end.applyMatrix(reference->insertTransform());
        ends.push_back(end);
      }
      ASSERT_EQ(ends.size(), 2u);
      expectSame(ends[0], at(4, 0), "first line");
      expectSame(ends[1], at(0, 3), "second line");
    }
  }
}

// Which representation answers: the arc dimension's arc point comes from the scale in effect
// only when that is not the default one; the jogged radius's points come from any.
TEST_F(ArcAndLargeRadial, RepresentationsAnswerByTheKindsRule) {
  struct Row {
    Kind kind;
    std::function<KvGePoint3d(KvDbDimension&)> get;
    std::function<void(KvDbDimension&, const KvGePoint3d&)> put;
    std::function<KvGePoint3d&(KvDbDimensionImpl&)> own;
    int32_t index;
    bool defaultAnswers;
  };
  const auto arc = [](KvDbDimension& d) { return KvDbArcDimension::cast(&d); };
  const auto large = [](KvDbDimension& d) { return KvDbRadialDimensionLarge::cast(&d); };
  const Row rows[] = {
      {Kind::kArc, [&](KvDbDimension& d) { return arc(d)->fetchArcPoint(); },
       [&](KvDbDimension& d, const KvGePoint3d& p) { arc(d)->putArcPoint(p); },
       [](KvDbDimensionImpl& i) -> KvGePoint3d& { return i.definitionPoint_; }, 0, false},
      {Kind::kLarge, [&](KvDbDimension& d) { return large(d)->fetchChordPoint(); },
       [&](KvDbDimension& d, const KvGePoint3d& p) { large(d)->putChordPoint(p); }, nullptr, 0,
       true},
      {Kind::kLarge, [&](KvDbDimension& d) { return large(d)->fetchOverrideCenter(); },
       [&](KvDbDimension& d, const KvGePoint3d& p) { large(d)->putOverrideCenter(p); }, nullptr, 1,
       true},
      {Kind::kLarge, [&](KvDbDimension& d) { return large(d)->fetchJogPoint(); },
       [&](KvDbDimension& d, const KvGePoint3d& p) { large(d)->putJogPoint(p); }, nullptr, 2, true},
  };
  int32_t made = 0;
  for (const Row& row : rows) {
    for (const bool atDefault : {true, false}) {
      SCOPED_TRACE(std::string(nameOf(row.kind)) + " point " + std::to_string(row.index) +
                   (atDefault ? " at the default scale" : " at 1:2"));
      database->assignCANNOSCALE(scale(u"1:1"));
      const std::u16string blockName = u"DIMSCALES" + std::u16string(1, char16_t(u'A' + made++));
      const KvDbObjectId id = addDimension(row.kind, twoLineBlock(blockName.c_str()));
      const KvSmartPtr<KvDbDimension> d =
          KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
      row.put(*d, at(1, 1));
      makeAnnotative(d.get());
      KvDbDimensionObjectContextDataImpl* standard = representation(d.get(), u"1:1");
      KvDbDimensionObjectContextDataImpl* half = representation(d.get(), u"1:2");
      ASSERT_TRUE(standard && half);
      ASSERT_TRUE(standard->isDefault);
      ASSERT_FALSE(half->isDefault);
      // Three different values tell who answers.
      standard->points[row.index] = at(2, 2);
      half->points[row.index] = at(3, 3);
      database->assignCANNOSCALE(scale(atDefault ? u"1:1" : u"1:2"));
      const KvGePoint3d expected = !atDefault ? at(3, 3) : row.defaultAnswers ? at(2, 2) : at(1, 1);
      expectSame(row.get(*d), expected, "answer");

      row.put(*d, at(7, 8));
      if (atDefault) {
        expectSame(standard->points[row.index], at(7, 8), "default representation");
        expectSame(half->points[row.index], at(3, 3), "other representation");
        expectSame(row.get(*d), at(7, 8), "answer after the put");
      } else {
        expectSame(half->points[row.index], at(7, 8), "representation of the scale");
        expectSame(standard->points[row.index], at(2, 2), "default representation");
        expectSame(row.get(*d), at(7, 8), "answer after the put");
        // The own field is still the one before the put: the default scale shows it, or its
        // representation for the jogged radius.
        database->assignCANNOSCALE(scale(u"1:1"));
        expectSame(row.get(*d), row.defaultAnswers ? at(2, 2) : at(1, 1), "default scale");
      }
      if (row.own) {
        expectSame(row.own(*KvDbDimensionImpl::of(d.get())), atDefault ? at(7, 8) : at(1, 1),
                   "own field");
      }
    }
  }
}

// A bag copies a jogged radius as the scale in effect shows it, and its copy goes back into the
// representation of that scale; group 40 is 0 whatever jog angle the dimension has.
TEST_F(ArcAndLargeRadial, BagCarriesTheJoggedRadiusOfTheScaleInEffect) {
  const auto annotative = [&](const KvChar* blockName, double shift) {
    database->assignCANNOSCALE(scale(u"1:1"));
    const KvDbObjectId id = addDimension(Kind::kLarge, twoLineBlock(blockName));
    const auto d = KvDbRadialDimensionLarge::cast(id.openOrThrow(KvDb::openForWriting).get());
    d->putChordPoint(at(3, 4));
    d->putOverrideCenter(at(1, 1));
    d->putJogPoint(at(2, 2));
    d->putDimjogang(0.75);
    makeAnnotative(d.get());
    KvDbDimensionObjectContextDataImpl* half = representation(d.get(), u"1:2");
    EXPECT_TRUE(half);
    if (half) {
      half->points[0] = at(30 + shift, 40);
      half->points[1] = at(10 + shift, 10);
      half->points[2] = at(20 + shift, 20);
    }
    database->assignCANNOSCALE(scale(u"1:2"));
    return d;
  };
  const KvSmartPtr<KvDbRadialDimensionLarge> source = annotative(u"BAGSOURCE", 0);
  EXPECT_DOUBLE_EQ(source->jogAngle(), 0.75);
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  source->writeDxfFields(*bag);
  std::vector<std::pair<int, double>> written;
  bool inClass = false;
  for (KvResBufPtr b = bag->head(); b; b = b->nextInChain()) {
    if (b->groupCode() == 100) inClass = b->stringValue() == KvString(u"AcDbRadialDimensionLarge");
    if (!inClass || b->groupCode() == 100) continue;
    written.push_back(
        {b->groupCode(), b->groupCode() == 40 ? b->doubleValue() : b->point3dValue().x});
  }
  const std::vector<std::pair<int, double>> expected = {
      {13, 10.0}, {14, 20.0}, {15, 30.0}, {16, 0.0}, {40, 0.0}};
  EXPECT_EQ(written, expected);

  const KvSmartPtr<KvDbRadialDimensionLarge> target = annotative(u"BAGTARGET", 100);
  bag->init(database.get(), KvDb::kDwgAC1032, bag->head().get());
  ASSERT_EQ(target->readDxfFields(*bag), eOk);
  const KvDbDimensionObjectContextDataImpl* half = representation(target.get(), u"1:2");
  ASSERT_TRUE(half);
  expectSame(half->points[0], at(30, 40), "chord point of the scale");
  expectSame(half->points[1], at(10, 10), "override centre of the scale");
  expectSame(half->points[2], at(20, 20), "jog point of the scale");
  database->assignCANNOSCALE(scale(u"1:1"));
  expectSame(target->fetchChordPoint(), at(3, 4), "the default scale keeps its chord point");
  expectSame(target->fetchJogPoint(), at(2, 2), "and its jog point");
}

}  // namespace

}  // namespace kvdbarcdimensiontest
