// The linetype applier: cuts one bounded curve into the dashes, gaps, dots and shape or text
// anchors of a plain dash pattern at a scale. It draws nothing: every piece goes, in curve
// parameters, to a receiver that makes primitives of it. The linetyper owns one; the plot
// generator makes its own for plot-style patterns. The implementation comes with the linetype
// library, which installs the pseudo-constructor on this class object.
#ifndef KV_GI_LINETYPE_APPLIER_H
#define KV_GI_LINETYPE_APPLIER_H

#include <cstdint>

#include "KvGiLinetypeElement.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGeCurve3d;
class KvGiLinetype;

class KvGiLinetypeApplier : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiLinetypeApplier)
 public:
  // Fit modes of applyToCurve; any other value keeps the decision of the previous call.
  enum FitMode : int32_t { kFitWhenClosed = 0, kFitAlways = 1, kFitNever = 2 };

  // What the pieces of a cut curve are given to.
  class SegTaker {
   public:
    virtual ~SegTaker() = default;
    virtual void addDot(double param) = 0;
    // from < to.
    virtual void addDash(double from, double to) = 0;
    // The element's shape or text anchored at the parameter; its shape scale and offset are
    // already multiplied by the scale in use.
    virtual void addElement(double param, const KvGiLinetypeElement& element) = 0;
    // True stops the cutting at once.
    virtual bool regenAborted() { return false; }
  };

  virtual void setDeviation(double deviation) = 0;
  // Copies the pattern (sharing its elements) and gives a pattern with nothing to show a dot.
  virtual void setLinetype(const KvGiLinetype& linetype, double scale) = 0;
  // True when anything was reported; false leaves the caller to draw its fallback. An
  // unbounded curve raises eDegenerateGeometry.
  virtual bool applyToCurve(const KvGeCurve3d& curve, SegTaker& taker, int32_t fitMode) = 0;
  virtual void getLinetype(KvGiLinetype& linetype) const = 0;
  virtual double linetypeScale() const = 0;
  // As setLinetype, for a pattern already repaired once.
  virtual void assignLinetype(const KvGiLinetype& linetype, double scale) = 0;
  // The sum of the absolute element lengths times the scale.
  virtual double scaledDashSum() = 0;
  virtual bool hasVisibleDash() const = 0;
};

#endif  // KV_GI_LINETYPE_APPLIER_H
