// The filler: bodies built by the ACIS builder, read back through the access handles, copied
// into a second builder and built again; the copy must be the same body.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "KvBaseMaterialAndColorHelper.h"
#include "KvBrBrep.h"
#include "KvBrepAccessWalk.h"
#include "KvBrepBuilderFiller.h"
#include "KvBrepBuilderHandle.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvRxVoidStore.h"
#include "KvTestDeadline.h"

namespace {

using FillerId = KvBrepBuilderId;
namespace fillerField = ACIS::field;

std::unique_ptr<ACIS::File> fillerDocumentOf(const KvRxObjectPtr& result) {
  auto* store = static_cast<KvRxVoidStore*>(result.get());
  return std::unique_ptr<ACIS::File>(static_cast<ACIS::File*>(store ? store->data() : nullptr));
}

// The bodies of the round trip, described as a caller would, the geometry kept alive here.
struct FillerShapes {
  std::vector<std::unique_ptr<KvGeEntity3d>> keep;
  std::vector<std::unique_ptr<KvGeNurbCurve2d>> pcurves;

  template <class T, class... Args>
  T* make(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    keep.push_back(std::move(owned));
    return raw;
  }

  // A box of planar faces, loops counter-clockwise seen from outside.
  void box(KvIBrepBuilder& b) {
    KvGePoint3d corners[8];
    for (int32_t i = 0; i < 8; ++i)
      corners[i] = KvGePoint3d((i & 1) ? 2 : 0, (i & 2) ? 3 : 0, (i & 4) ? 4 : 0);
    static const int32_t kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<FillerId> vertices;
    for (const KvGePoint3d& p : corners)
      vertices.push_back(b.addVertex(p));
    std::map<std::pair<int32_t, int32_t>, FillerId> edges;
    for (const auto& face : kFaces)
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t p = std::min(face[k], face[(k + 1) % 4]);
        const int32_t q = std::max(face[k], face[(k + 1) % 4]);
        if (edges.count({p, q})) continue;
        edges[{p, q}] = b.addEdge(make<KvGeLineSeg3d>(corners[p], corners[q]), vertices[size_t(p)],
                                  vertices[size_t(q)]);
      }
    const FillerId shell = b.addShell(b.addComplex());
    for (const auto& face : kFaces) {
      const KvGePoint3d& o = corners[face[0]];
      const FillerId f =
          b.addFace(make<KvGePlane>(o, corners[face[1]] - o, corners[face[3]] - o), false, shell);
      const FillerId loop = b.addLoop(f);
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t p = face[k], q = face[(k + 1) % 4];
        b.addCoedge(loop, edges[{std::min(p, q), std::max(p, q)}], p > q, nullptr);
      }
      b.endLoop(loop);
      b.endFace(f);
    }
  }

  void cappedCylinder(KvIBrepBuilder& b) {
    const KvGeVector3d z(0, 0, 1);
    auto* side = make<KvGeCylinder>(1.0, KvGePoint3d(0, 0, 0), z, KvGeVector3d(1, 0, 0),
                                    KvGeParamInterval(0.0, 2.0), -M_PI, M_PI);
    const FillerId eb = b.addEdge(make<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), z, 1.0));
    const FillerId et = b.addEdge(make<KvGeCircArc3d>(KvGePoint3d(0, 0, 2), z, 1.0));
    const FillerId shell = b.addShell(b.addComplex());
    const FillerId fs = b.addFace(side, false, shell);
    b.addCoedge(b.addLoop(fs), eb, false, nullptr);
    b.addCoedge(b.addLoop(fs), et, true, nullptr);
    b.addCoedge(b.addLoop(b.addFace(make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, -1)),
                                    false, shell)),
                eb, true, nullptr);
    b.addCoedge(b.addLoop(b.addFace(make<KvGePlane>(KvGePoint3d(0, 0, 2), z), false, shell)), et,
                false, nullptr);
  }

  void coneWithApex(KvIBrepBuilder& b) {
    const KvGeVector3d z(0, 0, 1);
    auto* cone = make<KvGeCone>(std::sqrt(0.5), std::sqrt(0.5), KvGePoint3d(0, 0, 0), 1.0, z,
                                KvGeVector3d(1, 0, 0), KvGeParamInterval(), -M_PI, M_PI);
    const KvGePoint3d apex = cone->evalPoint(KvGePoint2d(cone->apexParam(), 0.0));
    const FillerId eBase = b.addEdge(make<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), z, 1.0));
    const FillerId ePole = b.addEdge(make<KvGeLineSeg3d>(apex, apex));
    const FillerId shell = b.addShell(b.addComplex());
    const FillerId fc = b.addFace(cone, false, shell);
    b.addCoedge(b.addLoop(fc), eBase, false, nullptr);
    b.addCoedge(b.addLoop(fc), ePole, false, nullptr);
    b.addCoedge(b.addLoop(b.addFace(make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, -1)),
                                    false, shell)),
                eBase, true, nullptr);
  }

  void sphere(KvIBrepBuilder& b) {
    b.addFace(make<KvGeSphere>(1.5, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1),
                               KvGeVector3d(1, 0, 0), -M_PI / 2, M_PI / 2, 0.0, 2 * M_PI),
              false, b.addShell(b.addComplex()));
  }

  void torus(KvIBrepBuilder& b) {
    b.addFace(make<KvGeTorus>(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)), false,
              b.addShell(b.addComplex()));
  }

  // A saddle patch of a NURBS surface bounded by its four sides, each with its parameter curve.
  void nurbsPatch(KvIBrepBuilder& b) {
    KvArray<KvGePoint3d> points;
    for (const KvGePoint3d& p :
         {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0.5)})
      points.pushBack(p);
    const double knots[] = {0, 0, 1, 1};
    auto* surface =
        make<KvGeNurbSurface>(1, 1, 0, 0, 2, 2, points, KvArray<double>(),
                              KvGeKnotSequence(knots, 4, 1e-12), KvGeKnotSequence(knots, 4, 1e-12));
    const KvGePoint2d uv[4] = {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1),
                               KvGePoint2d(0, 1)};
    std::vector<FillerId> vertices;
    for (const KvGePoint2d& q : uv)
      vertices.push_back(b.addVertex(surface->evalPoint(q)));
    const FillerId loop = b.addLoop(b.addFace(surface, false, b.addShell(b.addComplex())));
    for (int32_t i = 0; i < 4; ++i) {
      const KvGePoint2d& from = uv[i];
      const KvGePoint2d& to = uv[(i + 1) % 4];
      auto* line = make<KvGeLineSeg3d>(surface->evalPoint(from), surface->evalPoint(to));
      const KvGeLineSeg2d segment(from, to);
      pcurves.emplace_back(kvgeCurve2dToNurbs(&segment, kvgeDefaultTolerance, true));
      b.addCoedge(loop, b.addEdge(line, vertices[size_t(i)], vertices[size_t((i + 1) % 4)]), false,
                  pcurves.back().get());
    }
  }

  void regionWithHole(KvIBrepBuilder& b) {
    const KvGePoint3d p[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), KvGePoint3d(4, 4, 0),
                              KvGePoint3d(0, 4, 0)};
    std::vector<FillerId> vertices;
    for (const KvGePoint3d& q : p)
      vertices.push_back(b.addVertex(q));
    const FillerId face = b.addFace(make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)),
                                    false, b.addShell(b.addComplex()));
    const FillerId outer = b.addLoop(face);
    for (int32_t i = 0; i < 4; ++i)
      b.addCoedge(outer,
                  b.addEdge(make<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]), vertices[size_t(i)],
                            vertices[size_t((i + 1) % 4)]),
                  false, nullptr);
    b.addCoedge(b.addLoop(face),
                b.addEdge(make<KvGeCircArc3d>(KvGePoint3d(2, 2, 0), KvGeVector3d(0, 0, 1), 1.0)),
                true, nullptr);
  }
};

std::map<std::string, int32_t> fillerRecordKinds(const ACIS::File& file) {
  std::map<std::string, int32_t> counts;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)) ++counts[file.recordAt(i)->typeName(700)];
  counts.erase("asmheader");
  return counts;
}

std::vector<KvGePoint3d> fillerVertexPoints(const ACIS::File& file) {
  std::vector<KvGePoint3d> points;
  for (int32_t id : file.vertexIds()) {
    const auto* point = static_cast<const ACIS::TableRecord*>(
        static_cast<ACIS::TableRecord*>(file.recordAt(id))->link(fillerField::kVertexPoint));
    const ACIS::FieldValue& at = point->field(0);
    points.emplace_back(at.numbers[0], at.numbers[1], at.numbers[2]);
  }
  return points;
}

// Every edge with a curve of a closed solid has two coedges of opposite sense.
void fillerExpectManifold(const ACIS::File& file) {
  for (int32_t id : file.edgeIds()) {
    ACIS::ENTITY* edge = file.recordAt(id);
    if (static_cast<ACIS::TableRecord*>(edge)->link(fillerField::kEdgeCurve) == nullptr) continue;
    std::vector<ACIS::ENTITY*> coedges;
    file.collectCoedgesAround(edge, coedges);
    ASSERT_EQ(coedges.size(), 2u);
    EXPECT_NE(
        static_cast<const ACIS::TableRecord*>(coedges[0])->field(fillerField::kCoedgeSense).logical,
        static_cast<const ACIS::TableRecord*>(coedges[1])
            ->field(fillerField::kCoedgeSense)
            .logical);
  }
}

// The copy equals the original: every element kind as often, every record kind (surfaces and
// curves among them) as often, the vertices at the same places.
void fillerExpectSameBody(const ACIS::File& original, const ACIS::File& copy) {
  EXPECT_EQ(kvbrepwalk::countRecords(copy), kvbrepwalk::countRecords(original))
      << kvbrepwalk::describe(kvbrepwalk::countRecords(copy)) << "\n"
      << kvbrepwalk::describe(kvbrepwalk::countRecords(original));
  EXPECT_EQ(fillerRecordKinds(copy), fillerRecordKinds(original));
  const std::vector<KvGePoint3d> a = fillerVertexPoints(original), b = fillerVertexPoints(copy);
  ASSERT_EQ(a.size(), b.size());
  // Each original vertex has its copy within 1e-9 (the order of creation may differ).
  for (const KvGePoint3d& p : a) {
    double nearest = 1e300;
    for (const KvGePoint3d& q : b)
      nearest = std::min(nearest, p.distanceTo(q));
    EXPECT_LE(nearest, 1e-9);
  }
}

}  // namespace

TEST(KvBrepBuilderFiller, CopiesEveryBodyKindIntoASecondBuilderUnchanged) {
  const struct {
    const char* name;
    int32_t flag;
    void (FillerShapes::*describe)(KvIBrepBuilder&);
    bool analytic = true;
  } cases[] = {
      {"box", 1, &FillerShapes::box},
      {"capped cylinder", 1, &FillerShapes::cappedCylinder},
      {"cone with apex", 1, &FillerShapes::coneWithApex},
      {"sphere", 1, &FillerShapes::sphere},
      {"torus", 1, &FillerShapes::torus},
      {"region with hole", 0, &FillerShapes::regionWithHole},
      {"NURBS patch", 0, &FillerShapes::nurbsPatch, false},
  };
  // The modeller target keeps the vertices; the drawing target leaves them to the builder and
  // matches parameter curves to the ranges of their edges; the document-file target computes
  // its own parameter curves.
  const int32_t targets[] = {kDbKindModeler, kDbKindDrawing, kDbKindDocumentFile};
  for (const auto& c : cases)
    for (int32_t target : targets) {
      SCOPED_TRACE(std::string(c.name) + " target " + std::to_string(target));
      FillerShapes shapes;
      AcisBrepBuilderRX first(c.flag);
      (shapes.*c.describe)(first);
      std::unique_ptr<ACIS::File> original = fillerDocumentOf(first.build());
      ASSERT_NE(original, nullptr);
      KvBrBrep brep;
      brep.setImplementation(original->brepFile());
      KvBrepBuilderFiller filler;
      filler.params.setKinds(kDbKindDrawing, target);
      KvBrepBuilderHandle second(std::make_unique<AcisBrepBuilderRX>(c.flag));
      ASSERT_EQ(filler.fillBuilder(second, brep, nullptr), eOk);
      if (!c.analytic) {
        // The copy's parameter curves come from the source unless they are to be computed by
        // the target; this target computes them itself, so the copy hands over none.
        const auto* built = static_cast<const AcisBrepBuilderRX*>(second.builder());
        int32_t withCurve = 0;
        for (const BrepBuilderLoop* loop : built->loops())
          for (const BrepBuilderCoedge& coedge : loop->coedges)
            withCurve += coedge.parameterCurve != nullptr;
        EXPECT_EQ(withCurve, target == kDbKindDocumentFile ? 0 : 4);
        if (target == kDbKindDocumentFile) continue;
      }
      std::unique_ptr<ACIS::File> copy;
      try {
        copy = fillerDocumentOf(second.build());
      } catch (const KvError& e) {
        std::string message;
        if (const auto* errors = second.validationErrors(); errors && !errors->isEmpty())
          for (char16_t ch : std::u16string(errors->last().message.c_str()))
            message.push_back(char(ch));
        FAIL() << "the copy does not build: " << e.fullText().toAnsi() << message;
      }
      ASSERT_NE(copy, nullptr);
      fillerExpectSameBody(*original, *copy);
      if (c.flag == 1) fillerExpectManifold(*copy);
      // The builder refers to the geometry the filler keeps: one curve per edge record.
      EXPECT_EQ(filler.surfaces.length(), int32_t(copy->faceIds().size()));
    }
}

// A document whose face chain circles behind the shell's first face, as a damaged file read
// without the consistency check can hold: the fill ends with an error, under every flag that
// makes each face cost more, instead of copying the circle's faces without end.
TEST(KvBrepBuilderFiller, AFaceChainThatCirclesEndsTheFillWithAnError) {
  const uint32_t flagSets[] = {0, KvBrepBuilderFillerParams::kSplitMultipleOuterLoops |
                                      KvBrepBuilderFillerParams::kCloseLoopLessFaces};
  for (uint32_t flags : flagSets) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    FillerShapes shapes;
    AcisBrepBuilderRX first(1);
    shapes.box(first);
    std::unique_ptr<ACIS::File> original = fillerDocumentOf(first.build());
    ASSERT_NE(original, nullptr);
    const std::vector<int32_t>& faces = original->faceIds();
    ASSERT_GE(faces.size(), 3u);
    // The last face of the chain names the second as its next.
    auto* last = static_cast<ACIS::TableRecord*>(original->recordAt(faces.back()));
    last->field(fillerField::kFaceNext).ref.set(original->recordAt(faces[1]));
    KvBrBrep brep;
    brep.setImplementation(original->brepFile());
    KvBrepBuilderFiller filler;
    filler.params.setKinds(kDbKindDrawing, kDbKindModeler);
    filler.params.flags |= flags;
    KvBrepBuilderHandle second(std::make_unique<AcisBrepBuilderRX>(1));
    const KvTestDeadline deadline("filling a circling face chain", std::chrono::seconds(10));
    EXPECT_NE(filler.fillBuilder(second, brep, nullptr), eOk);
  }
}

TEST(KvBrepBuilderFiller, ColoursTravelThroughTheColourHelper) {
  FillerShapes shapes;
  AcisBrepBuilderRX first(1);
  shapes.box(first);
  ASSERT_EQ(first.setFaceColor(FillerId(FillerId::kFace, 0), KvCmEntityColor(0xC2FF8000u)), eOk);
  ASSERT_EQ(first.setFaceColor(FillerId(FillerId::kFace, 3), KvCmEntityColor(0xC3000005u)), eOk);
  ASSERT_EQ(first.setEdgeColor(FillerId(FillerId::kEdge, 2), KvCmEntityColor(0xC3000003u)), eOk);
  std::unique_ptr<ACIS::File> original = fillerDocumentOf(first.build());
  ASSERT_NE(original, nullptr);
  KvBrBrep brep;
  brep.setImplementation(original->brepFile());
  for (bool withHelper : {true, false}) {
    SCOPED_TRACE(withHelper ? "with the colour helper" : "without a helper");
    KvBrepBuilderFiller filler;
    filler.params.setKinds(kDbKindDrawing, kDbKindModeler);
    KvBaseColorHelper colours;
    KvBrepBuilderHandle second(std::make_unique<AcisBrepBuilderRX>(1));
    ASSERT_EQ(filler.fillBuilder(second, brep, withHelper ? &colours : nullptr), eOk);
    const auto* built = static_cast<const AcisBrepBuilderRX*>(second.builder());
    std::multiset<uint32_t> faceColours, edgeColours;
    for (const BrepBuilderFace* f : built->faces())
      if (f->colorSet) faceColours.insert(f->color);
    for (const BrepBuilderEdge* e : built->edges())
      if (e->colorSet) edgeColours.insert(e->color);
    if (!withHelper) {
      EXPECT_TRUE(faceColours.empty());
      EXPECT_TRUE(edgeColours.empty());
      continue;
    }
    EXPECT_EQ(faceColours, (std::multiset<uint32_t>{0xC2FF8000u, 0xC3000005u}));
    EXPECT_EQ(edgeColours, (std::multiset<uint32_t>{0xC3000003u}));
    std::unique_ptr<ACIS::File> copy = fillerDocumentOf(second.build());
    ASSERT_NE(copy, nullptr);
    // The colour attributes are records too: the same kinds, as often.
    fillerExpectSameBody(*original, *copy);
  }
}
