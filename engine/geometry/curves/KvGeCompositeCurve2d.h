#ifndef KV_GE_COMPOSITE_CURVE2D_H
#define KV_GE_COMPOSITE_CURVE2D_H

#include <memory>
#include <vector>

#include "KvGeCurve2d.h"

class KvGeCompositeCurve2dImpl;
using KvGeCurve2dList = std::vector<std::shared_ptr<KvGeCurve2d>>;

// A chain of 2D curves walked one after the other: the global parameter runs from 0 over the
// span of each component's interval in turn.
class KvGeCompositeCurve2d : public KvGeCurve2d {
 public:
  // The unit segment from (0, 0) to (1, 0).
  KvGeCompositeCurve2d();
  // Shares the given components.
  explicit KvGeCompositeCurve2d(const KvGeCurve2dList& curves);
  // Copies the components.
  KvGeCompositeCurve2d(const KvGeCompositeCurve2d& other);

  const KvGeCurve2dList& curveList() const;
  // curves then shares the components.
  void getCurveList(KvGeCurve2dList& curves) const;
  KvGeCompositeCurve2d& setCurveList(const KvGeCurve2dList& curves);
  // Copies of the count curves (the caller keeps its own).
  KvGeCompositeCurve2d& setCurveList(const KvGeCurve2d* const* curves, int32_t count);
  using KvGeCurve2d::setInterval;
  // The interval back to the whole chain: [0, total length].
  KvGeCompositeCurve2d& setInterval();
  // The parameter on the component that holds the global parameter, and its index (-1 and 0
  // without components).
  double globalToLocalParam(double param, int32_t& index) const;
  // An index outside the components reports eInvalidInput through the error handler.
  double localToGlobalParam(double param, int32_t index) const;
  // The same two mappings under their other names.
  double localParamOf(double param, int32_t& index) const;
  double globalParamOf(double param, int32_t index) const;

  KvGeCompositeCurve2d& operator=(const KvGeCompositeCurve2d& other);

 private:
  KvGeCompositeCurve2dImpl& compositeImpl() const;
};

#endif  // KV_GE_COMPOSITE_CURVE2D_H
