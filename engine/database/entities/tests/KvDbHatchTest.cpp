#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "HatchXDataFiler.h"
#include "KvAuditInfo.h"
#include "KvBagFiler.h"
#include "KvCollectingAudit.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbExtensionRecords.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbRawHeader.h"
#include "KvDbRegAppTable.h"
#include "KvDbTestFilers.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvGeMatrix3d.h"
#include "KvResBuf.h"

namespace kvdbhatchtest {

namespace {

constexpr double kPi = std::numbers::pi;

class Hatch : public KvDbEntitiesTest {
 protected:
  // Named patterns come from the pattern manager of the database's host.
  KvSmartPtr<KvDbHatch> residentHatch() {
    const KvDbObjectId id = add(KvDbHatch::createInstance().get());
    return KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
  }
};

KvArray<KvGePoint2d> square(double size) {
  return {KvGePoint2d(0, 0), KvGePoint2d(size, 0), KvGePoint2d(size, size), KvGePoint2d(0, size)};
}

KvSmartPtr<KvDbHatch> userHatch() {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  h->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline, square(4), {});
  return h;
}

TEST_F(Hatch, NewHatchHoldsTheDefaults) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  EXPECT_EQ(h->numLoops(), 0);
  EXPECT_EQ(h->fetchPatternScale(), 1.0);
  EXPECT_TRUE(h->isAssociative());
  EXPECT_EQ(h->fetchPatternType(), KvDbHatch::kUserPattern);
  EXPECT_EQ(h->fetchHatchStyle(), KvDbHatch::kStyleNormal);
  EXPECT_TRUE(h->fetchGradientOneColor());
  EXPECT_TRUE(h->isHatch());
  EXPECT_EQ(h->fetchNormal().z, 1.0);
}

TEST_F(Hatch, PatternNamesSetStyleAndSolidFill) {
  struct Case {
    KvDbHatch::HatchPatternType type;
    const KvChar* name;
    const KvChar* stored;
    KvDbHatch::HatchStyle style;
    bool solid;
    KvResult raised;
  };
  const Case cases[] = {
      {KvDbHatch::kPreDefined, u"ANSI31,_O", u"ANSI31", KvDbHatch::kStyleOuter, false, eOk},
      {KvDbHatch::kPreDefined, u"ANSI31,_I", u"ANSI31", KvDbHatch::kStyleIgnore, false, eOk},
      // Lower case is no suffix: the name is taken whole, and no pattern has it.
      {KvDbHatch::kPreDefined, u"ANSI31,_o", u"", KvDbHatch::kStyleNormal, false,
       eHatchInvalidPatternName},
      {KvDbHatch::kPreDefined, u"_sOlId", u"_sOlId", KvDbHatch::kStyleNormal, true, eOk},
      {KvDbHatch::kPreDefined, u"Solid,_I", u"Solid", KvDbHatch::kStyleIgnore, true, eOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvSmartPtr<KvDbHatch> h = residentHatch();
    KvResult raised = eOk;
    try {
      h->setPattern(c.type, KvString(c.name));
    } catch (const KvError& e) {
      raised = e.resultCode();
    }
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(h->fetchPatternName(), KvString(c.stored));
    EXPECT_EQ(h->fetchHatchStyle(), c.style);
    EXPECT_EQ(h->isSolidFill(), c.solid);
    if (c.solid) {
      EXPECT_EQ(h->numPatternDefinitions(), 0);
    }
  }
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  for (const KvChar* solid : {u"SOLID", u"solid", u"_Solid"})
    EXPECT_THROW(h->setPattern(KvDbHatch::kUserPattern, KvString(solid)), KvError);
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  EXPECT_THROW(h->putPatternSpace(2.0), KvError);
  EXPECT_THROW(h->putPatternScale(2.0), KvError);
  EXPECT_THROW(h->putPatternAngle(1.0), KvError);
  EXPECT_THROW(h->patternDefinitionAt(0), KvError);
}

TEST_F(Hatch, UserPatternFollowsScaleAngleAndDoubling) {
  const KvSmartPtr<KvDbHatch> h = userHatch();
  h->putPatternScale(2.0);
  h->putPatternAngle(kPi / 4);
  ASSERT_EQ(h->numPatternDefinitions(), 1);
  const KvHatchPatternLine& line = h->patternDefinitionAt(0);
  EXPECT_NEAR(line.angle, kPi / 4, 1e-12);
  EXPECT_NEAR(line.offset.x, -std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(line.offset.y, std::sqrt(2.0), 1e-12);
  EXPECT_TRUE(line.dashes.isEmpty());
  h->putPatternDouble(true);
  ASSERT_EQ(h->numPatternDefinitions(), 2);
  EXPECT_NEAR(h->patternDefinitionAt(1).angle, 3 * kPi / 4, 1e-12);
  // There and back again.
  const KvHatchPatternLine before = h->patternDefinitionAt(1);
  h->putPatternScale(5.0);
  h->putPatternScale(2.0);
  EXPECT_NEAR(h->patternDefinitionAt(1).offset.x, before.offset.x, 1e-12);
  EXPECT_NEAR(h->patternDefinitionAt(1).offset.y, before.offset.y, 1e-12);
  const KvSmartPtr<KvDbHatch> named = residentHatch();
  named->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31"));
  EXPECT_THROW(named->putPatternDouble(true), KvError);
}

TEST_F(Hatch, LoopsKeepTheirKindAndCloseWithoutRepeatingTheFirstVertex) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->appendPolylineLoop(
      KvDbHatchLoop::kPolyline,
      {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1), KvGePoint2d(0, 0)},
      {0.0, 0.5, 0.0, 0.0});
  ASSERT_EQ(h->numLoops(), 1);
  EXPECT_EQ(h->loopAt(0).vertices.length(), 3);
  EXPECT_EQ(h->loopAt(0).bulges.length(), 3);
  EXPECT_TRUE(h->loopAt(0).closed);
  EXPECT_THROW(h->appendPolylineLoop(KvDbHatchLoop::kExternal, square(1), {}), KvError);
  EXPECT_THROW(h->appendPolylineLoop(KvDbHatchLoop::kPolyline, {}, {}), KvError);
  const std::vector<KvDbHatchEdge> edges = {KvDbHatchEdge::line({0, 0}, {1, 0})};
  EXPECT_THROW(h->appendEdgeLoop(KvDbHatchLoop::kPolyline, edges), KvError);
  EXPECT_THROW(h->appendEdgeLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, edges),
               KvError);
  // A clockwise arc keeps its sweep, its start reduced into one turn.
  h->appendEdgeLoop(KvDbHatchLoop::kExternal,
                    {KvDbHatchEdge::arc({0, 0}, 1, 3.5 * kPi, 4.0 * kPi, false)});
  const KvDbHatchEdge& arc = h->loopAt(1).edges[0];
  EXPECT_NEAR(arc.startAngle, 1.5 * kPi, 1e-12);
  EXPECT_NEAR(arc.endAngle - arc.startAngle, 0.5 * kPi, 1e-12);
  EXPECT_THROW(h->removeLoopAt(2), KvError);
  h->removeLoopAt(0);
  h->removeLoopAt(0);
  EXPECT_THROW(h->removeLoopAt(0), KvError);
}

TEST_F(Hatch, PolylineLoopsAreInsertedBeforeTheIndex) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->appendPolylineLoop(KvDbHatchLoop::kPolyline, square(1), {});
  h->appendPolylineLoop(KvDbHatchLoop::kPolyline, square(2), {});
  h->insertPolylineLoop(1, KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, square(3), {});
  h->insertPolylineLoop(3, KvDbHatchLoop::kPolyline, square(4), {});
  const double sizes[] = {1, 3, 2, 4};
  ASSERT_EQ(h->numLoops(), 4);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(h->loopAt(i).vertices[2], KvGePoint2d(sizes[i], sizes[i])) << i;
  EXPECT_EQ(h->loopTypeAt(1), KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal);
  const struct {
    int32_t index;
    int32_t type;
    KvArray<KvGePoint2d> vertices;
    KvResult raised;
  } refused[] = {{-1, KvDbHatchLoop::kPolyline, square(1), eInvalidIndex},
                 {5, KvDbHatchLoop::kPolyline, square(1), eInvalidIndex},
                 {0, KvDbHatchLoop::kExternal, square(1), eNotApplicable},
                 {0, KvDbHatchLoop::kPolyline, {}, eInvalidIndex}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.index);
    try {
      h->insertPolylineLoop(r.index, r.type, r.vertices, {});
      ADD_FAILURE() << "inserted";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), r.raised);
    }
    EXPECT_EQ(h->numLoops(), 4);
  }
}

// Setting what is already set rebuilds nothing and, for a value, asks for no write access.
TEST_F(Hatch, UnchangedPatternValuesChangeNothing) {
  const KvSmartPtr<KvDbHatch> named = residentHatch();
  named->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31"));
  KvHatchPatternLine marker;
  marker.angle = 1.0;
  KvDbHatchImpl::of(named.get())->patternLines_ = KvArray<KvHatchPatternLine>{marker, marker};
  named->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31,_O"));
  EXPECT_EQ(named->fetchHatchStyle(), KvDbHatch::kStyleOuter);
  ASSERT_EQ(named->numPatternDefinitions(), 2);
  EXPECT_EQ(named->patternDefinitionAt(0).angle, 1.0);

  KvSmartPtr<KvDbHatch> made = userHatch();
  made->putPatternAngle(0.5);
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow().get());
  const struct {
    const char* what;
    std::function<void()> put;
    bool changes;
  } cases[] = {{"same angle", [&] { h->putPatternAngle(0.5); }, false},
               {"same scale", [&] { h->putPatternScale(1.0); }, false},
               {"same spacing", [&] { h->putPatternSpace(1.0); }, false},
               {"same doubling", [&] { h->putPatternDouble(false); }, false},
               {"another angle", [&] { h->putPatternAngle(0.25); }, true},
               {"another scale", [&] { h->putPatternScale(2.0); }, true},
               {"another doubling", [&] { h->putPatternDouble(true); }, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool refused = false;
    try {
      c.put();
    } catch (const KvError&) {
      refused = true;
    }
    // Only a change needs the hatch open for writing.
    EXPECT_EQ(refused, c.changes);
    EXPECT_EQ(h->fetchPatternAngle(), 0.5);
    EXPECT_EQ(h->fetchPatternScale(), 1.0);
    EXPECT_FALSE(h->isPatternDouble());
  }
}

TEST_F(Hatch, GradientNamesDecodeExactly) {
  struct Case {
    const KvChar* name;
    int32_t shape;
    bool inverted;
  };
  const Case cases[] = {{u"INVHEMISPHERICAL", 2, true}, {u"INV", 0, true},
                        {u"linear", 0, false},          {u"LINEAR", 4, false},
                        {u"INVCYLINDER", 5, true},      {u"SPHERICAL", 1, false},
                        {u"CURVED", 3, false}};
  for (const Case& c : cases) {
    bool inverted = false;
    EXPECT_EQ(kvdbDecodeGradientName(KvString(c.name), inverted), c.shape);
    EXPECT_EQ(inverted, c.inverted);
  }
}

TEST_F(Hatch, ExtendedDataFilerCarriesValuesAsGroups) {
  const KvResBufPtr head = KvResBuf::create(5000);
  {
    KvStaticRxObject<HatchXDataFiler> out(head.get());
    out.writeBool(true);
    out.writeInt16(7);
    out.writeInt32(70000);
    out.writeDouble(0.5);
    out.writePoint2d(KvGePoint2d(1, 2));
    out.writeString(KvString(u"lost"));
  }
  const int32_t codes[] = {1070, 1070, 1071, 1040, 1040, 1040};
  KvResBufPtr item = head->nextInChain();
  for (int32_t code : codes) {
    ASSERT_TRUE(item);
    EXPECT_EQ(item->groupCode(), code);
    item = item->nextInChain();
  }
  EXPECT_FALSE(item);
  KvStaticRxObject<HatchXDataFiler> in(head.get());
  EXPECT_TRUE(in.readBool());
  EXPECT_EQ(in.readInt16(), 7);
  EXPECT_EQ(in.readInt16(), int16_t(70000));  // a 1071 is taken as well
  EXPECT_EQ(in.readDouble(), 0.5);
  EXPECT_THROW(in.readInt32(), KvError);  // a 1040 is not a 1071
  KvStaticRxObject<HatchXDataFiler> end(KvResBuf::lastInChain(head.get()).get());
  EXPECT_THROW(end.readDouble(), KvError);
}

// The extended-data filer says it is a copy filer of the newest version, so the loop filing
// writes all it knows; writing after an item replaces what followed it, handles and references
// become 1005 groups, 3D values three 1040 groups; what it does not carry reads as a default
// without moving on.
TEST_F(Hatch, ExtendedDataFilerWritesEveryKindOfValueAsItsGroups) {
  const KvDbObjectId entity = add(KvDbTestEntity::create().get());
  const KvResBufPtr head = KvResBuf::create(5000);
  head->linkNext(KvResBuf::createWithString(1000, u"replaced").get());
  KvStaticRxObject<HatchXDataFiler> out(head.get());
  EXPECT_EQ(out.filerKind(), KvDb::kCopyFiler);
  int32_t release = 0;
  EXPECT_EQ(out.dwgVersion(&release), KvDb::kDwgAC1032);
  EXPECT_EQ(release, 55);
  EXPECT_FALSE(out.usesSplitStreams());
  out.writeHandle(KvDbHandle(0x2B));
  out.writeHardPointerRef(entity);
  out.writeSoftOwnerRef(entity);
  out.writePoint3d(KvGePoint3d(1, 2, 3));
  out.writeVector3d(KvGeVector3d(4, 5, 6));
  out.writeExtrusion(KvGeVector3d(0, 0, 1));
  out.writeThickness(2.5);
  out.writeVector2d(KvGeVector2d(7, 8));
  out.writeInt8(1);
  out.writeUInt8(1);
  out.writeRawInt32(1);
  out.writeBytes("ab", 2);
  out.writeScale3d(KvGeScale3d(2, 2, 2));
  EXPECT_THROW(out.writeInt64(1), KvError);
  EXPECT_THROW(out.clearStatus(), KvError);
  const int32_t codes[] = {1005, 1005, 1005, 1040, 1040, 1040, 1040, 1040,
                           1040, 1040, 1040, 1040, 1040, 1040, 1040};
  const double reals[] = {1, 2, 3, 4, 5, 6, 0, 0, 1, 2.5, 7, 8};
  KvResBufPtr item = head->nextInChain();
  int32_t at = 0;
  for (int32_t code : codes) {
    ASSERT_TRUE(item) << at;
    EXPECT_EQ(item->groupCode(), code) << at;
    if (at == 0) EXPECT_EQ(item->handleValue(), KvDbHandle(0x2B));
    if (at == 1 || at == 2) EXPECT_EQ(item->handleValue(), entity.handleValue());
    if (code == 1040) EXPECT_EQ(item->doubleValue(), reals[at - 3]) << at;
    item = item->nextInChain();
    ++at;
  }
  EXPECT_FALSE(item);
  KvStaticRxObject<HatchXDataFiler> in(head.get());
  const KvGeScale3d scale = in.readScale3d();
  EXPECT_EQ(scale.sx, 1.0);
  EXPECT_EQ(scale.sy, 1.0);
  EXPECT_EQ(scale.sz, 1.0);
  EXPECT_EQ(in.readString(), KvString());
  EXPECT_EQ(in.readInt8(), 0);
  EXPECT_EQ(in.readRawInt32(), 0);
  EXPECT_EQ(in.readHandle(), KvDbHandle(0x2B));
  EXPECT_EQ(in.readHandle(), entity.handleValue());
  EXPECT_EQ(in.readHandle(), entity.handleValue());
  EXPECT_EQ(in.readPoint3d(), KvGePoint3d(1, 2, 3));
  const KvGeVector3d vector = in.readVector3d();
  EXPECT_EQ(vector.x + 10 * vector.y + 100 * vector.z, 654.0);
  const KvGeVector3d extrusion = in.readExtrusion();
  EXPECT_EQ(extrusion.z, 1.0);
  EXPECT_EQ(extrusion.x, 0.0);
  EXPECT_EQ(in.readThickness(), 2.5);
  const KvGeVector2d v = in.readVector2d();
  EXPECT_EQ(v.x, 7.0);
  EXPECT_EQ(v.y, 8.0);
  EXPECT_THROW(in.readDouble(), KvError);
}

// What the extended-data filer refuses, and with which code; a reference read moves on to the
// item it refuses.
TEST_F(Hatch, ExtendedDataFilerRefusesWhatItCannotCarry) {
  const auto codeOf = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const KvError& error) {
      return error.resultCode();
    }
    return eOk;
  };
  const KvResBufPtr head = KvResBuf::create(5000);
  KvResBufPtr handle = KvResBuf::create(1005);
  handle->storeHandle(KvDbHandle(0x2A));
  head->linkNext(handle.get());
  KvStaticRxObject<HatchXDataFiler> filer(head.get());
  EXPECT_EQ(filer.controller(), nullptr);
  EXPECT_EQ(filer.database(), nullptr);
  EXPECT_EQ(codeOf([&] { filer.setController(nullptr); }), eNotApplicable);
  EXPECT_EQ(codeOf([&] { filer.status(); }), eNotApplicable);
  EXPECT_EQ(codeOf([&] { filer.readInt64(); }), eNotApplicable);
  EXPECT_EQ(codeOf([&] {
              KvDbObjectId id;
              filer.readSoftPointerRef(id);
            }),
            eNoDatabase);
  EXPECT_EQ(filer.current(), handle.get());
  EXPECT_EQ(codeOf([&] {
              KvDbObjectId id;
              filer.readHardOwnerRef(id);
            }),
            eInvalidResBuf);
  // The handle itself reads without a database, from a handle item or from hexadecimal text.
  KvStaticRxObject<HatchXDataFiler> again(head.get());
  EXPECT_EQ(again.readHandle(), KvDbHandle(0x2A));
  handle->linkNext(KvResBuf::createWithString(1000, u"1F").get());
  EXPECT_EQ(again.readHandle(), KvDbHandle(0x1F));
  // A 1070 is no 32-bit value.
  const KvResBufPtr one = KvResBuf::create(5000);
  one->linkNext(KvResBuf::createWithInt16(1070, 3).get());
  KvStaticRxObject<HatchXDataFiler> narrow(one.get());
  EXPECT_EQ(codeOf([&] { narrow.readInt32(); }), eInvalidResBuf);
}

// An edge loop in the extended-data form: a line, an edge of an unknown kind (no data), a spline
// without control or fit points, and a line.
TEST_F(Hatch, UnreadableEdgesAreDroppedAndTheLoopSurvives) {
  const KvResBufPtr head = KvResBuf::create(5000);
  KvResBuf* tail = head.get();
  auto add = [&](KvResBufPtr item) { tail = tail->linkNext(item.get()).get(); };
  auto line = [&](double x0, double x1) {
    add(KvResBuf::createWithInt16(1070, 1));
    for (double v : {x0, 0.0, x1, 0.0})
      add(KvResBuf::createWithReal(1040, v));
  };
  add(KvResBuf::newWithInt32(1071, KvDbHatchLoop::kExternal));
  add(KvResBuf::newWithInt32(1071, 4));
  line(0, 1);
  add(KvResBuf::createWithInt16(1070, 7));
  for (int16_t v : {4, 3, 0, 0})
    add(KvResBuf::createWithInt16(1070, v));
  add(KvResBuf::newWithInt32(1071, 0));
  add(KvResBuf::newWithInt32(1071, 0));
  line(1, 0);
  KvDbHatchLoop read;
  KvStaticRxObject<HatchXDataFiler> in(head.get());
  kvdbReadHatchLoopDwg(in, read, KvDbHatchLoopForm::kXData);
  ASSERT_EQ(read.edges.size(), 2u);
  EXPECT_EQ(read.edges[0].end, KvGePoint2d(1, 0));
  EXPECT_EQ(read.edges[1].end, KvGePoint2d(0, 0));
  EXPECT_EQ(in.current(), tail);
}

TEST_F(Hatch, AssociativeHatchWithoutSeedsReadsBackWithOne) {
  KvSmartPtr<KvDbHatch> made = userHatch();
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  for (KvDb::DwgVersion v : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    const KvDbObjectId back = readDwg(KvDbHatch::staticClass(), writeDwg(id, v), v);
    const KvSmartPtr<KvDbHatch> dwg = KvDbHatch::cast(back.openOrThrow().get());
    ASSERT_EQ(dwg->numSeedPoints(), 1);
    EXPECT_EQ(dwg->seedPointAt(0), KvGePoint2d(0, 0));
    const KvSmartPtr<KvDbHatch> dxf =
        KvDbHatch::cast(loadDxf(newDatabase().get(), writeDxf(id, v), v).get());
    ASSERT_NE(dxf.get(), nullptr);
    EXPECT_EQ(dxf->numSeedPoints(), 1);
  }
}

TEST_F(Hatch, GradientBlockTravelsFrom2004On) {
  KvSmartPtr<KvDbHatch> made = userHatch();
  KvCmColor red, blue;
  red.assignRgb(255, 0, 0);
  blue.assignRgb(0, 0, 255);
  made->setGradient(KvString(u"INVCYLINDER"), {red, blue}, {0.0, 1.0});
  made->putGradientShift(0.25);
  made->putGradientTint(0.5);
  made->putGradientOneColor(false);
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  EXPECT_GT(writeDwg(id, KvDb::kDwgAC1018).length(), writeDwg(id, KvDb::kDwgAC1015).length());
  for (KvDb::DwgVersion v : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    const KvDbObjectId back = readDwg(KvDbHatch::staticClass(), writeDwg(id, v), v);
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(back.openOrThrow().get());
    const KvSmartPtr<KvDbHatch> d =
        KvDbHatch::cast(loadDxf(newDatabase().get(), writeDxf(id, v), v).get());
    for (const KvSmartPtr<KvDbHatch>& x : {h, d}) {
      ASSERT_NE(x.get(), nullptr);
      EXPECT_TRUE(x->isGradient());
      EXPECT_TRUE(x->isSolidFill());
      EXPECT_EQ(x->fetchGradientName(), KvString(u"INVCYLINDER"));
      ASSERT_EQ(x->fetchGradientColors().length(), 2);
      EXPECT_EQ(x->fetchGradientColors()[1], blue);
      EXPECT_EQ(x->fetchGradientValues()[1], 1.0);
      EXPECT_EQ(x->fetchGradientShift(), 0.25);
      EXPECT_EQ(x->fetchGradientTint(), 0.5);
      EXPECT_FALSE(x->fetchGradientOneColor());
    }
  }
  // A 2000 DXF has no gradient groups.
  EXPECT_FALSE(hasGroup(dxfGroups(writeDxf(id, KvDb::kDwgAC1015)), 450));
}

// A gradient read with its solid flag clear or a pattern type other than predefined is put
// right: the audit counts it, or the host hears of it when no audit runs.
TEST_F(Hatch, GradientReadWithoutSolidPredefinedPatternIsPutRight) {
  KvSmartPtr<KvDbHatch> made = userHatch();
  KvCmColor red;
  red.assignRgb(255, 0, 0);
  made->setGradient(KvString(u"LINEAR"), {red}, {0.5});
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  const std::string text = writeDxf(id, KvDb::kDwgAC1032);
  // The value of the first group of the code after the hatch's own subclass marker.
  const auto spoilt = [&](const char* code, const char* value) {
    std::string out = text;
    const size_t marker = out.find("AcDbHatch");
    const size_t at = out.find(std::string("\n") + code + "\r\n", marker);
    EXPECT_NE(at, std::string::npos) << code;
    const size_t from = out.find('\n', at + 1) + 1;
    out.replace(from, out.find('\r', from) - from, value);
    return out;
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {{"solid flag clear", spoilt(" 70", "     0")},
               {"user pattern type", spoilt(" 76", "     0")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvCollectingAudit audit;
    host.numberedMessages = true;
    const KvSmartPtr<KvDbHatch> audited = KvDbHatch::cast(
        loadDxf(newDatabase().get(), c.text, KvDb::kDwgAC1032, false, &audit).get());
    host.numberedMessages = false;
    ASSERT_NE(audited.get(), nullptr);
    EXPECT_TRUE(audited->isSolidFill());
    EXPECT_EQ(audited->fetchPatternType(), KvDbHatch::kPreDefined);
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), 1);
    ASSERT_EQ(audit.findings.size(), 1u);
    EXPECT_EQ(audit.findings[0].substr(audit.findings[0].find('|')), "|#609|#610|#610");
    EXPECT_EQ(audit.findings[0].rfind("AcDbHatch(", 0), 0u) << audit.findings[0];
    host.warnings.clear();
    const KvSmartPtr<KvDbHatch> warned =
        KvDbHatch::cast(loadDxf(newDatabase().get(), c.text, KvDb::kDwgAC1032).get());
    ASSERT_NE(warned.get(), nullptr);
    EXPECT_TRUE(warned->isSolidFill());
    EXPECT_EQ(warned->fetchPatternType(), KvDbHatch::kPreDefined);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0].rfind("Hatch is gradient, but either solid fill flag not set or "
                                     "pattern type is not pre-defined\n",
                                     0),
              0u)
        << host.warnings[0];
  }
  // A consistent gradient is read without a word.
  KvCollectingAudit clean;
  host.warnings.clear();
  ASSERT_NE(loadDxf(newDatabase().get(), text, KvDb::kDwgAC1032, false, &clean).get(), nullptr);
  ASSERT_NE(loadDxf(newDatabase().get(), text, KvDb::kDwgAC1032).get(), nullptr);
  EXPECT_EQ(clean.numErrors(), 0);
  EXPECT_TRUE(host.warnings.empty());
}

// Fit data of a spline edge is kept in a DWG file from 2010 on.
TEST_F(Hatch, SplineFitDataTravelsInDwgFrom2010On) {
  KvDbHatchEdge spline;
  spline.kind = KvDbHatchEdge::kSpline;
  spline.degree = 3;
  spline.knots = {0, 0, 0, 0, 1, 1, 1, 1};
  spline.controlPoints = {KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(3, 2),
                          KvGePoint2d(4, 0)};
  spline.fitPoints = {KvGePoint2d(0, 0), KvGePoint2d(4, 0)};
  spline.startTangent = KvGeVector2d(1, 1);
  spline.endTangent = KvGeVector2d(1, -1);
  KvSmartPtr<KvDbHatch> made = userHatch();
  made->appendEdgeLoop(0, {KvDbHatchEdge::line({4, 0}, {0, 0}), spline});
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  const struct {
    KvDb::DwgVersion version;
    int32_t fitPoints;
  } cases[] = {{KvDb::kDwgAC1018, 0}, {KvDb::kDwgAC1021, 0}, {KvDb::kDwgAC1024, 2},
               {KvDb::kDwgAC1032, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId back =
        readDwg(KvDbHatch::staticClass(), writeDwg(id, c.version), c.version);
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(back.openOrThrow().get());
    ASSERT_EQ(h->numLoops(), 2);
    ASSERT_EQ(h->loopAt(1).edges.size(), 2u);
    const KvDbHatchEdge& read = h->loopAt(1).edges[1];
    EXPECT_EQ(read.controlPoints.length(), 4);
    EXPECT_EQ(read.fitPoints.length(), c.fitPoints);
    if (c.fitPoints) {
      EXPECT_EQ(read.startTangent.x, 1.0);
      EXPECT_EQ(read.startTangent.y, 1.0);
      EXPECT_EQ(read.endTangent.y, -1.0);
    }
    // The seed points after the boundary read as written: the record stayed in step.
    EXPECT_EQ(h->numSeedPoints(), 1);
  }
}

// The gradient groups go with a solid fill of at least one colour, from 2004 on.
TEST_F(Hatch, GradientGroupsNeedASolidFillWithColors) {
  KvCmColor red;
  red.assignRgb(255, 0, 0);
  const struct {
    const char* what;
    KvDb::DwgVersion version;
    bool solid;
    bool colors;
    bool written;
  } cases[] = {{"solid gradient", KvDb::kDwgAC1032, true, true, true},
               {"solid gradient in 2004", KvDb::kDwgAC1018, true, true, true},
               {"solid gradient in 2000", KvDb::kDwgAC1015, true, true, false},
               {"gradient colours without a solid fill", KvDb::kDwgAC1032, false, true, false},
               {"solid gradient without colours", KvDb::kDwgAC1032, true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvSmartPtr<KvDbHatch> made = userHatch();
    made->setGradient(KvString(u"LINEAR"), c.colors ? KvArray<KvCmColor>{red} : KvArray<KvCmColor>{},
                      c.colors ? KvArray<double>{0.5} : KvArray<double>{});
    KvDbHatchImpl::of(made.get())->isSolidFill_ = c.solid;
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    const Groups groups = dxfGroups(writeDxf(id, c.version), 100, "AcDbHatch");
    for (int code : {450, 451, 460, 461, 452, 462, 453, 463, 470})
      EXPECT_EQ(hasGroup(groups, code), c.written) << code;
  }
}

// A filer that only gathers references gets the boundary ids alone; a file leaves out the
// boundary objects that are gone, other filers keep them.
TEST_F(Hatch, SourceIdsAreFiledByWhatTheFilerIsFor) {
  const KvDbObjectId kept = add(KvDbTestEntity::create().get());
  const KvDbObjectId gone = add(KvDbTestEntity::create().get());
  KvSmartPtr<KvDbHatch> made = userHatch();
  made->appendEdgeLoop(0, {KvDbHatchEdge::line({0, 0}, {1, 0})}, {kept, gone});
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  // Erased without telling the hatch, as in a damaged file.
  gone.openOrThrow(KvDb::openForWriting)->detachPersistentReactor(id);
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  using Value = KvRecordingDwgFiler::Value;
  const std::vector<Value> idsOnly = {Value(int64_t(0)), Value(int64_t(2)), Value(kept),
                                      Value(gone)};
  const struct {
    KvDb::FilerKind kind;
    bool onlyIds;
    std::vector<KvDbObjectId> ids;
  } cases[] = {{KvDb::kIdTranslationFiler, true, {kept, gone}},
               {KvDb::kIdScanFiler, true, {kept, gone}},
               {KvDb::kPurgeFiler, true, {kept, gone}},
               {KvDb::kFileFiler, false, {kept}},
               {KvDb::kCopyFiler, false, {kept, gone}}};
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow().get());
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    KvRecordingDwgFiler filer(c.kind, KvDb::kDwgAC1032, database.get());
    KvDbHatchImpl::of(h.get())->writeDwgData(filer);
    std::vector<KvDbObjectId> ids;
    for (const Value& v : filer.values)
      if (std::holds_alternative<KvDbObjectId>(v)) ids.push_back(std::get<KvDbObjectId>(v));
    EXPECT_EQ(ids, c.ids);
    if (c.onlyIds) EXPECT_TRUE(filer.values == idsOnly);
    else EXPECT_GT(filer.values.size(), idsOnly.size());
  }
}

TEST_F(Hatch, SolidFillWritesSolidAndNoPatternGroups) {
  KvSmartPtr<KvDbHatch> made = userHatch();
  made->setPattern(KvDbHatch::kPreDefined, KvString(u"_solid"));
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 100, "AcDbHatch");
  EXPECT_EQ(groupValue(groups, 2), "SOLID");
  for (int code : {52, 41, 77, 78, 450})
    EXPECT_FALSE(hasGroup(groups, code)) << code;
}

// A gradient colour whose name follows at once (no colour groups) keeps the name.
TEST_F(Hatch, GradientNameAfterAValueIsKept) {
  KvSmartPtr<KvDbHatch> made = userHatch();
  KvCmColor red;
  red.assignRgb(255, 0, 0);
  made->setGradient(KvString(u"LINEAR"), {red}, {0.5});
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  std::string text = writeDxf(id, KvDb::kDwgAC1032);
  // Drop the colour groups of the value.
  for (const char* code : {"\n 63\r\n", "\n421\r\n"}) {
    const size_t at = text.find(code);
    ASSERT_NE(at, std::string::npos) << code;
    const size_t end = text.find('\n', text.find('\n', at + 1) + 1);
    text.erase(at, end - at);
  }
  const KvSmartPtr<KvDbHatch> back =
      KvDbHatch::cast(loadDxf(newDatabase().get(), text, KvDb::kDwgAC1032).get());
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->fetchGradientName(), KvString(u"LINEAR"));
  EXPECT_EQ(back->fetchGradientValues().length(), 1);
}

TEST_F(Hatch, MisplacedLoopGroupEndsTheReadWithAnError) {
  const KvDbObjectId id = add(userHatch().get());
  std::string text = writeDxf(id, KvDb::kDwgAC1032);
  const size_t at = text.find("\n 93\r\n");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 4, "\n 94");
  EXPECT_THROW(loadDxf(newDatabase().get(), text, KvDb::kDwgAC1032), KvError);
}

TEST_F(Hatch, TransformKeepsThePatternInStepWithTheBoundary) {
  KvSmartPtr<KvDbHatch> h = userHatch();
  h->putPatternScale(1.5);
  h->appendSeedPoint(KvGePoint2d(1, 1));
  h->appendPolylineLoop(KvDbHatchLoop::kPolyline, square(1), {0.5, 0.0, 0.0, 0.0});
  h->appendEdgeLoop(0, {KvDbHatchEdge::arc({0, 0}, 1, kPi / 4, kPi / 2, true)});
  const KvDbObjectId id = add(h.get());
  h = nullptr;
  const KvSmartPtr<KvDbHatch> w = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
  EXPECT_EQ(w->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1))),
            eCannotScaleNonUniformly);
  ASSERT_EQ(w->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 3))), eOk);
  EXPECT_EQ(w->loopAt(0).vertices[1], KvGePoint2d(14, 0));
  EXPECT_EQ(w->seedPointAt(0), KvGePoint2d(11, 1));
  EXPECT_NEAR(w->fetchElevation(), 3.0, 1e-12);
  EXPECT_NEAR(w->fetchPatternScale(), 1.5, 1e-12);
  EXPECT_FALSE(w->isAssociative());
  ASSERT_EQ(w->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0)), eOk);
  EXPECT_NEAR(w->fetchPatternScale(), 3.0, 1e-12);
  EXPECT_NEAR(w->patternDefinitionAt(0).offset.length(), 3.0, 1e-12);
  // A mirror about the y axis with MIRRHATCH off: the boundary turns over, the pattern keeps its
  // handedness.
  const KvHatchPatternLine before = w->patternDefinitionAt(0);
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  ASSERT_EQ(w->transformBy(mirror), eOk);
  EXPECT_EQ(w->loopAt(0).vertices[1], KvGePoint2d(-28, 0));
  EXPECT_NEAR(w->patternDefinitionAt(0).angle, before.angle, 1e-12);
  // Arcs keep their place: a bulge turns round, an arc runs the other way from the mirrored
  // start.
  EXPECT_EQ(w->loopAt(1).bulges[0], -0.5);
  // From 45 to 90 degrees counter-clockwise, mirrored: from 135 down to 90 degrees clockwise,
  // that is from -135 on, measured clockwise.
  const KvDbHatchEdge& arc = w->loopAt(2).edges[0];
  EXPECT_FALSE(arc.counterClockwise);
  EXPECT_NEAR(std::cos(-arc.startAngle), std::cos(3 * kPi / 4), 1e-12);
  EXPECT_NEAR(std::sin(-arc.startAngle), std::sin(3 * kPi / 4), 1e-12);
  EXPECT_NEAR(arc.endAngle - arc.startAngle, kPi / 4, 1e-12);
}

// Whatever turns the plane over, each boundary point lands in the world where the matrix takes
// it (the elevation comes anew from the moved origin); only a matrix that moves nothing leaves
// an associative hatch associative.
TEST_F(Hatch, TransformsKeepTheBoundaryInPlaceInTheWorld) {
  const struct {
    const char* name;
    KvGeMatrix3d matrix;
    bool associativeAfter;
  } kCases[] = {
      {"identity", KvGeMatrix3d(), true},
      {"half turn about x", KvGeMatrix3d::rotationMatrix(kPi, KvGeVector3d(1, 0, 0)), false},
      {"quarter turn about y, moved",
       KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3)) *
           KvGeMatrix3d::rotationMatrix(kPi / 2, KvGeVector3d(0, 1, 0)),
       false},
      {"mirror through the plane", KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 1, -1)), false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    KvSmartPtr<KvDbHatch> made = userHatch();
    made->putElevation(2.0);
    const KvDbObjectId boundary = add(KvDbTestEntity::create().get());
    made->appendEdgeLoop(0, {KvDbHatchEdge::line({0, 0}, {1, 0})}, {boundary});
    made->putAssociative(true);
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
    ASSERT_TRUE(h->isAssociative());
    auto world = [&](const KvGePoint2d& p) {
      return KvGeMatrix3d::ocsToWcsMatrix(h->fetchNormal()) *
             KvGePoint3d(p.x, p.y, h->fetchElevation());
    };
    std::vector<KvGePoint3d> expected;
    for (const KvGePoint2d& p : h->loopAt(0).vertices)
      expected.push_back(k.matrix * world(p));
    ASSERT_EQ(h->transformByMatrix(k.matrix), eOk);
    EXPECT_EQ(h->isAssociative(), k.associativeAfter);
    EXPECT_NEAR(h->fetchNormal().length(), 1.0, 1e-12);
    ASSERT_EQ(size_t(h->loopAt(0).vertices.length()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_TRUE(world(h->loopAt(0).vertices[int32_t(i)])
                      .isEqualTo(expected[i], KvGeTolerance{1e-9, 1e-9}))
          << "vertex " << i;
  }
}

// A new hatch takes the hatch settings of the drawing over its current ones, each only where the
// hatch still has the current value and the setting names one of its own.
TEST_F(Hatch, DatabaseDefaultsTakeTheHatchSettings) {
  KvCmColor red;
  red.setIndexColor(1);
  KvCmColor green;
  green.setIndexColor(3);
  const KvCmColor none(KvCmEntityColor::kNone);
  const struct {
    const char* name;
    KvCmColor hpColor;
    const KvChar* hpLayer;
    uint32_t hpTransparency;
    bool ownColor;
    bool expectColorGreen;
    KvDbObjectId KvDbTestDrawing::*expectLayer;
    uint32_t expectTransparency;
  } kCases[] = {
      {"all three", green, u"Walls", 0x0200007F, false, true, &KvDbTestDrawing::walls, 0x0200007F},
      {"the current ones", none, u".", 0x03000000, false, false, &KvDbTestDrawing::layer0, 0},
      {"a colour of its own stays", green, u"Walls", 0x03000000, true, false,
       &KvDbTestDrawing::walls, 0},
      {"a layer the drawing lacks", none, u"Nowhere", 0x03000000, false, false,
       &KvDbTestDrawing::layer0, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    auto& v = kvdbRawHeader(database.get()).vars;
    v.CLAYER = drawing->layer0;
    v.HPCOLOR = k.hpColor;
    v.HPLAYER = KvString(k.hpLayer);
    v.HPTRANSPARENCY = KvCmTransparency(k.hpTransparency);
    const KvSmartPtr<KvDbHatch> h = userHatch();
    if (k.ownColor) h->setColorValue(red);
    ASSERT_EQ(h->applyDatabaseDefaults(database.get()), eOk);
    EXPECT_EQ(h->colorValue(), k.ownColor ? red : k.expectColorGreen ? green : v.CECOLOR);
    EXPECT_EQ(h->layerObjectId(), (*drawing).*k.expectLayer);
    EXPECT_EQ(h->fetchTransparency(), k.expectTransparency);
  }
}

// A transformed copy takes any matrix, a stretch too, and leaves the hatch it came from alone.
TEST_F(Hatch, TransformedCopiesTakeStretchesToo) {
  const KvSmartPtr<KvDbHatch> h = userHatch();
  h->appendPolylineLoop(KvDbHatchLoop::kPolyline, {KvGePoint2d(0, 0), KvGePoint2d(2, 0)},
                        {1.0, 1.0});
  const KvGeMatrix3d stretch = KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1));
  EXPECT_EQ(h->transformByMatrix(stretch), eCannotScaleNonUniformly);
  KvSmartPtr<KvDbEntity> copy;
  ASSERT_EQ(h->copyTransformed(stretch, copy), eOk);
  const KvSmartPtr<KvDbHatch> c = KvDbHatch::cast(copy.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->loopAt(0).vertices[1], KvGePoint2d(8, 0));
  EXPECT_EQ(h->loopAt(0).vertices[1], KvGePoint2d(4, 0));
  // The circle of two bulges became an ellipse of edges.
  EXPECT_FALSE(c->loopAt(1).isPolyline());
  EXPECT_TRUE(h->loopAt(1).isPolyline());
}

// Under a stretch a chain with bulges becomes edges, the closing pair included: lines where a
// bulge is nothing, elliptic arcs where it bows. A chain without bulges stays a chain.
TEST_F(Hatch, StretchedChainsWithBulgesBecomeLinesAndEllipticArcs) {
  const struct {
    const char* name;
    KvArray<double> bulges;
    bool polylineAfter;
    std::vector<KvDbHatchEdge::Kind> edges;
  } kCases[] = {
      {"no bulges", {}, true, {}},
      {"flat bulges", {0.0, 0.0, 0.0, 0.0}, true, {}},
      {"a bulge on the closing pair",
       {0.0, 0.0, 0.0, 0.5},
       false,
       {KvDbHatchEdge::kLine, KvDbHatchEdge::kLine, KvDbHatchEdge::kLine,
        KvDbHatchEdge::kEllipArc}},
      {"a bulge below the tolerance",
       {1e-11, 0.5, 0.0, 0.0},
       false,
       {KvDbHatchEdge::kLine, KvDbHatchEdge::kEllipArc, KvDbHatchEdge::kLine,
        KvDbHatchEdge::kLine}},
  };
  const KvGeMatrix3d stretch = KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1));
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    h->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline, square(4),
                          k.bulges);
    KvSmartPtr<KvDbEntity> copy;
    ASSERT_EQ(h->copyTransformed(stretch, copy), eOk);
    const KvSmartPtr<KvDbHatch> c = KvDbHatch::cast(copy.get());
    ASSERT_TRUE(c);
    const KvDbHatchLoop& loop = c->loopAt(0);
    EXPECT_EQ(loop.isPolyline(), k.polylineAfter);
    if (k.polylineAfter) {
      ASSERT_EQ(loop.vertices.length(), 4);
      EXPECT_EQ(loop.vertices[2], KvGePoint2d(8, 4));
      continue;
    }
    EXPECT_TRUE(loop.vertices.isEmpty());
    ASSERT_EQ(loop.edges.size(), k.edges.size());
    for (size_t i = 0; i < k.edges.size(); ++i) EXPECT_EQ(loop.edges[i].kind, k.edges[i]) << i;
    // The closing edge runs from the last corner back to the first.
    const KvDbHatchEdge& last = loop.edges.back();
    if (last.kind == KvDbHatchEdge::kLine) {
      EXPECT_EQ(last.start, KvGePoint2d(0, 4));
      EXPECT_EQ(last.end, KvGePoint2d(0, 0));
    }
  }
}

TEST_F(Hatch, AuditRepairsOrErasesBrokenHatches) {
  struct Case {
    const char* what;
    std::function<void(KvDbHatch&)> spoil;
    bool erased;
  };
  const Case cases[] = {
      // A user pattern's lines are made again from its angle, spacing and doubling.
      {"no pattern lines", [](KvDbHatch& h) { KvDbHatchImpl::of(&h)->patternLines_.clear(); },
       false},
      {"no loops", [](KvDbHatch& h) { h.removeLoopAt(0); }, true},
      {"repeated vertices",
       [](KvDbHatch& h) {
         h.removeLoopAt(0);
         h.appendPolylineLoop(KvDbHatchLoop::kPolyline,
                              {KvGePoint2d(0, 0), KvGePoint2d(0, 0), KvGePoint2d(1, 0),
                               KvGePoint2d(1, 1), KvGePoint2d(1, 1)},
                              {0.1, 0.2, 0.3, 0.4, 0.5});
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvSmartPtr<KvDbHatch> made = userHatch();
    made->putAssociative(false);
    c.spoil(*made);
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    KvDbAuditInfo info;
    info.setFixErrors(true);
    {
      const KvSmartPtr<KvDbObject> h = id.openOrThrow(KvDb::openForWriting);
      KvDbHatchImpl::of(static_cast<KvDbHatch*>(h.get()))->audit(h.get(), info);
    }
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), 1);
    EXPECT_EQ(id.objectErased(), c.erased);
    if (!c.erased) {
      const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow().get());
      EXPECT_EQ(h->numPatternDefinitions(), userHatch()->numPatternDefinitions());
      if (h->numLoops() == 1 && h->loopAt(0).vertices.length() == 4) continue;
      ASSERT_EQ(h->loopAt(0).vertices.length(), 3);
      EXPECT_EQ(h->loopAt(0).vertices[2], KvGePoint2d(1, 1));
      EXPECT_EQ(h->loopAt(0).bulges[0], 0.2);
    }
  }
}

TEST_F(Hatch, AuditEndsAssociativityWithAMissingBoundary) {
  KvSmartPtr<KvDbHatch> made = KvDbHatch::createInstance();
  made->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  const KvDbObjectId gone = add(KvDbTestEntity::create().get());
  made->appendEdgeLoop(KvDbHatchLoop::kExternal, {KvDbHatchEdge::line({0, 0}, {1, 0})}, {gone});
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  // A boundary that does not know the hatch (as in a damaged file) goes without telling it.
  gone.openOrThrow(KvDb::openForWriting)->detachPersistentReactor(id);
  gone.openOrThrow(KvDb::openForWriting)->setErased(true);
  KvDbAuditInfo info;
  info.setFixErrors(true);
  {
    const KvSmartPtr<KvDbObject> h = id.openOrThrow(KvDb::openForWriting);
    KvDbHatchImpl::of(static_cast<KvDbHatch*>(h.get()))->audit(h.get(), info);
  }
  EXPECT_EQ(info.numErrors(), 2);
  EXPECT_EQ(info.numFixes(), 2);
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow().get());
  EXPECT_FALSE(h->isAssociative());
  EXPECT_TRUE(h->loopAt(0).sourceIds.isEmpty());
}

// Each broken link to a boundary is reported by what is wrong with it and, when fixing, taken
// off; a hatch left without boundaries is no longer associative. Without fixing the links stay.
TEST_F(Hatch, AuditReportsEachBrokenBoundaryLink) {
  enum Spoil { kErased, kAHatch, kNoReactor, kSound };
  const struct {
    const char* name;
    Spoil spoil;
    bool fixing;
    const char* report;
    int32_t errors, fixes;
    bool associativeAfter;
    int32_t idsAfter;
  } kCases[] = {
      {"erased", kErased, true, "Associative entity ", 2, 2, false, 0},
      {"a hatch", kAHatch, true, " is Hatch", 2, 2, false, 0},
      {"without the hatch as reactor", kNoReactor, true, " missing Hatch as reactor", 2, 2, false,
       0},
      {"without the hatch as reactor, not fixing", kNoReactor, false, " missing Hatch as reactor",
       1, 0, true, 1},
      {"sound", kSound, true, nullptr, 0, 0, true, 1},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvDbObjectId boundary =
        add(k.spoil == kAHatch ? static_cast<KvDbEntity*>(userHatch().get())
                               : static_cast<KvDbEntity*>(KvDbTestEntity::create().get()));
    KvSmartPtr<KvDbHatch> made = userHatch();
    made->appendEdgeLoop(KvDbHatchLoop::kExternal, {KvDbHatchEdge::line({0, 0}, {1, 0})},
                         {boundary});
    made->putAssociative(true);
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    // The hatch's close links it to its boundary. A boundary of a damaged file does not know
    // it, and an erased one that knew it would have told it.
    if (k.spoil == kErased || k.spoil == kNoReactor)
      boundary.openOrThrow(KvDb::openForWriting)->detachPersistentReactor(id);
    else
      boundary.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(id);
    if (k.spoil == kErased) boundary.openOrThrow(KvDb::openForWriting)->setErased(true);
    KvCollectingAudit info;
    info.setFixErrors(k.fixing);
    {
      const KvSmartPtr<KvDbObject> h = id.openOrThrow(KvDb::openForWriting);
      KvDbHatchImpl::of(static_cast<KvDbHatch*>(h.get()))->audit(h.get(), info);
    }
    EXPECT_EQ(info.numErrors(), k.errors) << ::testing::PrintToString(info.findings);
    EXPECT_EQ(info.numFixes(), k.fixes);
    if (k.report) {
      ASSERT_FALSE(info.findings.empty());
      EXPECT_NE(info.findings[0].find(k.report), std::string::npos) << info.findings[0];
      EXPECT_NE(info.findings[0].find("Associativity removed"), std::string::npos)
          << info.findings[0];
      if (k.errors == 2) {
        ASSERT_EQ(info.findings.size(), 2u);
        EXPECT_NE(
            info.findings[1].find("Associative flag is true but associative entities are missing"),
            std::string::npos)
            << info.findings[1];
      }
    } else {
      EXPECT_TRUE(info.findings.empty()) << ::testing::PrintToString(info.findings);
    }
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow().get());
    EXPECT_EQ(h->isAssociative(), k.associativeAfter);
    EXPECT_EQ(h->loopAt(h->numLoops() - 1).sourceIds.length(), k.idsAfter);
  }
}

// The boundary checks: what each reports, and what a solid fill or a closing vertex that repeats
// the first does not. Repeated vertices count once a loop; without fixing they stay.
TEST_F(Hatch, AuditChecksTheLoopsOfEveryHatch) {
  const KvArray<KvGePoint2d> repeated = {KvGePoint2d(0, 0), KvGePoint2d(0, 0), KvGePoint2d(1, 0),
                                         KvGePoint2d(1, 1), KvGePoint2d(1, 1)};
  const struct {
    const char* name;
    bool solid;
    std::vector<KvArray<KvGePoint2d>> loops;
    bool fixing;
    int32_t errors, fixes;
    const char* finding;
    bool erased;
    int32_t verticesAfter;
  } kCases[] = {
      {"solid fill", true, {square(4)}, true, 0, 0, nullptr, false, 4},
      {"closed by the first vertex",
       false,
       {square(4)},
       true, 0, 0, nullptr, false, 5},
      {"within the tolerance",
       false,
       {{KvGePoint2d(0, 0), KvGePoint2d(1e-12, 0), KvGePoint2d(4, 4)}},
       true, 1, 1,
       "Hatch has invalid boundary data|Polyline Hatch boundary has duplicated vertices|Removed",
       false, 2},
      {"two loops with repeats", false, {repeated, repeated}, true, 2, 2,
       "Hatch has invalid boundary data|Polyline Hatch boundary has duplicated vertices|Removed",
       false, 3},
      {"repeats, not fixing", false, {repeated}, false, 1, 0,
       "Hatch has invalid boundary data|Polyline Hatch boundary has duplicated vertices|Removed",
       false, 5},
      {"no loops", false, {}, true, 1, 1, "No Closed Hatch Boundary Loops|Invalid|Removed", true,
       0},
      {"no loops, not fixing", false, {}, false, 1, 0,
       "No Closed Hatch Boundary Loops|Invalid|Removed", false, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    KvDbObjectId id;
    {
      const KvSmartPtr<KvDbHatch> made = residentHatch();
      made->putAssociative(false);
      if (k.solid)
        made->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
      else
        made->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
      for (const KvArray<KvGePoint2d>& loop : k.loops)
        made->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline, loop, {});
      // A chain read from a file may close itself by repeating its first vertex.
      if (std::string(k.name) == "closed by the first vertex") {
        KvArray<KvGePoint2d>& vertices = KvDbHatchImpl::of(made.get())->loops_[0].vertices;
        vertices.pushBack(vertices[0]);
      }
      id = made->id();
    }
    KvCollectingAudit info;
    info.setFixErrors(k.fixing);
    {
      const KvSmartPtr<KvDbObject> h = id.openOrThrow(KvDb::openForWriting);
      KvDbHatchImpl::of(static_cast<KvDbHatch*>(h.get()))->audit(h.get(), info);
    }
    EXPECT_EQ(info.numErrors(), k.errors) << ::testing::PrintToString(info.findings);
    EXPECT_EQ(info.numFixes(), k.fixes);
    if (k.finding) {
      ASSERT_FALSE(info.findings.empty());
      EXPECT_NE(info.findings[0].find(k.finding), std::string::npos) << info.findings[0];
    } else {
      EXPECT_TRUE(info.findings.empty()) << ::testing::PrintToString(info.findings);
    }
    EXPECT_EQ(id.objectErased(), k.erased);
    if (k.erased) continue;
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow().get());
    for (int32_t i = 0; i < h->numLoops(); ++i)
      EXPECT_EQ(h->loopAt(i).vertices.length(), k.verticesAfter) << "loop " << i;
  }
}

// A pattern hatch without lines gets them from its source; one whose named pattern no source
// here defines keeps its name and boundary for readers with the pattern files; one that names
// nothing is erased.
TEST_F(Hatch, AuditRebuildsMissingPatternLines) {
  struct Case {
    KvDbHatch::HatchPatternType type;
    const KvChar* name;
    int32_t linesAfter;
    int32_t fixes;
    bool erased;
    const char* fixText;
  };
  const Case cases[] = {
      {KvDbHatch::kPreDefined, u"ANSI31", 1, 1, false, "Repaired"},
      {KvDbHatch::kPreDefined, u"ANSI31,_O", 1, 1, false, "Repaired"},
      {KvDbHatch::kUserPattern, u"_USER", 1, 1, false, "Repaired"},
      {KvDbHatch::kPreDefined, u"AR-CONC", 0, 0, false, "Ignored"},
      {KvDbHatch::kCustomPattern, u"nowhere", 0, 0, false, "Ignored"},
      {KvDbHatch::kPreDefined, u"", 0, 1, true, "Removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    KvDbObjectId id;
    {
      const KvSmartPtr<KvDbHatch> made = residentHatch();
      made->putAssociative(false);
      made->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline, square(4), {});
      KvDbHatchImpl* impl = KvDbHatchImpl::of(made.get());
      impl->patternType_ = c.type;
      impl->patternName_ = KvString(c.name);
      id = made->id();
    }
    KvCollectingAudit info;
    info.setFixErrors(true);
    {
      const KvSmartPtr<KvDbObject> h = id.openOrThrow(KvDb::openForWriting);
      KvDbHatchImpl::of(static_cast<KvDbHatch*>(h.get()))->audit(h.get(), info);
    }
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), c.fixes);
    ASSERT_EQ(info.findings.size(), 1u);
    EXPECT_NE(info.findings[0].find("No Hatch pattern definition|Invalid|"), std::string::npos)
        << info.findings[0];
    EXPECT_NE(info.findings[0].find(c.fixText), std::string::npos) << info.findings[0];
    EXPECT_EQ(id.objectErased(), c.erased);
    if (c.erased) continue;
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow().get());
    EXPECT_EQ(h->fetchPatternName(), KvString(c.name));
    EXPECT_EQ(h->numPatternDefinitions(), c.linesAfter);
  }
}

// Boundaries that are entities and know the hatch leave it associative; a hatch among them is
// no boundary and is let go.
TEST_F(Hatch, AuditKeepsAnAssociativeHatchWithItsBoundaries) {
  const KvDbObjectId boundary = add(KvDbTestEntity::create().get());
  const KvDbObjectId other = add(userHatch().get());
  KvSmartPtr<KvDbHatch> made = userHatch();
  made->appendEdgeLoop(KvDbHatchLoop::kExternal, {KvDbHatchEdge::line({0, 0}, {1, 0})},
                       {boundary, other});
  made->putAssociative(true);
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  for (const KvDbObjectId source : {boundary, other})
    source.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(id);
  KvCollectingAudit info;
  info.setFixErrors(true);
  {
    const KvSmartPtr<KvDbObject> h = id.openOrThrow(KvDb::openForWriting);
    KvDbHatchImpl::of(static_cast<KvDbHatch*>(h.get()))->audit(h.get(), info);
  }
  EXPECT_EQ(info.numErrors(), 1) << ::testing::PrintToString(info.findings);
  EXPECT_EQ(info.numFixes(), 1);
  EXPECT_FALSE(id.objectErased());
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow().get());
  EXPECT_TRUE(h->isAssociative());
  ASSERT_EQ(h->loopAt(1).sourceIds.length(), 1);
  EXPECT_EQ(h->loopAt(1).sourceIds[0], boundary);
}

// Release 13 has no hatch: a block reference stands in for it, carrying it whole.
TEST_F(Hatch, OlderVersionsGetABlockReferenceThatCarriesTheHatch) {
  // The application and block tables, for the extended data and the block.
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
  ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
  for (const bool solid : {true, false}) {
    SCOPED_TRACE(solid ? "solid" : "pattern");
    KvSmartPtr<KvDbHatch> made = userHatch();
    made->putAssociative(false);
    KvDbHatchEdge spline;
    spline.kind = KvDbHatchEdge::kSpline;
    spline.degree = 2;
    spline.knots = {0, 0, 0, 1, 1, 1};
    spline.controlPoints = {KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(2, 0)};
    spline.fitPoints = {KvGePoint2d(0, 0), KvGePoint2d(2, 0)};
    // The edges do not close, so the loop is marked open: a solid fill chains every other loop.
    made->appendEdgeLoop(KvDbHatchLoop::kNotClosed,
                         {spline, KvDbHatchEdge::line({2, 0}, {0, 0}),
                          KvDbHatchEdge::ellipse({1, 0}, {1, 0}, 0.5, 0, kPi, false)});
    if (solid) made->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    made->appendSeedPoint(KvGePoint2d(2, 2));
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow().get());
    KvSmartPtr<KvDbObject> replacement;
    KvDbObjectId replacementId;
    bool keep = true;
    h->replacementForSave(KvDb::kDwgAC1014, 0, replacement, replacementId, keep);
    EXPECT_FALSE(replacement);
    h->replacementForSave(KvDb::kDwgAC1012, 0, replacement, replacementId, keep);
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::cast(replacement.get());
    ASSERT_NE(reference.get(), nullptr);
    const KvResBufPtr data = reference->xDataFor(KvString(u"ACAD"));
    ASSERT_TRUE(data);
    const KvResBufPtr second = data->nextInChain();
    EXPECT_EQ(second->groupCode(), solid ? 1002 : 1000);
    EXPECT_EQ(second->nextInChain()->stringValue(), KvString(solid ? u"R14_HATCH_DATA" : u"{"));
    // The spline's fit data does not travel; its degree is a 16-bit value.
    const KvSmartPtr<KvDbHatch> restored = KvDbHatch::createInstance();
    ASSERT_TRUE(
        KvDbHatchImpl::of(restored.get())->restoreFromR14HatchData(data.get(), database.get()));
    ASSERT_EQ(restored->numLoops(), 2);
    EXPECT_EQ(restored->isSolidFill(), solid);
    EXPECT_EQ(restored->loopAt(0).vertices.length(), 4);
    const KvDbHatchLoop& edges = restored->loopAt(1);
    ASSERT_EQ(edges.edges.size(), 3u);
    EXPECT_EQ(edges.edges[0].degree, 2);
    EXPECT_EQ(edges.edges[0].controlPoints.length(), 3);
    EXPECT_TRUE(edges.edges[0].fitPoints.isEmpty());
    EXPECT_EQ(edges.edges[2].ratio, 0.5);
    EXPECT_FALSE(edges.edges[2].counterClockwise);
    EXPECT_EQ(restored->numPatternDefinitions(), h->numPatternDefinitions());
    ASSERT_EQ(restored->numSeedPoints(), 1);
    EXPECT_EQ(restored->seedPointAt(0), KvGePoint2d(2, 2));
    // A chain cut short is refused.
    KvResBuf::lastInChain(data.get());
    for (KvResBuf* p = data.get(); p; p = p->nextInChain().get())
      if (p->groupCode() == 1071) {
        p->linkNext(nullptr);
        break;
      }
    EXPECT_FALSE(KvDbHatchImpl::of(KvDbHatch::createInstance().get())
                     ->restoreFromR14HatchData(data.get(), database.get()));
  }
}

// Without SAVEROUNDTRIP the stand-in of an older version carries no hatch data and the boundary
// objects are left as they were; with it they point back at the hatch in their own data.
TEST_F(Hatch, WithoutRoundTripDataTheStandInCarriesNothing) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
  ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
  for (const bool roundTrip : {false, true}) {
    SCOPED_TRACE(roundTrip ? "SAVEROUNDTRIP on" : "SAVEROUNDTRIP off");
    host.assignSAVEROUNDTRIP(roundTrip);
    const KvDbObjectId boundary = add(KvDbTestEntity::create().get());
    KvSmartPtr<KvDbHatch> made = userHatch();
    made->appendEdgeLoop(0, {KvDbHatchEdge::line({0, 0}, {1, 0})}, {boundary});
    made->putAssociative(true);
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    boundary.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(id);
    KvSmartPtr<KvDbObject> replacement;
    KvDbObjectId replacementId;
    bool keep = true;
    KvDbHatch::cast(id.openOrThrow().get())
        ->replacementForSave(KvDb::kDwgAC1012, 0, replacement, replacementId, keep);
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::cast(replacement.get());
    ASSERT_NE(reference.get(), nullptr);
    EXPECT_EQ(bool(reference->xDataFor(KvString(u"ACAD"))), roundTrip);
    const KvSmartPtr<KvDbObject> source = boundary.openOrThrow();
    EXPECT_EQ(bool(source->xDataFor(KvString(u"ACAD"))), roundTrip);
    EXPECT_EQ(source->hasPersistentReactor(id), !roundTrip);
  }
  host.assignSAVEROUNDTRIP(true);
}

// A hatch read back from an older file follows its boundary only when every boundary it names
// is still there; one gone leaves it without any.
TEST_F(Hatch, ARestoredHatchIsAssociativeOnlyWithAllItsBoundaries) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
  ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
  for (const bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "a boundary gone" : "all boundaries there");
    const KvDbObjectId kept = add(KvDbTestEntity::create().get());
    const KvDbObjectId lost = add(KvDbTestEntity::create().get());
    KvSmartPtr<KvDbHatch> made = KvDbHatch::createInstance();
    made->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    made->appendEdgeLoop(KvDbHatchLoop::kExternal,
                         {KvDbHatchEdge::line({0, 0}, {4, 0}), KvDbHatchEdge::line({4, 0}, {4, 4}),
                          KvDbHatchEdge::line({4, 4}, {0, 0})},
                         {kept, lost});
    made->putAssociative(true);
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    KvSmartPtr<KvDbObject> replacement;
    KvDbObjectId replacementId;
    bool keep = true;
    KvDbHatch::cast(id.openOrThrow().get())
        ->replacementForSave(KvDb::kDwgAC1012, 0, replacement, replacementId, keep);
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::cast(replacement.get());
    ASSERT_NE(reference.get(), nullptr);
    const KvResBufPtr data = reference->xDataFor(KvString(u"ACAD"));
    ASSERT_TRUE(data);
    if (gone) lost.openOrThrow(KvDb::openForWriting)->setErased(true);
    const KvSmartPtr<KvDbHatch> restored = KvDbHatch::createInstance();
    ASSERT_TRUE(
        KvDbHatchImpl::of(restored.get())->restoreFromR14HatchData(data.get(), database.get()));
    EXPECT_EQ(restored->isAssociative(), !gone);
    EXPECT_EQ(restored->loopAt(0).sourceIds.length(), gone ? 0 : 2);
  }
}

// A hatch whose boundary data outgrows what extended data can hold is still drawn in the block;
// the warning names the hatch, not the stand-in that no one knows yet.
TEST_F(Hatch, BoundaryDataTooLargeForAnOlderVersionIsNamedByTheHatch) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
  ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
  for (const int32_t islands : {10, 1000}) {
    SCOPED_TRACE(islands);
    KvSmartPtr<KvDbHatch> made = KvDbHatch::createInstance();
    made->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    made->putAssociative(false);
    made->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline,
                             square(10.0 * islands + 10), {});
    for (int32_t i = 0; i < islands; ++i) {
      const double x = 10.0 * i + 10;
      made->appendPolylineLoop(KvDbHatchLoop::kPolyline,
                               {KvGePoint2d(x, 5), KvGePoint2d(x + 1, 9), KvGePoint2d(x + 4, 6)},
                               {});
    }
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    host.warnings.clear();
    const KvSmartPtr<KvDbBlockReference> reference =
        KvDbBlockReference::cast(replacementFor(id, KvDb::kDwgAC1012).get());
    ASSERT_NE(reference.get(), nullptr);
    const bool fits = islands == 10;
    EXPECT_EQ(bool(reference->xDataFor(KvString(u"ACAD"))), fits);
    if (fits) {
      EXPECT_TRUE(host.warnings.empty()) << host.warnings[0];
      continue;
    }
    ASSERT_EQ(host.warnings.size(), 1u) << ::testing::PrintToString(host.warnings);
    EXPECT_NE(host.warnings[0].find("Cannot save Hatch roundtrip data"), std::string::npos)
        << host.warnings[0];
    EXPECT_NE(host.warnings[0].find(kvdbObjectDescription(id.openOrThrow().get()).toAnsi()), std::string::npos)
        << host.warnings[0];
  }
}

// A block reference that an older file holds in place of a hatch becomes the hatch again when
// the drawing is read, unless the host asks to keep such references; either way the list of the
// hatch's boundaries inside its data is no record of the reference's own to complain of.
TEST_F(Hatch, ALoadedCarrierBecomesTheHatchWhenTheHostRestoresIt) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
  ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
  KvDbHostAppServices* host = database->hostServices();
  ASSERT_NE(host, nullptr);
  const struct {
    bool restore;
    bool associativePattern;
    KvDb::DwgVersion version;
    bool hatch;
  } kCases[] = {
      {true, false, KvDb::kDwgAC1012, true},
      {false, false, KvDb::kDwgAC1012, false},
      {true, true, KvDb::kDwgAC1012, true},
      {false, true, KvDb::kDwgAC1012, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.restore ? "restored" : "kept") +
                 (c.associativePattern ? ", associative pattern" : ", solid"));
    KvSmartPtr<KvDbHatch> made = userHatch();
    if (c.associativePattern) {
      const KvDbObjectId boundary = add(KvDbTestEntity::create().get());
      made->appendEdgeLoop(
          0,
          {KvDbHatchEdge::line({0, 0}, {1, 0}), KvDbHatchEdge::line({1, 0}, {0, 1}),
           KvDbHatchEdge::line({0, 1}, {0, 0})},
          {boundary});
      made->putAssociative(true);
    } else {
      made->putAssociative(false);
      made->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    }
    const KvDbObjectId hatchId = add(made.get());
    made = nullptr;
    KvSmartPtr<KvDbObject> replacement = replacementFor(hatchId, KvDb::kDwgAC1012);
    const KvSmartPtr<KvDbBlockReference> carrier = KvDbBlockReference::cast(replacement.get());
    ASSERT_TRUE(carrier);
    const KvDbObjectId id = add(carrier.get());
    if (c.associativePattern) {
      // The premise: the carrier's data lists the hatch's boundaries under that name.
      bool listed = false;
      for (KvResBufPtr item = carrier->xDataFor(KvString(u"ACAD")); item;
           item = item->nextInChain())
        listed = listed || (item->groupCode() == 1000 &&
                            item->stringValue() == KvString(u"ASC_BOUNDS"));
      EXPECT_TRUE(listed);
    }
    this->host.warnings.clear();
    host->assignRestoreHatchFromBlkRef(c.restore);
    KvDbObjectImpl::of(carrier.get())->upgradeAfterLoad(carrier.get(), 0, c.version);
    host->assignRestoreHatchFromBlkRef(true);
    EXPECT_TRUE(this->host.warnings.empty()) << ::testing::PrintToString(this->host.warnings);
    replacement = nullptr;
    const KvDbObjectPtr now = id.openOrThrow();
    EXPECT_EQ(KvDbHatch::query(now.get()) != nullptr, c.hatch);
    EXPECT_EQ(KvDbBlockReference::query(now.get()) != nullptr, !c.hatch);
  }
}

// Records the precision each real-valued group is written with (-1: the filer's own).
class HatchPrecisionDxfFiler : public KvRecordingDxfFiler {
 public:
  using KvRecordingDxfFiler::KvRecordingDxfFiler;
  std::vector<std::pair<int, int>> precisions;
  void writeDouble(int code, double v, int precision = -1) override {
    note(code, precision, [&] { KvRecordingDxfFiler::writeDouble(code, v); });
  }
  void writeAngle(int code, double v, int precision = -1) override {
    note(code, precision, [&] { KvRecordingDxfFiler::writeAngle(code, v); });
  }
  void writePoint2d(int code, const KvGePoint2d& p, int precision = -1) override {
    note(code, precision, [&] { KvRecordingDxfFiler::writePoint2d(code, p); });
  }
  void writePoint3d(int code, const KvGePoint3d& p, int precision = -1) override {
    note(code, precision, [&] { KvRecordingDxfFiler::writePoint3d(code, p); });
  }
  void writeVector3d(int code, const KvGeVector3d& v, int precision = -1) override {
    note(code, precision, [&] { KvRecordingDxfFiler::writeVector3d(code, v); });
  }

 private:
  // Only the outermost call counts: the recording base writes a point through other writers.
  template <class Write>
  void note(int code, int precision, Write write) {
    if (!inner_) precisions.emplace_back(code, precision);
    const bool was = inner_;
    inner_ = true;
    write();
    inner_ = was;
  }
  bool inner_ = false;
};

// Loop geometry, pattern lines and seed points keep 16 digits whatever the file's precision;
// the position, normal, pattern angle and scale use the file's own.
TEST_F(Hatch, DxfRealsUseTheFilePrecisionOutsideTheGeometry) {
  KvSmartPtr<KvDbHatch> made = userHatch();
  made->putAssociative(false);
  made->appendEdgeLoop(0, {KvDbHatchEdge::line({0, 0}, {1, 0}), KvDbHatchEdge::line({1, 0}, {0, 1}),
                           KvDbHatchEdge::line({0, 1}, {0, 0})});
  made->appendSeedPoint(KvGePoint2d(0.25, 0.25));
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  HatchPrecisionDxfFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1015, database.get());
  id.openOrThrow()->writeDxfFields(filer);
  // The hatch's own groups start at its position (group 10 after the subclass marker).
  size_t first = filer.precisions.size();
  for (size_t i = 0; i < filer.precisions.size(); ++i)
    if (filer.precisions[i].first == 210) {
      first = i - 1;
      break;
    }
  ASSERT_LT(first, filer.precisions.size());
  int seen210 = 0, seenLines = 0;
  for (size_t i = first; i < filer.precisions.size(); ++i) {
    const auto [code, precision] = filer.precisions[i];
    const bool own = i == first || code == 210 || code == 52 || code == 41;
    SCOPED_TRACE("group " + std::to_string(code) + " at " + std::to_string(i));
    EXPECT_EQ(precision, own ? -1 : 16);
    seen210 += code == 210;
    seenLines += code == 53;
  }
  EXPECT_EQ(seen210, 1);
  EXPECT_GT(seenLines, 0);
}

// Groups of a chain as text, "code:value", handles as hexadecimal text.
std::vector<std::string> hatchBackPointerGroups(const KvResBuf* chain) {
  std::vector<std::string> out;
  for (const KvResBuf* p = chain; p; p = p->nextInChain().get()) {
    const int32_t code = p->groupCode();
    std::string value;
    if (code == 1070)
      value = std::to_string(p->int16Value());
    else if (code == 1005)
      value = std::to_string(uint64_t(p->handleValue()));
    else
      value = p->stringValue().toAnsi();
    out.push_back(std::to_string(code) + ":" + value);
  }
  return out;
}

// An associative hatch saved as Release 13 leaves its boundary objects pointing back at it in
// their "ACAD" data and no longer reacting to it; undoing the save's changes gives each object
// back the data and reactor it had.
TEST_F(Hatch, OldestSaveMovesTheBoundaryLinkIntoTheBoundaryData) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
  ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
  const std::string other = std::to_string(uint64_t(0x77));
  const struct {
    const char* name;
    // The boundary's "ACAD" groups before the save (none for an empty list).
    std::vector<std::pair<int32_t, const char*>> before;
    // Its groups after the save; "H" stands for the hatch's handle.
    std::vector<std::string> after;
  } kCases[] = {
      {"no data", {}, {"1001:ACAD", "1000:ASC_BOUNDS", "1002:{", "1070:19", "1005:H", "1002:}"}},
      {"other data",
       {{1000, "KEEP"}},
       {"1001:ACAD", "1000:KEEP", "1000:ASC_BOUNDS", "1002:{", "1070:19", "1005:H", "1002:}"}},
      {"a section of another hatch",
       {{1000, "ASC_BOUNDS"}, {1002, "{"}, {1070, "19"}, {1005, "77"}, {1002, "}"}, {1000, "TAIL"}},
       {"1001:ACAD", "1000:ASC_BOUNDS", "1002:{", "1070:19", "1005:" + other, "1005:H", "1002:}",
        "1000:TAIL"}},
  };
  for (const bool solid : {false, true})
    for (const auto& k : kCases) {
      SCOPED_TRACE(std::string(k.name) + (solid ? ", solid" : ", pattern"));
      const KvDbObjectId boundary = add(KvDbTestEntity::create().get());
      KvResBufPtr data;
      if (!k.before.empty()) {
        data = KvResBuf::createWithString(1001, u"ACAD");
        KvResBuf* tail = data.get();
        for (const auto& [code, text] : k.before) {
          KvResBufPtr item;
          if (code == 1070) {
            item = KvResBuf::createWithInt16(code, int16_t(std::stoi(text)));
          } else if (code == 1005) {
            item = KvResBuf::create(code);
            item->storeHandle(KvDbHandle(uint64_t(std::stoul(text, nullptr, 16))));
          } else {
            item = KvResBuf::createWithString(code, KvString(text));
          }
          tail = tail->linkNext(item.get()).get();
        }
        boundary.openOrThrow(KvDb::openForWriting)->setXData(data.get());
      }
      const std::vector<std::string> dataBefore =
          hatchBackPointerGroups(boundary.openOrThrow()->xDataFor(KvString(u"ACAD")).get());
      KvSmartPtr<KvDbHatch> made = userHatch();
      made->appendEdgeLoop(
          0,
          {KvDbHatchEdge::line({0, 0}, {1, 0}), KvDbHatchEdge::line({1, 0}, {0, 1}),
           KvDbHatchEdge::line({0, 1}, {0, 0})},
          {boundary});
      if (solid) made->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
      made->putAssociative(true);
      const KvDbObjectId id = add(made.get());
      made = nullptr;
      ASSERT_TRUE(boundary.openOrThrow()->hasPersistentReactor(id));
      const std::string self = std::to_string(uint64_t(id.handleValue()));
      std::vector<std::string> expected;
      for (const std::string& g : k.after)
        expected.push_back(g == "1005:H" ? "1005:" + self : g);

      database->startUndoStep();
      {
        const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
        KvSmartPtr<KvDbObject> replacement;
        KvDbObjectId replacementId;
        bool keep = true;
        h->replacementForSave(KvDb::kDwgAC1012, 0, replacement, replacementId, keep);
        ASSERT_TRUE(replacement);
      }
      {
        const KvDbObjectPtr object = boundary.openOrThrow();
        EXPECT_FALSE(object->hasPersistentReactor(id));
        // A solid fill has no section of its own in the older data: the boundary keeps its data.
        EXPECT_EQ(hatchBackPointerGroups(object->xDataFor(KvString(u"ACAD")).get()),
                  solid ? dataBefore : expected);
      }
      database->undo();
      const KvDbObjectPtr object = boundary.openOrThrow();
      EXPECT_TRUE(object->hasPersistentReactor(id));
      EXPECT_EQ(hatchBackPointerGroups(object->xDataFor(KvString(u"ACAD")).get()), dataBefore);
    }
}

// A boundary the save has already changed (a 2D polyline standing in for a lightweight one,
// still open from its making, whose first close gives it its sequence end) stays changed when
// the hatch moves its link into the boundary's data, also where two loops list it.
TEST_F(Hatch, OldestSaveLeavesABoundaryChangedBeforeChanged) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.regAppTable = database->addObject(KvDbRegAppTable::createInstance().get());
  ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
  for (const int loops : {1, 2}) {
    SCOPED_TRACE(std::to_string(loops) + " loops");
    const KvDbObjectId boundary = add(KvDbTestEntity::create().get());
    KvSmartPtr<KvDbHatch> made = userHatch();
    made->removeLoopAt(0);
    for (int i = 0; i < loops; ++i)
      made->appendEdgeLoop(
          i == 0 ? KvDbHatchLoop::kExternal : 0,
          {KvDbHatchEdge::line({0, 0}, {1, 0}), KvDbHatchEdge::line({1, 0}, {0, 1}),
           KvDbHatchEdge::line({0, 1}, {0, 0})},
          {boundary});
    made->putAssociative(true);
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    const KvDbObjectPtr open = boundary.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl* state = KvDbObjectImpl::of(open.get());
    state->setModified(true);
    {
      const KvSmartPtr<KvDbHatch> h = KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
      KvSmartPtr<KvDbObject> replacement;
      KvDbObjectId replacementId;
      bool keep = true;
      h->replacementForSave(KvDb::kDwgAC1009, 0, replacement, replacementId, keep);
      ASSERT_TRUE(replacement);
    }
    EXPECT_TRUE(state->hasState(KvDbObjectState::kModified));
    EXPECT_FALSE(open->hasPersistentReactor(id));
  }
}

// Before 2004 a gradient travels in the round-trip xrecord; a load takes it back and removes
// the record with the dictionary it leaves empty.
TEST_F(Hatch, GradientSurvivesOlderVersionsInTheRoundTripRecord) {
  for (const KvChar* name : {u"LINEAR", u"INVHEMISPHERICAL"}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    KvSmartPtr<KvDbHatch> made = userHatch();
    KvCmColor red, blue;
    red.assignRgb(255, 0, 0);
    blue.assignRgb(0, 0, 255);
    made->setGradient(KvString(name), {red, blue}, {0.0, 1.0});
    made->putGradientShift(0.25);
    made->putGradientTint(0.75);
    made->putGradientOneColor(false);
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    const KvSmartPtr<KvDbObject> h = id.openOrThrow(KvDb::openForWriting);
    KvDbHatchImpl* impl = KvDbHatchImpl::of(static_cast<KvDbHatch*>(h.get()));
    impl->downgradeForSave(h.get(), 0, KvDb::kDwgAC1015);
    // The first colour colours the hatch; a DWG holds it as the nearest index.
    EXPECT_TRUE(static_cast<KvDbHatch*>(h.get())->colorValue().isIndexed());
    EXPECT_EQ(static_cast<KvDbHatch*>(h.get())->colorValue().indexValue(), 1);
    const KvSmartPtr<KvDbXrecord> record =
        kvdbExtensionRecord(h.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false);
    ASSERT_NE(record.get(), nullptr);
    const KvResBufPtr chain = record->dataChain(database.get());
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->stringValue(), KvString(u"Gradient1"));
    const KvBinaryData chunk = chain->nextInChain()->byteArrayValue();
    const bool split = KvString(name).length() >= 11;
    EXPECT_EQ(chunk[0] | chunk[1] << 8, split ? 88 : chunk.length());
    EXPECT_EQ(chunk[4], split ? 3 : 2);
    EXPECT_EQ(bool(chain->nextInChain()->nextInChain()), split);
    impl->hatchObjectType_ = KvDbHatch::kPatternHatch;
    impl->gradientName_ = KvString();
    impl->gradientColors_.clear();
    impl->gradientValues_.clear();
    impl->gradientShift_ = 0.0;
    impl->upgradeAfterLoad(h.get(), 0, KvDb::kDwgAC1015);
    const auto* back = static_cast<KvDbHatch*>(h.get());
    EXPECT_TRUE(back->isGradient());
    EXPECT_EQ(back->fetchGradientName(), KvString(name));
    ASSERT_EQ(back->fetchGradientColors().length(), 2);
    EXPECT_EQ(back->fetchGradientColors()[1].packedColor(), blue.packedColor());
    EXPECT_EQ(back->fetchGradientValues()[1], 1.0);
    EXPECT_EQ(back->fetchGradientShift(), 0.25);
    EXPECT_EQ(back->fetchGradientTint(), 0.75);
    EXPECT_FALSE(back->fetchGradientOneColor());
    EXPECT_EQ(kvdbExtensionRecord(h.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false).get(), nullptr);
    EXPECT_TRUE(h->extensionDictionaryId().isNull() || h->extensionDictionaryId().objectErased());
  }
}

// Which saves turn a gradient into its first colour and which keep it in the round-trip record:
// up to 2000 the colour, a DWG taking it as an index; before 2004 the record, only with
// SAVEROUNDTRIP; from 2004 on neither.
TEST_F(Hatch, OnlyOlderSavesReduceAGradient) {
  const struct {
    const char* name;
    KvDb::DwgVersion version;
    int32_t format;
    bool roundTrip;
    bool colored, indexed, record;
  } kCases[] = {
      {"2000 DWG", KvDb::kDwgAC1015, 0, true, true, true, true},
      {"2000 DXF", KvDb::kDwgAC1015, 1, true, true, false, true},
      {"2000 DWG, no round trip", KvDb::kDwgAC1015, 0, false, true, true, false},
      {"R14 DWG", KvDb::kDwgAC1014, 0, true, true, true, true},
      {"early 2004", KvDb::kDwgAC1018Early, 0, true, false, false, true},
      {"2004", KvDb::kDwgAC1018, 0, true, false, false, false},
      {"2018", KvDb::kDwgAC1032, 0, true, false, false, false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    host.assignSAVEROUNDTRIP(k.roundTrip);
    KvSmartPtr<KvDbHatch> made = userHatch();
    KvCmColor red, blue;
    red.assignRgb(255, 0, 0);
    blue.assignRgb(0, 0, 255);
    made->setGradient(KvString(u"LINEAR"), {red, blue}, {0.0, 1.0});
    const KvDbObjectId id = add(made.get());
    made = nullptr;
    const KvSmartPtr<KvDbObject> h = id.openOrThrow(KvDb::openForWriting);
    auto* hatch = static_cast<KvDbHatch*>(h.get());
    const KvCmColor before = hatch->colorValue();
    KvDbHatchImpl::of(hatch)->downgradeForSave(h.get(), k.format, k.version);
    const KvCmColor after = hatch->colorValue();
    if (!k.colored)
      EXPECT_EQ(after.packedColor(), before.packedColor());
    else if (k.indexed)
      EXPECT_EQ(after.isIndexed() ? after.indexValue() : -1, 1);
    else
      EXPECT_EQ(after.packedColor(), red.packedColor());
    EXPECT_EQ(bool(kvdbExtensionRecord(h.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false)),
              k.record);
  }
  host.assignSAVEROUNDTRIP(true);
}

KvResBufPtr chainOf(const KvChar* application, std::vector<KvResBufPtr> items) {
  const KvResBufPtr head = KvResBuf::createWithString(1001, application);
  KvResBuf* tail = head.get();
  for (const KvResBufPtr& item : items)
    tail = tail->linkNext(item.get()).get();
  return head;
}

void expectSameLines(const KvDbHatch& a, const KvDbHatch& b) {
  ASSERT_EQ(a.numPatternDefinitions(), b.numPatternDefinitions());
  for (int32_t i = 0; i < a.numPatternDefinitions(); ++i) {
    const KvHatchPatternLine& x = a.patternDefinitionAt(i);
    const KvHatchPatternLine& y = b.patternDefinitionAt(i);
    EXPECT_NEAR(x.angle, y.angle, 1e-12);
    EXPECT_NEAR(x.basePoint.x, y.basePoint.x, 1e-12);
    EXPECT_NEAR(x.basePoint.y, y.basePoint.y, 1e-12);
    EXPECT_NEAR(x.offset.x, y.offset.x, 1e-12);
    EXPECT_NEAR(x.offset.y, y.offset.y, 1e-12);
    ASSERT_EQ(x.dashes.length(), y.dashes.length());
    for (int32_t d = 0; d < x.dashes.length(); ++d)
      EXPECT_NEAR(x.dashes[d], y.dashes[d], 1e-12);
  }
}

// With no pattern file on the search path the built-in tables serve, by the drawing's
// measurement; an unknown name keeps the pattern there was.
TEST_F(Hatch, NamedPatternsComeFromThePatternManager) {
  for (const int32_t measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    database->assignMEASUREMENT(measurement);
    const KvSmartPtr<KvDbHatch> h = residentHatch();
    h->setPattern(KvDbHatch::kPreDefined, KvString(u"ansi31"));
    ASSERT_EQ(h->numPatternDefinitions(), 1);
    const double spacing = measurement == 0 ? 0.125 : 3.175;
    const KvHatchPatternLine& line = h->patternDefinitionAt(0);
    EXPECT_NEAR(line.angle, kPi / 4, 1e-12);
    // The offset across the line, turned with it.
    EXPECT_NEAR(line.offset.x, -spacing * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(line.offset.y, spacing * std::sqrt(0.5), 1e-12);
    const KvHatchPatternLine before = line;
    for (const auto& [type, name] :
         {std::pair{KvDbHatch::kPreDefined, u"AR-CONC"}, std::pair{KvDbHatch::kCustomPattern, u"mine"},
          std::pair{KvDbHatch::kCustomPattern, u"../mine"}}) {
      try {
        h->setPattern(type, KvString(name));
        ADD_FAILURE() << KvString(name).toAnsi() << " was taken";
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eHatchInvalidPatternName);
      }
      EXPECT_EQ(h->fetchPatternType(), KvDbHatch::kPreDefined);
      EXPECT_EQ(h->fetchPatternName(), KvString(u"ansi31"));
      ASSERT_EQ(h->numPatternDefinitions(), 1);
      EXPECT_EQ(h->patternDefinitionAt(0).offset.x, before.offset.x);
      EXPECT_EQ(h->patternDefinitionAt(0).offset.y, before.offset.y);
    }
    // Scale and angle carry the loaded lines; back again they are as before.
    h->putPatternScale(3.0);
    EXPECT_NEAR(h->patternDefinitionAt(0).offset.length(), 3.0 * spacing, 1e-12);
    h->putPatternAngle(kPi / 2);
    EXPECT_NEAR(h->patternDefinitionAt(0).angle, 3 * kPi / 4, 1e-12);
    h->putPatternAngle(0.0);
    h->putPatternScale(1.0);
    EXPECT_NEAR(h->patternDefinitionAt(0).offset.x, before.offset.x, 1e-12);
    EXPECT_NEAR(h->patternDefinitionAt(0).offset.y, before.offset.y, 1e-12);
  }
  // Outside a database a named pattern has no source, and nothing changes.
  const KvSmartPtr<KvDbHatch> loose = KvDbHatch::createInstance();
  try {
    loose->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31"));
    ADD_FAILURE() << "a pattern without a database";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNoDatabase);
  }
  EXPECT_EQ(loose->fetchPatternType(), KvDbHatch::kUserPattern);
  EXPECT_TRUE(loose->fetchPatternName().isEmpty());
}

TEST_F(Hatch, PatternDefinitionIsBuiltWhenAsked) {
  const KvSmartPtr<KvDbHatch> h = residentHatch();
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"ANGLE"));
  h->putPatternScale(2.0);
  KvDbHatchImpl::of(h.get())->patternLines_ = KvArray<KvHatchPatternLine>();
  double angle = 0, x = 0, y = 0, ox = 0, oy = 0;
  KvArray<double> dashes;
  h->fetchPatternDefinitionAt(1, angle, x, y, ox, oy, dashes);
  EXPECT_NEAR(angle, kPi / 2, 1e-12);
  EXPECT_NEAR(ox, -0.55, 1e-12);
  EXPECT_NEAR(oy, 0.0, 1e-12);
  ASSERT_EQ(dashes.length(), 2);
  EXPECT_NEAR(dashes[0], 0.4, 1e-12);
  EXPECT_NEAR(dashes[1], -0.15, 1e-12);
  // The caller's dashes are its own.
  dashes.writableAt(0) = 9.0;
  EXPECT_NEAR(h->patternDefinitionAt(1).dashes[0], 0.4, 1e-12);
  EXPECT_THROW(h->fetchPatternDefinitionAt(2, angle, x, y, ox, oy, dashes), KvError);
  EXPECT_THROW(h->fetchPatternDefinitionAt(-1, angle, x, y, ox, oy, dashes), KvError);
  // A scale of 0 builds nothing.
  KvDbHatchImpl::of(h.get())->patternLines_ = KvArray<KvHatchPatternLine>();
  KvDbHatchImpl::of(h.get())->patternScale_ = 0.0;
  EXPECT_THROW(h->fetchPatternDefinitionAt(0, angle, x, y, ox, oy, dashes), KvError);
  EXPECT_EQ(h->numPatternDefinitions(), 0);
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  try {
    h->fetchPatternDefinitionAt(0, angle, x, y, ox, oy, dashes);
    ADD_FAILURE() << "a solid fill has no definition";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotApplicable);
  }
}

// A pattern name read from a file may still carry its island-style suffix; the pattern is
// looked up without it. A name the pattern manager does not know keeps the lines the hatch has,
// and a new scale carries those lines along.
TEST_F(Hatch, PatternLinesComeFromTheNameWithoutItsSuffixOrStayAsTheyWere) {
  const KvSmartPtr<KvDbHatch> h = residentHatch();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31"));
  for (const KvChar* name : {u"ANSI31,_O", u"ANSI31,_I"}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    impl->patternName_ = KvString(name);
    impl->patternLines_ = KvArray<KvHatchPatternLine>();
    impl->buildPatternDefinition(true);
    ASSERT_EQ(h->numPatternDefinitions(), 1);
    EXPECT_NEAR(h->patternDefinitionAt(0).angle, kPi / 4, 1e-12);
  }
  impl->patternName_ = KvString(u"NOT-A-PATTERN");
  const KvHatchPatternLine kept = h->patternDefinitionAt(0);
  h->putPatternScale(2.0);
  ASSERT_EQ(h->numPatternDefinitions(), 1);
  EXPECT_NEAR(h->patternDefinitionAt(0).angle, kept.angle, 1e-12);
  EXPECT_NEAR(h->patternDefinitionAt(0).offset.x, 2.0 * kept.offset.x, 1e-12);
  EXPECT_NEAR(h->patternDefinitionAt(0).offset.y, 2.0 * kept.offset.y, 1e-12);
}

// The "ACAD" point is the pattern's origin; the background colour has its own application.
TEST_F(Hatch, ExtendedDataGivesOriginAndBackgroundColor) {
  for (const KvChar* app : {u"ACAD", u"HATCHBACKGROUNDCOLOR"})
    database->ensureRegApp(KvString(app));
  const KvSmartPtr<KvDbHatch> h = residentHatch();
  EXPECT_EQ(h->fetchOriginPoint(), KvGePoint2d(0, 0));
  EXPECT_EQ(h->fetchBackgroundColor().methodCode(), KvCmEntityColor::kNone);
  h->setXData(chainOf(u"ACAD", {KvResBuf::createWithString(1000, u"x"),
                                KvResBuf::createWithPoint3d(1010, KvGePoint3d(5, 5, 0)),
                                KvResBuf::createWithPoint3d(1010, KvGePoint3d(7, 7, 0))})
                  .get());
  h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  h->putPatternScale(2.0);
  h->putPatternAngle(kPi / 4);
  h->putPatternDouble(true);
  EXPECT_EQ(h->fetchOriginPoint(), KvGePoint2d(5, 5));
  ASSERT_EQ(h->numPatternDefinitions(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(h->patternDefinitionAt(i).basePoint.x, 5.0, 1e-12);
    EXPECT_NEAR(h->patternDefinitionAt(i).basePoint.y, 5.0, 1e-12);
  }
  EXPECT_NEAR(h->patternDefinitionAt(0).offset.x, -std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(h->patternDefinitionAt(0).offset.y, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(h->patternDefinitionAt(1).angle, 3 * kPi / 4, 1e-12);

  KvCmColor blue;
  blue.assignRgb(0, 0, 255);
  const struct {
    const char* what;
    std::vector<KvResBufPtr> items;
    bool none;
    const KvChar* colorName;
  } cases[] = {
      {"packed colour", {KvResBuf::newWithInt32(1071, int32_t(blue.packedColor()))}, false, u""},
      {"with names",
       {KvResBuf::newWithInt32(1071, int32_t(blue.packedColor())),
        KvResBuf::createWithString(1000, u"Deep"), KvResBuf::createWithString(1000, u"Book")},
       false, u"Deep"},
      {"not a 1071", {KvResBuf::createWithInt16(1070, 5)}, true, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h->setXData(chainOf(u"HATCHBACKGROUNDCOLOR", c.items).get());
    const KvCmColor color = h->fetchBackgroundColor();
    EXPECT_EQ(color.methodCode() == KvCmEntityColor::kNone, c.none);
    if (!c.none) {
      EXPECT_EQ(color.packedColor(), blue.packedColor());
    }
    EXPECT_EQ(color.colorNameValue(), KvString(c.colorName));
    if (*c.colorName) {
      EXPECT_EQ(color.bookNameValue(), KvString(u"Book"));
    }
  }
}

// Pattern angles count from the x axis of the current user coordinate system; the origin is
// carried into the hatch plane through it.
TEST_F(Hatch, PatternFollowsTheCurrentUserCoordinateSystem) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.viewportTable = database->addObject(KvDbViewportTable::createInstance().get());
  const KvDbObjectId active = KvDbTestDrawing::addRecord(
      database.get(), ids.viewportTable, u"*Active", KvDbViewportTableRecord::staticClass());
  {
    const auto record = KvSmartPtr<KvDbViewportTableRecord>::fromObject(
        active.openOrThrow(KvDb::openForWriting).get());
    record->putUcs(KvGePoint3d(10, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0));
  }
  const KvGePoint2d origin = KvDbHatchImpl::patternOriginInPlane(
      KvGePoint2d(1, 2), database.get(), KvGeVector3d(0, 0, 1));
  EXPECT_NEAR(origin.x, 8.0, 1e-12);
  EXPECT_NEAR(origin.y, 1.0, 1e-12);
  EXPECT_EQ(KvDbHatchImpl::patternOriginInPlane(KvGePoint2d(1, 2), nullptr, KvGeVector3d(0, 0, 1)),
            KvGePoint2d(1, 2));
  const KvSmartPtr<KvDbHatch> h = residentHatch();
  h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  ASSERT_EQ(h->numPatternDefinitions(), 1);
  EXPECT_NEAR(h->patternDefinitionAt(0).angle, kPi / 2, 1e-12);
  EXPECT_NEAR(h->fetchPatternAngle(), 0.0, 1e-12);
}

// A DXF hatch whose pattern lines are missing (no 78 group) reads without them; the audit
// builds them from the pattern's name, and the hatch then writes exactly as before.
TEST_F(Hatch, DxfHatchWithoutPatternLinesKeepsItsPatternAfterAudit) {
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbHatch> made = residentHatch();
    made->putAssociative(false);
    made->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline, square(4), {});
    made->setPattern(KvDbHatch::kPreDefined, KvString(u"ANGLE"));
    made->putPatternScale(0.5);
    made->putPatternAngle(kPi / 6);
    id = made->id();
  }
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    const std::string written = writeDxf(id, KvDb::kDwgAC1032, binary);
    // Drop group 78 and the groups of its lines.
    std::string stripped = binary ? std::string() : written;
    if (!binary) {
      const size_t from = stripped.find("\n 78\r\n");
      const size_t to = stripped.find("\n 47\r\n") != std::string::npos
                            ? stripped.find("\n 47\r\n")
                            : stripped.find("\n 98\r\n");
      ASSERT_NE(from, std::string::npos);
      ASSERT_NE(to, std::string::npos);
      stripped.erase(from, to - from);
    } else {
      // The binary file is read back only to show the lines it carries survive as they are.
      stripped = written;
    }
    KvSmartPtr<KvDbHatch> back =
        KvDbHatch::cast(loadDxf(database.get(), stripped, KvDb::kDwgAC1032, binary).get());
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->numPatternDefinitions(), binary ? 2 : 0);
    KvCollectingAudit info;
    info.setFixErrors(true);
    KvDbHatchImpl::of(back.get())->audit(back.get(), info);
    EXPECT_EQ(info.numErrors(), binary ? 0 : 1) << ::testing::PrintToString(info.findings);
    EXPECT_EQ(info.numFixes(), binary ? 0 : 1);
    EXPECT_FALSE(back->isMarkedErased());
    EXPECT_EQ(back->fetchPatternName(), KvString(u"ANGLE"));
    EXPECT_NEAR(back->fetchPatternScale(), 0.5, 1e-12);
    const KvSmartPtr<KvDbHatch> original = KvDbHatch::cast(id.openOrThrow().get());
    expectSameLines(*back, *original);
    const KvDbObjectId backId = back->id();
    back = nullptr;
    if (!binary) {
      EXPECT_EQ(writeDxf(backId, KvDb::kDwgAC1032).substr(written.find("AcDbHatch")),
                written.substr(written.find("AcDbHatch")));
    }
  }
}

TEST_F(Hatch, TransformMirrorsThePatternOnlyWithMirrhatch) {
  for (const int16_t mirrhatch : {0, 1}) {
    SCOPED_TRACE(mirrhatch);
    database->assignMIRRHATCH(mirrhatch);
    const KvSmartPtr<KvDbHatch> h = residentHatch();
    h->putAssociative(false);
    h->appendPolylineLoop(KvDbHatchLoop::kPolyline, square(2), {});
    h->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31"));
    KvDbHatchEvaluationCache& cache = KvDbHatchImpl::of(h.get())->evaluationCache_;
    cache.hatchLineStarts = {KvGePoint2d(1, 0)};
    cache.hatchLineEnds = {KvGePoint2d(1, 1)};
    cache.cacheValid = true;
    // A move keeps what was evaluated valid, carried along.
    ASSERT_EQ(h->transformByMatrix(KvGeMatrix3d::translationMatrix(KvGeVector3d(3, 0, 0))), eOk);
    EXPECT_TRUE(cache.cacheValid);
    EXPECT_EQ(cache.hatchLineStarts[0], KvGePoint2d(4, 0));
    const KvHatchPatternLine before = h->patternDefinitionAt(0);
    KvGeMatrix3d mirror;
    mirror.entry[0][0] = -1.0;
    ASSERT_EQ(h->transformByMatrix(mirror), eOk);
    EXPECT_EQ(h->loopAt(0).vertices[1], KvGePoint2d(-5, 0));
    const KvHatchPatternLine& after = h->patternDefinitionAt(0);
    if (mirrhatch == 0) {
      EXPECT_FALSE(cache.cacheValid);
      EXPECT_NEAR(after.angle, before.angle, 1e-12);
      EXPECT_NEAR(after.offset.x, before.offset.x, 1e-12);
      EXPECT_NEAR(after.offset.y, before.offset.y, 1e-12);
    } else {
      EXPECT_TRUE(cache.cacheValid);
      EXPECT_EQ(cache.hatchLineStarts[0], KvGePoint2d(-4, 0));
      EXPECT_NEAR(std::cos(after.angle), -std::cos(before.angle), 1e-12);
      EXPECT_NEAR(std::sin(after.angle), std::sin(before.angle), 1e-12);
      EXPECT_NEAR(after.offset.x, -before.offset.x, 1e-12);
    }
  }
  database->assignMIRRHATCH(0);
}

// The pattern angle and scale say how the definition is built again: after a transform they
// describe the lines the hatch keeps, so a rebuild lays the same lines. A mirror without
// MIRRHATCH keeps the lines' direction, and so the angle; with it the angle turns over too.
TEST_F(Hatch, TransformLeavesAnglesThatRebuildTheSameLines) {
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  const struct {
    const char* name;
    KvGeMatrix3d matrix;
    int16_t mirrhatch;
    double angle;  // the pattern angle after the transform
    double scale;
  } cases[] = {
      {"mirror, MIRRHATCH 0", mirror, 0, kPi / 6, 1.5},
      {"mirror, MIRRHATCH 1", mirror, 1, 5 * kPi / 6, 1.5},
      {"turn and scale", KvGeMatrix3d::uniformScaleMatrix(2.0) *
                             KvGeMatrix3d::rotationMatrix(kPi / 4, KvGeVector3d(0, 0, 1)),
       0, kPi / 6 + kPi / 4, 3.0},
      {"mirrored turn, MIRRHATCH 0",
       mirror * KvGeMatrix3d::rotationMatrix(kPi / 4, KvGeVector3d(0, 0, 1)), 0, kPi / 6, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignMIRRHATCH(c.mirrhatch);
    const KvSmartPtr<KvDbHatch> h = residentHatch();
    h->putAssociative(false);
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    h->appendPolylineLoop(KvDbHatchLoop::kPolyline, square(2), {});
    h->putPatternScale(1.5);
    h->putPatternAngle(kPi / 6);
    ASSERT_EQ(h->transformByMatrix(c.matrix), eOk);
    EXPECT_NEAR(std::remainder(h->fetchPatternAngle() - c.angle, 2 * kPi), 0.0, 1e-12);
    EXPECT_NEAR(h->fetchPatternScale(), c.scale, 1e-12);
    const KvHatchPatternLine kept = h->patternDefinitionAt(0);
    // A user pattern's lines run at the pattern angle, spaced by the scale.
    EXPECT_NEAR(std::remainder(kept.angle - c.angle, 2 * kPi), 0.0, 1e-12);
    EXPECT_NEAR(kept.offset.length(), c.scale, 1e-12);
    KvDbHatchImpl::of(h.get())->buildPatternDefinition(true);
    const KvHatchPatternLine rebuilt = h->patternDefinitionAt(0);
    EXPECT_NEAR(std::remainder(rebuilt.angle - kept.angle, 2 * kPi), 0.0, 1e-12);
    EXPECT_NEAR(rebuilt.offset.length(), kept.offset.length(), 1e-12);
  }
  database->assignMIRRHATCH(0);
}

// A solid fill read from a file before 2004 may hold a loop twice; the copy after the first
// gets the duplicate flag, whichever way round and from whichever point it runs, and the fill
// then covers the area once instead of cancelling it.
TEST_F(Hatch, OldSolidFillsMarkTheirDuplicateLoops) {
  using Edges = std::vector<KvDbHatchEdge>;
  const KvArray<KvGePoint2d> base = square(4);
  KvArray<KvGePoint2d> reversed, rotated;
  for (int32_t i = base.length() - 1; i >= 0; --i) reversed.pushBack(base[i]);
  for (int32_t i = 0; i < base.length(); ++i) rotated.pushBack(base[(i + 2) % base.length()]);
  KvArray<KvGePoint2d> other;
  for (const KvGePoint2d& p : base) other.pushBack(KvGePoint2d(p.x + 0.5, p.y));
  const Edges circle{KvDbHatchEdge::arc({0, 0}, 2.0, 0.0, kPi, true),
                     KvDbHatchEdge::arc({0, 0}, 2.0, kPi, 2 * kPi, true)};
  const Edges circleBack{KvDbHatchEdge::arc({0, 0}, 2.0, 0.0, kPi, false),
                         KvDbHatchEdge::arc({0, 0}, 2.0, kPi, 2 * kPi, false)};
  Edges squareEdges;
  for (int32_t i = 0; i < 4; ++i) squareEdges.push_back(KvDbHatchEdge::line(base[i], base[(i + 1) % 4]));
  struct Shape {
    KvArray<KvGePoint2d> polyline;  // empty: the edges
    Edges edges;
  };
  const struct {
    const char* name;
    bool solid;
    KvDb::DwgVersion version;
    std::vector<Shape> loops;
    std::vector<bool> duplicate;
  } cases[] = {
      {"the same square reversed", true, KvDb::kDwgAC1015, {{base, {}}, {reversed, {}}}, {false, true}},
      {"the same square from another corner", true, KvDb::kDwgAC1014, {{base, {}}, {rotated, {}}},
       {false, true}},
      {"a square as polyline and as edges", true, KvDb::kDwgAC1015, {{base, {}}, {{}, squareEdges}},
       {false, true}},
      {"a circle of arcs and the same circle back", true, KvDb::kDwgAC1015,
       {{{}, circle}, {{}, circleBack}}, {false, true}},
      {"three times the same square", true, KvDb::kDwgAC1015,
       {{base, {}}, {reversed, {}}, {rotated, {}}}, {false, true, true}},
      {"two different squares", true, KvDb::kDwgAC1015, {{base, {}}, {other, {}}}, {false, false}},
      {"a file of 2004", true, KvDb::kDwgAC1018, {{base, {}}, {reversed, {}}}, {false, false}},
      {"a pattern", false, KvDb::kDwgAC1015, {{base, {}}, {reversed, {}}}, {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbHatch> h = residentHatch();
    h->putAssociative(false);
    h->setPattern(KvDbHatch::kPreDefined, KvString(c.solid ? u"SOLID" : u"ANSI31"));
    for (const Shape& shape : c.loops) {
      if (!shape.polyline.isEmpty())
        h->appendPolylineLoop(KvDbHatchLoop::kPolyline, shape.polyline, {});
      else
        h->appendEdgeLoop(0, shape.edges);
    }
    KvDbHatchImpl::of(h.get())->upgradeAfterLoad(h.get(), 0, c.version);
    ASSERT_EQ(size_t(h->numLoops()), c.duplicate.size());
    for (size_t i = 0; i < c.duplicate.size(); ++i)
      EXPECT_EQ((h->loopTypeAt(int32_t(i)) & KvDbHatchLoop::kDuplicate) != 0, c.duplicate[i])
          << "loop " << i;
  }
  // Once marked, the area is the square's, not nothing.
  const KvSmartPtr<KvDbHatch> h = residentHatch();
  h->putAssociative(false);
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  h->appendPolylineLoop(KvDbHatchLoop::kPolyline, base, {});
  h->appendPolylineLoop(KvDbHatchLoop::kPolyline, reversed, {});
  double area = -1.0;
  ASSERT_EQ(h->computeArea(area), eOk);
  EXPECT_NEAR(area, 0.0, 1e-9);
  KvDbHatchImpl::of(h.get())->upgradeAfterLoad(h.get(), 0, KvDb::kDwgAC1015);
  ASSERT_EQ(h->computeArea(area), eOk);
  EXPECT_NEAR(area, 16.0, 1e-9);
}

TEST_F(Hatch, ChangesDropTheEvaluation) {
  const KvSmartPtr<KvDbHatch> h = residentHatch();
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"style", [&] { h->putHatchStyle(KvDbHatch::kStyleOuter); }},
      {"pattern", [&] { h->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31")); }},
      {"scale", [&] { h->putPatternScale(4.0); }},
      {"loop", [&] { h->appendPolylineLoop(KvDbHatchLoop::kPolyline, square(1), {}); }},
      {"removal", [&] { h->removeLoopAt(0); }},
      {"seed", [&] { h->appendSeedPoint(KvGePoint2d(1, 1)); }},
      {"elevation", [&] { h->putElevation(2.0); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    KvDbHatchEvaluationCache& cache = KvDbHatchImpl::of(h.get())->evaluationCache_;
    cache.cacheValid = true;
    cache.hatchLineStarts = {KvGePoint2d(1, 1)};
    change();
    EXPECT_FALSE(cache.cacheValid);
    EXPECT_TRUE(cache.hatchLineStarts.isEmpty());
  }
}

// Through the implementation a matrix that is not a similarity reaches the loops: bulges become
// arcs, arcs become elliptic arcs, and every point lands where the matrix puts it.
TEST_F(Hatch, NonUniformMatricesTurnArcsIntoEllipses) {
  const KvGeMatrix3d stretch = KvGeMatrix3d::scaleMatrix(KvGeScale3d(2, 1, 1));
  const KvSmartPtr<KvDbHatch> h = residentHatch();
  h->putAssociative(false);
  h->appendPolylineLoop(KvDbHatchLoop::kPolyline,
                        {KvGePoint2d(0, 0), KvGePoint2d(2, 0), KvGePoint2d(2, 2)},
                        {1.0, 0.0, -0.5});
  h->appendEdgeLoop(0, {KvDbHatchEdge::arc({1, 1}, 1, kPi / 4, kPi, true),
                        KvDbHatchEdge::arc({0, 0}, 2, 0, kPi / 2, false)});
  h->appendPolylineLoop(KvDbHatchLoop::kPolyline, square(1), {});
  EXPECT_EQ(h->transformByMatrix(stretch), eCannotScaleNonUniformly);
  EXPECT_EQ(h->loopAt(0).vertices[1], KvGePoint2d(2, 0));
  ASSERT_EQ(KvDbHatchImpl::of(h.get())->transformBy(stretch), eOk);
  auto image = [](const KvGePoint2d& p) { return KvGePoint2d(2 * p.x, p.y); };
  // The point of an edge at a parameter, by the conventions of the file formats.
  auto at = [](const KvDbHatchEdge& e, double t) {
    const double sense = e.counterClockwise ? 1.0 : -1.0;
    if (e.kind == KvDbHatchEdge::kCircArc)
      return e.center + KvGeVector2d(std::cos(sense * t), std::sin(sense * t)) * e.radius;
    const KvGeVector2d minor = KvGeVector2d(-e.majorAxis.y, e.majorAxis.x) * (e.ratio * sense);
    return e.center + e.majorAxis * std::cos(t) + minor * std::sin(t);
  };
  auto expectPoint = [](const KvGePoint2d& got, const KvGePoint2d& want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
  };
  // Bulge 1 from (0,0) to (2,0): a half circle below the chord through (1,-1); bulge -0.5 back
  // from (2,2) to (0,0).
  const KvDbHatchLoop& chain = h->loopAt(0);
  EXPECT_FALSE(chain.isPolyline());
  ASSERT_EQ(chain.edges.size(), 3u);
  EXPECT_EQ(chain.edges[0].kind, KvDbHatchEdge::kEllipArc);
  expectPoint(at(chain.edges[0], chain.edges[0].startAngle), image({0, 0}));
  expectPoint(at(chain.edges[0], chain.edges[0].endAngle), image({2, 0}));
  expectPoint(at(chain.edges[0], 0.5 * (chain.edges[0].startAngle + chain.edges[0].endAngle)),
              image({1, -1}));
  EXPECT_EQ(chain.edges[1].kind, KvDbHatchEdge::kLine);
  EXPECT_EQ(chain.edges[1].end, image({2, 2}));
  expectPoint(at(chain.edges[2], chain.edges[2].startAngle), image({2, 2}));
  expectPoint(at(chain.edges[2], chain.edges[2].endAngle), image({0, 0}));
  const KvDbHatchLoop& edges = h->loopAt(1);
  const KvGePoint2d arcStart(1 + std::cos(kPi / 4), 1 + std::sin(kPi / 4));
  expectPoint(at(edges.edges[0], edges.edges[0].startAngle), image(arcStart));
  expectPoint(at(edges.edges[0], edges.edges[0].endAngle), image({0, 1}));
  expectPoint(at(edges.edges[0], 0.5 * (edges.edges[0].startAngle + edges.edges[0].endAngle)),
              image({1 + std::cos(5 * kPi / 8), 1 + std::sin(5 * kPi / 8)}));
  // Clockwise from 0 through a quarter turn: from (2,0) down to (0,-2).
  expectPoint(at(edges.edges[1], edges.edges[1].startAngle), image({2, 0}));
  expectPoint(at(edges.edges[1], edges.edges[1].endAngle), image({0, -2}));
  // A chain without bulges stays a chain.
  EXPECT_TRUE(h->loopAt(2).isPolyline());
  EXPECT_EQ(h->loopAt(2).vertices[2], image({1, 1}));
}

}  // namespace

TEST_F(Hatch, BagFilerCopiesTakeTheirPredefinedPatternFromThePatternFiles) {
  const struct {
    const KvChar* name;
    double angle;  // of the copy's first line
  } cases[] = {
      {u"ANSI31", kPi / 4},
      // No file knows it: the lines read stay, transformed once only.
      {u"NOSUCH", 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.name).toAnsi()));
    const KvSmartPtr<KvDbHatch> h = residentHatch();
    h->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline, square(4), {});
    KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
    impl->patternType_ = KvDbHatch::kPreDefined;
    impl->patternName_ = KvString(c.name);
    impl->patternScale_ = 2.0;
    KvHatchPatternLine stale;
    stale.angle = 0.5;
    stale.offset = KvGeVector2d(0.0, 7.0);
    impl->patternLines_ = KvArray<KvHatchPatternLine>({stale});
    const KvResBufPtr chain = kvdbObjectToResBufChain(h.get(), KvString());
    const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
    bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
    const KvSmartPtr<KvDbHatch> copy = residentHatch();
    ASSERT_EQ(copy->readDxf(*bag), eOk);
    ASSERT_EQ(copy->numPatternDefinitions(), 1);
    const KvHatchPatternLine& line = copy->patternDefinitionAt(0);
    EXPECT_NEAR(line.angle, c.angle, 1e-12);
    if (c.angle == 0.5) EXPECT_NEAR(line.offset.y, 7.0, 1e-12);
    // ANSI31 at scale 2: twice the imperial spacing across the line.
    else EXPECT_NEAR(std::hypot(line.offset.x, line.offset.y), 0.25, 1e-12);
  }
}

}  // namespace kvdbhatchtest
