// The creator service: bodies built by the ACIS builder it hands out, written as one SAT or SAB
// stream, read back per body and walked through the B-rep access handles; several bodies and
// documents in one stream; regions from curve entities; entities written with their drawing's
// unit scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "AcisColors.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "KvAcisFixtures.h"
#include "KvAuditInfo.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvBrepAccessWalk.h"
#include "KvBrepBuilderShapes.h"
#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDummyModelerGeometry.h"
#include "KvDb3dSolid.h"
#include "KvDbArc.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbPolyline.h"
#include "KvDbRegion.h"
#include "KvDbSpline.h"
#include "KvDbSurface.h"
#include "KvDbSubentPath.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeEntityKind.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvmodelergeometrycreatortest {

namespace {

using kvbrepshapes::AcisBuilderBox;
using kvbrepshapes::AcisBuilderShapes;

const KvRxStaticModuleRecord kCreatorModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

KvResult creatorCodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// What a walk through the handles finds of a body: its counts, the kinds of its faces' surfaces
// in face order and its vertices' positions in vertex order.
struct CreatorWalk {
  kvbrepwalk::Counts counts;
  std::vector<KvGeEntityKind> surfaces;
  std::vector<KvGePoint3d> points;
};

CreatorWalk creatorWalk(const KvModelerGeometry& geometry) {
  CreatorWalk walk;
  KvBrBrep brep;
  EXPECT_TRUE(geometry.attachBrep(brep));
  walk.counts = kvbrepwalk::walkHandles(brep, 100000);
  KvBrBrepFaceTraverser faces;
  if (faces.startOnBrep(brep) == kBrOk)
    for (int n = 0; !faces.isDone() && n < 100000; faces.advance(), ++n) {
      KvGeEntityKind kind = KvGeEntityKind(0);
      EXPECT_EQ(faces.currentFace().surfaceKind(kind), kBrOk);
      walk.surfaces.push_back(kind);
    }
  KvBrBrepVertexTraverser vertices;
  if (vertices.startOnBrep(brep) == kBrOk)
    for (int n = 0; !vertices.isDone() && n < 100000; vertices.advance(), ++n)
      walk.points.push_back(vertices.currentVertex().position());
  return walk;
}

const ACIS::File* creatorDocumentOf(const KvModelerGeometryPtr& geometry) {
  const auto* modeler = dynamic_cast<const KvModelerGeometryNRImpl*>(geometry.get());
  return modeler ? modeler->document() : nullptr;
}

// Every edge with a curve has exactly two coedges, of opposite sense.
void creatorExpectClosedSenses(const ACIS::File& file) {
  for (int32_t id : file.edgeIds()) {
    ACIS::ENTITY* edge = file.recordAt(id);
    if (!ACIS::linkOf(edge, ACIS::field::kEdgeCurve)) continue;
    std::vector<ACIS::ENTITY*> coedges;
    file.collectCoedgesAround(edge, coedges);
    ASSERT_EQ(coedges.size(), 2u);
    const auto* a = static_cast<const ACIS::TableRecord*>(coedges[0]);
    const auto* b = static_cast<const ACIS::TableRecord*>(coedges[1]);
    EXPECT_NE(a->field(ACIS::field::kCoedgeSense).logical,
              b->field(ACIS::field::kCoedgeSense).logical);
  }
}

std::string creatorStreamText(KvMemoryStream& stream) {
  std::string bytes(size_t(stream.size()), '\0');
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  stream.toStart();
  return bytes;
}

void creatorAppend(KvMemoryStream& stream, const std::string& bytes) {
  stream.moveTo(0, KvStreamBuf::kEnd);
  stream.writeBytes(bytes.data(), uint32_t(bytes.size()));
}

class CreatorService : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kCreatorModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)).get(), nullptr);
    creator_ = kvdbGetModelerGeometryCreator();
    ASSERT_FALSE(creator_.isNull());
    database_ = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database_->databaseImpl()->hostServices_ = &host_;
    database_->createDefaultObjects(0);
  }
  void TearDown() override {
    held_.clear();
    database_ = nullptr;
    creator_ = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  // A body built by the builder the creator hands out.
  KvModelerGeometryPtr build(int32_t flag, const std::function<void(KvIBrepBuilder&)>& describe) {
    AcisBrepBuilderVZ* made = nullptr;
    EXPECT_EQ(creator_->createBrepBuilder(made, flag), eOk);
    std::unique_ptr<AcisBrepBuilderVZ> builder(made);
    if (!builder) return nullptr;
    describe(*builder);
    const KvRxObjectPtr result = builder->build();
    return KvModelerGeometryPtr(dynamic_cast<KvModelerGeometry*>(result.get()));
  }
  KvModelerGeometryPtr box(double a, double b, double c) {
    AcisBuilderBox described(a, b, c);
    return build(1, [&](KvIBrepBuilder& builder) { described.describe(builder); });
  }

  template <class T>
  T* resident(T* entity) {
    const KvSmartPtr<KvDbEntity> held(entity, kvAdopt);
    KvDbBlockTableRecord::query(
        database_->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
    held_.push_back(held);
    return entity;
  }

  KvSmartPtr<KvModelerGeometryCreator> creator_;
  KvSmartPtr<KvDbDatabase> database_;
  std::vector<KvSmartPtr<KvDbEntity>> held_;

 private:
  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
};

}  // namespace

// Each body, built by the creator's builder, written as SAT and as SAB and read back through
// readAcisBodies, walks the same through the handles: counts of every kind, surface kinds and
// vertex positions; every edge of a closed solid keeps its two coedges of opposite sense.
TEST_F(CreatorService, BuiltBodiesRoundTripThroughSatAndSab) {
  const struct {
    const char* name;
    int32_t flag;
    void (AcisBuilderShapes::*describe)(KvIBrepBuilder&);
    int64_t faces;
  } cases[] = {
      {"box", 1, nullptr, 6},
      {"capped cylinder", 1, &AcisBuilderShapes::cappedCylinder, 3},
      {"cone with apex", 1, &AcisBuilderShapes::coneWithApex, 2},
      {"sphere", 1, &AcisBuilderShapes::sphere, 1},
      {"torus", 1, &AcisBuilderShapes::torus, 1},
      {"region with hole", 0, &AcisBuilderShapes::regionWithHole, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AcisBuilderShapes shapes;
    AcisBuilderBox boxShape(2, 3, 4);
    const KvModelerGeometryPtr built = build(c.flag, [&](KvIBrepBuilder& b) {
      if (c.describe)
        (shapes.*c.describe)(b);
      else
        boxShape.describe(b);
    });
    ASSERT_FALSE(built.isNull());
    const CreatorWalk original = creatorWalk(*built);
    EXPECT_EQ(original.counts.faces, c.faces);
    EXPECT_EQ(original.counts.complexes, 1);
    for (int32_t form : {KvModelerGeometry::kSatText, KvModelerGeometry::kSabBinary}) {
      SCOPED_TRACE(form);
      const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
      ASSERT_EQ(creator_->writeGeometriesAcis({built}, stream.get(), form | 700, true), eOk);
      const std::string bytes = creatorStreamText(*stream);
      EXPECT_EQ(bytes.compare(0, 4, "ACIS") == 0, form == KvModelerGeometry::kSabBinary);
      std::vector<KvModelerGeometryPtr> back;
      ASSERT_EQ(creator_->readAcisBodies(back, stream.get(), nullptr, true, true, 0), eOk);
      ASSERT_EQ(back.size(), 1u);
      // Only what follows the end marker, if anything, is left.
      EXPECT_LE(stream->size() - stream->position(), 2u);
      const CreatorWalk walked = creatorWalk(*back.front());
      EXPECT_EQ(walked.counts, original.counts)
          << kvbrepwalk::describe(walked.counts) << " / " << kvbrepwalk::describe(original.counts);
      EXPECT_EQ(walked.surfaces, original.surfaces);
      ASSERT_EQ(walked.points.size(), original.points.size());
      for (size_t i = 0; i < walked.points.size(); ++i)
        EXPECT_LE(walked.points[i].distanceTo(original.points[i]), 1e-9) << i;
      if (c.flag == 1) {
        ASSERT_NE(creatorDocumentOf(back.front()), nullptr);
        creatorExpectClosedSenses(*creatorDocumentOf(back.front()));
      }
    }
  }
}

// Three bodies in one stream give three geometries in body order; two documents one after the
// other give the geometries of both in stream order, and bytes after them that do not read stay
// in the stream.
TEST_F(CreatorService, EveryBodyOfEveryDocumentBecomesAGeometryInStreamOrder) {
  const std::vector<KvModelerGeometryPtr> boxes{box(1, 1, 1), box(2, 2, 2), box(3, 3, 3)};
  for (const auto& b : boxes)
    ASSERT_FALSE(b.isNull());
  const auto sizeOf = [](const KvModelerGeometryPtr& geometry) {
    double top = 0;
    for (const KvGePoint3d& p : creatorWalk(*geometry).points)
      top = std::max({top, p.x, p.y, p.z});
    return top;
  };
  for (int32_t form : {KvModelerGeometry::kSatText, KvModelerGeometry::kSabBinary}) {
    SCOPED_TRACE(form);
    const KvSmartPtr<KvMemoryStream> three = KvMemoryStream::createNew(2048);
    ASSERT_EQ(creator_->writeGeometriesAcis(boxes, three.get(), form | 700, true), eOk);
    three->toStart();
    std::vector<KvModelerGeometryPtr> read;
    ASSERT_EQ(creator_->readAcisBodies(read, three.get(), nullptr, true, false, 0), eOk);
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(sizeOf(read[i]), double(i + 1));
      EXPECT_EQ(read[i]->getBodyKind(), 2);
      EXPECT_EQ(creatorWalk(*read[i]).counts, creatorWalk(*boxes[i]).counts);
    }

    const KvSmartPtr<KvMemoryStream> first = KvMemoryStream::createNew(2048);
    const KvSmartPtr<KvMemoryStream> second = KvMemoryStream::createNew(2048);
    ASSERT_EQ(creator_->writeGeometriesAcis({boxes[2]}, first.get(), form | 700, true), eOk);
    ASSERT_EQ(creator_->writeGeometriesAcis({boxes[0], boxes[1]}, second.get(), form | 700, true),
              eOk);
    const std::string documents = creatorStreamText(*first) + creatorStreamText(*second);
    const std::string trailing = "trailing bytes that are no document at all";
    const KvSmartPtr<KvMemoryStream> both = KvMemoryStream::createNew(2048);
    creatorAppend(*both, documents + trailing);
    both->toStart();
    std::vector<KvModelerGeometryPtr> inOrder;
    ASSERT_EQ(creator_->readAcisBodies(inOrder, both.get(), nullptr, true, false, 0), eOk);
    ASSERT_EQ(inOrder.size(), 3u);
    EXPECT_EQ(sizeOf(inOrder[0]), 3.0);
    EXPECT_EQ(sizeOf(inOrder[1]), 1.0);
    EXPECT_EQ(sizeOf(inOrder[2]), 2.0);
    // The stream stands after the second document's end marker: what follows is the line end
    // of the marker and the trailing bytes.
    std::string rest(size_t(both->size() - both->position()), '\0');
    both->readBytes(rest.data(), uint32_t(rest.size()));
    EXPECT_EQ(rest.substr(rest.find_first_not_of(" \r\n")), trailing);
    EXPECT_LE(rest.size(), trailing.size() + 2);
  }
}

// Without a stream: one geometry holding an empty document, eInvalidInput. A document without a
// body: one geometry holding it, eInvalidInput. Nothing readable: eCannotRestoreFromAcisFile with
// the array as it was, empty or not, and the stream where it stood.
TEST_F(CreatorService, WhatReadsNoBodyGivesOneGeometryAndNothingReadableNone) {
  std::vector<KvModelerGeometryPtr> none;
  EXPECT_EQ(creator_->readAcisBodies(none, nullptr, nullptr, true, false, 0), eInvalidInput);
  ASSERT_EQ(none.size(), 1u);
  ASSERT_NE(creatorDocumentOf(none.front()), nullptr);
  EXPECT_EQ(creatorDocumentOf(none.front())->recordCount(), 0);
  EXPECT_EQ(none.front()->getBodyKind(), 0);

  const std::string bodiless =
      "700 0 1 0 \n@4 Test @8 ACIS 7.0 @24 Wed May 05 14:46:44 2004 \n"
      "1 9.9999999999999995e-007 1e-010 \nEnd-of-ACIS-data \n";
  const KvSmartPtr<KvMemoryStream> empty = KvMemoryStream::createNew(2048);
  creatorAppend(*empty, bodiless);
  empty->toStart();
  std::vector<KvModelerGeometryPtr> holder;
  EXPECT_EQ(creator_->readAcisBodies(holder, empty.get(), nullptr, true, false, 0), eInvalidInput);
  ASSERT_EQ(holder.size(), 1u);
  ASSERT_NE(creatorDocumentOf(holder.front()), nullptr);
  EXPECT_EQ(creatorDocumentOf(holder.front())->firstBody(), nullptr);

  const std::string garbage = "no solid model here, only some text of more than fifteen bytes";
  for (size_t held : {size_t(0), size_t(2)}) {
    SCOPED_TRACE(held);
    std::vector<KvModelerGeometryPtr> geometries;
    for (size_t i = 0; i < held; ++i)
      geometries.push_back(box(1, 1, 1));
    const std::vector<KvModelerGeometryPtr> before = geometries;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
    creatorAppend(*stream, "xy" + garbage);
    stream->moveTo(2, KvStreamBuf::kBegin);
    EXPECT_EQ(creator_->readAcisBodies(geometries, stream.get(), nullptr, true, false, 0),
              eCannotRestoreFromAcisFile);
    EXPECT_EQ(geometries, before);
    EXPECT_EQ(stream->position(), 2u);
  }
  // An array that holds geometries already takes no bodiless document either.
  empty->toStart();
  EXPECT_EQ(creator_->readAcisBodies(holder, empty.get(), nullptr, true, false, 0),
            eCannotRestoreFromAcisFile);
  EXPECT_EQ(holder.size(), 1u);
}

// A document the consistency check rejects raises eCannotRestoreFromAcisFile after the audit's
// current message was filled; without the audit flag the same data read.
TEST_F(CreatorService, RejectedDocumentIsToldToTheAuditAndRaised) {
  // The shell names a wire as well as faces: the check refuses that.
  std::string text = kvacisfixtures::boxesSat();
  text.replace(text.find("shell $-1 -1 $-1 $-1 $-1 $3 $-1 "), 32,
               "shell $-1 -1 $-1 $-1 $-1 $3 $0 ");
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
  creatorAppend(*stream, text);
  for (bool audited : {true, false}) {
    SCOPED_TRACE(audited);
    stream->toStart();
    KvAuditInfo audit;
    KvAuditLastInfo earlier;
    earlier.name = KvString(u"earlier");
    earlier.flag = true;
    audit.setLastInfo(earlier);
    std::vector<KvModelerGeometryPtr> read;
    const KvResult code = creatorCodeOf(
        [&] { creator_->readAcisBodies(read, stream.get(), &audit, true, audited, 0); });
    if (!audited) {
      EXPECT_EQ(code, eOk);
      EXPECT_EQ(read.size(), 1u);
      EXPECT_EQ(audit.lastInfo().name, KvString(u"earlier"));
      continue;
    }
    EXPECT_EQ(code, eCannotRestoreFromAcisFile);
    EXPECT_TRUE(read.empty());
    const KvAuditLastInfo& told = audit.lastInfo();
    EXPECT_EQ(told.name, KvString(u"Modeling Operation Error: cannot restore from acis file"));
    EXPECT_NE(std::u16string(told.value.c_str()).find(u"Shell has face and wire"),
              std::u16string::npos);
    EXPECT_EQ(told.validation, KvString(u"Invalid"));
    EXPECT_EQ(told.defaultValue, KvString(u"Remove"));
    EXPECT_TRUE(told.flag);
  }
}

// Regions from curve entities: each closed loop one planar region; an open arc none.
TEST_F(CreatorService, ClosedCurvesMakeOneRegionEachThroughTheEntity) {
  const auto circle = [&](double x, double radius) {
    KvDbCircle* made = resident(new KvDbCircle());
    made->putCenter(KvGePoint3d(x, 0, 0));
    made->putRadius(radius);
    return static_cast<KvDbEntity*>(made);
  };
  const auto line = [&](KvGePoint3d a, KvGePoint3d b) {
    KvDbLine* made = resident(new KvDbLine());
    made->putStartPoint(a);
    made->putEndPoint(b);
    return static_cast<KvDbEntity*>(made);
  };
  const auto polyline = [&]() {
    KvDbPolyline* made = resident(new KvDbPolyline());
    const double corners[4][2] = {{0, 0}, {5, 0}, {5, 2}, {0, 2}};
    for (uint32_t i = 0; i < 4; ++i)
      made->insertVertex(i, KvGePoint2d(corners[i][0], corners[i][1]), i == 2 ? 0.5 : 0.0);
    made->putClosed(true);
    return static_cast<KvDbEntity*>(made);
  };
  const auto spline = [&]() {
    KvDbSpline* made = resident(new KvDbSpline());
    KvArray<KvGePoint3d> points{KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), KvGePoint3d(4, 4, 0),
                                KvGePoint3d(0, 0, 0)};
    KvArray<double> knots{0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(made->setNurbsData(3, false, true, false, points, knots, KvArray<double>(), 0, 1e-9),
              eOk);
    return static_cast<KvDbEntity*>(made);
  };
  const auto arc = [&]() {
    KvDbArc* made = resident(new KvDbArc());
    made->putRadius(2);
    made->putStartAngle(0.0);
    made->putEndAngle(2.0);
    return static_cast<KvDbEntity*>(made);
  };
  struct Case {
    const char* name;
    KvArray<KvDbEntity*> curves;
    KvResult result;
    int32_t regions;
  };
  const Case cases[] = {
      {"two separate circles", {circle(0, 1), circle(10, 2)}, eOk, 2},
      {"a head-to-tail triangle",
       {line(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 0, 0)),
        line(KvGePoint3d(3, 0, 0), KvGePoint3d(0, 4, 0)),
        line(KvGePoint3d(0, 4, 0), KvGePoint3d(0, 0, 0))},
       eOk,
       1},
      {"a closed polyline with a bulge", {polyline()}, eOk, 1},
      {"a closed spline", {spline()}, eOk, 1},
      {"an open arc", {arc()}, eInvalidInput, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<KvDbObjectPtr> regions;
    EXPECT_EQ(KvDbRegion::createFromCurves(c.curves, regions), c.result);
    ASSERT_EQ(regions.length(), c.regions);
    for (const KvDbObjectPtr& made : regions) {
      auto* region = dynamic_cast<KvDbRegion*>(made.get());
      ASSERT_NE(region, nullptr);
      const KvModelerGeometryPtr& modeler = KvDbModelerGeometryImpl::of(region)->modeler();
      ASSERT_FALSE(modeler.isNull());
      EXPECT_EQ(modeler->getBodyKind(), 3);
      EXPECT_EQ(creatorWalk(*modeler).counts.faces, 1);
    }
  }
  // The two circles' regions are the circles' discs, in the order of the curves.
  KvArray<KvDbObjectPtr> discs;
  ASSERT_EQ(KvDbRegion::createFromCurves({circle(0, 1), circle(10, 2)}, discs), eOk);
  ASSERT_EQ(discs.length(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const KvModelerGeometryPtr& modeler =
        KvDbModelerGeometryImpl::of(dynamic_cast<KvDbEntity*>(discs[i].get()))->modeler();
    const CreatorWalk walk = creatorWalk(*modeler);
    EXPECT_EQ(walk.surfaces, std::vector<KvGeEntityKind>{kPlane});
    for (const KvGePoint3d& p : walk.points)
      EXPECT_NEAR(p.distanceTo(KvGePoint3d(i == 0 ? 0 : 10, 0, 0)), i == 0 ? 1.0 : 2.0, 1e-9);
  }
}

// writeEntitiesAcis writes the solids and regions among the entities, leaving a line out, with
// the unit scale of the drawing's MEASUREMENT; entities outside a drawing leave the scale alone.
TEST_F(CreatorService, EntitiesAreWrittenWithTheDrawingsUnitScale) {
  const auto solidOf = [&](double size, bool inDrawing) {
    KvDb3dSolid* solid = new KvDb3dSolid();
    if (inDrawing)
      resident(solid);
    else
      held_.push_back(KvSmartPtr<KvDbEntity>(solid, kvAdopt));
    KvModelerGeometryPtr geometry = box(size, size, size);
    geometry->setUnitsScale(10.0);
    KvDbModelerGeometryImpl::of(solid)->attachModeler(geometry);
    return static_cast<KvDbEntity*>(solid);
  };
  KvDbLine* line = resident(new KvDbLine());
  line->putEndPoint(KvGePoint3d(1, 1, 0));
  const struct {
    const char* name;
    bool inDrawing;
    int32_t measurement;
    double scale;
  } cases[] = {{"metric", true, 1, 1.0}, {"imperial", true, 0, 25.4}, {"outside", false, 1, 10.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database_->assignMEASUREMENT(c.measurement);
    // The line is in the drawing, which it would make known.
    const KvArray<KvDbEntity*> entities =
        c.inDrawing ? KvArray<KvDbEntity*>{solidOf(1, true), line, solidOf(2, true)}
                    : KvArray<KvDbEntity*>{solidOf(1, false), solidOf(2, false)};
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
    ASSERT_EQ(creator_->writeEntitiesAcis(entities, stream.get(), KvModelerGeometry::kSatText | 700,
                                          true),
              eOk);
    stream->toStart();
    std::vector<KvModelerGeometryPtr> read;
    ASSERT_EQ(creator_->readAcisBodies(read, stream.get(), nullptr, true, false, 0), eOk);
    ASSERT_EQ(read.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      double scale = 0;
      ASSERT_TRUE(read[i]->getUnitsScale(scale));
      EXPECT_EQ(scale, c.scale);
      EXPECT_EQ(creatorWalk(*read[i]).counts.faces, 6);
    }
  }
  const KvSmartPtr<KvMemoryStream> onlyLine = KvMemoryStream::createNew(2048);
  ASSERT_EQ(
      creator_->writeEntitiesAcis({line}, onlyLine.get(), KvModelerGeometry::kSatText | 700, true),
      eOk);
  onlyLine->toStart();
  std::vector<KvModelerGeometryPtr> none;
  EXPECT_EQ(creator_->readAcisBodies(none, onlyLine.get(), nullptr, true, false, 0), eInvalidInput);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none.front()->getBodyKind(), 0);
  EXPECT_EQ(creator_->writeEntitiesAcis({line}, nullptr, 0, true), eInvalidInput);
  EXPECT_EQ(creator_->writeGeometriesAcis({}, nullptr, 0, true), eInvalidInput);
}

// The colour mode of readAcisBodies: 0 leaves the colours of the data as they are, 1 turns
// three-bit and RGB colours into true colours where a face has no colour of its own, 2 also
// where it has one.
TEST_F(CreatorService, ColourModeDecidesWhatBecomesATrueColour) {
  const struct {
    const char* name;
    bool tsl;  // three bits 4|1 on the face, else index 5 and RGB (0, 0, 1)
    int32_t mode;
    uint32_t packed;  // the face's true colour afterwards; 0 for none
    bool tslLeft;
  } cases[] = {
      {"three bits, no pass", true, 0, 0, true},
      {"three bits, pass", true, 1, 0xC2FF00FFu, false},
      {"three bits, flagged pass", true, 2, 0xC2FF00FFu, false},
      {"index and RGB, pass", false, 1, 0, false},
      {"index and RGB, flagged pass", false, 2, 0xC20000FFu, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvModelerGeometryPtr source = creator_->createGeometry();
    source->makeBox(1, 1, 1);
    auto* document = const_cast<ACIS::File*>(creatorDocumentOf(source));
    ASSERT_NE(document, nullptr);
    ACIS::ENTITY* face = document->entityOfSubentId(1, 3);
    ASSERT_NE(face, nullptr);
    if (c.tsl) {
      ACIS::setColor(*face, 5, 0, false, true, ACIS::kColorTsl, ACIS::kColorTsl);
    } else {
      ACIS::setColor(*face, 0, 5, false, true, ACIS::kColorIndex, ACIS::kColorIndex);
      ACIS::setColor(*face, 0, 0, false, true, ACIS::kColorRgb, ACIS::kColorRgb);
      for (ACIS::TableRecord* a : ACIS::attributeChain(*face))
        if (std::string(a->schema().typeName) == "rgb_color-st-attrib")
          a->field(3).numbers[0] = a->field(3).numbers[1] = 0.0, a->field(3).numbers[2] = 1.0;
    }
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(source->writeAcis(bytes, KvModelerGeometry::kSatText | 700, 1), eOk);
    creatorAppend(*stream, std::string(bytes.begin(), bytes.end()));
    stream->toStart();
    std::vector<KvModelerGeometryPtr> read;
    ASSERT_EQ(creator_->readAcisBodies(read, stream.get(), nullptr, true, false, c.mode), eOk);
    ASSERT_EQ(read.size(), 1u);
    ACIS::ENTITY* back = creatorDocumentOf(read.front())->entityOfSubentId(1, 3);
    ASSERT_NE(back, nullptr);
    uint32_t packed = 0;
    EXPECT_EQ(ACIS::trueColorOf(*back, packed), c.packed != 0);
    if (c.packed) EXPECT_EQ(packed, c.packed);
    uint16_t bits = 0;
    EXPECT_EQ(ACIS::tslColourOf(*back, bits), c.tslLeft);
  }
}

// Each entity's colour goes into its data for the faces and edges without one of their own.
TEST_F(CreatorService, WrittenEntitiesCarryTheirColour) {
  KvDb3dSolid* solid = resident(new KvDb3dSolid());
  KvDbModelerGeometryImpl::of(solid)->attachModeler(box(1, 2, 3));
  ASSERT_EQ(solid->putColorIndex(3), eOk);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
  ASSERT_EQ(
      creator_->writeEntitiesAcis({solid}, stream.get(), KvModelerGeometry::kSatText | 700, true),
      eOk);
  stream->toStart();
  std::vector<KvModelerGeometryPtr> read;
  ASSERT_EQ(creator_->readAcisBodies(read, stream.get(), nullptr, true, false, 0), eOk);
  ASSERT_EQ(read.size(), 1u);
  for (int32_t type : {1, 2}) {
    for (int32_t index = 1; index <= (type == 1 ? 6 : 12); ++index) {
      KvCmColor color;
      ASSERT_EQ(read.front()->getSubentityColor(KvDbSubentId{type, index}, color), eOk)
          << type << " " << index;
      EXPECT_EQ(color.indexValue(), 3) << type << " " << index;
    }
  }
}

// The builder the creator hands out refuses an edge colour of the layer-frozen method and keeps
// the same colour on a face, which the built data hold as its index.
TEST_F(CreatorService, BuiltFacesKeepColoursTheEdgesRefuse) {
  const KvCmEntityColor frozen(0xC7000003u);
  KvResult edgeResult = eOk, faceResult = eInvalidInput;
  AcisBuilderBox described(1, 1, 1);
  const KvModelerGeometryPtr built = build(1, [&](KvIBrepBuilder& b) {
    described.describe(b);
    edgeResult = b.setEdgeColor(KvBrepBuilderId(KvBrepBuilderId::kEdge, 0), frozen);
    faceResult = b.setFaceColor(KvBrepBuilderId(KvBrepBuilderId::kFace, 0), frozen);
  });
  ASSERT_FALSE(built.isNull());
  EXPECT_EQ(edgeResult, eInvalidInput);
  EXPECT_EQ(faceResult, eOk);
  const ACIS::File* document = creatorDocumentOf(built);
  ASSERT_NE(document, nullptr);
  int32_t colouredFaces = 0;
  for (int32_t id : document->faceIds()) {
    uint16_t index = 0;
    if (!ACIS::colorIndexOf(*document->recordAt(id), index)) continue;
    ++colouredFaces;
    EXPECT_EQ(index, 3);
  }
  EXPECT_EQ(colouredFaces, 1);
  for (int32_t id : document->edgeIds()) {
    uint16_t index = 0;
    EXPECT_FALSE(ACIS::colorIndexOf(*document->recordAt(id), index));
  }
}

// A solid whose data hold two bodies keeps both when the drawing reads it: the entity's read
// makes one modeller per document, never one per body.
TEST_F(CreatorService, ASolidOfTwoBodiesKeepsBoth) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(2048);
  ASSERT_EQ(creator_->writeGeometriesAcis({box(1, 1, 1), box(2, 2, 2)}, stream.get(),
                                          KvModelerGeometry::kSabBinary | 700, true),
            eOk);
  const std::string bytes = creatorStreamText(*stream);
  KvDb3dSolid* solid = resident(new KvDb3dSolid());
  kvdbSetModelerData(*solid, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const KvModelerGeometryPtr& modeler = KvDbModelerGeometryImpl::of(solid)->modeler();
  ASSERT_FALSE(modeler.isNull());
  // The on-demand modeller builds the real one when it is first asked for its body.
  EXPECT_EQ(modeler->getBodyKind(), 2);
  const std::vector<uint8_t> kept = kvdbModelerDataOf(*solid);
  ACIS::File file;
  ASSERT_TRUE(file.readFromBytes(kept.data(), kept.size(), nullptr, 1, nullptr, false));
  int32_t bodies = 0, faces = 0;
  for (int32_t i = 0; i < file.recordCount(); ++i) {
    bodies += file.recordAt(i)->isA(ACIS::RecordClass::Body) ? 1 : 0;
    faces += file.recordAt(i)->isA(ACIS::RecordClass::Face) ? 1 : 0;
  }
  EXPECT_EQ(bodies, 2);
  EXPECT_EQ(faces, 12);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), bytes);
}

// A modeller that cannot reach its document: it raises what it is given.
class UnreachableDocument : public KvDummyModelerGeometry {
 public:
  KvResult raised = eOk;
  bool attachBrep(KvBrBrep&) const override {
    kvThrowError(raised);
    return false;
  }
};

// Every modeller entity points a B-rep handle at its body: the walk meets the box's 6 faces,
// 12 edges and 8 vertices. Without data the handle stays empty; of the modeller's failures only
// "not initialised" reaches the caller.
TEST_F(CreatorService, EveryModelerEntityAttachesAHandleToItsBody) {
  const std::vector<std::pair<const char*, KvDbEntity*>> entities = {
      {"solid", resident(new KvDb3dSolid())},
      {"region", resident(new KvDbRegion())},
      {"body", resident(new KvDbBody())},
      {"surface", resident(new KvDbSurface())},
  };
  for (const auto& [name, entity] : entities) {
    SCOPED_TRACE(name);
    KvBrBrep empty;
    ASSERT_NO_THROW(kvdbAttachBrepOf(*entity, empty));
    EXPECT_TRUE(empty.isEmptyHandle()) << "no data, no body";
    KvDbModelerGeometryImpl::of(entity)->attachModeler(box(1, 2, 3));
    KvBrBrep brep;
    if (const auto solid = KvDb3dSolid::query(entity)) solid->attachBrep(brep);
    else if (const auto region = KvDbRegion::query(entity)) region->attachBrep(brep);
    else if (const auto body = KvDbBody::query(entity)) body->attachBrep(brep);
    else KvDbSurface::query(entity)->attachBrep(brep);
    ASSERT_FALSE(brep.isEmptyHandle());
    const kvbrepwalk::Counts counts = kvbrepwalk::walkHandles(brep, 100000);
    EXPECT_EQ(counts.faces, 6);
    EXPECT_EQ(counts.edges, 12);
    EXPECT_EQ(counts.vertices, 8);
  }
  const struct {
    KvResult raised;
    bool passedOn;
  } failures[] = {{eNotInitializedYet, true}, {eInvalidInput, false}, {eOutOfMemory, false}};
  for (const auto& f : failures) {
    SCOPED_TRACE(int(f.raised));
    const KvSmartPtr<UnreachableDocument> modeler(new KvRxObjectImpl<UnreachableDocument>(),
                                                  kvAdopt);
    modeler->raised = f.raised;
    KvDb3dSolid* solid = resident(new KvDb3dSolid());
    KvDbModelerGeometryImpl::of(solid)->attachModeler(modeler);
    KvBrBrep brep;
    KvResult caught = eOk;
    try {
      solid->attachBrep(brep);
    } catch (const KvError& e) {
      caught = e.resultCode();
    }
    EXPECT_EQ(caught, f.passedOn ? f.raised : eOk);
    EXPECT_TRUE(brep.isEmptyHandle());
  }
}

}  // namespace kvmodelergeometrycreatortest
