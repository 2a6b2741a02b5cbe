// Which inputs the component stages take for incomplete sheets: only open sheets that the run
// allows, never a closed solid, whatever lamina edges it carries.
#include <gtest/gtest.h>

#include <vector>

#include "KvMdBooleanBodyModifier.h"
#include "KvMdSplitPairFixture.h"
#include "KvMdTopology.h"

namespace kvmdincompleteinputtest {
namespace {

using kvmdtest::PolygonFace;

// The unit cube [x0, x0 + 1] x [0, 1]^2; with a point edge, the corner (x0 + 1, 1, 1) of its top
// face is given twice, so that face's loop runs through a zero-length edge that no other face
// uses: a lamina edge on a degenerate curve, which leaves the cube closed.
std::vector<PolygonFace> cube(double x0, bool pointEdge, bool open) {
  std::vector<PolygonFace> faces =
      kvmdtest::boxPolygonFaces(KvGePoint3d(x0, 0, 0), KvGePoint3d(x0 + 1, 1, 1));
  if (pointEdge) {
    std::vector<KvGePoint3d>& top = faces[5].loops[0];
    for (size_t k = 0; k < top.size(); ++k)
      if (top[k] == KvGePoint3d(x0 + 1, 1, 1)) {
        top.insert(top.begin() + long(k), top[k]);
        break;
      }
  }
  if (open) faces.erase(faces.begin());
  return faces;
}

TEST(KvMdIncompleteInput, OnlyAnOpenSheetIsTakenForAnIncompleteInput) {
  struct InputCase {
    const char* name;
    bool pointEdge;
    bool open;
    bool incomplete;
  };
  const std::vector<InputCase> cases = {
      {"closed cube", false, false, false},
      {"closed cube with a point edge", true, false, false},
      {"open box", false, true, true},
      {"open box with a point edge", true, true, true},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    KvMdBooleanSettings settings;
    settings.setAllowIncomplete(true);
    kvmdsplitpair::SplitPair pair(cube(0, c.pointEdge, c.open), cube(3, false, false), settings,
                                  false);
    KvMdBody& body = pair.body(0);
    ASSERT_EQ(body.getLaminaEdges().isEmpty(), !c.pointEdge && !c.open);
    ASSERT_EQ(body.bodyType(), c.open ? 2 : 1);
    // The solid mode reads both inputs as solids.
    for (int b = 0; b < 2; ++b)
      pair.body(b).bodyTypeCache = 1;
    EXPECT_EQ(pair.modifier(0).isIncompleteInput(), c.incomplete);
  }
}

}  // namespace
}  // namespace kvmdincompleteinputtest
