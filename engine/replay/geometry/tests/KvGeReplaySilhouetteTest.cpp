// "Silhouette" records: the input keys by mode, region and options; the pieces with their ranges;
// a record read back, run and compared with what it wrote; comparisons of outputs by geometry;
// and documents the readers refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeRegion.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplaySilhouetteBuilder.h"
#include "KvGeSphere.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"

namespace kvgereplaysilhouettetest {

namespace {

constexpr double kSilPi = 3.14159265358979323846;

std::vector<std::string> silKeysOf(KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

// The keys of element i of the array under name.
std::vector<std::string> silElementKeys(KvJsonData::JNode* node, const char* name, int32_t i) {
  KvJsonData::Reader r(node);
  const int32_t n = r.enterArray(name);
  EXPECT_LT(i, n);
  KvJsonData::JNode* element = nullptr;
  for (int32_t k = 0; k <= i && k < n; ++k)
    element = r.enterObject(nullptr), r.exitNode();
  return element ? silKeysOf(element) : std::vector<std::string>{};
}

// A full sphere of radius 3 around (0.5, 1, -1) and its parameter box as a region.
struct SilSphereFace {
  KvGeSphere sphere{3.0,
                    KvGePoint3d(0.5, 1.0, -1.0),
                    KvGeVector3d(0, 0, 1),
                    KvGeVector3d(1, 0, 0),
                    -kSilPi / 2,
                    kSilPi / 2,
                    -kSilPi,
                    kSilPi};
  KvGeUvBox box;
  KvGeRegion region;
  SilSphereFace() {
    sphere.getEnvelope(box);
    const double u0 = box.u.lowerBound, u1 = box.u.upperBound;
    const double v0 = box.v.lowerBound, v1 = box.v.upperBound;
    const KvGePoint2d c[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    KvArray<const KvGeCurve2d*> loop;
    for (int32_t i = 0; i < 4; ++i) {
      auto seg = std::make_unique<KvGeLineSeg2d>(c[i], c[(i + 1) % 4]);
      loop.pushBack(seg.get());
      region.ownedCurves2d.push_back(std::move(seg));
    }
    region.curves2d.pushBack(loop);
    region.loopReversed.pushBack(false);
    region.surface = &sphere;
  }
};

class SilhouetteRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }

  std::unique_ptr<KvGeReplaySilhouetteBuilder> readBack(KvJsonData::JNode* input) {
    const KvReplay::OperatorCodec* codec =
        KvReplay::findCodec(kvGeReplayOperatorCodecs, "Silhouette");
    EXPECT_NE(codec, nullptr);
    std::unique_ptr<KvReplay::Operator> made(codec->create());
    made->readInput(input);
    return std::unique_ptr<KvGeReplaySilhouetteBuilder>(
        static_cast<KvGeReplaySilhouetteBuilder*>(made.release()));
  }

  // An output of pieces over the segments given, each over [0, 1].
  KvJsonData::JNode* outputOf(const std::vector<const KvGeLineSeg3d*>& segments) {
    KvGeReplaySilhouetteBuilder op;
    KvArray<KvGeSilhouettePiece> pieces;
    for (const KvGeLineSeg3d* s : segments) {
      KvGeSilhouettePiece piece;
      piece.curve3d = const_cast<KvGeLineSeg3d*>(s);
      piece.range3d = KvGeRange{0.0, 1.0};
      pieces.pushBack(piece);
    }
    op.setSilhouettes(pieces, false);
    op.success = true;
    return op.writeOutput(file, false);
  }

  KvJsonData::JFile file;
};

}  // namespace

TEST_F(SilhouetteRecords, InputKeysFollowTheModeTheRegionAndTheOptions) {
  SilSphereFace face;
  KvGeSphere other(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                   -kSilPi / 2, kSilPi / 2, -kSilPi, kSilPi);
  SilSphereFace bareFace;
  KvGeRegion& bare = bareFace.region;
  bare.surface = nullptr;
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 3));
  struct Row {
    const char* name;
    const KvGeCurve3d* curve;
    const KvGeSurface* surface;
    const KvGeRegionInterface* region;
    bool turned;
    std::vector<std::string> keys;
  };
  const Row rows[] = {
      {"curve", &segment, nullptr, nullptr, false, {"curve", "domain", "tolerance", "direction"}},
      {"surface alone",
       nullptr,
       &face.sphere,
       nullptr,
       false,
       {"surface", "domain", "tolerance", "direction"}},
      {"region with the surface",
       nullptr,
       &face.sphere,
       &face.region,
       false,
       {"region", "domain", "tolerance", "direction"}},
      {"region with another surface",
       nullptr,
       &other,
       &face.region,
       false,
       {"region", "surface", "domain", "tolerance", "direction"}},
      {"region without a surface",
       nullptr,
       &face.sphere,
       &bare,
       false,
       {"region", "surface", "domain", "tolerance", "direction"}},
      {"options turned",
       nullptr,
       &face.sphere,
       nullptr,
       true,
       {"surface", "domain", "tolerance", "direction", "recognize", "genericCase", "exclude",
        "analyticCases"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<KvGeReplaySilhouetteBuilder> op(KvGeReplaySilhouetteBuilder::create(
        row.curve, row.surface, face.box, row.region, KvGeTolerance{1e-7, 1e-6},
        KvGeVector3d(0, 1, 0), false));
    if (row.turned) {
      op->recognize = true;
      op->genericCase = op->analyticCases = op->exclude = false;
    }
    KvJsonData::JNode* input = op->writeInput(file);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(silKeysOf(input), row.keys);

    // Read back: the same mode, tolerance, direction and options; the region's surface serves
    // when none other was written.
    auto back = readBack(input);
    EXPECT_EQ(back->curve.entity3d() != nullptr, row.curve != nullptr);
    EXPECT_EQ(back->region != nullptr, row.region != nullptr);
    if (row.region) EXPECT_NE(back->region, row.region);
    if (!row.curve) {
      ASSERT_NE(back->surface.entity3d(), nullptr);
      EXPECT_NE(back->surface.entity3d(), row.surface);
      KvGeUvBox box;
      static_cast<const KvGeSurface*>(back->surface.entity3d())->getEnvelope(box);
      EXPECT_NEAR(box.u.upperBound, face.box.u.upperBound, 1e-12);
      EXPECT_NEAR(back->domain.v.lowerBound, face.box.v.lowerBound, 1e-12);
    } else {
      EXPECT_EQ(back->surface.entity3d(), nullptr);
    }
    EXPECT_EQ(back->tolerance.equalPoint, 1e-6);
    EXPECT_EQ(back->tolerance.equalVector, 1e-7);
    EXPECT_EQ(back->direction.y, 1.0);
    EXPECT_EQ(back->recognize, row.turned);
    EXPECT_EQ(back->genericCase, !row.turned);
    EXPECT_EQ(back->analyticCases, !row.turned);
    EXPECT_EQ(back->exclude, !row.turned);
  }
}

TEST_F(SilhouetteRecords, PiecesWriteTheirCurvesAndRangesAndReadBackOpenEnds) {
  KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0));
  KvGeLineSeg2d image(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  struct Row {
    KvGeCurve3d* curve3d;
    KvGeCurve2d* curve2d;
    KvGeRange range3d;
    std::vector<std::string> keys;
  };
  const Row rows[] = {
      {nullptr, nullptr, {0.0, 1.0}, {"range3d"}},
      {nullptr, &image, {0.0, 1.0}, {"range3d"}},
      {&segment, nullptr, {0.25, 0.5}, {"curve3d", "range3d"}},
      {&segment, &image, {-1e100, 1e100}, {"curve3d", "range3d", "curve2d", "range2d"}},
  };
  KvArray<KvGeSilhouettePiece> pieces;
  for (const Row& row : rows) {
    KvGeSilhouettePiece piece;
    piece.curve3d = row.curve3d;
    piece.curve2d = row.curve2d;
    piece.range3d = row.range3d;
    piece.range2d = KvGeRange{0.0, 2.0};
    pieces.pushBack(piece);
  }
  KvGeReplaySilhouetteBuilder op;
  op.setSilhouettes(pieces, false);
  for (const bool analytic : {false, true}) {
    op.isAnalytic = analytic;
    op.success = true;
    KvJsonData::JNode* output = op.writeOutput(file, false);
    EXPECT_EQ(silKeysOf(output),
              analytic ? (std::vector<std::string>{"silhouettes", "isAnalytic", "success"})
                       : (std::vector<std::string>{"silhouettes", "success"}));
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(silElementKeys(output, "silhouettes", i), rows[i].keys) << i;

    KvArray<KvGeSilhouettePiece> read;
    std::vector<std::unique_ptr<KvGeCurve3d>> curves3d;
    std::vector<std::unique_ptr<KvGeCurve2d>> curves2d;
    bool isAnalytic = !analytic, success = false;
    KvGeSilhouetteCodec::readOutputSilhouettes(output, read, curves3d, curves2d, &isAnalytic,
                                               &success);
    EXPECT_EQ(isAnalytic, analytic);
    EXPECT_TRUE(success);
    ASSERT_EQ(read.length(), 4);
    EXPECT_EQ(curves3d.size(), 2u);
    EXPECT_EQ(curves2d.size(), 1u);
    EXPECT_EQ(read[0].curve3d, nullptr);
    EXPECT_EQ(read[1].curve2d, nullptr) << "a 2D curve without its 3D one is not written";
    EXPECT_EQ(read[2].range3d.lowerBound, 0.25);
    EXPECT_EQ(read[2].range3d.upperBound, 0.5);
    EXPECT_EQ(read[2].range2d.lowerBound, -1e100);
    EXPECT_EQ(read[2].range2d.upperBound, 1e100);
    EXPECT_EQ(read[3].range3d.lowerBound, -1e100);
    EXPECT_EQ(read[3].range3d.upperBound, 1e100);
    EXPECT_EQ(read[3].range2d.upperBound, 2.0);
    ASSERT_NE(read[3].curve3d, nullptr);
    ASSERT_NE(read[3].curve2d, nullptr);
    // The curves are new objects at the same places.
    EXPECT_NE(read[3].curve3d, &segment);
    EXPECT_NEAR(read[3].curve3d->evalPoint(0.5).distanceTo(KvGePoint3d(2, 0, 0)), 0.0, 1e-12);
    EXPECT_NEAR(read[3].curve2d->evalPoint(0.5).distanceTo(KvGePoint2d(0.5, 0.5)), 0.0, 1e-12);
  }
  // An open range is written as an interval without bounds.
  KvJsonData::JNode* output = op.writeOutput(file, false);
  KvJsonData::Reader r(output);
  r.enterArray("silhouettes");
  for (int32_t i = 0; i < 3; ++i)
    r.enterObject(nullptr), r.exitNode();
  r.enterObject(nullptr);
  r.enterObject("range3d");
  EXPECT_FALSE(r.getBool("boundedBelow"));
  EXPECT_FALSE(r.getBool("boundedAbove"));
  EXPECT_EQ(r.peekValue("lowerBound", KvJsonData::kNumber), nullptr);
}

TEST_F(SilhouetteRecords, ARecordReadBackRunsToTheSameSilhouetteOfTheSphere) {
  SilSphereFace face;
  const KvGeVector3d view(0.2, 0.5, 1.0);
  for (const bool withRegion : {false, true}) {
    SCOPED_TRACE(withRegion ? "region" : "surface");
    std::unique_ptr<KvGeReplaySilhouetteBuilder> op(KvGeReplaySilhouetteBuilder::create(
        nullptr, &face.sphere, face.box, withRegion ? &face.region : nullptr,
        KvGeTolerance{1e-6, 1e-6}, view, false));
    op->run();
    ASSERT_TRUE(op->success);
    ASSERT_GE(op->silhouettes.length(), 1);
    KvJsonData::JNode* recorded = op->writeOutput(file, false);

    auto back = readBack(op->writeInput(file));
    back->run();
    ASSERT_TRUE(back->success);
    EXPECT_EQ(back->isAnalytic, op->isAnalytic);
    // The silhouette of a sphere seen along v is its great circle in the plane through the
    // centre normal to v: every sample lies at the radius and in that plane.
    const KvGeVector3d unit = view * (1.0 / view.length());
    const KvGePoint3d centre(0.5, 1.0, -1.0);
    double length = 0.0;
    for (const KvGeSilhouettePiece& piece : back->silhouettes) {
      ASSERT_NE(piece.curve3d, nullptr);
      for (int32_t k = 0; k <= 50; ++k) {
        const double t = piece.range3d.lowerBound +
                         (piece.range3d.upperBound - piece.range3d.lowerBound) * k / 50;
        const KvGePoint3d p = piece.curve3d->evalPoint(t);
        EXPECT_NEAR(p.distanceTo(centre), 3.0, 1e-4);
        EXPECT_NEAR((p - centre).dotProduct(unit), 0.0, 1e-4);
        if (k > 0) {
          const double t0 = piece.range3d.lowerBound +
                            (piece.range3d.upperBound - piece.range3d.lowerBound) * (k - 1) / 50;
          length += piece.curve3d->evalPoint(t0).distanceTo(p);
        }
      }
    }
    EXPECT_NEAR(length, 2 * kSilPi * 3.0, 0.05);
    // The replay's output against the recorded one, and the other way round.
    KvJsonData::JNode* replayed = back->writeOutput(file, false);
    const KvReplay::Verdict there = back->compareOutput(recorded, replayed);
    EXPECT_TRUE(there.ok) << there.message.toAnsi();
    const KvReplay::Verdict back2 = op->compareOutput(replayed, recorded);
    EXPECT_TRUE(back2.ok) << back2.message.toAnsi();
    EXPECT_TRUE(back->validate().ok);
    EXPECT_TRUE(back->isComposite());
  }
}

TEST_F(SilhouetteRecords, OutputsCompareByGeometryEachPieceClaimedOnce) {
  const KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeLineSeg3d b(KvGePoint3d(0, 1, 0), KvGePoint3d(0, 1, 1));
  const KvGeLineSeg3d c(KvGePoint3d(5, 5, 5), KvGePoint3d(6, 5, 5));
  // a reversed covers the same points; a moved by 1.5e-6 lies within twice the 1e-6 point
  // tolerance, by 3e-6 not.
  const KvGeLineSeg3d aReversed(KvGePoint3d(1, 0, 0), KvGePoint3d(0, 0, 0));
  const KvGeLineSeg3d aNear(KvGePoint3d(0, 1.5e-6, 0), KvGePoint3d(1, 1.5e-6, 0));
  const KvGeLineSeg3d aFar(KvGePoint3d(0, 3e-6, 0), KvGePoint3d(1, 3e-6, 0));
  using Set = std::vector<const KvGeLineSeg3d*>;
  struct Row {
    const char* name;
    Set first, second;
    const char* message;
  };
  const Row rows[] = {
      {"other order", {&a, &b}, {&b, &a}, nullptr},
      {"reversed curve", {&a}, {&aReversed}, nullptr},
      {"within twice the tolerance", {&a}, {&aNear}, nullptr},
      {"beyond twice the tolerance", {&a}, {&aFar}, "Similar reference curve not found"},
      {"extra pieces in the second", {&a}, {&c, &a, &b}, nullptr},
      {"a piece twice against one copy", {&a, &a}, {&a}, "Similar reference curve not found"},
      {"a piece twice against two copies", {&a, &a}, {&a, &aReversed}, nullptr},
      {"both empty", {}, {}, nullptr},
      {"first empty", {}, {&a}, "Silhouettes not found"},
      {"second empty", {&a}, {}, "Similar reference curve not found"},
      {"no match", {&a, &b}, {&a, &c}, "Similar reference curve not found"},
  };
  KvGeReplaySilhouetteBuilder op;
  op.tolerance = KvGeTolerance{1e-3, 1e-6};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const KvReplay::Verdict verdict = op.compareOutput(outputOf(row.first), outputOf(row.second));
    EXPECT_EQ(verdict.ok, row.message == nullptr);
    EXPECT_EQ(verdict.message.toAnsi(), std::string(row.message ? row.message : ""));
  }
}

TEST_F(SilhouetteRecords, HostileDocumentsRaiseReaderErrorsOnly) {
  using Build = std::function<void(KvJsonData::Writer&)>;
  auto numbers = [](KvJsonData::Writer& w, const char* name, std::vector<double> values) {
    w.addArray(name, true);
    for (double v : values)
      w.addNumber(nullptr, v);
    w.exitNode();
  };
  auto interval = [](KvJsonData::Writer& w, const char* name) {
    w.addObject(name, true);
    w.addNumber("lowerBound", 0.0);
    w.addNumber("upperBound", 1.0);
    w.exitNode();
  };
  auto segment = [&](KvJsonData::Writer& w, const char* name) {
    w.addObject(name);
    w.addString("type", KvString(u"lineseg3d"));
    numbers(w, "start", {0, 0, 0});
    numbers(w, "end", {1, 0, 0});
    w.exitNode();
  };
  struct Row {
    const char* name;
    bool output;
    Build build;
    const char* fragment;
  };
  const Row rows[] = {
      {"curve without its domain", false,
       [&](KvJsonData::Writer& w) {
         segment(w, "curve");
         w.addNumber("tolerance", 1e-6);
         numbers(w, "direction", {0, 0, 1});
       },
       "domain"},
      {"curve of no known type", false,
       [&](KvJsonData::Writer& w) {
         w.addObject("curve");
         w.addString("type", KvString(u"spiral"));
         w.exitNode();
         interval(w, "domain");
       },
       "unknown curve3d type"},
      {"direction of two numbers", false,
       [&](KvJsonData::Writer& w) {
         segment(w, "curve");
         interval(w, "domain");
         w.addNumber("tolerance", 1e-6);
         numbers(w, "direction", {0, 1});
       },
       "expected 3 elements"},
      {"surface mode without a box", false,
       [&](KvJsonData::Writer& w) {
         w.addNumber("tolerance", 1e-6);
         numbers(w, "direction", {0, 0, 1});
       },
       "domain"},
      {"tolerance of text", false,
       [&](KvJsonData::Writer& w) {
         segment(w, "curve");
         interval(w, "domain");
         w.addString("tolerance", KvString(u"tight"));
         numbers(w, "direction", {0, 0, 1});
       },
       "tolerance"},
      {"piece without range3d", true,
       [&](KvJsonData::Writer& w) {
         w.addArray("silhouettes");
         w.addObject(nullptr);
         segment(w, "curve3d");
         w.exitNode();
         w.exitNode();
         w.addBool("success", true);
       },
       "range3d"},
      {"silhouettes not an array", true,
       [&](KvJsonData::Writer& w) {
         w.addNumber("silhouettes", 3.0);
         w.addBool("success", true);
       },
       "silhouettes"},
      {"output without success", true,
       [&](KvJsonData::Writer& w) {
         w.addArray("silhouettes");
         w.exitNode();
       },
       "success"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvJsonData::JFile doc;
    {
      KvJsonData::Writer w(doc);
      row.build(w);
    }
    KvGeReplaySilhouetteBuilder op;
    try {
      if (row.output) {
        // The comparison is the output's reader; the other output is a plain empty one.
        op.compareOutput(doc.root(), outputOf({}));
      } else {
        readBack(doc.root());
      }
      ADD_FAILURE() << "read without an error";
    } catch (const KvDataReaderError& e) {
      EXPECT_NE(e.message().find(row.fragment), std::string::npos) << e.message();
    } catch (const KvError& e) {
      ADD_FAILURE() << "not a reader error: " << e.resultCode();
    }
  }
}

}  // namespace kvgereplaysilhouettetest
