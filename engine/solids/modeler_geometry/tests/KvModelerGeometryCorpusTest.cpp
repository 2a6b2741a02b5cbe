// Real drawings of the development corpus: every solid-model entity explodes into pieces whose
// documents pass the consistency check, and every closed polyline, circle, ellipse and spline
// becomes a one-face region on its own plane with one edge per curve piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbCircle.h"
#include "KvDbCoreModule.h"
#include "KvDbCurve.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbHatch.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbPolyline.h"
#include "KvDbRegion.h"
#include "KvDbRootModule.h"
#include "KvDbSection.h"
#include "KvDbSectionGeometryContext.h"
#include "KvDbSectionSettings.h"
#include "KvDbSpline.h"
#include "KvDbSurface.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGiModule.h"
#include "KvMdTopology.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "MdSolidOps.h"
#include "ModelerGeometryUtilsVZ.h"

namespace kvmodelercorpustest {

namespace {

namespace fs = std::filesystem;

const KvRxStaticModuleRecord kCorpusModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvDbRootModuleName, kvDbRootModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

fs::path corpusRoot() {
  const fs::path beside = fs::path(__FILE__).parent_path() / "../../../../../shared/corpus-dev";
  if (fs::is_directory(beside)) return beside;
  return "/work/shared/corpus-dev";
}

bool passesCheckOf(ACIS::File& file) {
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  try {
    file.checkConsistency(sink);
  } catch (...) {
    return false;
  }
  return sink.errors == 0;
}

class ModellerCorpus : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kCorpusModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName,
                               kvModelerGeometryModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
    creator_ = kvdbGetModelerGeometryCreator();
    ASSERT_FALSE(creator_.isNull());
  }
  void TearDown() override {
    creator_ = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvSmartPtr<KvDbDatabase> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host_;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    db->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    return db;
  }
  static std::vector<KvSmartPtr<KvDbEntity>> modelSpaceOf(KvDbDatabase* db) {
    std::vector<KvSmartPtr<KvDbEntity>> found;
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(db->modelSpaceBlockId().openOrThrow().get());
    KvDbObjectId id = space->nextEntityId(KvDbObjectId());
    for (uint64_t n = 0; !id.isNull() && n <= uint64_t(db->handleTreeCount()); ++n) {
      if (!id.objectErased())
        if (KvSmartPtr<KvDbEntity> e = KvSmartPtr<KvDbEntity>::queryFrom(id.openOrThrow().get()))
          found.push_back(e);
      id = space->nextEntityId(id);
    }
    return found;
  }

  KvSmartPtr<KvModelerGeometryCreator> creator_;

 private:
  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
};

// The pieces a closed curve entity is made of, counted from the entity's own data: one for a
// circle, ellipse or spline; for a lightweight polyline, each segment between two distinct
// vertices, the closing one included.
int32_t piecesOf(const KvDbEntity& entity) {
  if (const auto* polyline = dynamic_cast<const KvDbPolyline*>(&entity)) {
    const uint32_t n = polyline->vertexCount();
    int32_t pieces = 0;
    for (uint32_t i = 0; i < n; ++i)
      if (polyline->fetchPoint3dAt(i).distanceTo(polyline->fetchPoint3dAt((i + 1) % n)) > 1e-10)
        ++pieces;
    return pieces;
  }
  return 1;
}

// Why a closed lightweight polyline bounds no region, judged from its own vertices and bulges
// apart from the region builder: its outline, arcs cut into chords, is a single point, or it
// runs out and back along one path, or two of its pieces that do not follow each other touch or
// cross, or two that do turn back along each other. Empty when the outline is simple.
std::string degenerateKindOf(const KvDbEntity& entity) {
  const auto* polyline = dynamic_cast<const KvDbPolyline*>(&entity);
  if (!polyline) return {};
  const uint32_t n = polyline->vertexCount();
  std::vector<KvGePoint3d> outline;
  double reach = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    const KvGePoint3d from = polyline->fetchPoint3dAt(i);
    reach = std::max({reach, std::fabs(from.x), std::fabs(from.y), std::fabs(from.z)});
    outline.push_back(from);
    if (polyline->fetchBulgeAt(i) == 0.0 ||
        from.distanceTo(polyline->fetchPoint3dAt((i + 1) % n)) == 0.0)
      continue;
    KvGeCircArc3d arc;
    polyline->fetchArcSegment3dAt(i, arc);
    KvGeParamInterval range;
    arc.getInterval(range);
    constexpr int32_t kChords = 16;
    const double step = (range.upperBound - range.lowerBound) / kChords;
    for (int32_t k = 1; k < kChords; ++k)
      outline.push_back(arc.evalPoint(range.lowerBound + step * k));
  }
  // Closer than the drawing's own numbers tell apart at its distance from the origin.
  const double near = 1e-10 + 1e-13 * reach;
  std::vector<KvGePoint3d> ring;
  for (const KvGePoint3d& p : outline)
    if (ring.empty() || p.distanceTo(ring.back()) > near) ring.push_back(p);
  while (ring.size() > 1 && ring.back().distanceTo(ring.front()) <= near)
    ring.pop_back();
  if (ring.size() < 2) return "a single point";
  const size_t m = ring.size();
  // Out and back along one path: the ring reads the same both ways from some point of it.
  for (size_t k = 0; k < m; ++k) {
    bool mirrored = true;
    for (size_t i = 1; i <= m / 2 && mirrored; ++i)
      mirrored = ring[(k + i) % m].distanceTo(ring[(k + m - i) % m]) <= near;
    if (mirrored) return "folded back";
  }
  KvGeVector3d twiceArea(0, 0, 0);
  for (size_t i = 0; i < m; ++i)
    twiceArea += (ring[i] - ring[0]).cross(ring[(i + 1) % m] - ring[0]);
  // A ring enclosing no area yet not mirrored would still leave the crossing test without a
  // plane; it counts as running back over itself.
  if (twiceArea.length() <= near) return "touches or crosses itself";
  // Two segments meet when an end of one lies on the other or when they cross properly; the
  // outlines judged here are short enough for every pair to be tried.
  auto pointToSegment = [](const KvGePoint3d& x, const KvGePoint3d& a, const KvGePoint3d& b) {
    const KvGeVector3d ab = b - a;
    const double along = (x - a).dotProduct(ab) / std::max(ab.lengthSqrd(), 1e-300);
    const double t = std::clamp(along, 0.0, 1.0);
    return x.distanceTo(a + ab * t);
  };
  auto segmentsMeet = [&](size_t i, size_t j) {
    const KvGePoint3d &p = ring[i], &q = ring[(i + 1) % m], &r = ring[j], &s = ring[(j + 1) % m];
    if (pointToSegment(p, r, s) <= near || pointToSegment(q, r, s) <= near ||
        pointToSegment(r, p, q) <= near || pointToSegment(s, p, q) <= near)
      return true;
    // A proper crossing: each segment's ends lie on both sides of the other within the plane.
    const KvGeVector3d normal = twiceArea * (1.0 / twiceArea.length());
    const double d1 = normal.dotProduct((q - p).cross(r - p));
    const double d2 = normal.dotProduct((q - p).cross(s - p));
    const double d3 = normal.dotProduct((s - r).cross(p - r));
    const double d4 = normal.dotProduct((s - r).cross(q - r));
    return d1 * d2 < 0 && d3 * d4 < 0;
  };
  for (size_t i = 0; i < m; ++i) {
    // Neighbours share a vertex; they meet elsewhere only when the outline turns straight back.
    const KvGeVector3d in = ring[(i + 1) % m] - ring[i];
    const KvGeVector3d out = ring[(i + 2) % m] - ring[(i + 1) % m];
    if (in.cross(out).length() <= near * (in.length() + out.length()) && in.dotProduct(out) < 0)
      return "touches or crosses itself";
    for (size_t j = i + 2; j < m; ++j)
      if (!(i == 0 && j == m - 1) && segmentsMeet(i, j)) return "touches or crosses itself";
  }
  return {};
}

// The entity's handle and, for a lightweight polyline, its vertices as x, y, bulge.
std::string outlineText(const KvDbEntity& entity) {
  std::ostringstream text;
  text.precision(17);
  text << "handle " << std::hex << entity.id().handle().value() << std::dec;
  if (const auto* polyline = dynamic_cast<const KvDbPolyline*>(&entity)) {
    text << ", vertices (x, y, bulge):";
    for (uint32_t i = 0; i < polyline->vertexCount(); ++i) {
      const KvGePoint3d p = polyline->fetchPoint3dAt(i);
      text << " (" << p.x << ", " << p.y << ", " << polyline->fetchBulgeAt(i) << ")";
    }
  }
  return text.str();
}

}  // namespace

TEST_F(ModellerCorpus, SolidsExplodeAndClosedCurvesBecomeRegions) {
  const fs::path root = corpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  int32_t solids = 0, pieces = 0, curves = 0, refused = 0;
  std::map<std::string, int32_t> refusedByKind;
  for (const char* folder : {"dwg", "dxf"}) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      if (entry.file_size() > 20'000'000) continue;
      const std::string name = entry.path().filename().string();
      SCOPED_TRACE(name);
      KvSmartPtr<KvDbDatabase> db;
      try {
        db = read(entry.path());
      } catch (...) {
        continue;  // a drawing the reader refuses is the reader suites' finding
      }
      std::vector<KvSmartPtr<KvDbEntity>> entities;
      try {
        entities = modelSpaceOf(db.get());
      } catch (...) {
        continue;  // a damaged entity chain is the reader suites' finding
      }
      for (const KvSmartPtr<KvDbEntity>& entity : entities) {
        try {
          const bool modelled = entity->isKindOf(KvDb3dSolid::staticClass()) ||
                                entity->isKindOf(KvDbRegion::staticClass()) ||
                                entity->isKindOf(KvDbBody::staticClass());
          if (modelled) {
            const KvModelerGeometryPtr kept = KvDbModelerGeometryImpl::of(entity.get())->modeler();
            if (!kept) continue;
            const std::vector<uint8_t> bytes = kept->heldBytes();
            if (bytes.empty()) continue;
            ++solids;
            const KvModelerGeometryPtr modeller = creator_->createGeometry();
            ASSERT_EQ(modeller->readAcis(bytes.data(), bytes.size(), nullptr, 1), eOk);
            KvArray<KvDbEntityPtr> parts;
            ASSERT_TRUE(modeller->explodeToEntities(parts));
            // Data without a body (an ASM header alone) come apart into nothing.
            EXPECT_EQ(parts.isEmpty(), modeller->getBodyKind() == 0);
            for (const KvDbEntityPtr& part : parts) {
              ++pieces;
              // Curves and points carry no solid-model data.
              if (!part->isKindOf(KvDbRegion::staticClass()) &&
                  !part->isKindOf(KvDbBody::staticClass()) &&
                  !part->isKindOf(KvDbSurface::staticClass()))
                continue;
              const std::vector<uint8_t> data = kvdbModelerDataOf(*part);
              ASSERT_FALSE(data.empty());
              ACIS::File file;
              ASSERT_TRUE(file.readFromBytes(data.data(), data.size(), nullptr, 1, nullptr, false));
              EXPECT_TRUE(passesCheckOf(file));
            }
            continue;
          }
          const bool closedKind = entity->isKindOf(KvDbPolyline::staticClass()) ||
                                  entity->isKindOf(KvDbCircle::staticClass()) ||
                                  entity->isKindOf(KvDbEllipse::staticClass()) ||
                                  entity->isKindOf(KvDbSpline::staticClass());
          if (!closedKind) continue;
          bool closed = false;
          if (KvDbCurve::cast(entity.get())->curveIsClosed(closed) != eOk || !closed) continue;
          ++curves;
          const KvModelerGeometryPtr region = creator_->createGeometry();
          const KvResult made = region->createFromEntity(entity.get());
          if (made != eOk) {
            // Only an outline that bounds no simple region may be refused, and each is told.
            ++refused;
            const std::string kind = degenerateKindOf(*entity);
            if (kind.empty()) {
              ADD_FAILURE() << "refused " << outlineText(*entity);
            }
            ++refusedByKind[kind.empty() ? "other" : kind];
            EXPECT_EQ(made, eInvalidInput);
            EXPECT_EQ(dynamic_cast<const KvModelerGeometryNRImpl&>(*region).document()->firstBody(),
                      nullptr);
            continue;
          }
          const ACIS::File& file =
              *dynamic_cast<const KvModelerGeometryNRImpl&>(*region).document();
          // And none that bounds no simple region is taken (outlines short enough to judge here).
          if (const auto* polyline = dynamic_cast<const KvDbPolyline*>(entity.get());
              polyline && polyline->vertexCount() <= 200)
            EXPECT_EQ(degenerateKindOf(*entity), "") << "made a region of " << outlineText(*entity);
          EXPECT_EQ(region->getBodyKind(), 3);
          EXPECT_EQ(file.faceIds().size(), 1u);
          EXPECT_EQ(int32_t(file.edgeIds().size()), piecesOf(*entity));
          KvGePlane plane;
          ASSERT_EQ(region->getPlane(plane), eOk);
          KvGePoint3d start;
          ASSERT_EQ(KvDbCurve::cast(entity.get())->pointOfStart(start), eOk);
          EXPECT_LT(std::fabs(plane.signedDistanceTo(start)),
                    1e-6 * (1 + start.asVector().length()));
          KvGePlane own;
          if (ModelerGeometryUtilsVZ::getPlanarCurvePlane(entity.get(), own))
            EXPECT_GT(std::fabs(own.unitNormal().dotProduct(plane.unitNormal())), 1 - 1e-9);
        } catch (const KvError& e) {
          ADD_FAILURE() << "raised " << e.resultCode();
        }
      }
    }
  }
  std::cout << "[ corpus   ] " << solids << " solid-model entities exploded into " << pieces
            << " pieces; " << curves << " closed curves, " << refused << " refused:";
  for (const auto& [kind, count] : refusedByKind)
    std::cout << " " << count << " " << kind << ";";
  std::cout << "\n";
  EXPECT_GT(solids, 0);
  EXPECT_GT(curves, 0);
  EXPECT_EQ(refusedByKind.count("other"), 0u);
}

// Each solid of a development drawing cut through the centre of its box by a two-vertex plane
// section across y: the cut faces as boundary curves and fill hatches, the cut faces' documents
// passing the consistency check. A solid the plane meets in no face (a body with no volume
// there) gives nothing; every other outcome is a failure.
TEST_F(ModellerCorpus, SolidsCutThroughTheirCentreGiveCheckedPieces) {
  const fs::path root = corpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  int32_t solids = 0, cut = 0, missed = 0, unread = 0;
  for (const char* folder : {"dwg", "dxf"}) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      if (entry.file_size() > 20'000'000) continue;
      SCOPED_TRACE(entry.path().filename().string());
      KvSmartPtr<KvDbDatabase> db;
      std::vector<KvSmartPtr<KvDbEntity>> entities;
      try {
        db = read(entry.path());
        entities = modelSpaceOf(db.get());
      } catch (...) {
        continue;  // the reader suites' finding
      }
      for (const KvSmartPtr<KvDbEntity>& entity : entities) {
        if (!entity->isKindOf(KvDb3dSolid::staticClass())) continue;
        const KvModelerGeometryPtr kept = KvDbModelerGeometryImpl::of(entity.get())->modeler();
        if (!kept || kept->heldBytes().empty()) continue;
        const std::vector<uint8_t> bytes = kept->heldBytes();
        const KvModelerGeometryPtr modeller = creator_->createGeometry();
        if (modeller->readAcis(bytes.data(), bytes.size(), nullptr, 1) != eOk ||
            modeller->getBodyKind() != 2)
          continue;
        ++solids;
        KvBrBrep brep;
        modeller->attachBrep(brep);
        MdSolidOps::AcisToMdParams params;
        params.brep = &brep;
        KvMdBody* made = nullptr;
        if (MdSolidOps::convertAcisToMdBody(params, made) != eOk || !made) {
          ++unread;  // the conversion suites judge these
          continue;
        }
        const KvGeExtents3d box = std::unique_ptr<KvMdBody>(made)->getExtents();
        const KvGePoint3d centre = box.minPoint + (box.maxPoint - box.minPoint) * 0.5;
        const KvSmartPtr<KvDbSection> section = KvDbSection::createWithVertices(
            KvArray<KvGePoint3d>{centre - KvGeVector3d(1, 0, 0), centre + KvGeVector3d(1, 0, 0)},
            KvGeVector3d(0, 0, 1));
        const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
        section->setSettingsObject(settings.get());
        KvArray<KvDbEntityPtr> background, foreground, boundary, fill;
        int32_t work = 0;
        KvResult result = eOk;
        {
          KvDbSectionGeometryContext context(section.get(), false, background, foreground, boundary,
                                             fill);
          context.backgroundVisible = context.foregroundVisible = false;
          context.boundaryVisible = context.fillVisible = true;
          bool produced = false;
          result = modeller->fillSectionGeometry(context, nullptr, &produced);
          work = context.workEntities.length();
          for (const KvDbEntityPtr& piece : context.workEntities) {
            const std::vector<uint8_t> data = kvdbModelerDataOf(*piece);
            ACIS::File file;
            ASSERT_TRUE(file.readFromBytes(data.data(), data.size(), nullptr, 1, nullptr, false));
            EXPECT_TRUE(passesCheckOf(file));
          }
        }
        section->setSettingsObject(nullptr);
        EXPECT_EQ(result, eOk);
        if (work == 0) {
          ++missed;
          continue;
        }
        ++cut;
        EXPECT_FALSE(boundary.isEmpty());
        EXPECT_FALSE(fill.isEmpty());
        for (const KvDbEntityPtr& hatch : fill)
          EXPECT_TRUE(hatch->isKindOf(KvDbHatch::staticClass()));
      }
    }
  }
  std::cout << solids << " solids: " << cut << " cut into pieces, " << missed
            << " with no cut face, " << unread << " not converted\n";
}

}  // namespace kvmodelercorpustest
