// Real entities drawn through the base vectorizer into a rectangle-intersection detector and a
// selector: exactly the entities touching the rectangle are reported, each once, and once a
// block reference is decided the vectorizer draws nothing more of it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "KvGiBaseVectorizer.h"
#include "KvGiCommonDraw.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDbDrawingFixture.h"
#include "KvGiDrawable.h"
#include "KvGiDrawableDesc.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiRectIntersDetectorImpl.h"
#include "KvGiSelectionReactor.h"
#include "KvGiSelectorImpl.h"

namespace kvgirectselectiondrawingtest {
namespace {

// Against the rectangle (0,0)-(10,10): a LINE inside, a LINE beside it, a CIRCLE crossing its
// right edge, and an ARC whose sweep stays clear of it although its circle crosses it.
const std::string kDrawing = kvgiR12Drawing(
    "0\nLINE\n8\n0\n10\n2\n20\n2\n30\n0\n11\n8\n21\n3\n31\n0\n"
    "0\nLINE\n8\n0\n10\n20\n20\n2\n30\n0\n11\n30\n21\n3\n31\n0\n"
    "0\nCIRCLE\n8\n0\n10\n12\n20\n5\n30\n0\n40\n3\n"
    "0\nARC\n8\n0\n10\n12\n20\n5\n30\n0\n40\n3\n50\n-60\n51\n60\n");

class Reactor : public KvGiSelectionReactor {
 public:
  bool selected(const KvGiDrawableDesc& desc) override {
    reported.push_back(desc.drawable);
    return true;
  }
  std::vector<const KvGiDrawable*> reported;
};

// Between the vectorizer and the detector: counts the lines that reach the detector.
class Counter : public KvGiEmptyGeometry {
 public:
  explicit Counter(KvGiConveyorEntryPoint& next) : next_(next) {}
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t marker) override {
    ++polylines;
    next_.destination().polylineProc(count, points, normal, extrusion, marker);
  }
  void circleProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                  const KvGeVector3d* extrusion) override {
    next_.destination().circleProc(center, radius, normal, extrusion);
  }
  void circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& start, double sweep, int32_t arcType,
                   const KvGeVector3d* extrusion) override {
    next_.destination().circArcProc(center, radius, normal, start, sweep, arcType, extrusion);
  }
  int polylines = 0;

 private:
  KvGiConveyorEntryPoint& next_;
};

class RectSelectionDrawingTest : public KvGiDbPipelineFixture {};

// The vectorizer's output through a line counter into a detector over (0,0)-(10,10) and a
// selector behind it, for the life of the object; drawing is begun and ended with it.
struct SelectionChain {
  explicit SelectionChain(KvGiBaseVectorizer& v) : vectorizer(v), counter(entry) {
    detector->setRectangle(KvArray<KvGePoint2d>{{0, 0}, {10, 10}}, false, 0, false, 0);
    detector->inputSide().attachSource(entry);
    detector->outputSide().attachDestination(*selector);
    vectorizer.outputFace().attachDestination(counter);
    selector->setSelectionReactor(&reactor);
    vectorizer.beginDrawing();
    detector->setDrawContext(&vectorizer);
    selector->setDrawContext(&vectorizer);
  }
  ~SelectionChain() {
    vectorizer.endDrawing();
    detector->inputSide().detachSource(entry);
    detector->setDrawContext(nullptr);
    selector->setDrawContext(nullptr);
  }
  KvGiBaseVectorizer& vectorizer;
  const KvSmartPtr<KvGiRectIntersDetectorImpl> detector =
      KvRxObjectImpl<KvGiRectIntersDetectorImpl>::createObject();
  const KvSmartPtr<KvGiSelectorImpl> selector = KvRxObjectImpl<KvGiSelectorImpl>::createObject();
  KvGiConveyorEntryPoint entry;
  Counter counter;
  Reactor reactor;
};

TEST_F(RectSelectionDrawingTest, ExactlyTheEntitiesTouchingTheRectangleAreReportedOnce) {
  const KvSmartPtr<KvDbDatabase> db = read(kDrawing);
  const auto entities = modelSpace(db.get());
  ASSERT_EQ(entities.size(), 4u);
  KvGiDbDrawingSession<> session(db.get());
  KvGiBaseVectorizer& v = session.vectorizer;
  std::vector<const KvGiDrawable*> reported;
  {
    SelectionChain chain(v);
    chain.detector->setDeviation(kvgiUniformDeviations(0.01));
    for (const auto& entity : entities)
      v.drawNested(entity.get());
    reported = chain.reactor.reported;
  }
  const std::vector<const KvGiDrawable*> expected = {entities[0].get(), entities[2].get()};
  EXPECT_EQ(reported, expected);
}

// A drawable of ten lines, and one nested in it drawn after them.
class TenLines : public KvStaticRxObject<KvGiDrawable> {
 public:
  TenLines(double y, const KvGiDrawable* nested) : y_(y), nested_(nested) {}
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    for (int i = 0; i < 10; ++i) {
      const KvGePoint3d line[2] = {{1.0 + i * 0.5, y_, 0}, {1.5 + i * 0.5, y_, 0}};
      w->worldGeometry().emitPolyline(2, line, nullptr, -1);
    }
    if (nested_) w->worldGeometry().drawNested(nested_);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  double y_;
  const KvGiDrawable* nested_;
};

// Once the selector decides a drawable, the vectorizer draws nothing more of it: neither its own
// further primitives nor the drawables nested in it.
TEST_F(RectSelectionDrawingTest, TheVectorizerDrawsNothingMoreOfADecidedDrawable) {
  KvGiBaseVectorizer v;
  SelectionChain chain(v);
  const TenLines outsideNested(50, nullptr);
  const TenLines inside(5, &outsideNested);
  const TenLines outside(50, &outsideNested);
  v.drawNested(&inside);
  EXPECT_EQ(chain.counter.polylines, 1) << "the first line decides it";
  chain.counter.polylines = 0;
  v.drawNested(&outside);
  EXPECT_EQ(chain.counter.polylines, 20) << "an undecided drawable draws whole, nested ones too";
  EXPECT_EQ(chain.reactor.reported, std::vector<const KvGiDrawable*>{&inside});
}

}  // namespace
}  // namespace kvgirectselectiondrawingtest
