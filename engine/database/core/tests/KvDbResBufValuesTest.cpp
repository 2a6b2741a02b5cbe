#include "KvDbResBufValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KvDbDimVarSet.h"
#include "KvDbTestObjects.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbresbufvaluestest {

namespace {

class ResBufValues : public KvDbObjectModel {
 protected:
  void SetUp() override {
    KvDbObjectModel::SetUp();
    KvResBuf::registerClass();
  }
  void TearDown() override {
    KvResBuf::unregisterClass();
    KvDbObjectModel::TearDown();
  }
};

KvCmColor indexColor(int16_t index) {
  KvCmColor c;
  c.setIndexColor(index);
  return c;
}

KvCmColor namedTrueColor() {
  KvCmColor c;
  c.assignRgb(12, 34, 56);
  c.assignNames(KvString(u"Sea"), KvString(u"Book"));
  return c;
}

KvResBufPtr colorBuffer(const KvCmColor& color) {
  const KvResBufPtr b = KvResBuf::create(KvResBufCode::kColor);
  b->storeColor(color);
  return b;
}

}  // namespace

TEST_F(ResBufValues, ColorsFromIndexesAndWholeColours) {
  const struct {
    const char* what;
    std::function<KvResBufPtr()> buffer;
    KvCmColor expected;
  } cases[] = {
      {"16-bit index", [] { return KvResBuf::createWithInt16(70, 5); }, indexColor(5)},
      {"result-type 16-bit", [] { return KvResBuf::createWithInt16(KvResBufCode::kInt16, 1); },
       indexColor(1)},
      {"32-bit index", [] { return KvResBuf::newWithInt32(90, 200); }, indexColor(200)},
      {"by layer", [] { return KvResBuf::createWithInt16(70, 256); }, indexColor(256)},
      {"none", [] { return KvResBuf::createWithInt16(70, 257); }, indexColor(257)},
      {"past none", [] { return KvResBuf::createWithInt16(70, 258); }, indexColor(0)},
      {"300", [] { return KvResBuf::createWithInt16(70, 300); }, indexColor(0)},
      {"negative", [] { return KvResBuf::createWithInt16(70, -1); }, indexColor(0)},
      // 32-bit values are read as 16 bits: 65541 is 5 in its low half.
      {"32-bit read as 16", [] { return KvResBuf::newWithInt32(90, 65541); }, indexColor(5)},
      {"whole colour", [] { return colorBuffer(namedTrueColor()); }, namedTrueColor()},
  };
  for (const auto& c : cases) {
    const KvResBufPtr b = c.buffer();
    const KvCmColor color = kvdbColorOfResBuf(b.get());
    EXPECT_EQ(color, c.expected) << c.what;
    EXPECT_EQ(color.colorNameValue(), c.expected.colorNameValue()) << c.what;
  }
}

TEST_F(ResBufValues, OtherKindsAreRefused) {
  const struct {
    const char* what;
    std::function<KvResult()> read;
    KvResult expected;
  } cases[] = {
      {"colour of a real",
       [] {
         return errorRaisedBy([] { kvdbColorOfResBuf(KvResBuf::createWithReal(40, 1).get()); });
       },
       eInvalidResBuf},
      {"colour of a text",
       [] {
         return errorRaisedBy(
             [] { kvdbColorOfResBuf(KvResBuf::createWithString(1, KvString(u"1")).get()); });
       },
       eInvalidResBuf},
      {"colour of null", [] { return errorRaisedBy([] { kvdbColorOfResBuf(nullptr); }); },
       eNullObjectPointer},
      {"string of an integer",
       [] {
         return errorRaisedBy([] { kvdbStringOfResBuf(KvResBuf::createWithInt16(70, 1).get()); });
       },
       eInvalidResBuf},
      {"string of null", [] { return errorRaisedBy([] { kvdbStringOfResBuf(nullptr); }); },
       eNullObjectPointer},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.read(), c.expected) << c.what;
  EXPECT_EQ(kvdbStringOfResBuf(KvResBuf::createWithString(1, KvString(u"mm")).get()),
            KvString(u"mm"));
  EXPECT_EQ(kvdbStringOfResBuf(KvResBuf::createWithString(KvResBufCode::kString, u"").get()),
            KvString());
}

// The dimension-variable overrides store the four colours and two texts they are given by group
// code, whole colours included.
TEST_F(ResBufValues, DimensionOverridesTakeColoursAndTexts) {
  const KvResBufPtr sea = colorBuffer(namedTrueColor());
  const KvResBufPtr index = KvResBuf::createWithInt16(70, 3);
  const KvResBufPtr text = KvResBuf::createWithString(1, KvString(u"<> mm"));
  KvDbDimVarSet set;
  set.setByGroupCode(176, sea.get(), nullptr);
  set.setByGroupCode(177, index.get(), nullptr);
  set.setByGroupCode(178, sea.get(), nullptr);
  set.setByGroupCode(70, index.get(), nullptr);
  set.setByGroupCode(3, text.get(), nullptr);
  set.setByGroupCode(4, text.get(), nullptr);
  EXPECT_EQ(set.dimclrd, namedTrueColor());
  EXPECT_EQ(set.dimclre, indexColor(3));
  EXPECT_EQ(set.dimclrt, namedTrueColor());
  EXPECT_EQ(set.dimtfillclr, indexColor(3));
  EXPECT_EQ(set.dimpost, KvString(u"<> mm"));
  EXPECT_EQ(set.dimapost, KvString(u"<> mm"));
  // A text where a colour belongs leaves the colour as it was.
  EXPECT_EQ(errorRaisedBy([&] { set.setByGroupCode(176, text.get(), nullptr); }), eInvalidResBuf);
  EXPECT_EQ(set.dimclrd, namedTrueColor());
}

}  // namespace kvdbresbufvaluestest
