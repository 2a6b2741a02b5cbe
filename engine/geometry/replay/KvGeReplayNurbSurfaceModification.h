#ifndef KV_GE_REPLAY_NURB_SURFACE_MODIFICATION_H
#define KV_GE_REPLAY_NURB_SURFACE_MODIFICATION_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGePoint3d.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvString.h"

// The operations that redefine or sample a NURBS surface. The input operand is a copy of the
// surface taken before the change, owned; a recorded output refers to the caller's object, the
// output of a run is owned. Arrays are shared with the caller (copy on write), not copied.

// "nurbsurfacemodification": a redefinition by control data ("set") or by fit data
// ("setFitData"). The members of the other operation keep their initial values.
class KvGeReplayNurbSurfaceModification : public KvReplay::Operator {
 public:
  KvString name() const override { return u"nurbsurfacemodification"; }
  static KvGeReplayNurbSurfaceModification* createForSet(
      const KvGeEntity3d& surface, int32_t degreeInU, int32_t degreeInV, int32_t propsInU,
      int32_t propsInV, int32_t numControlPointsInU, int32_t numControlPointsInV,
      const KvArray<KvGePoint3d>& controlPoints, const KvArray<double>& weights,
      const KvGeKnotSequence& knotsU, const KvGeKnotSequence& knotsV,
      const KvGeTolerance& tolerance, const char* operationName);
  static KvGeReplayNurbSurfaceModification* createForFitData(
      const KvGeEntity3d& surface, const KvArray<KvGePoint3d>& fitPoints,
      const KvArray<KvGeVector3d>& arrTangentsInU, const KvArray<KvGeVector3d>& arrTangentsInV,
      const KvArray<KvGeVector3d>& arrMixedDerivs, const KvGeKnotSequence& knotsU,
      const KvGeKnotSequence& knotsV, const KvGeTolerance& tolerance, const char* operationName);

  // The operation again on a new copy of the input, which becomes the owned output; another
  // operation name changes nothing. KvError eNotInitializedYet without a surface,
  // eWrongObjectType for "set" or "setFitData" of a surface that is no NURBS surface; errors of
  // the operation pass through and leave the output as it was.
  void run() override;
  // Nothing to check: {true, empty}.
  KvReplay::Verdict validate() override { return {true, KvString()}; }

  int32_t degreeInU = 0;
  int32_t degreeInV = 0;
  int32_t propsInU = 0;
  int32_t propsInV = 0;
  int32_t numControlPointsInU = 0;
  int32_t numControlPointsInV = 0;
  // Control points ("set") or fit points ("setFitData").
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence knotsU{1e-9};
  KvGeKnotSequence knotsV{1e-9};
  KvArray<KvGeVector3d> arrTangentsInU;
  KvArray<KvGeVector3d> arrTangentsInV;
  KvArray<KvGeVector3d> arrMixedDerivs;
  // The redefinition by control data takes none: its record keeps the default.
  KvGeTolerance tolerance{1e-10, 1e-10};
  KvString operationName;
  KvGeReplayEntityRef input;
  KvGeReplayEntityRef output;
};

// "projectcomputeisolines": the isoline of a NURBS surface at a constant u
// ("computeUIsoLine") or v ("computeVIsoLine"), as a 3D curve.
class KvGeReplayComputeIsolines : public KvReplay::Operator {
 public:
  KvString name() const override { return u"projectcomputeisolines"; }
  static KvGeReplayComputeIsolines* create(const KvGeEntity3d& surface, double param,
                                           const char* operationName);

  // The isoline again into a new NURBS curve the output owns; resultName becomes the operation
  // name. KvError eNotInitializedYet without a surface, eWrongObjectType for a surface that is
  // no NURBS surface, eInvalidInput for another operation name.
  void run() override;
  // Nothing to check: {true, empty}.
  KvReplay::Verdict validate() override { return {true, KvString()}; }

  KvGeReplayEntityRef input;
  double param = 0.0;
  KvString operationName;
  KvGeReplayEntityRef output;
  // The operation that gave the output; empty until one did.
  KvString resultName;
};

#endif  // KV_GE_REPLAY_NURB_SURFACE_MODIFICATION_H
