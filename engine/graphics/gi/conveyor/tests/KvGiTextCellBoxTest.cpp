#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KvGiConveyorClasses.h"
#include "KvGiConveyorEmbranchmentImpl.h"
#include "KvGiExtAccumImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiTextStyle.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxObject.h"

namespace kvgitextcellboxtest {
namespace {

using kvgi_pipeline_test::Context;
using kvgi_pipeline_test::Sink;

const double kCellNaN = std::numeric_limits<double>::quiet_NaN();

// An outline font with line offsets of its own, unlike the base font's -0.2 h and 1.2 h.
class CellMetricFont : public KvFont {
 public:
  bool isShxFont() const override { return false; }
  double underlinePosition(double h) const override { return -0.25 * h; }
  double overlinePosition(double h) const override { return 1.5 * h; }
};

// A font that keeps the base font's offsets.
class CellPlainFont : public KvFont {
 public:
  bool isShxFont() const override { return false; }
};

// Answers one measured box and end position for every text.
class CellMeasuredContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  void textBox(const KvGiTextStyle&, const KvChar*, int32_t, uint32_t, KvGePoint3d& mn,
               KvGePoint3d& mx, KvGePoint3d* end) override {
    mn = low;
    mx = high;
    if (end) *end = endPosition;
  }
  KvGePoint3d low, high, endPosition;
};

// Records which text operation arrived and the box it carried.
class CellTextSink : public Sink {
 public:
  struct Text {
    std::string kind;
    bool hasBox = false;
    KvGePoint3d box[2];
  };
  void textProc(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*) override {
    texts.push_back({"text", false, {}});
  }
  void textProc2(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*,
                 int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*,
                 const KvGePoint3d* extents) override {
    Text t{"text2", extents != nullptr, {}};
    if (extents) t.box[0] = extents[0], t.box[1] = extents[1];
    texts.push_back(t);
  }
  std::vector<Text> texts;
};

enum class CellFont { kMetric, kPlain, kNone };

// One text: its style, what the font measured, and the cell box expected in the text's own
// units, worked out by hand from the rule (x from 0 to the end, y between the font's underline
// and overline offsets at the text height, widened to the measured box) or the measured box
// where the rule does not apply.
struct CellCase {
  const char* name;
  bool shx;
  CellFont font;
  double height;
  KvGePoint3d low, high;
  double endX;
  KvGePoint3d expectLow, expectHigh;
};

const KvGePoint3d kCellLow(0.5, 0.1, 0.0), kCellHigh(4.5, 1.4, 0.3);

// clang-format off
const CellCase kCellCases[] = {
    {"OutlineFontTakesTheFullLine", false, CellFont::kMetric, 2.0, kCellLow, kCellHigh, 5.0,
     {0.0, -0.5, 0.0}, {5.0, 3.0, 0.3}},
    {"OtherHeightScalesTheLine", false, CellFont::kMetric, 3.0, kCellLow, kCellHigh, 6.0,
     {0.0, -0.75, 0.0}, {6.0, 4.5, 0.3}},
    {"BaseFontOffsets", false, CellFont::kPlain, 2.0, kCellLow, kCellHigh, 5.0,
     {0.0, -0.4, 0.0}, {5.0, 2.4, 0.3}},
    {"InkBeyondTheCellStaysCovered", false, CellFont::kMetric, 2.0, {-0.2, -0.9, 0.0},
     {5.5, 1.4, 0.3}, 5.0, {-0.2, -0.9, 0.0}, {5.5, 3.0, 0.3}},
    {"ShortAdvanceKeepsTheInkWidth", false, CellFont::kMetric, 3.0, kCellLow, kCellHigh, 2.0,
     {0.0, -0.75, 0.0}, {4.5, 4.5, 0.3}},
    {"BackwardAdvanceIsOrdered", false, CellFont::kMetric, 2.0, {-3.5, 0.1, 0.0},
     {-0.5, 1.4, 0.3}, -4.0, {-4.0, -0.5, 0.0}, {0.0, 3.0, 0.3}},
    {"ShxFontKeepsTheMeasuredBox", true, CellFont::kMetric, 2.0, kCellLow, kCellHigh, 5.0,
     kCellLow, kCellHigh},
    {"NoAdvanceKeepsTheMeasuredBox", false, CellFont::kMetric, 2.0, kCellLow, kCellHigh, 0.0,
     kCellLow, kCellHigh},
    {"AdvanceWithinTheToleranceKeepsTheMeasuredBox", false, CellFont::kMetric, 2.0, kCellLow,
     kCellHigh, 1e-11, kCellLow, kCellHigh},
    {"AdvanceJustPastTheToleranceIsTaken", false, CellFont::kMetric, 2.0, kCellLow, kCellHigh,
     1e-9, {0.0, -0.5, 0.0}, {4.5, 3.0, 0.3}},
    {"UnloadedFontKeepsTheMeasuredBox", false, CellFont::kNone, 2.0, kCellLow, kCellHigh, 5.0,
     kCellLow, kCellHigh},
    {"NonFiniteAdvanceKeepsTheMeasuredBox", false, CellFont::kMetric, 2.0, kCellLow, kCellHigh,
     kCellNaN, kCellLow, kCellHigh},
    {"NonFiniteHeightKeepsTheMeasuredBox", false, CellFont::kMetric,
     std::numeric_limits<double>::infinity(), kCellLow, kCellHigh, 5.0, kCellLow, kCellHigh},
};
// clang-format on

class TextCellBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    context_.drawContext_ = &measured_;
  }
  template <class Interface>
  KvSmartPtr<Interface> create() {
    return KvSmartPtr<Interface>::fromObject(Interface::staticClass()->newInstance().get());
  }
  KvGiTextStyle styleFor(const CellCase& c) {
    KvGiTextStyle style;
    style.assignShxFontFlag(c.shx);
    style.assignTextHeight(c.height);
    if (c.font == CellFont::kMetric)
      style.assignFont(KvRxObjectImpl<CellMetricFont>::createObject());
    else if (c.font == CellFont::kPlain)
      style.assignFont(KvRxObjectImpl<CellPlainFont>::createObject());
    else
      style.assignFont(KvSmartPtr<KvFont>());
    measured_.low = c.low;
    measured_.high = c.high;
    measured_.endPosition = KvGePoint3d(c.endX, 0.0, 0.0);
    return style;
  }

  kvgi_pipeline_test::Runtime runtime_;
  CellMeasuredContext measured_;
  Context context_;
};

void expectCellPoint(const KvGePoint3d& got, const KvGePoint3d& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-12) << what;
  EXPECT_NEAR(got.y, want.y, 1e-12) << what;
  EXPECT_NEAR(got.z, want.z, 1e-12) << what;
}

// The accumulator maps the box into the text's frame: a frame turned by a quarter turn and
// scaled, so that x and y of the box cannot be mistaken for each other.
TEST_F(TextCellBoxTest, AccumulatorTakesTheCellBoxOfEachText) {
  KvSmartPtr<KvGiExtAccum> acc = create<KvGiExtAccum>();
  acc->setDrawContext(&context_);
  const KvGePoint3d position(10.0, 20.0, 1.0);
  const KvGeVector3d u(0.0, 2.0, 0.0), v(-1.0, 0.0, 0.0);
  for (const CellCase& c : kCellCases) {
    SCOPED_TRACE(c.name);
    const KvGiTextStyle style = styleFor(c);
    acc->setExtents(KvGeExtents3d());
    acc->geometry().textProc(position, u, v, u"ABCD", 4, false, &style, nullptr);
    KvGeExtents3d got;
    ASSERT_TRUE(acc->getExtents(got));
    // Frame point (x, y) lands at position + x u + y v: x along +y twice, y along -x.
    const KvGePoint3d wantLow(position.x - c.expectHigh.y, position.y + 2.0 * c.expectLow.x,
                              position.z);
    const KvGePoint3d wantHigh(position.x - c.expectLow.y, position.y + 2.0 * c.expectHigh.x,
                               position.z);
    expectCellPoint(got.minPoint, wantLow, "minimum");
    expectCellPoint(got.maxPoint, wantHigh, "maximum");
  }
}

// A precomputed box is taken as it stands: the cell rule is for measured boxes only.
TEST_F(TextCellBoxTest, AccumulatorKeepsAPrecomputedBox) {
  KvSmartPtr<KvGiExtAccum> acc = create<KvGiExtAccum>();
  acc->setDrawContext(&context_);
  const KvGiTextStyle style = styleFor(kCellCases[0]);
  const KvGePoint3d given[2] = {{1.0, 1.0, 0.0}, {2.0, 1.5, 0.0}};
  acc->geometry().textProc2(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"AB", 2,
                            false, &style, nullptr, given);
  KvGeExtents3d got;
  ASSERT_TRUE(acc->getExtents(got));
  expectCellPoint(got.minPoint, given[0], "minimum");
  expectCellPoint(got.maxPoint, given[1], "maximum");
}

TEST_F(TextCellBoxTest, EmbranchmentHandsTheCellBoxToBothDestinations) {
  KvSmartPtr<KvGiConveyorEmbranchment> fork = create<KvGiConveyorEmbranchment>();
  fork->setDrawContext(&context_);
  KvGiConveyorEntryPoint entry;
  fork->inputSide().attachSource(entry);
  CellTextSink first, second;
  fork->outputSide().attachDestination(first);
  fork->secondOutput().attachDestination(second);
  for (const CellCase& c : kCellCases) {
    SCOPED_TRACE(c.name);
    const KvGiTextStyle style = styleFor(c);
    first.texts.clear();
    second.texts.clear();
    entry.destination().textProc(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                                 u"ABCD", 4, false, &style, nullptr);
    for (const CellTextSink* sink : {&first, &second}) {
      ASSERT_EQ(sink->texts.size(), 1u);
      const CellTextSink::Text& t = sink->texts[0];
      EXPECT_EQ(t.kind, "text2");
      ASSERT_TRUE(t.hasBox);
      expectCellPoint(t.box[0], c.expectLow, "minimum");
      expectCellPoint(t.box[1], c.expectHigh, "maximum");
    }
  }
}

// The degenerate test is made on the measured box: a text that measures nothing goes on
// unmeasured, even where the cell rule would give it a box.
TEST_F(TextCellBoxTest, EmbranchmentPassesAnUnmeasuredTextOn) {
  KvSmartPtr<KvGiConveyorEmbranchment> fork = create<KvGiConveyorEmbranchment>();
  fork->setDrawContext(&context_);
  KvGiConveyorEntryPoint entry;
  fork->inputSide().attachSource(entry);
  CellTextSink first, second;
  fork->outputSide().attachDestination(first);
  fork->secondOutput().attachDestination(second);
  CellCase flat = kCellCases[0];
  flat.low = flat.high = KvGePoint3d(1.0, 1.0, 0.0);
  const KvGiTextStyle style = styleFor(flat);
  entry.destination().textProc(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"AB",
                               2, false, &style, nullptr);
  for (const CellTextSink* sink : {&first, &second}) {
    ASSERT_EQ(sink->texts.size(), 1u);
    EXPECT_EQ(sink->texts[0].kind, "text");
  }
}

}  // namespace
}  // namespace kvgitextcellboxtest
