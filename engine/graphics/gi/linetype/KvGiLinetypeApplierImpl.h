// The plain dash-pattern applier: stretches or centres a pattern on one bounded curve and hands
// each dash, dot and shape or text anchor of it to the receiver, in curve parameters.
#ifndef KV_GI_LINETYPE_APPLIER_IMPL_H
#define KV_GI_LINETYPE_APPLIER_IMPL_H

#include <cstdint>

#include "KvGiLinetype.h"
#include "KvGiLinetypeApplier.h"

class KvGiLinetypeApplierImpl : public KvGiLinetypeApplier {
 public:
  // More repetitions than this on one curve and the curve is drawn as one dash.
  static constexpr int32_t kMaxRepetitions = 10000;
  // Nor is a curve cut when that would walk more elements than this.
  static constexpr double kMaxElementsCut = 1048576.0;

  void setDeviation(double deviation) override { deviation_ = deviation; }
  void setLinetype(const KvGiLinetype& linetype, double scale) override;
  bool applyToCurve(const KvGeCurve3d& curve, SegTaker& taker, int32_t fitMode) override;
  void getLinetype(KvGiLinetype& linetype) const override { linetype = linetype_; }
  double linetypeScale() const override { return scale_; }
  void assignLinetype(const KvGiLinetype& linetype, double scale) override;
  double scaledDashSum() override;
  bool hasVisibleDash() const override;

  // What the last preparation decided, for the callers that draw the pieces.
  double effectiveScale() const { return effectiveScale_; }
  int32_t repetitions() const { return repetitions_; }
  double startOffset() const { return startOffset_; }

 private:
  enum Prepared { kDoNotCut = 0, kCut = 1, kTooMany = -1 };
  struct Analysis {
    bool analysed = false;
    double dashSum = 0.0;
    double patternLength = 0.0;
    bool dashed = false;
    bool lengthDiffers = false;
  };

  void analyse();
  Prepared prepare(double lower, double upper);
  void cut(double lower, double upper);
  double along(double from, double length) const;

  KvGiLinetype linetype_;
  double scale_ = 0.0;
  double deviation_ = 0.0;
  bool fitPattern_ = false;
  const KvGeCurve3d* curve_ = nullptr;
  double effectiveScale_ = 0.0;
  int32_t repetitions_ = 0;
  double startOffset_ = 0.0;
  SegTaker* taker_ = nullptr;
  Analysis analysis_;
};

#endif  // KV_GI_LINETYPE_APPLIER_IMPL_H
