// libFuzzer target for the complex linetyper: an arbitrary complex linetype (components, strokes
// with lengths, widths, sides, caps, flags and symbol placements: zero, negative, huge or not a
// number), line style modifiers and a scale, applied to a line, an arc and a polyline, must end,
// never crash, never raise, and send on no more primitives than the walk's caps allow.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "KvError.h"
#include "KvGiCommonDraw.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDgLinetyperImpl.h"
#include "KvGiDgPatternPlanner.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgidglinetyperfuzz {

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
        return double(raw) < 0 ? -1e300 : 1e300;
      case 4:
        return double(raw) * 1e-12;
      default:
        return double(raw) / 256.0;
    }
  }
  double coordinate() {
    const double v = value();
    return std::isfinite(v) && std::fabs(v) < 1e4 ? v : 1.0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The symbol every stroke that asks for one gets: a short line and a triangle.
class FuzzSymbol : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    const KvGePoint3d line[2] = {{0, 0, 0}, {1, 0.5, 0}};
    w->worldGeometry().emitPolyline(2, line, nullptr, -1);
    const KvGePoint3d tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    w->worldGeometry().emitPolygon(3, tri);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class FuzzLinetype : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  KvArray<KvGiDgLinetypeComponent> components;
  double length = 0.0;
  double scaleFactor = 1.0;
  uint32_t flags = KvGiLinetyper::kNeedsSymbolLinetyper;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    KvGiDgLinetypeTraits* dg = KvGiDgLinetypeTraits::query(traits).get();
    if (!dg) return flags;
    dg->assignComponents(components);
    dg->assignPatternLength(length);
    dg->assignScale(dg->getScale() * scaleFactor);
    return flags;
  }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class FuzzRecords : public KvGiDummyContext<KvGiContext> {
 public:
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override {
    if (id == symbolId()) return KvSmartPtr<KvGiDrawable>(symbol.get());
    return KvSmartPtr<KvGiDrawable>(linetype.get());
  }
  KvGiObjectId symbolId() const { return reinterpret_cast<KvGiObjectId>(symbol.get()); }
  KvSmartPtr<FuzzLinetype> linetype = KvRxObjectImpl<FuzzLinetype>::createObject();
  KvSmartPtr<FuzzSymbol> symbol = KvRxObjectImpl<FuzzSymbol>::createObject();
};

class Counter : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t count, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    if (count < 1) fail("a polyline of no points");
    ++primitives;
  }
  void polygonProc(int32_t count, const KvGePoint3d*, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    if (count < 3) fail("an outline of fewer than three points");
    ++primitives;
  }
  void shellProc(int32_t, const KvGePoint3d*, int32_t, const int32_t*, const KvGiEdgeData*,
                 const KvGiFaceData*, const KvGiVertexData*) override {
    ++primitives;
  }
  void plineProc(const KvGiPolyline&, const KvGeMatrix3d*, uint32_t, uint32_t) override {
    ++primitives;
  }
  int64_t primitives = 0;

 private:
  static void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
  }
};

}  // namespace kvgidglinetyperfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgidglinetyperfuzz;
  static kvgi_pipeline_test::Runtime runtime;
  static bool installed = (kvgiInstallConveyorClasses(), kvgiInstallModelToViewProc(), true);
  (void)installed;
  Reader in(data, size);
  KvStaticRxObject<FuzzRecords> records;
  const int32_t components = in.byte() % 4;
  int32_t strokes = 0;
  for (int32_t c = 0; c < components; ++c) {
    KvGiDgLinetypeComponent component;
    component.flags = in.byte() & 0x3F;
    component.phase = in.value();
    component.iterations = int32_t(int8_t(in.byte()));
    component.offset = in.byte() & 1 ? in.value() : 0.0;
    const int32_t count = in.byte() % 7;
    for (int32_t i = 0; i < count; ++i) {
      KvGiDgLinetypeStroke s;
      s.flags = in.byte();
      s.length = in.value();
      s.startWidth = in.value();
      s.endWidth = in.byte() & 1 ? s.startWidth : in.value();
      s.widthSides = in.byte() % 4;
      const uint8_t cap = in.byte() % 8;
      s.capKind = cap == 6 ? 30 : cap;
      if (in.byte() & 1) {
        s.symbolId = uint64_t(reinterpret_cast<uintptr_t>(records.symbolId()));
        s.symbolPosition = in.byte() % 4;
        s.symbolFlags = uint32_t(in.byte()) | (uint32_t(in.byte() & 0x7) << 8);
        s.symbolOffsetAlong = in.value();
        s.symbolOffsetAcross = in.value();
        s.symbolRotation = in.value();
        s.symbolScale = in.value();
      }
      component.strokes.append(s);
    }
    strokes += count;
    records.linetype->components.append(component);
  }
  records.linetype->length = in.value();
  records.linetype->scaleFactor = in.byte() & 1 ? in.value() : 1.0;
  records.linetype->flags |= (in.byte() & 1) ? KvGiDgLinetypeCutter::kWorldScaled : 0;
  const double scale = in.value();

  KvGiDgLinetypeModifiers modifiers;
  modifiers.flags = uint32_t(in.byte()) | (uint32_t(in.byte() & 0x3) << 8);
  modifiers.dashScale = in.value();
  modifiers.gapScale = in.value();
  modifiers.startWidth = in.value();
  modifiers.endWidth = in.value();
  modifiers.shift = in.value();

  kvgi_pipeline_test::Context context;
  context.drawContext_ = &records;
  context.flags = in.byte() & 0xC0;
  context.traits_.data.lineStyleModifiers = &modifiers;
  context.traits_.data.drawFlags = in.byte() & 1 ? 0x400000 : 0;
  KvRxObjectPtr made = KvGiDgLinetyper::staticClass()->newInstance();
  auto* node = dynamic_cast<KvGiDgLinetyperImpl*>(made.get());
  if (!node) std::abort();
  Counter counter;
  KvGiConveyorEntryPoint entry;
  node->setDrawContext(&context);
  KvArray<double> deviations;
  deviations.resize(5, 0.01);
  node->setDeviationValues(deviations);
  node->assignFirstOption(in.byte() & 1);
  if (in.byte() & 1) node->enableCache();
  node->outputSide().attachDestination(counter);
  node->inputSide().attachSource(entry);

  const KvGePoint3d a(in.coordinate(), in.coordinate(), 0), b(in.coordinate(), in.coordinate(), 0);
  KvGePoint3d polyline[5];
  for (KvGePoint3d& p : polyline)
    p = KvGePoint3d(in.coordinate(), in.coordinate(), 0);
  const double radius = std::fabs(in.coordinate());
  const double sweep = std::fmod(std::fabs(in.coordinate()), 7.0);
  try {
    node->setLinetype(reinterpret_cast<KvGiObjectId>(records.linetype.get()), scale, 0.0, 0.0);
    const KvGePoint3d line[2] = {a, b};
    entry.destination().polylineProc(2, line, nullptr, nullptr, -1);
    entry.destination().circArcProc(a, radius, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), sweep,
                                    0, nullptr);
    entry.destination().polylineProc(5, polyline, nullptr, nullptr, -1);
  } catch (const KvError& e) {
    std::fprintf(stderr, "raised %d\n", int(e.resultCode()));
    std::abort();
  }
  node->inputSide().detachSource(entry);
  // Each component walks at most its repetition cap of strokes per piece; a dash or symbol gives
  // a few primitives (split at the pieces of a polyline, two edges for open caps).
  const int64_t perStroke = 16;
  const int64_t pieces = 5 + 1 + 2;
  const int64_t cap =
      64 + pieces * perStroke * (int64_t(kDgMaxRepetitions) + 2) * (int64_t(strokes) + 1);
  if (counter.primitives > cap) {
    std::fprintf(stderr, "%lld primitives for %d strokes\n", (long long)counter.primitives,
                 int(strokes));
    std::abort();
  }
  return 0;
}
