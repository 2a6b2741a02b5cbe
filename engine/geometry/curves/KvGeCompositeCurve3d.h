#ifndef KV_GE_COMPOSITE_CURVE3D_H
#define KV_GE_COMPOSITE_CURVE3D_H

#include <memory>
#include <vector>

#include "KvGeCurve3d.h"

class KvGeCompositeCurve3dImpl;
using KvGeCurve3dList = std::vector<std::shared_ptr<KvGeCurve3d>>;

// A chain of 3D curves walked one after the other: the global parameter runs from 0 over the
// span of each component's interval in turn.
class KvGeCompositeCurve3d : public KvGeCurve3d {
 public:
  // The unit segment from the origin along x.
  KvGeCompositeCurve3d();
  // Shares the given components.
  explicit KvGeCompositeCurve3d(const KvGeCurve3dList& curves);
  // Copies the components.
  KvGeCompositeCurve3d(const KvGeCompositeCurve3d& other);

  const KvGeCurve3dList& curveList() const;
  // curves then shares the components.
  void getCurveList(KvGeCurve3dList& curves) const;
  KvGeCompositeCurve3d& setCurveList(const KvGeCurve3dList& curves);
  // Copies of the count curves: the chain holds none of the caller's objects. A negative count
  // reports eInvalidInput and changes nothing.
  KvGeCompositeCurve3d& setCurveList(const KvGeCurve3d* const* curves, int32_t count);
  // The parameter on the component that holds the global parameter, and its index (-1 and 0
  // without components).
  double globalToLocalParam(double param, int32_t& index) const;
  // An index outside the components reports eInvalidInput through the error handler.
  double localToGlobalParam(double param, int32_t index) const;
  // The same two mappings under the names the plane chain uses.
  double localParamOf(double param, int32_t& index) const {
    return globalToLocalParam(param, index);
  }
  double globalParamOf(double param, int32_t index) const {
    return localToGlobalParam(param, index);
  }

  KvGeCompositeCurve3d& operator=(const KvGeCompositeCurve3d& other);

 private:
  KvGeCompositeCurve3dImpl& compositeImpl() const;
};

#endif  // KV_GE_COMPOSITE_CURVE3D_H
