// libFuzzer target for the linetype applier: a dash pattern (lengths, flags, stored length and
// scale, every value possibly zero, negative, huge or not a number) cut on a line or an arc of
// any length in any fit mode must end, never crash, and report only pieces on the curve, dashes
// running forwards, and no more pieces than its limits allow.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGePolyline3d.h"
#include "KvGiLinetypeApplierImpl.h"

namespace kvgilinetypeapplierfuzz {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Small steps, and now and then a value that is not a number, infinite, zero or huge.
  double value() {
    const uint8_t kind = byte();
    const int16_t raw = int16_t(uint16_t(byte()) | uint16_t(byte()) << 8);
    switch (kind % 16) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return std::numeric_limits<double>::infinity();
      case 2: return 0.0;
      case 3: return double(raw) * 1e9;
      case 4: return double(raw) * 1e-12;
      default: return double(raw) / 64.0;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class Checker : public KvGiLinetypeApplier::SegTaker {
 public:
  Checker(double lower, double upper) : lower_(lower), upper_(upper) {}
  void addDot(double param) override { check(param, param); }
  void addDash(double from, double to) override {
    if (!(from < to)) fail("a dash runs backwards", from, to);
    check(from, to);
  }
  void addElement(double param, const KvGiLinetypeElement&) override { check(param, param); }
  bool regenAborted() override { return false; }

 private:
  void check(double from, double to) {
    const double slack = 1e-6 * (1.0 + std::fabs(upper_) + std::fabs(lower_));
    if (!(from >= lower_ - slack && to <= upper_ + slack)) fail("a piece off the curve", from, to);
    // The element limit bounds every cut: each element walked reports at most a dash or a dot
    // and its symbol, each pass one closing piece more.
    if (++pieces_ > 3 * int64_t(KvGiLinetypeApplierImpl::kMaxElementsCut) + 64)
      fail("too many pieces", from, to);
  }
  [[noreturn]] void fail(const char* what, double from, double to) const {
    std::fprintf(stderr, "%s: %g to %g on [%g, %g]\n", what, from, to, lower_, upper_);
    std::abort();
  }
  double lower_, upper_;
  int64_t pieces_ = 0;
};

}  // namespace kvgilinetypeapplierfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgilinetypeapplierfuzz;
  Reader in(data, size);
  KvGiLinetype pattern;
  const int32_t count = in.byte() % 24;
  for (int32_t i = 0; i < count; ++i) {
    KvGiLinetypeElement e;
    e.length = in.value();
    e.flags = uint16_t(in.byte() & 0x0F);
    e.shapeScale = in.value();
    append(pattern.elements(), e);
  }
  pattern.setPatternLength(in.byte() & 1 ? in.value() : 0.0);
  const double scale = in.value();
  const int32_t fitMode = in.byte() % 4;
  const double length = in.value();
  const bool arc = in.byte() & 1;
  KvStaticRxObject<KvGiLinetypeApplierImpl> applier;
  if (in.byte() & 1)
    applier.setLinetype(pattern, scale);
  else
    applier.assignLinetype(pattern, scale);
  try {
    if (arc) {
      const double sweep = std::isfinite(length) ? std::fmod(std::fabs(length), 7.0) : 1.0;
      double radius = std::fabs(in.value());
      if (!std::isfinite(radius) || radius < 1e-6) radius = 1.0;
      const KvGeCircArc3d curve(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                KvGeVector3d(1, 0, 0), radius, 0.0, sweep);
      Checker checker(0.0, sweep);
      applier.applyToCurve(curve, checker, fitMode);
    } else {
      const double l = std::isfinite(length) ? std::fabs(length) : 10.0;
      const KvGePoint3d points[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(l, 0, 0)};
      const KvGePolyline3d curve(2, points);
      Checker checker(0.0, l);
      applier.applyToCurve(curve, checker, fitMode);
    }
  } catch (const KvError& e) {
    // A pattern that names an element it does not have is refused, nothing else.
    if (e.resultCode() != eInvalidIndex) {
      std::fprintf(stderr, "raised %d\n", int(e.resultCode()));
      std::abort();
    }
  }
  return 0;
}
