// Sheets intersected without regularization keep where they merely touch: a line where they
// cross, a point where only corners meet, the overlap where they lie on one plane; no vertex of
// the result keeps a link to an edge the result has let go, which the storage releases.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBoolean.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvRxRuntime.h"

namespace kvmdtouchingsheetstest {
namespace {

class TouchingSheetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

 private:
  KvFakeSystemServices services_;
};

std::unique_ptr<KvMdBody> tsRectangle(const KvGePoint3d& lo, const KvGePoint3d& hi,
                                      const KvGeVector3d& normal) {
  return kvmdtest::makePlanarBody({{kvmdtest::axisRectangle(lo, hi, normal)}});
}

TEST_F(TouchingSheetsTest, WhereSheetsMerelyTouchIsKeptSoundly) {
  const KvGeVector3d up(0, 0, 1), alongX(1, 0, 0);
  const struct {
    const char* what;
    KvGePoint3d bLo, bHi;
    KvGeVector3d bNormal;
    int32_t faces, freeEdges, freeVertices;
    double area;
  } cases[] = {
      {"crossing along a line", {1, 0, -1}, {1, 2, 1}, alongX, 0, 1, 0, 0},
      {"standing on a line", {1, 0, 0}, {1, 2, 1}, alongX, 0, 1, 0, 0},
      {"corners meeting", {2, 2, 0}, {2, 3, 1}, alongX, 0, 0, 1, 0},
      {"overlapping on one plane", {1, 1, 0}, {3, 3, 0}, up, 1, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanOnSheets).setOperation(2).setNonRegularized(true);
    // The output validation takes wire and point complexes for faults of a solid; the callers
    // that keep them switch it off.
    settings.setValidateOutput(false, nullptr);
    KvMdBoolean boolean(settings);
    boolean.setInputBody(0, tsRectangle({0, 0, 0}, {2, 2, 0}, up).release(), true);
    boolean.setInputBody(1, tsRectangle(c.bLo, c.bHi, c.bNormal).release(), true);
    ASSERT_EQ(int32_t(boolean.run()), 0);
    const std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->collectFaces().length(), c.faces);
    EXPECT_EQ(result->collectFreeEdges().length(), c.freeEdges);
    EXPECT_EQ(result->collectFreeVertices().length(), c.freeVertices);
    EXPECT_NEAR(kvmdtest::bodyArea(*result), c.area, 1e-9);
    std::set<const KvMdEdge*> edges;
    for (const KvMdEdge* edge : result->collectEdges())
      edges.insert(edge);
    for (const KvMdVertex* vertex : result->collectVertices())
      for (const KvMdEdge* edge : vertex->incidentEdges)
        EXPECT_EQ(edges.count(edge), 1u)
            << "a vertex at " << vertex->point.x << " " << vertex->point.y << " " << vertex->point.z
            << " links an edge outside the result";
  }
}

}  // namespace
}  // namespace kvmdtouchingsheetstest
