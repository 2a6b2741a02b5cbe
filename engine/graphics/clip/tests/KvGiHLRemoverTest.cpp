// The hidden-line remover: segments cut against faces on small scenes with hand-computed pieces,
// the same scenes mirrored in z for the inverted mode, random scenes against a brute-force
// visibility test, the output order and traits, key groups and reading results.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "KvGiHLRemoverImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgihlremovertest {

using P3 = KvGePoint3d;
using Pieces = std::vector<std::pair<P3, P3>>;

// Keeps each polyline with the colour and lineweight current when it arrived.
class Sink : public KvGiEmptyGeometry {
 public:
  struct Line {
    std::vector<P3> points;
    uint32_t color;
    int32_t lineWeight;
    intptr_t marker;
  };
  explicit Sink(kvgi_pipeline_test::Context& context) : context_(context) {}
  void polylineProc(int32_t count, const P3* points, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t marker) override {
    const KvGiSubEntityTraitsData& t = context_.traits_.data;
    out.push_back({std::vector<P3>(points, points + count), t.trueColor.color(), t.lineWeight,
                   marker});
  }
  std::vector<Line> out;

 private:
  kvgi_pipeline_test::Context& context_;
};

class Callback : public KvGiHlrTraitsCallback {
 public:
  void adjustHiddenColor(KvCmEntityColor& color) override {
    ++adjusted;
    color = KvCmEntityColor(hidden);
  }
  void beginHidden() override { log += "<"; }
  void endHidden() override { log += ">"; }
  uint32_t hidden = 0xC2000005;
  int adjusted = 0;
  std::string log;
};

class HLRemoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    node_ = KvRxObjectImpl<KvGiHLRemoverImpl>::createObject();
    node_->setDrawContext(&context_);
    node_->inputSide().attachSource(entry_);
  }
  void TearDown() override {
    if (!node_) return;
    node_->inputSide().detachSource(entry_);
    node_->setDrawContext(nullptr);
  }
  KvGiConveyorGeometry& in() { return entry_.destination(); }
  void line(const P3& a, const P3& b) {
    const P3 pts[2] = {a, b};
    in().polylineProc(2, pts, nullptr, nullptr, -1);
  }
  // Triangles drawn as a shell of three-corner faces, without its edges.
  void faces(const std::vector<P3>& vertices, const std::vector<int32_t>& faceList) {
    const uint32_t flags = context_.traits_.data.drawFlags;
    context_.traits_.data.drawFlags = KvGiGeometrySimplifier::kDrawNoEdges;
    in().shellProc(int32_t(vertices.size()), vertices.data(), int32_t(faceList.size()),
                   faceList.data(), nullptr, nullptr, nullptr);
    context_.traits_.data.drawFlags = flags;
  }
  // The square [0,10] x [0,10] at height z, split along its diagonal (0,0)-(10,10).
  void square(double z) {
    faces({{0, 0, z}, {10, 0, z}, {10, 10, z}, {0, 10, z}}, {3, 0, 1, 2, 3, 0, 2, 3});
  }
  void setColor(uint32_t c) { context_.traits_.data.trueColor = KvCmEntityColor(c); }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  KvGiConveyorEntryPoint entry_;
  KvSmartPtr<KvGiHLRemoverImpl> node_;
};

Pieces pairs(const KvArray<P3>& points) {
  Pieces out;
  for (int32_t i = 0; i + 1 < points.length(); i += 2) out.emplace_back(points[i], points[i + 1]);
  return out;
}

bool samePieces(const Pieces& a, const Pieces& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].first.distanceTo(b[i].first) > 1e-9 || a[i].second.distanceTo(b[i].second) > 1e-9)
      return false;
  return true;
}

std::string show(const Pieces& pieces) {
  std::string s;
  char buf[160];
  for (const auto& p : pieces) {
    std::snprintf(buf, sizeof buf, "[(%g,%g,%g)-(%g,%g,%g)] ", p.first.x, p.first.y, p.first.z,
                  p.second.x, p.second.y, p.second.z);
    s += buf;
  }
  return s;
}

P3 mirrored(const P3& p) { return P3(p.x, p.y, -p.z); }

Pieces mirrored(const Pieces& pieces) {
  Pieces out;
  for (const auto& p : pieces) out.emplace_back(mirrored(p.first), mirrored(p.second));
  return out;
}

TEST_F(HLRemoverTest, CutsSegmentsIntoTheirVisibleAndHiddenPieces) {
  enum Scene { kSquare, kEdgeOn, kMesh };
  struct Case {
    const char* name;
    Scene scene;
    P3 a, b;
    Pieces visible, hidden;
  };
  const Case cases[] = {
      {"behind, across", kSquare, {-5, 5, 0}, {15, 5, 0},
       {{{-5, 5, 0}, {0, 5, 0}}, {{10, 5, 0}, {15, 5, 0}}}, {{{0, 5, 0}, {10, 5, 0}}}},
      {"behind, wholly", kSquare, {2, 3, 0}, {8, 3, 0}, {}, {{{2, 3, 0}, {8, 3, 0}}}},
      {"in the face's plane", kSquare, {-5, 5, 1}, {15, 5, 1}, {{{-5, 5, 1}, {15, 5, 1}}}, {}},
      {"in front", kSquare, {-5, 5, 2}, {15, 5, 2}, {{{-5, 5, 2}, {15, 5, 2}}}, {}},
      {"piercing the face", kSquare, {-5, 2, 0}, {15, 2, 2},
       {{{-5, 2, 0}, {0, 2, 0.5}}, {{5, 2, 1}, {15, 2, 2}}}, {{{0, 2, 0.5}, {5, 2, 1}}}},
      {"touching a corner only", kSquare, {5, 15, 0}, {15, 5, 0}, {{{5, 15, 0}, {15, 5, 0}}}, {}},
      {"overlapping by less than the tolerance", kSquare, {-20, 5, 0}, {1e-8, 5, 0},
       {{{-20, 5, 0}, {1e-8, 5, 0}}}, {}},
      {"under an outer edge of the face", kSquare, {0, 0, 0}, {10, 0, 0}, {}, {}},
      {"along an outer edge and beyond", kSquare, {-5, 0, 0}, {15, 0, 0},
       {{{-5, 0, 0}, {0, 0, 0}}, {{10, 0, 0}, {15, 0, 0}}}, {}},
      {"under the diagonal edge", kSquare, {0, 0, 0}, {10, 10, 0}, {}, {}},
      {"end-on behind", kSquare, {5, 5, 0}, {5, 5, 0.5}, {}, {}},
      // Wholly in front: the face is no candidate, the segment comes out as it is.
      {"end-on in front", kSquare, {5, 5, 3}, {5, 5, 2}, {{{5, 5, 3}, {5, 5, 2}}}, {}},
      // Through the face with its nearer end in front: a zero-length piece at its first point.
      {"end-on through the face", kSquare, {5, 5, 0}, {5, 5, 3}, {{{5, 5, 0}, {5, 5, 0}}}, {}},
      {"end-on beside", kSquare, {-1, 5, 0}, {-1, 5, 1}, {{{-1, 5, 0}, {-1, 5, 1}}}, {}},
      {"behind a face seen edge-on", kEdgeOn, {0, 5, 0}, {10, 5, 0}, {{{0, 5, 0}, {10, 5, 0}}},
       {}},
      {"behind a mesh", kMesh, {-5, 5, 0}, {15, 5, 0},
       {{{-5, 5, 0}, {0, 5, 0}}, {{10, 5, 0}, {15, 5, 0}}}, {{{0, 5, 0}, {10, 5, 0}}}},
  };
  for (const bool inverted : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inverted ? " (inverted)" : ""));
      const auto z = [&](const P3& p) { return inverted ? mirrored(p) : p; };
      node_->setZInverted(inverted);
      node_->setDrawHidden(true);
      node_->enable(true);
      const double s = inverted ? -1.0 : 1.0;
      switch (c.scene) {
        case kSquare:
          square(s * 1.0);
          break;
        case kEdgeOn:
          faces({{5, 0, -10 * s}, {5, 10, -10 * s}, {5, 5, 10 * s}}, {3, 0, 1, 2});
          break;
        case kMesh: {
          const P3 grid[4] = {{0, 0, s}, {10, 0, s}, {0, 10, s}, {10, 10, s}};
          const uint32_t flags = context_.traits_.data.drawFlags;
          context_.traits_.data.drawFlags = KvGiGeometrySimplifier::kDrawNoEdges;
          in().meshProc(2, 2, grid, nullptr, nullptr, nullptr);
          context_.traits_.data.drawFlags = flags;
          break;
        }
      }
      line(z(c.a), z(c.b));
      node_->process();
      uint32_t count = 0;
      KvSmartPtr<KvGiHLRemoverImpl::DataIterator> it = node_->results(&count);
      ASSERT_EQ(count, 1u);
      const KvGiHLRemoverImpl::Entry* e = it->next();
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(it->next(), nullptr);
      const Pieces visible = pairs(e->visible), hidden = pairs(e->points);
      const Pieces wantVisible = inverted ? mirrored(c.visible) : c.visible;
      const Pieces wantHidden = inverted ? mirrored(c.hidden) : c.hidden;
      EXPECT_TRUE(samePieces(visible, wantVisible)) << show(visible);
      EXPECT_TRUE(samePieces(hidden, wantHidden)) << show(hidden);
      node_->clearResults();
    }
  }
}

TEST_F(HLRemoverTest, WithoutHiddenOutputOnlyVisiblePiecesAreKept) {
  node_->enable(true);
  square(1.0);
  line({-5, 5, 0}, {15, 5, 0});
  line({0, 0, 0}, {10, 0, 0});
  node_->process();
  KvSmartPtr<KvGiHLRemoverImpl::DataIterator> it = node_->results(nullptr);
  const KvGiHLRemoverImpl::Entry* across = it->next();
  ASSERT_NE(across, nullptr);
  EXPECT_TRUE(samePieces(pairs(across->visible),
                         {{{-5, 5, 0}, {0, 5, 0}}, {{10, 5, 0}, {15, 5, 0}}}));
  EXPECT_TRUE(across->points.isEmpty());
  // Behind the face along its edge: hidden, so not visible, and no hidden output asked for.
  const KvGiHLRemoverImpl::Entry* edge = it->next();
  ASSERT_NE(edge, nullptr);
  EXPECT_TRUE(edge->visible.isEmpty());
  EXPECT_TRUE(edge->points.isEmpty());
}

TEST_F(HLRemoverTest, WithNoFacesEveryPolylineComesOutWholeInItsTraits) {
  Sink sink(context_);
  node_->outputSide().attachDestination(sink);
  node_->enable(true);
  setColor(0xC2000001);
  context_.traits_.data.lineWeight = 35;
  const P3 first[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  in().polylineProc(3, first, nullptr, nullptr, -1);
  setColor(0xC2000003);
  context_.traits_.data.lineWeight = 50;
  const P3 second[3] = {{5, 5, 5}, {6, 5, 5}, {6, 7, 5}};
  in().polylineProc(3, second, nullptr, nullptr, -1);
  EXPECT_TRUE(sink.out.empty()) << "nothing passes while the node collects";
  const int32_t flushesBefore = context_.flushes;
  node_->process();
  ASSERT_EQ(sink.out.size(), 4u);
  const std::vector<std::pair<P3, P3>> want = {
      {first[0], first[1]}, {first[1], first[2]}, {second[0], second[1]}, {second[1], second[2]}};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(sink.out[i].points.size(), 2u);
    EXPECT_EQ(sink.out[i].points[0], want[i].first);
    EXPECT_EQ(sink.out[i].points[1], want[i].second);
    EXPECT_EQ(sink.out[i].color, i < 2 ? 0xC2000001u : 0xC2000003u);
    EXPECT_EQ(sink.out[i].lineWeight, i < 2 ? 35 : 50);
    EXPECT_EQ(sink.out[i].marker, -1);
  }
  EXPECT_EQ(context_.flushes - flushesBefore, 2) << "one traits change per record";
  EXPECT_EQ(context_.traits_.data.fillType, 2);
  // Output clears the results; the next process has nothing.
  uint32_t count = 99;
  node_->results(&count);
  EXPECT_EQ(count, 0u);
  sink.out.clear();
  node_->process();
  EXPECT_TRUE(sink.out.empty());
}

TEST_F(HLRemoverTest, HiddenPiecesComeFirstInTheAdjustedColourAndTraitsAreShared) {
  Sink sink(context_);
  Callback callback;
  node_->outputSide().attachDestination(sink);
  node_->setHiddenTraitsCallback(&callback);
  node_->setDrawHidden(true);
  node_->enable(true);
  square(1.0);
  setColor(0xC2000001);
  line({-5, 5, 0}, {15, 5, 0});
  line({-5, 6, 0}, {15, 6, 0});
  setColor(0xC2000002);
  line({-5, 7, 0}, {15, 7, 0});
  EXPECT_EQ(node_->traitsRecordCount(), 2u);
  EXPECT_EQ(callback.adjusted, 3) << "once for every record looked up";
  const int32_t flushesBefore = context_.flushes;
  node_->process();
  EXPECT_EQ(callback.log, "<>");
  // Three hidden pieces, then two visible pieces per line.
  ASSERT_EQ(sink.out.size(), 9u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sink.out[i].color, 0xC2000005u);
    EXPECT_NEAR(sink.out[i].points[0].x, 0.0, 1e-12);
    EXPECT_NEAR(sink.out[i].points[1].x, 10.0, 1e-12);
  }
  const uint32_t visibleColors[6] = {0xC2000001, 0xC2000001, 0xC2000001,
                                     0xC2000001, 0xC2000002, 0xC2000002};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(sink.out[3 + i].color, visibleColors[i]) << i;
  // Hidden pass: two records; visible pass: two records.
  EXPECT_EQ(context_.flushes - flushesBefore, 4);
}

TEST_F(HLRemoverTest, KeysGroupEntriesAndResultsCanBeReadAndCleared) {
  node_->enable(true);
  KvArray<uint32_t> one;
  one.pushBack(1);
  KvArray<uint32_t> two;
  two.pushBack(2);
  two.pushBack(7);
  node_->setGroupKey(one);
  line({0, 0, 0}, {1, 0, 0});
  line({0, 1, 0}, {1, 1, 0});
  node_->setGroupKey(KvArray<uint32_t>());
  line({0, 2, 0}, {1, 2, 0});
  node_->setGroupKey(two);
  line({0, 3, 0}, {1, 3, 0});
  node_->setGroupKey(KvArray<uint32_t>());
  node_->process();
  uint32_t count = 0;
  KvSmartPtr<KvGiHLRemoverImpl::DataIterator> it = node_->results(&count);
  ASSERT_EQ(count, 4u);
  const std::vector<KvArray<uint32_t>> keys = {one, one, one, two};
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < 4; ++i) {
      const KvGiHLRemoverImpl::Entry* e = it->next();
      ASSERT_NE(e, nullptr);
      KvArray<uint32_t> key;
      it->groupKey(key);
      EXPECT_TRUE(key == keys[i]) << "entry " << i;
      EXPECT_TRUE(node_->groupKey() == keys[i]);
      ASSERT_EQ(e->visible.length(), 2);
      EXPECT_EQ(e->visible[0].y, double(i));
    }
    EXPECT_EQ(it->next(), nullptr);
    it->rewind();
  }
  const size_t records = node_->traitsRecordCount();
  node_->clearResults();
  EXPECT_EQ(it->next(), nullptr) << "a cleared remover has nothing to read";
  node_->results(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(node_->traitsRecordCount(), records);
}

TEST_F(HLRemoverTest, ADisabledNodeIsTransparentAndProcessesNothing) {
  Sink sink(context_);
  node_->outputSide().attachDestination(sink);
  line({0, 0, 0}, {1, 0, 0});
  ASSERT_EQ(sink.out.size(), 1u);
  node_->process();
  EXPECT_EQ(sink.out.size(), 1u);
  node_->enable(true);
  line({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(sink.out.size(), 1u);
  node_->enable(false);
  line({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(sink.out.size(), 2u);
}

TEST_F(HLRemoverTest, IsMadeThroughItsRegisteredClass) {
  kvgiInstallHiddenLineRemover();
  KvRxClass* c = KvGiHLRemover::staticClass();
  ASSERT_NE(c, nullptr);
  KvRxObjectPtr made = c->newInstance();
  KvSmartPtr<KvGiHLRemover> remover = KvGiHLRemover::cast(made.get());
  ASSERT_TRUE(remover);
  EXPECT_NE(dynamic_cast<KvGiHLRemoverImpl*>(remover.get()), nullptr);
}

// Brute force: a point is hidden when a triangle, seen along z, covers it and lies nearer. Near
// an edge of a covering triangle or near its depth the answer is left open.
enum class Truth { kVisible, kHidden, kOpen };

Truth bruteForce(const P3& x, const std::vector<std::array<P3, 3>>& tris, bool inverted) {
  const double eps = 1e-6;
  bool hidden = false, open = false;
  for (const auto& t : tris) {
    const double ax = t[0].x, ay = t[0].y;
    const double e1x = t[1].x - ax, e1y = t[1].y - ay, e2x = t[2].x - ax, e2y = t[2].y - ay;
    const double det = e1x * e2y - e1y * e2x;
    if (std::fabs(det) < 1e-6) continue;
    const double px = x.x - ax, py = x.y - ay;
    const double u = (px * e2y - py * e2x) / det;
    const double v = (e1x * py - e1y * px) / det;
    const double w = 1.0 - u - v;
    const double m = std::min({u, v, w});
    if (m < -eps) continue;
    const double depth = t[0].z + u * (t[1].z - t[0].z) + v * (t[2].z - t[0].z);
    const double ahead = inverted ? x.z - depth : depth - x.z;
    if (ahead < -eps) continue;
    if (m < eps || ahead < eps) {
      open = true;
      continue;
    }
    hidden = true;
  }
  if (hidden) return Truth::kHidden;
  return open ? Truth::kOpen : Truth::kVisible;
}

bool inPieces(const KvArray<P3>& pieces, const P3& p, const P3& q, double u) {
  const KvGeVector3d d = q - p;
  const double len2 = d.dotProduct(d);
  for (int32_t i = 0; i + 1 < pieces.length(); i += 2) {
    const double a = (pieces[i] - p).dotProduct(d) / len2;
    const double b = (pieces[i + 1] - p).dotProduct(d) / len2;
    if (u >= std::min(a, b) - 1e-9 && u <= std::max(a, b) + 1e-9) return true;
  }
  return false;
}

TEST_F(HLRemoverTest, RandomScenesAgreeWithABruteForceVisibilityTest) {
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> xy(0.0, 10.0), z(0.0, 10.0), wide(-2.0, 12.0);
  int checked = 0;
  for (int scene = 0; scene < 12; ++scene) {
    const bool inverted = scene % 2 == 1;
    const double s = inverted ? -1.0 : 1.0;
    std::vector<std::array<P3, 3>> tris;
    std::vector<P3> vertices;
    std::vector<int32_t> faceList;
    const int n = 1 + scene * 3;
    for (int i = 0; i < n; ++i) {
      std::array<P3, 3> t;
      for (P3& p : t) p = P3(xy(rng), xy(rng), s * z(rng));
      tris.push_back(t);
      faceList.push_back(3);
      for (const P3& p : t) {
        faceList.push_back(int32_t(vertices.size()));
        vertices.push_back(p);
      }
    }
    node_->setZInverted(inverted);
    node_->setDrawHidden(true);
    node_->enable(true);
    faces(vertices, faceList);
    std::vector<std::pair<P3, P3>> segments;
    for (int i = 0; i < 25; ++i) {
      segments.emplace_back(P3(wide(rng), wide(rng), s * z(rng)),
                            P3(wide(rng), wide(rng), s * z(rng)));
      line(segments.back().first, segments.back().second);
    }
    node_->process();
    KvSmartPtr<KvGiHLRemoverImpl::DataIterator> it = node_->results(nullptr);
    for (const auto& [p, q] : segments) {
      const KvGiHLRemoverImpl::Entry* e = it->next();
      ASSERT_NE(e, nullptr);
      for (int k = 0; k < 200; ++k) {
        const double u = (k + 0.5) / 200.0;
        const P3 x = p + (q - p) * u;
        const Truth truth = bruteForce(x, tris, inverted);
        if (truth == Truth::kOpen) continue;
        const bool visible = inPieces(e->visible, p, q, u);
        const bool hidden = inPieces(e->points, p, q, u);
        ASSERT_NE(visible, hidden) << "scene " << scene << " u " << u;
        ASSERT_EQ(hidden, truth == Truth::kHidden) << "scene " << scene << " u " << u;
        ++checked;
      }
    }
    node_->clearResults();
  }
  EXPECT_GT(checked, 40000);
}

}  // namespace kvgihlremovertest
