#include "KvMdNonManifoldCopairs.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "KvArray.h"
#include "KvMdCheckingServices.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

class KvMdNonManifoldCopairsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvmdInstallCheckingServices();
    body = kvmdtest::makeBoxesSharingEdge(true);
    for (KvMdEdge* candidate : body->collectEdges())
      if (candidate->copairs.length() == 2) edge = candidate;
    ASSERT_NE(edge, nullptr);
    // Each cube's copair, as the fixture made it: slot 0 runs with the edge, slot 1 against.
    for (int32_t p = 0; p < 2; ++p)
      for (int32_t s = 0; s < 2; ++s) {
        ASSERT_NE(edge->copairs[p][s], nullptr);
        cube[p][s] = edge->copairs[p][s];
      }
    ASSERT_NE(cube[0][0]->owningShell(), cube[1][0]->owningShell());
  }

  // The shells of the two faces each copair joins, as pairs of cube numbers.
  std::vector<std::pair<int, int>> cubesPaired() const {
    std::vector<std::pair<int, int>> result;
    const KvMdShell* first = cube[0][0]->owningShell();
    for (const KvMdCopair& pair : edge->copairs) {
      const int a = pair[0] ? (pair[0]->owningShell() == first ? 0 : 1) : -1;
      const int b = pair[1] ? (pair[1]->owningShell() == first ? 0 : 1) : -1;
      result.emplace_back(a, b);
    }
    return result;
  }

  std::set<KvMdCoedge*> listedCoedges() const {
    std::set<KvMdCoedge*> result;
    for (const KvMdCopair& pair : edge->copairs)
      for (int32_t s = 0; s < 2; ++s)
        if (pair[s]) result.insert(pair[s]);
    return result;
  }

  std::unique_ptr<KvMdBody> body;
  KvMdEdge* edge = nullptr;
  KvMdCoedge* cube[2][2] = {};
};

// The four faces around the shared edge are two wedges of material, one per cube: whatever
// pairs the edge starts with, each cube's two faces end up in one copair, slots kept.
TEST_F(KvMdNonManifoldCopairsTest, FourFacesRoundOneEdgePairUpByTheirWedgesOfMaterial) {
  struct Case {
    const char* name;
    int first[2][2];  // {cube, slot} for slot 0 and slot 1 of the first pair
    int second[2][2];
  };
  const Case cases[] = {
      {"as made", {{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}},
      {"crossed", {{0, 0}, {1, 1}}, {{1, 0}, {0, 1}}},
      {"crossed, second cube first", {{1, 0}, {0, 1}}, {{0, 0}, {1, 1}}},
      {"cubes swapped", {{1, 0}, {1, 1}}, {{0, 0}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvMdCopair a, b;
    for (int s = 0; s < 2; ++s) {
      a[s] = cube[c.first[s][0]][c.first[s][1]];
      b[s] = cube[c.second[s][0]][c.second[s][1]];
    }
    edge->copairs = KvArray<KvMdCopair>{a, b};
    kvmdOrderNonManifoldCopairs(KvArray<KvMdEdge*>{edge}, KvGeTolerance{1e-10, 1e-10}, false);
    ASSERT_EQ(edge->copairs.length(), 2);
    const auto paired = cubesPaired();
    EXPECT_EQ(paired[0].first, paired[0].second);
    EXPECT_EQ(paired[1].first, paired[1].second);
    EXPECT_NE(paired[0].first, paired[1].first);
    // Slots follow the coedges' own slots: each copair still has a coedge along the edge and
    // one against it.
    for (const KvMdCopair& pair : edge->copairs) {
      EXPECT_TRUE(pair[0] == cube[0][0] || pair[0] == cube[1][0]);
      EXPECT_TRUE(pair[1] == cube[0][1] || pair[1] == cube[1][1]);
    }
    // A second run finds the order it made.
    const KvArray<KvMdCopair> once = edge->copairs;
    kvmdOrderNonManifoldCopairs(KvArray<KvMdEdge*>{edge}, KvGeTolerance{1e-10, 1e-10}, false);
    EXPECT_EQ(edge->copairs, once);
  }
}

TEST_F(KvMdNonManifoldCopairsTest, AnEdgeWithAFaceThePlaneCannotCutIsLeftAsItIs) {
  const KvArray<KvMdCopair> crossed{KvMdCopair{{cube[0][0], cube[1][1]}},
                                    KvMdCopair{{cube[1][0], cube[0][1]}}};
  edge->copairs = crossed;
  KvMdFace* face = cube[1][1]->owningFace();
  KvGeSurface* surface = face->surface;
  face->surface = nullptr;
  kvmdOrderNonManifoldCopairs(KvArray<KvMdEdge*>{edge}, KvGeTolerance{1e-10, 1e-10}, false);
  face->surface = surface;
  EXPECT_EQ(edge->copairs, crossed);
}

TEST_F(KvMdNonManifoldCopairsTest, AnOddCoedgeKeepsAPairOfItsOwnOnTheEdge) {
  edge->copairs =
      KvArray<KvMdCopair>{KvMdCopair{{cube[0][0], cube[1][1]}}, KvMdCopair{{cube[1][0], nullptr}}};
  kvmdOrderNonManifoldCopairs(KvArray<KvMdEdge*>{edge}, KvGeTolerance{1e-10, 1e-10}, false);
  EXPECT_EQ(listedCoedges(), (std::set<KvMdCoedge*>{cube[0][0], cube[1][1], cube[1][0]}));
  ASSERT_EQ(edge->copairs.length(), 2);
  int singles = 0;
  for (const KvMdCopair& pair : edge->copairs)
    singles += (pair[0] == nullptr) != (pair[1] == nullptr);
  EXPECT_EQ(singles, 1);
}

// With pairing, a face that holds coedges of the edge in both slots (here the second cube's
// coedge against the edge is made to belong to the first cube's face along the edge, as a
// face that runs along the edge on both of its sides would) gets a copair of its own before
// the angular neighbours pair up; without it the angular order alone decides.
TEST_F(KvMdNonManifoldCopairsTest, WithPairingAFaceUsingTheEdgeTwiceIsPairedWithItselfFirst) {
  KvMdLoop* ownLoop = cube[1][1]->loop;
  cube[1][1]->loop = cube[0][0]->loop;
  const KvArray<KvMdCopair> given{KvMdCopair{{cube[0][0], cube[0][1]}},
                                  KvMdCopair{{cube[1][0], cube[1][1]}}};
  struct Case {
    bool pairing;
    KvArray<KvMdCopair> expected;
  };
  const Case cases[] = {
      {true, {KvMdCopair{{cube[0][0], cube[1][1]}}, KvMdCopair{{cube[1][0], cube[0][1]}}}},
      {false, given},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pairing ? "pairing" : "angular order only");
    edge->copairs = given;
    kvmdOrderNonManifoldCopairs(KvArray<KvMdEdge*>{edge}, KvGeTolerance{1e-10, 1e-10}, c.pairing);
    EXPECT_EQ(edge->copairs, c.expected);
  }
  cube[1][1]->loop = ownLoop;
}

}  // namespace
