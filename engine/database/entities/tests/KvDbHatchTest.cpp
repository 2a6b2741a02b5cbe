#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "HatchXDataFiler.h"
#include "KvAuditInfo.h"
#include "KvCollectingAudit.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbExtensionRecords.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbRegAppTable.h"
#include "KvGeMatrix3d.h"
#include "KvResBuf.h"

namespace kvdbhatchtest {

namespace {

constexpr double kPi = std::numbers::pi;

using Hatch = KvDbEntitiesTest;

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
  };
  const Case cases[] = {
      {KvDbHatch::kPreDefined, u"ANSI31,_O", u"ANSI31", KvDbHatch::kStyleOuter, false},
      {KvDbHatch::kPreDefined, u"ANSI31,_I", u"ANSI31", KvDbHatch::kStyleIgnore, false},
      {KvDbHatch::kPreDefined, u"ANSI31,_o", u"ANSI31,_o", KvDbHatch::kStyleNormal, false},
      {KvDbHatch::kPreDefined, u"_sOlId", u"_sOlId", KvDbHatch::kStyleNormal, true},
      {KvDbHatch::kPreDefined, u"Solid,_I", u"Solid", KvDbHatch::kStyleIgnore, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(c.type, KvString(c.name));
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
  const KvSmartPtr<KvDbHatch> named = KvDbHatch::createInstance();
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
  kvdbReadHatchLoopDwg(in, read, true);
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

// A hatch of a named pattern read without its lines keeps its definition: the pattern files of a
// reader of the output draw it.
TEST_F(Hatch, AuditKeepsANamedPatternWithoutLines) {
  KvSmartPtr<KvDbHatch> made = KvDbHatch::createInstance();
  made->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31"));
  made->putAssociative(false);
  made->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline, square(4), {});
  ASSERT_EQ(made->numPatternDefinitions(), 0);
  const KvDbObjectId id = add(made.get());
  made = nullptr;
  KvCollectingAudit info;
  info.setFixErrors(true);
  {
    const KvSmartPtr<KvDbObject> h = id.openOrThrow(KvDb::openForWriting);
    KvDbHatchImpl::of(static_cast<KvDbHatch*>(h.get()))->audit(h.get(), info);
  }
  EXPECT_EQ(info.numErrors(), 0) << ::testing::PrintToString(info.findings);
  EXPECT_FALSE(id.objectErased());
  EXPECT_EQ(KvDbHatch::cast(id.openOrThrow().get())->fetchPatternName(), KvString(u"ANSI31"));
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
    if (solid) made->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
    KvDbHatchEdge spline;
    spline.kind = KvDbHatchEdge::kSpline;
    spline.degree = 2;
    spline.knots = {0, 0, 0, 1, 1, 1};
    spline.controlPoints = {KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(2, 0)};
    spline.fitPoints = {KvGePoint2d(0, 0), KvGePoint2d(2, 0)};
    made->appendEdgeLoop(0, {spline, KvDbHatchEdge::line({2, 0}, {0, 0}),
                             KvDbHatchEdge::ellipse({1, 0}, {1, 0}, 0.5, 0, kPi, false)});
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

}  // namespace

}  // namespace kvdbhatchtest
