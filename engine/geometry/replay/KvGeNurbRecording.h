#ifndef KV_GE_NURB_RECORDING_H
#define KV_GE_NURB_RECORDING_H

// The recording protocol of the NURBS curve edits, shared by the 2D and 3D curves (internal to
// the geometry library).

#include <type_traits>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvGeReplayOperators.h"

template <class T>
std::vector<T> kvgeVectorOf(const KvArray<T>& values) {
  return std::vector<T>(values.begin(), values.end());
}

inline void kvgeReferToCurve(KvGeReplayEntityRef& slot, const KvGeEntity2d& curve) {
  slot.setCurve2d(&curve, false);
}

inline void kvgeReferToCurve(KvGeReplayEntityRef& slot, const KvGeEntity3d& curve) {
  slot.setCurve3d(&curve, false);
}

// One recorded edit: the operator (when the recorder wants one, made by the factory) captures a
// copy of the curve and the arguments before the edit, the result and the live curve after it.
// An edit that raises leaves the operator unended. Base is KvGeEntity2d or KvGeEntity3d.
template <class Op, class Base, class Factory, class Edit>
auto kvgeRecordCurveEditBy(const Base& curve, const char* family, Factory&& factory,
                           Edit&& edit) {
  KvGeReplayScope<Op> scope(family, nullptr, std::forward<Factory>(factory));
  if constexpr (std::is_void_v<decltype(edit())>) {
    edit();
    if (Op* op = scope.op()) kvgeReferToCurve(op->output, curve);
    scope.end();
  } else {
    auto result = edit();
    if (Op* op = scope.op()) {
      op->result = result;
      kvgeReferToCurve(op->output, curve);
    }
    scope.end();
    return result;
  }
}

// "setfitinfo" and "curve2d3dmodification": the factory is one of the operator's factories by
// argument shape.
template <class Base, class Factory, class Edit>
auto kvgeRecordFitEdit(const Base& curve, Factory&& factory, Edit&& edit) {
  return kvgeRecordCurveEditBy<KvGeReplaySetFitInfo>(
      curve, "setfitinfo", std::forward<Factory>(factory), std::forward<Edit>(edit));
}

template <class Base, class Factory, class Edit>
auto kvgeRecordDefinitionEdit(const Base& curve, Factory&& factory, Edit&& edit) {
  return kvgeRecordCurveEditBy<KvGeReplayCurve2d3dModification>(
      curve, "curve2d3dmodification", std::forward<Factory>(factory), std::forward<Edit>(edit));
}

#endif  // KV_GE_NURB_RECORDING_H
