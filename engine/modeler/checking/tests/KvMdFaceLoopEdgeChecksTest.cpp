#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvGeSphere.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidationError.h"
#include "KvMdTopologyValidator.h"

namespace {

// Runs the shell-edge and face families alone, so that what the other families find does not
// mix into what these tests look at.
class LowerChecksValidator : public KvMdTopologyValidator {
 public:
  using KvMdTopologyValidator::KvMdTopologyValidator;
  void checkShells() override {}
  void checkComplex(KvMdComplex*) override {}
  void checkBody() override {}
};

// "code label label ..." per record, in the order recorded.
std::vector<std::string> lowerRecordLines(const KvMdTopologyValidator& validator) {
  std::vector<std::string> lines;
  for (const KvMdTopologyValidationError& e : validator.errors) {
    std::string line = std::to_string(e.code);
    for (const KvMdTopology* t : e.topologies)
      line += " " + kvmdTopologyLabel(t);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> lowerRun(KvMdBody* body, const KvMdValidatorOptions& options) {
  LowerChecksValidator validator(body, options);
  const bool valid = validator.run();
  EXPECT_EQ(valid, validator.errors.isEmpty());
  return lowerRecordLines(validator);
}

std::multiset<int32_t> lowerCodes(KvMdBody* body, const KvMdValidatorOptions& options) {
  LowerChecksValidator validator(body, options);
  validator.run();
  std::multiset<int32_t> codes;
  for (const KvMdTopologyValidationError& e : validator.errors)
    codes.insert(e.code);
  return codes;
}

std::string lowerLine(int32_t code, std::initializer_list<const KvMdTopology*> topologies) {
  std::string line = std::to_string(code);
  for (const KvMdTopology* t : topologies)
    line += " " + kvmdTopologyLabel(t);
  return line;
}

KvMdValidatorOptions lowerOptions(const std::function<void(KvMdValidatorOptions&)>& tweak) {
  KvMdValidatorOptions options;
  if (tweak) tweak(options);
  return options;
}

// A planar face on z = 0 whose parameters are x and y: one loop per polygon, each running through
// its points in the order given; equal corners share one vertex, and each side between two
// corners is one edge, so every edge has a single coedge.
struct PlanarSheetFixture {
  std::unique_ptr<KvMdBody> body;
  KvMdFace* face = nullptr;
  std::vector<std::vector<KvMdCoedge*>> loops;
  std::map<std::pair<double, double>, KvMdVertex*> vertices;

  PlanarSheetFixture(const std::vector<std::vector<KvGePoint2d>>& polygons, bool reversed) {
    KvMdTopologyFactory factory;
    std::map<std::pair<KvMdVertex*, KvMdVertex*>, KvMdEdge*> edges;
    auto vertexAt = [&](const KvGePoint2d& p) {
      KvMdVertex*& v = vertices[{p.x, p.y}];
      if (!v) v = factory.createVertex(KvGePoint3d(p.x, p.y, 0.0));
      return v;
    };
    KvArray<KvMdLoop*> made;
    for (const auto& polygon : polygons) {
      KvArray<KvMdCoedge*> coedges;
      std::vector<KvMdCoedge*> list;
      for (size_t k = 0; k < polygon.size(); ++k) {
        const KvGePoint2d& a = polygon[k];
        const KvGePoint2d& b = polygon[(k + 1) % polygon.size()];
        KvMdVertex* va = vertexAt(a);
        KvMdVertex* vb = vertexAt(b);
        KvMdEdge*& edge = edges[std::minmax(va, vb)];
        if (!edge)
          edge = factory.createEdge(new KvGeLineSeg3d(va->point, vb->point), false,
                                    KvGeParamInterval(0.0, 1.0), va, vb);
        KvMdCoedge* c =
            factory.createCoedge(edge, edge->start == va ? 0 : 1, new KvGeLineSeg2d(a, b), false,
                                 KvGeParamInterval(0.0, 1.0));
        coedges.pushBack(c);
        list.push_back(c);
      }
      made.pushBack(factory.createLoop(coedges));
      loops.push_back(list);
    }
    auto* plane = new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
    face = factory.createFace(plane, reversed, made, false);
    KvMdShell* shell = factory.createShell(KvArray<KvMdFace*>{face});
    body.reset(factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
  }

  KvMdVertex* vertex(double x, double y) { return vertices.at({x, y}); }
};

std::vector<KvGePoint2d> lowerSquare(double x0, double y0, double size, bool counterClockwise) {
  std::vector<KvGePoint2d> p{KvGePoint2d(x0, y0), KvGePoint2d(x0 + size, y0),
                             KvGePoint2d(x0 + size, y0 + size), KvGePoint2d(x0, y0 + size)};
  if (!counterClockwise) std::reverse(p.begin(), p.end());
  return p;
}

TEST(KvMdFaceLoopEdgeChecksTest, ValidBodiesRecordNothingBelowTheShells) {
  using Maker = std::function<std::unique_ptr<KvMdBody>()>;
  const std::pair<const char*, Maker> bodies[] = {
      {"box", [] { return kvmdtest::makeBox(2, 3, 5); }},
      {"cylinder", [] { return kvmdtest::makeCylinder(1.5, 4); }},
      {"barrel", [] { return kvmdtest::makeBarrel(1, 3, 0.5); }},
      {"barrel a turn up", [] { return kvmdtest::makeBarrel(1, 3, 0.5, 1); }},
      {"torus", [] { return kvmdtest::makeTorus(3, 1); }},
      {"sheet with hole",
       [] {
         PlanarSheetFixture sheet({lowerSquare(0, 0, 4, true), lowerSquare(1, 1, 2, false)}, false);
         return std::move(sheet.body);
       }},
  };
  const std::pair<const char*, std::function<void(KvMdValidatorOptions&)>> optionSets[] = {
      {"solid", nullptr},
      {"sheet", [](KvMdValidatorOptions& o) { o.setSheetBody(); }},
      {"no distances", [](KvMdValidatorOptions& o) { o.setCheckDistancesMode(0); }},
      {"coarse",
       [](KvMdValidatorOptions& o) {
         o.setTolerance({1e-6, 1e-6});
       }},
  };
  for (const auto& [name, make] : bodies)
    for (const auto& [optionName, tweak] : optionSets) {
      const std::unique_ptr<KvMdBody> body = make();
      EXPECT_EQ(lowerRun(body.get(), lowerOptions(tweak)), std::vector<std::string>{})
          << name << ", " << optionName;
    }
}

TEST(KvMdFaceLoopEdgeChecksTest, AHoleTouchingTheOuterLoopSharesAVertexAndPoints) {
  // The hole is a triangle with one corner on the outer square's corner (0, 0).
  const std::vector<KvGePoint2d> outer = lowerSquare(0, 0, 4, true);
  const std::vector<KvGePoint2d> touching{KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(2, 1)};
  const std::vector<KvGePoint2d> apart{KvGePoint2d(1, 1), KvGePoint2d(1, 2), KvGePoint2d(2, 1)};
  struct Case {
    const char* name;
    const std::vector<KvGePoint2d>* hole;
    bool allowCommonVertex;
    bool expect26;
    bool expect27;
  };
  const Case cases[] = {
      {"touching", &touching, false, true, true},
      {"touching, common vertex allowed", &touching, true, false, true},
      {"apart", &apart, false, false, false},
  };
  for (const Case& c : cases) {
    PlanarSheetFixture sheet({outer, *c.hole}, false);
    KvMdFace* face = sheet.face;
    KvMdLoop* l0 = face->loops[0];
    KvMdLoop* l1 = face->loops[1];
    std::vector<std::string> expected;
    if (c.expect26) expected.push_back(lowerLine(26, {l0, l1}));
    // The edges that end at the shared corner meet there, each outer one with each hole one.
    if (c.expect27) {
      KvMdVertex* corner = sheet.vertex(0, 0);
      for (KvMdCoedge* a : sheet.loops[0])
        for (KvMdCoedge* b : sheet.loops[1]) {
          const bool atCorner = (a->edge->start == corner || a->edge->end == corner) &&
                                (b->edge->start == corner || b->edge->end == corner);
          if (atCorner) expected.push_back(lowerLine(27, {face, l0, l1, a->edge, b->edge}));
        }
      EXPECT_EQ(expected.size() - (c.expect26 ? 1 : 0), 4u) << c.name;
    }
    const KvMdValidatorOptions options = lowerOptions(
        [&](KvMdValidatorOptions& o) { o.setAllowLoopsCommonVertex(c.allowCommonVertex); });
    EXPECT_EQ(lowerRun(sheet.body.get(), options), expected) << c.name;
  }
}

TEST(KvMdFaceLoopEdgeChecksTest, OuterLoopsTurnCounterClockwiseAndHolesClockwise) {
  struct Case {
    const char* name;
    bool outerCcw;
    bool holeCcw;
    bool faceReversed;
    bool checkOrientation;
    bool outerWrong;
    bool holeWrong;
  };
  const Case cases[] = {
      {"as made", true, false, false, true, false, false},
      {"counter-clockwise hole", true, true, false, true, false, true},
      {"clockwise outer loop", false, false, false, true, true, false},
      {"both turned", false, true, false, true, true, true},
      // A reversed face reads its parameter plane turned over.
      {"reversed face, turned loops", false, true, true, true, false, false},
      {"reversed face, loops as made", true, false, true, true, true, true},
      {"orientation not checked", true, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    PlanarSheetFixture sheet({lowerSquare(0, 0, 4, c.outerCcw), lowerSquare(1, 1, 2, c.holeCcw)},
                             c.faceReversed);
    KvMdFace* face = sheet.face;
    std::vector<std::string> expected;
    if (c.outerWrong) expected.push_back(lowerLine(35, {face->loops[0], face}));
    if (c.holeWrong) expected.push_back(lowerLine(35, {face->loops[1], face}));
    const KvMdValidatorOptions options = lowerOptions(
        [&](KvMdValidatorOptions& o) { o.setCheckLoopOrientation(c.checkOrientation); });
    EXPECT_EQ(lowerRun(sheet.body.get(), options), expected) << c.name;
  }
}

TEST(KvMdFaceLoopEdgeChecksTest, ParameterGapsLongerThanFourTolerancesAreRecorded) {
  constexpr double kTol = 1e-6;
  struct Case {
    const char* name;
    double gap;
    bool faceReversed;
    uint8_t distances;
  };
  const Case cases[] = {
      {"gap of five tolerances", 5 * kTol, false, 1},
      {"gap of three tolerances", 3 * kTol, false, 1},
      {"gap of five tolerances on a reversed face", 5 * kTol, true, 1},
      {"distances off", 5 * kTol, false, 0},
  };
  for (const Case& c : cases) {
    // A reversed face needs its loop turned clockwise in the parameter plane.
    PlanarSheetFixture sheet({lowerSquare(0, 0, 1, !c.faceReversed)}, c.faceReversed);
    const std::vector<KvMdCoedge*>& loop = sheet.loops[0];
    // The parameter curve of coedge 2 starts a gap away from where coedge 1 ends; the 3D
    // curves still meet.
    KvMdCoedge* moved = loop[2];
    KvGePoint2d from = moved->curve2d->evalPoint(0.0);
    const KvGePoint2d to = moved->curve2d->evalPoint(1.0);
    from.x += c.gap;
    const auto replacement = std::make_unique<KvGeLineSeg2d>(from, to);
    KvGeCurve2d* original = moved->curve2d;
    moved->curve2d = replacement.get();
    const KvMdValidatorOptions options = lowerOptions([&](KvMdValidatorOptions& o) {
      o.setTolerance({kTol, kTol});
      o.setCheckDistancesMode(c.distances);
    });
    const std::vector<std::string> lines = lowerRun(sheet.body.get(), options);
    moved->curve2d = original;
    // On the plane the gap's length on the surface is the gap itself.
    const bool expectGap = c.distances && c.gap > 4 * kTol;
    // A reversed face samples its loop backwards, so the pair is named from the far side.
    const std::string gapLine =
        c.faceReversed ? lowerLine(58, {loop[2], loop[1]}) : lowerLine(58, {loop[1], loop[2]});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), gapLine), expectGap ? 1 : 0) << c.name;
    for (const std::string& line : lines) {
      const int32_t code = std::stoi(line);
      if (code == 58) EXPECT_EQ(line, gapLine) << c.name;
      // The start of the moved curve lies off its vertex and the edge: end points and distance.
      EXPECT_TRUE(code == 58 || code == 43 || code == 45) << c.name << ": " << line;
      EXPECT_TRUE(c.distances) << c.name << ": " << line;
    }
  }
}

TEST(KvMdFaceLoopEdgeChecksTest, DomainsMustBeBoundedLongEnoughAndWithinTheirCurves) {
  struct Case {
    const char* name;
    bool onEdge;  // else on a coedge
    bool infiniteCurve;
    KvGeParamInterval domain;
    bool allowInfinite;
    bool invalid;
  };
  const Case cases[] = {
      {"coedge as made", false, false, KvGeParamInterval(0.0, 1.0), false, false},
      {"coedge past its curve", false, false, KvGeParamInterval(0.0, 1.5), false, true},
      {"coedge past its curve within 1e-12", false, false, KvGeParamInterval(0.0, 1.0 + 5e-13),
       false, false},
      {"coedge of zero length", false, false, KvGeParamInterval(0.5, 0.5), false, true},
      {"coedge unbounded", false, true, KvGeParamInterval(), false, true},
      {"coedge unbounded, infinite planes allowed", false, true, KvGeParamInterval(), true, false},
      {"coedge bounded below only", false, true, KvGeParamInterval(true, 0.0), false, true},
      {"edge past its curve", true, false, KvGeParamInterval(-0.5, 1.0), false, true},
      {"edge of zero length", true, false, KvGeParamInterval(0.25, 0.25), false, true},
      {"edge unbounded", true, true, KvGeParamInterval(), false, true},
      {"edge unbounded, infinite planes allowed", true, true, KvGeParamInterval(), true, false},
  };
  for (const Case& c : cases) {
    PlanarSheetFixture sheet({lowerSquare(0, 0, 1, true)}, false);
    KvMdCoedge* coedge = sheet.loops[0][0];
    KvMdEdge* edge = coedge->edge;
    std::unique_ptr<KvGeLine2d> line2d;
    std::unique_ptr<KvGeLine3d> line3d;
    KvGeCurve2d* original2d = coedge->curve2d;
    KvGeCurve3d* original3d = edge->curve3d;
    if (c.onEdge) {
      if (c.infiniteCurve) {
        line3d = std::make_unique<KvGeLine3d>(edge->start->point, edge->end->point);
        edge->curve3d = line3d.get();
      }
      edge->domain = c.domain;
    } else {
      if (c.infiniteCurve) {
        line2d =
            std::make_unique<KvGeLine2d>(original2d->evalPoint(0.0), original2d->evalPoint(1.0));
        coedge->curve2d = line2d.get();
      }
      coedge->domain = c.domain;
    }
    // The region and distance tests would measure the changed domain too; these look at the
    // domain alone.
    const KvMdValidatorOptions options = lowerOptions([&](KvMdValidatorOptions& o) {
      o.setCheckDistancesMode(0);
      o.setCheckRegion(false);
      o.setAllowInfinitePlanes(c.allowInfinite);
    });
    const std::vector<std::string> lines = lowerRun(sheet.body.get(), options);
    coedge->curve2d = original2d;
    edge->curve3d = original3d;
    std::vector<std::string> expected;
    if (c.invalid) expected.push_back(c.onEdge ? lowerLine(51, {edge}) : lowerLine(41, {coedge}));
    EXPECT_EQ(lines, expected) << c.name;
  }
}

TEST(KvMdFaceLoopEdgeChecksTest, DistanceModeZeroSwitchesTheDistanceTestsOff) {
  for (const uint8_t mode : {uint8_t(1), uint8_t(0), uint8_t(2)}) {
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
    KvMdVertex* corner = nullptr;
    for (KvMdVertex* v : box->collectVertices())
      if (v->point.distanceTo(KvGePoint3d(0, 0, 0)) < 1e-12) corner = v;
    ASSERT_NE(corner, nullptr);
    // The corner leaves its three planes and the ends of its three edges.
    corner->point = KvGePoint3d(-1e-3, -1e-3, -1e-3);
    const std::multiset<int32_t> codes = lowerCodes(
        box.get(), lowerOptions([&](KvMdValidatorOptions& o) { o.setCheckDistancesMode(mode); }));
    const size_t edges = size_t(corner->incidentEdges.length());
    size_t coedges = 0;
    for (KvMdEdge* e : corner->incidentEdges)
      coedges += size_t(e->collectCoedges().length());
    const size_t faces = size_t(corner->collectFaces().length());
    ASSERT_EQ(edges, 3u);
    if (mode == 0) {
      EXPECT_TRUE(codes.empty()) << "codes found: " << codes.size();
      continue;
    }
    EXPECT_EQ(codes.count(50), edges);
    EXPECT_EQ(codes.count(43), coedges);
    EXPECT_EQ(codes.count(28), faces);
    EXPECT_EQ(codes.size(), edges + coedges + faces);
  }
}

TEST(KvMdFaceLoopEdgeChecksTest, LoopsOutOfChainOrderAreNotConnected) {
  for (const uint8_t mode : {uint8_t(1), uint8_t(0)}) {
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
    KvMdLoop* loop = box->complexes[0]->shells[0]->faces[0]->loops[0];
    KvArray<KvMdCoedge*>& c = loop->coedges;
    // Positions 1 and 2 exchanged: the chain breaks after positions 0, 1 and 2.
    std::swap(c.writableAt(1), c.writableAt(2));
    auto endVertex = [](KvMdCoedge* x) {
      return x->isSecondInCopair() ? x->edge->start : x->edge->end;
    };
    auto startVertex = [](KvMdCoedge* x) {
      return x->isSecondInCopair() ? x->edge->end : x->edge->start;
    };
    const KvMdValidatorOptions options = lowerOptions([&](KvMdValidatorOptions& o) {
      o.setCheckDistancesMode(mode);
      o.setCheckRegion(false);
    });
    std::vector<std::string> expected;
    if (mode) expected.assign(3, lowerLine(34, {loop}));
    for (int32_t i = 0; i < 3; ++i)
      expected.push_back(lowerLine(34, {loop, endVertex(c[i]), startVertex(c[i + 1])}));
    EXPECT_EQ(lowerRun(box.get(), options), expected) << int(mode);
  }
}

// A mutation of a fresh box and what it must record: lines built from the box's elements.
struct BoxDefect {
  const char* name;
  std::function<void(KvMdValidatorOptions&)> tweak;
  std::function<std::vector<std::string>(KvMdBody&)> apply;
};

KvMdShell* boxShell(KvMdBody& b) { return b.complexes[0]->shells[0]; }
KvMdFace* boxFace(KvMdBody& b, int32_t i) { return boxShell(b)->faces[i]; }
KvMdLoop* boxLoop(KvMdBody& b, int32_t i) { return boxFace(b, i)->loops[0]; }

TEST(KvMdFaceLoopEdgeChecksTest, BrokenLinksAreRecordedWithTheirElements) {
  // The mutations only relink elements and curves the box's storage owns, which frees them.
  const BoxDefect defects[] = {
      {"edge without vertices", nullptr,
       [](KvMdBody& b) {
         KvMdEdge* e = boxLoop(b, 0)->coedges[0]->edge;
         KvMdVertex* s = e->start;
         KvMdVertex* t = e->end;
         e->start = e->end = nullptr;
         std::vector<std::string> lines{lowerLine(46, {e})};
         // Each other edge at s and t finds e among the vertex's edges without naming it.
         for (KvMdVertex* v : {s, t})
           for (int32_t k = 1; k < v->incidentEdges.length(); ++k)
             lines.push_back(lowerLine(54, {v, e}));
         // Each loop through e meets a missing vertex before and after e's coedge; the record
         // keeps the vertex that is there.
         for (KvMdCoedge* c : e->collectCoedges())
           for (KvMdVertex* v : {s, t})
             lines.push_back(lowerLine(34, {c->loop, v}));
         return lines;
       }},
      {"edge with one vertex", [](KvMdValidatorOptions& o) { o.setCheckDistancesMode(0); },
       [](KvMdBody& b) {
         KvMdEdge* e = boxLoop(b, 0)->coedges[0]->edge;
         KvMdVertex* gone = e->end;
         e->end = nullptr;
         // No 46 for one vertex; each loop through the edge misses the vertex on one side.
         std::vector<std::string> lines;
         for (KvMdCoedge* c : e->collectCoedges())
           lines.push_back(lowerLine(34, {c->loop, gone}));
         return lines;
       }},
      {"face without surface", nullptr,
       [](KvMdBody& b) {
         KvMdFace* f = boxFace(b, 3);
         f->surface = nullptr;
         return std::vector<std::string>{lowerLine(21, {f})};
       }},
      // Its coedges now lie on another face's surface: distances would find that too.
      {"loop naming another face", [](KvMdValidatorOptions& o) { o.setCheckDistancesMode(0); },
       [](KvMdBody& b) {
         KvMdLoop* l = boxLoop(b, 1);
         l->face = boxFace(b, 2);
         return std::vector<std::string>{lowerLine(31, {l, boxFace(b, 1)})};
       }},
      {"loop without face", nullptr,
       [](KvMdBody& b) {
         KvMdLoop* l = boxLoop(b, 1);
         KvMdFace* f = boxFace(b, 1);
         l->face = nullptr;
         // Its coedges have no owning face either.
         std::vector<std::string> lines{lowerLine(30, {l, f}), lowerLine(30, {l})};
         for (KvMdCoedge* c : l->coedges)
           lines.push_back(lowerLine(37, {c}));
         return lines;
       }},
      {"null loop", [](KvMdValidatorOptions& o) { o.setCheckDistancesMode(0); },
       [](KvMdBody& b) {
         KvMdFace* f = boxFace(b, 4);
         f->loops.pushBack(nullptr);
         return std::vector<std::string>{lowerLine(25, {f})};
       }},
      {"coedge listed twice",
       [](KvMdValidatorOptions& o) {
         o.setCheckDistancesMode(0);
         o.setCheckRegion(false);
       },
       [](KvMdBody& b) {
         KvMdLoop* l = boxLoop(b, 5);
         KvMdCoedge* c = l->coedges[1];
         l->coedges.insertAtIndex(2, c);
         // The chain from c back to c breaks: its end is not its own start.
         KvMdVertex* endOf = c->isSecondInCopair() ? c->edge->start : c->edge->end;
         KvMdVertex* startOf = c->isSecondInCopair() ? c->edge->end : c->edge->start;
         return std::vector<std::string>{lowerLine(33, {l, c}), lowerLine(34, {l, endOf, startOf})};
       }},
      {"coedge of another loop", [](KvMdValidatorOptions& o) { o.setCheckDistancesMode(0); },
       [](KvMdBody& b) {
         KvMdCoedge* c = boxLoop(b, 2)->coedges[3];
         c->loop = boxLoop(b, 3);
         // Its owning face is now face 3, on whose plane its curve still runs the same way.
         return std::vector<std::string>{lowerLine(32, {c})};
       }},
      {"coedge missing from its edge", nullptr,
       [](KvMdBody& b) {
         // A coedge running with its edge, so that leaving its pair does not turn its direction.
         KvMdCoedge* c = nullptr;
         for (KvMdCoedge* x : boxLoop(b, 0)->coedges)
           if (!c && !x->isSecondInCopair()) c = x;
         KvMdCopair& pair = c->edge->copairs.writableAt(c->copairIndex());
         pair[0] = nullptr;
         return std::vector<std::string>{lowerLine(39, {c})};
       }},
      {"coedge without edge", [](KvMdValidatorOptions& o) { o.setCheckRegion(false); },
       [](KvMdBody& b) {
         KvMdCoedge* c = boxLoop(b, 0)->coedges[2];
         // The edge still holds the coedge first in its pair; it is reached through its other
         // coedge and reports the coedge that no longer names it.
         KvMdEdge* e = c->edge;
         c->edge = nullptr;
         return std::vector<std::string>{lowerLine(38, {c}), lowerLine(47, {e, c})};
       }},
      {"coedge curve turned against its edge",
       [](KvMdValidatorOptions& o) {
         o.setCheckDistancesMode(0);
         o.setCheckRegion(false);
       },
       [](KvMdBody& b) {
         KvMdCoedge* c = boxLoop(b, 4)->coedges[1];
         c->reversed = !c->reversed;
         return std::vector<std::string>{lowerLine(42, {c})};
       }},
      {"coedge naming another edge", [](KvMdValidatorOptions& o) { o.setCheckDistancesMode(0); },
       [](KvMdBody& b) {
         // The second coedge of a pair moves to a twin of its edge, in the same slot of a pair
         // of the twin: its direction, chain and curves stay as they were, and the edge still
         // reaches the shell through its first coedge.
         KvMdCoedge* c = nullptr;
         // Every edge of the last face was made by an earlier one.
         for (KvMdCoedge* x : boxLoop(b, 5)->coedges)
           if (!c && x->isSecondInCopair()) c = x;
         KvMdEdge* e = c->edge;
         KvMdTopologyFactory factory;
         factory.attachToBody(&b);
         KvMdEdge* twin = factory.createEdge(new KvGeLineSeg3d(e->start->point, e->end->point),
                                             e->reversed, e->domain, e->start, e->end);
         factory.releaseStorage();
         KvMdCopair pair;
         pair[1] = c;
         twin->copairs.pushBack(pair);
         c->edge = twin;
         return std::vector<std::string>{lowerLine(47, {e, c})};
       }},
      {"vertex not listing an edge", nullptr,
       [](KvMdBody& b) {
         KvMdEdge* e = boxLoop(b, 2)->coedges[0]->edge;
         KvMdVertex* v = e->start;
         int32_t at = -1;
         EXPECT_TRUE(v->incidentEdges.containsFrom(e, at));
         v->incidentEdges.removeAt(at);
         return std::vector<std::string>{lowerLine(56, {v, e})};
       }},
      {"free edge used by a coedge", nullptr,
       [](KvMdBody& b) {
         KvMdShell* s = boxShell(b);
         KvMdEdge* e = boxLoop(b, 0)->coedges[0]->edge;
         s->freeEdges.pushBack(e);
         return std::vector<std::string>{lowerLine(48, {e})};
       }},
      {"free edge on a point body",
       [](KvMdValidatorOptions& o) { o.setBodyType(kMdPointFrameBody); },
       [](KvMdBody& b) {
         KvMdShell* s = boxShell(b);
         // Faces go unchecked on a point body; the shell's edges do not.
         return std::vector<std::string>{lowerLine(62, {s})};
       }},
  };
  for (const BoxDefect& d : defects) {
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
    std::vector<std::string> expected = d.apply(*box);
    std::vector<std::string> lines = lowerRun(box.get(), lowerOptions(d.tweak));
    // What is recorded matters here, not the order of the checks.
    std::sort(expected.begin(), expected.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, expected) << d.name;
  }
}

TEST(KvMdFaceLoopEdgeChecksTest, EdgesOfOneLoopMustNotCrossBetweenTheirEnds) {
  // A bow tie: its second and fourth sides cross at (1, 1); consecutive sides meet only at ends.
  PlanarSheetFixture bowTie(
      {{KvGePoint2d(0, 0), KvGePoint2d(2, 0), KvGePoint2d(0, 2), KvGePoint2d(2, 2)}}, false);
  const std::vector<KvMdCoedge*>& c = bowTie.loops[0];
  EXPECT_EQ(lowerRun(bowTie.body.get(), KvMdValidatorOptions()),
            std::vector<std::string>{lowerLine(36, {bowTie.face->loops[0], c[1], c[3]})});
}

TEST(KvMdFaceLoopEdgeChecksTest, CoedgesWithoutParameterCurves) {
  // A one-coedge loop around a point inside the square: a zero-length edge with no mate and no
  // parameter-space curve, as a cone's apex loop may be held.
  auto makePointLoopSheet = [](KvMdCoedge*& pointCoedge) {
    auto sheet = std::make_unique<PlanarSheetFixture>(
        std::vector<std::vector<KvGePoint2d>>{lowerSquare(0, 0, 4, true)}, false);
    KvMdTopologyFactory factory;
    factory.attachToBody(sheet->body.get());
    KvMdVertex* v = factory.createVertex(KvGePoint3d(2, 2, 0));
    KvMdEdge* e = factory.createEdge(new KvGeLineSeg3d(v->point, v->point), false,
                                     KvGeParamInterval(0.0, 1.0), v, v);
    pointCoedge = factory.createCoedge(e, 0, nullptr, false, KvGeParamInterval(0.0, 1.0));
    factory.addLoopToFace(factory.createLoop(KvArray<KvMdCoedge*>{pointCoedge}), sheet->face);
    factory.releaseStorage();
    return sheet;
  };
  struct Case {
    const char* name;
    bool pointLoop;  // else the first coedge of the square loses its curve
    bool allowDegenLoops;
    bool checkCurves;
    bool checkRegion;
    bool expect40;
    bool raises;
    bool seamless = false;  // a seamless face's region is not sampled
  };
  const Case cases[] = {
      {"point loop accepted", true, true, true, true, false, false},
      {"point loop refused", true, false, true, true, true, true},
      {"point loop, curves not required", true, false, false, false, false, false},
      {"square coedge", false, true, true, true, true, true},
      {"square coedge, no region", false, true, true, false, true, false},
      {"square coedge on a seamless face", false, true, true, true, true, false, true},
      {"square coedge, curves not required", false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    KvMdCoedge* bare = nullptr;
    std::unique_ptr<PlanarSheetFixture> sheet = makePointLoopSheet(bare);
    KvGeCurve2d* kept = nullptr;
    if (!c.pointLoop) {
      bare = sheet->loops[0][0];
      kept = bare->curve2d;
      bare->curve2d = nullptr;
    }
    sheet->face->seamless = c.seamless;
    const KvMdValidatorOptions options = lowerOptions([&](KvMdValidatorOptions& o) {
      o.setAllowDegenLoops(c.allowDegenLoops);
      o.setCheckCoEdgeCurves(c.checkCurves);
      o.setCheckRegion(c.checkRegion);
      // The end points of a coedge without curve are not measured; the point loop's are exact.
      o.setCheckDistancesMode(1);
    });
    LowerChecksValidator validator(sheet->body.get(), options);
    bool raised = false;
    try {
      validator.run();
    } catch (const KvError& e) {
      raised = true;
      EXPECT_EQ(std::string(e.fullText().toAnsi()).substr(0, 16), "Missing UV-curve") << c.name;
    }
    if (kept) bare->curve2d = kept;
    EXPECT_EQ(raised, c.raises) << c.name;
    std::vector<std::string> expected;
    if (c.expect40) expected.push_back(lowerLine(40, {bare}));
    EXPECT_EQ(lowerRecordLines(validator), expected) << c.name;
  }
}

TEST(KvMdFaceLoopEdgeChecksTest, OnlySeamlessFacesMayGoWithoutLoops) {
  for (const bool seamless : {true, false}) {
    KvMdTopologyFactory factory;
    auto* sphere =
        new KvGeSphere(2.0, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                       -1.5707963267948966, 1.5707963267948966, 0.0, 6.283185307179586);
    KvMdFace* face = factory.createFace(sphere, false, KvArray<KvMdLoop*>{}, seamless);
    KvMdShell* shell = factory.createShell(KvArray<KvMdFace*>{face});
    const std::unique_ptr<KvMdBody> body(
        factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
    // A face without loops that is not seamless has no region to sample either.
    std::vector<std::string> expected;
    if (!seamless) expected.push_back(lowerLine(24, {face}));
    EXPECT_EQ(lowerRun(body.get(), KvMdValidatorOptions()), expected) << seamless;
  }
}

TEST(KvMdFaceLoopEdgeChecksTest, AnEdgeCurveMeetingItselfIsRecorded) {
  struct Case {
    const char* name;
    std::vector<KvGePoint3d> points;
    bool crosses;
  };
  const Case cases[] = {
      // The first and the third legs cross at (1, 1, 0).
      {"crossing", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, true},
      {"zigzag", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}, false},
  };
  for (const Case& c : cases) {
    KvMdTopologyFactory factory;
    auto* curve = new KvGePolyline3d(int32_t(c.points.size()), c.points.data());
    KvGeParamInterval range;
    curve->getInterval(range);
    KvMdVertex* a = factory.createVertex(c.points.front());
    KvMdVertex* b = factory.createVertex(c.points.back());
    KvMdEdge* edge = factory.createEdge(curve, false, range, a, b);
    KvMdShell* shell = factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{edge});
    const std::unique_ptr<KvMdBody> body(
        factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
    std::vector<std::string> expected;
    if (c.crosses) expected.push_back(lowerLine(53, {edge}));
    EXPECT_EQ(lowerRun(body.get(), KvMdValidatorOptions()), expected) << c.name;
  }
}

}  // namespace
