// libFuzzer target for the complex linetype applier: arbitrary components (stroke lengths 0, not
// numbers, huge, negative; any flags, phases, counts and offsets), modifiers, scales and apply
// flags on lines, arcs, polylines and composite curves must end, never crash, and report no more
// strokes than the repetition caps allow.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGePolyline3d.h"
#include "KvGiDgLinetypeApplierImpl.h"
#include "KvGiQuietSubEntityTraits.h"
#include "KvRxObject.h"

namespace kvgidgapplierfuzz {

class ApplierInput {
 public:
  ApplierInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Short inputs are read round and round, so that a few bytes already make whole linetypes.
  uint8_t byte() { return size_ > 0 ? data_[pos_++ % size_] : 0; }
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
        return double(raw) * 1e300 / 32768.0;
      case 4:
        return double(raw) * 1e-12;
      default:
        return double(raw) / 64.0;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Counts what it is given; the parameters must be numbers where the applier promises a stroke.
class CountingTaker : public KvGiDgLinetypeApplierImpl::DgSegTaker {
 public:
  void addDot(double) override { ++reports; }
  void addDash(double, double) override { ++reports; }
  void addElement(double, const KvGiLinetypeElement&) override { ++reports; }
  void emitZeroLengthStroke(double, const KvGiDgLinetypeStroke&) override { ++reports; }
  void emitDash(double, double, const KvGiDgLinetypeStroke&, const double*,
                const double*) override {
    ++reports;
  }
  void emitSymbol(double, double, const KvGiDgLinetypeStroke&, bool, const double*,
                  const double*) override {
    ++reports;
  }
  void setCurve(const KvGeCurve3d*) override {}
  bool getNormal(KvGeVector3d& n) override {
    n = normal;
    return false;
  }
  void orientNormal() override {}
  double symbolScale(bool) override { return viewScale; }

  int64_t reports = 0;
  KvGeVector3d normal{0, 0, 1};
  double viewScale = 1.0;
};

class ModifierTraits : public KvGiQuietSubEntityTraits {
 public:
  const KvGiDgLinetypeModifiers* getLineStyleModifiers() const override { return modifiers; }
  const KvGiDgLinetypeModifiers* modifiers = nullptr;
};

}  // namespace kvgidgapplierfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgidgapplierfuzz;
  ApplierInput in(data, size);

  KvArray<KvGiDgLinetypeComponent> components;
  const int32_t componentCount = in.byte() % 4;
  int64_t strokeTotal = 0;
  for (int32_t c = 0; c < componentCount; ++c) {
    KvGiDgLinetypeComponent component;
    component.flags = in.byte() & 0x3F;
    component.phase = in.value();
    component.iterations = int32_t(int8_t(in.byte())) * 997;
    component.offset = (in.byte() & 3) == 0 ? in.value() : 0.0;
    const int32_t strokes = in.byte() % 7;
    for (int32_t s = 0; s < strokes; ++s) {
      KvGiDgLinetypeStroke stroke;
      stroke.flags = in.byte();
      stroke.length = in.value();
      stroke.startWidth = in.value();
      stroke.endWidth = in.value();
      stroke.widthSides = in.byte() % 4;
      stroke.symbolFlags = in.byte() & 0x7;
      stroke.symbolId = in.byte() & 1;
      stroke.symbolPosition = in.byte() % 4;
      component.strokes.append(stroke);
    }
    strokeTotal += strokes;
    components.append(component);
  }

  KvGiDgLinetypeModifiers modifiers;
  modifiers.flags = uint32_t(in.byte()) | uint32_t(in.byte()) << 8;
  modifiers.dashScale = in.value();
  modifiers.gapScale = in.value();
  modifiers.shift = in.value();
  KvGiDgLinetypeModifierState state;

  CountingTaker taker;
  taker.viewScale = in.value();
  KvStaticRxObject<KvGiDgLinetypeApplierImpl> applier;
  applier.setComponents(&components);
  applier.setDgSegTaker(&taker);
  applier.setModifiers(&state);
  applier.setScale(in.value());
  applier.setDeviation(std::fabs(in.value()));
  applier.setApplyFlags(uint16_t(in.byte()));
  KvStaticRxObject<ModifierTraits> traits;
  traits.modifiers = (in.byte() & 1) ? &modifiers : nullptr;
  applier.setTraitsRef([&traits]() -> KvGiSubEntityTraits* { return &traits; });

  std::unique_ptr<KvGeCurve3d> curve;
  int64_t pieces = 1;
  const double a = in.value(), b = in.value();
  switch (in.byte() % 4) {
    case 0:
      curve = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(a, b, 0));
      break;
    case 1:
      // Arcs of drawings sweep less than a turn; thousands of turns only slow the measuring.
      curve = std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                              KvGeVector3d(1, 0, 0), std::fabs(a), 0.0,
                                              std::fmod(std::fabs(b), 4.0 * std::numbers::pi));
      break;
    case 2: {
      KvArray<KvGePoint3d> points;
      const int32_t count = in.byte() % 9;
      for (int32_t i = 0; i < count; ++i)
        points.append((i > 0 && (in.byte() & 3) == 0) ? points.last()
                                                      : KvGePoint3d(in.value(), in.value(), 0));
      pieces = count > 1 ? count - 1 : 1;
      curve = std::make_unique<KvGePolyline3d>(points);
      break;
    }
    default: {
      KvGeCurve3dList list;
      list.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(a, 0, 0)));
      list.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(a, 0, 0), KvGePoint3d(a, b, 0)));
      pieces = 2;
      curve = std::make_unique<KvGeCompositeCurve3d>(list);
      break;
    }
  }

  try {
    applier.applyToCurve(*curve, taker, 0);
  } catch (const KvError& e) {
    // Curves of values that are not numbers are refused by the geometry library, which cannot
    // evaluate their offsets either.
    const KvResult code = e.resultCode();
    if (code != eInvalidInput && code != eInvalidCurve && code != eDegenerateGeometry) {
      std::fprintf(stderr, "raised %d\n", int(e.resultCode()));
      std::abort();
    }
  }
  // Per component and piece: the capped repetitions of every stroke, the element symbols (at
  // most one per stroke and vertex) and one solid or substitute dash.
  const int64_t bound =
      (pieces + 1) * (int64_t(kDgMaxRepetitions + 2) * (strokeTotal + 1) * 2 + 16);
  if (taker.reports > bound) {
    std::fprintf(stderr, "%lld reports above %lld\n", static_cast<long long>(taker.reports),
                 static_cast<long long>(bound));
    std::abort();
  }
  return 0;
}
