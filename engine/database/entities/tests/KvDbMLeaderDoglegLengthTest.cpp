// The dogleg length a multileader answers, at the style's scale: the first root's, or the
// entity's own without roots.
#include <gtest/gtest.h>

#include <cmath>

#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderTestSupport.h"
#include "KvError.h"

namespace kvdbmleaderdogleglengthtest {

namespace {

using MLeaderDoglegLengthTest = KvDbEntitiesTest;

}  // namespace

TEST_F(MLeaderDoglegLengthTest, TheDoglegLengthIsTheFirstRootsAtTheContentScale) {
  const struct Case {
    const char* name;
    bool roots;
    double contentScale;
    double scaleFactor;
    int16_t attachmentDirection;
    double expected;
  } kCases[] = {
      {"a root at scale 1", true, 1.0, 1.0, 0, 6.0},
      {"a root at scale 2", true, 2.0, 1.0, 0, 3.0},
      {"a root at scale 0 keeps its length", true, 0.0, 1.0, 0, 6.0},
      {"vertical text has none", true, 2.0, 1.0, 1, 0.0},
      {"no roots: the entity's at its scale", false, 1.0, 4.0, 0, 2.5},
      {"no roots at scale 0", false, 1.0, 0.0, 0, 10.0},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->doglegLength = 10.0;
    impl->scaleFactor = k.scaleFactor;
    impl->textAttachmentDirection = k.attachmentDirection;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.contentScale = k.contentScale;
    if (k.roots) {
      MLeaderRoot second;
      second.rootIndex = 9;
      second.doglegLength = 1.0;
      MLeaderRoot first;
      first.rootIndex = 4;
      first.doglegLength = 6.0;
      c.appendRoot(first);
      c.appendRoot(second);
    }
    const double length = m->doglegLength();
    EXPECT_TRUE(std::isfinite(length));
    EXPECT_DOUBLE_EQ(length, k.expected);
    if (!k.roots) continue;
    EXPECT_DOUBLE_EQ(m->doglegLength(4), k.expected);
    try {
      m->doglegLength(5);
      ADD_FAILURE() << "no root has index 5";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex);
    }
  }
}

}  // namespace kvdbmleaderdogleglengthtest
