// libFuzzer target for the linetyper on lightweight polylines: a dash pattern (lengths, flags,
// scale: zero, negative, huge or not a number) applied to a polyline of line and arc segments
// with any widths, linetype generation, closure and transform must end, never crash and send on
// no more primitives than the applier's limits allow for its segments.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDrawable.h"
#include "KvGiLinetypeApplierImpl.h"
#include "KvGiLinetypeTraits.h"
#include "KvGiLinetyperImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiPolyline.h"

namespace kvgiwidelinetyperfuzz {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  double value() {
    const uint8_t kind = byte();
    const int16_t raw = int16_t(uint16_t(byte()) | uint16_t(byte()) << 8);
    switch (kind % 16) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return std::numeric_limits<double>::infinity();
      case 2:
        return 0.0;
      case 3:
        return double(raw) * 1e9;
      case 4:
        return double(raw) * 1e-12;
      case 5:
        return double(raw) < 0 ? -1e300 : 1e300;
      default:
        return double(raw) / 64.0;
    }
  }
  // A coordinate: finite, so that the pieces can be checked.
  double coordinate() {
    const double v = value();
    return std::isfinite(v) && std::fabs(v) < 1e6 ? v : 0.0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct Segment {
  bool arc = false;
  KvGePoint3d a, b;
  KvGeCircArc3d circle;
  double startWidth = 0.0, endWidth = 0.0;
};

class FuzzPolyline : public KvGiPolyline {
 public:
  std::vector<Segment> segments;
  bool closed = false, generation = false, vertexWidths = false;
  double constant = 0.0;
  int32_t vertexCount() const override {
    return int32_t(closed ? segments.size() : segments.size() + 1);
  }
  bool isClosedChain() const override { return closed; }
  KvGeVector3d normal() const override { return KvGeVector3d(0, 0, 1); }
  double thickness() const override { return 0.0; }
  double constantWidth() const override { return constant; }
  bool hasVertexWidths() const override { return vertexWidths; }
  bool hasLinetypeGeneration() const override { return generation; }
  double elevation() const override { return 0.0; }
  SegmentType segmentType(int32_t i) const override { return at(i).arc ? kArc : kLine; }
  void lineSegment3dAt(int32_t i, KvGeLineSeg3d& s) const override { s.set(at(i).a, at(i).b); }
  void lineSegment2dAt(int32_t, KvGeLineSeg2d&) const override {}
  void arcSegment3dAt(int32_t i, KvGeCircArc3d& arc) const override { arc = at(i).circle; }
  void arcSegment2dAt(int32_t, KvGeCircArc2d&) const override {}
  void point2dAt(int32_t, KvGePoint2d&) const override {}
  double bulgeAt(int32_t) const override { return 0.0; }
  void widthsAt(int32_t i, double& s, double& e) const override {
    s = at(i).startWidth;
    e = at(i).endWidth;
  }

 private:
  const Segment& at(int32_t i) const {
    if (i < 0 || size_t(i) >= segments.size()) throw KvError(eInvalidIndex);
    return segments[size_t(i)];
  }
};

class FuzzPattern : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  KvArray<KvGiLinetypeElement> elements;
  double length = 0.0;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    KvGiLinetypeTraits* linetype = KvGiLinetypeTraits::query(traits).get();
    if (!linetype) return 0;
    linetype->assignDashes(elements);
    linetype->assignPatternLength(length);
    return 0;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class FuzzRecords : public KvGiDummyContext<KvGiContext> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId) const override {
    return KvSmartPtr<KvGiDrawable>(record.get());
  }
  KvSmartPtr<FuzzPattern> record = KvRxObjectImpl<FuzzPattern>::createObject();
};

class Counter : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    ++primitives;
  }
  void polygonProc(int32_t count, const KvGePoint3d*, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    if (count < 3) {
      std::fprintf(stderr, "an outline of %d points\n", int(count));
      std::abort();
    }
    ++primitives;
  }
  void circArcProc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d&, double,
                   int32_t, const KvGeVector3d*) override {
    ++primitives;
  }
  void circleProc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d*) override {
    ++primitives;
  }
  void plineProc(const KvGiPolyline&, const KvGeMatrix3d*, uint32_t, uint32_t) override {
    ++primitives;
  }
  int64_t primitives = 0;
};

}  // namespace kvgiwidelinetyperfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgiwidelinetyperfuzz;
  static kvgi_pipeline_test::Runtime runtime;
  Reader in(data, size);
  KvStaticRxObject<FuzzRecords> records;
  const int32_t count = in.byte() % 12;
  for (int32_t i = 0; i < count; ++i) {
    KvGiLinetypeElement e;
    e.length = in.value();
    e.flags = uint16_t(in.byte() & 0x0F);
    e.shapeScale = in.value();
    records.record->elements.pushBack(e);
  }
  records.record->length = in.byte() & 1 ? in.value() : 0.0;
  const double scale = in.value();

  KvStaticRxObject<FuzzPolyline> polyline;
  const int32_t segments = 1 + in.byte() % 12;
  KvGePoint3d at(in.coordinate(), in.coordinate(), 0.0);
  for (int32_t i = 0; i < segments; ++i) {
    Segment s;
    s.arc = in.byte() & 1;
    s.startWidth = in.value();
    s.endWidth = in.byte() & 1 ? s.startWidth : in.value();
    if (s.arc) {
      const double radius = std::fabs(in.coordinate());
      const double start = std::fmod(in.coordinate(), 7.0), sweep = std::fmod(in.coordinate(), 7.0);
      s.circle = KvGeCircArc3d(at, KvGeVector3d(0, 0, in.byte() & 1 ? 1 : -1),
                               KvGeVector3d(1, 0, 0), radius, start, start + std::fabs(sweep));
      at = s.circle.evalPoint(s.circle.endAng());
    } else {
      s.a = at;
      at = KvGePoint3d(in.coordinate(), in.coordinate(), 0.0);
      s.b = at;
    }
    polyline.segments.push_back(s);
  }
  polyline.closed = in.byte() & 1;
  polyline.generation = in.byte() & 1;
  polyline.vertexWidths = in.byte() & 1;
  polyline.constant = in.byte() & 1 ? in.value() : 0.0;
  const uint8_t transformKind = in.byte() % 3;
  const KvGeMatrix3d transform = transformKind == 1
                                     ? KvGeMatrix3d::uniformScaleMatrix(2.5)
                                     : KvGeMatrix3d::scaleMatrix(KvGeScale3d(1.0, 3.0, 1.0));

  kvgi_pipeline_test::Context context;
  context.drawContext_ = &records;
  context.flags = in.byte() & 0xC0;
  KvRxObjectPtr made = KvGiLinetyper::staticClass()->newInstance();
  auto* node = dynamic_cast<KvGiLinetyperImpl*>(made.get());
  Counter counter;
  KvGiConveyorEntryPoint entry;
  node->setDrawContext(&context);
  KvArray<double> deviations;
  deviations.resize(5, 0.01);
  node->setDeviationValues(deviations);
  node->outputSide().attachDestination(counter);
  node->inputSide().attachSource(entry);
  try {
    node->setLinetype(reinterpret_cast<KvGiObjectId>(records.record.get()), scale, 0.0, 0.0);
    entry.destination().plineProc(polyline, transformKind ? &transform : nullptr, 0, 0);
  } catch (const KvError& e) {
    // A pattern that names an element it does not have is refused, nothing else.
    if (e.resultCode() != eInvalidIndex) {
      std::fprintf(stderr, "raised %d\n", int(e.resultCode()));
      std::abort();
    }
  }
  node->inputSide().detachSource(entry);
  // Every segment is cut within the applier's limit; a dash over several segments of a run is
  // split at each of their joints, and a dash whose width changes sign gives two triangles.
  const int64_t perCut = 3 * int64_t(KvGiLinetypeApplierImpl::kMaxElementsCut) + 64;
  const int64_t cap = 2 * (perCut + 2) * int64_t(segments + 1) * int64_t(segments + 1);
  if (counter.primitives > cap) {
    std::fprintf(stderr, "%lld primitives for %d segments\n", (long long)counter.primitives,
                 int(segments));
    std::abort();
  }
  return 0;
}
