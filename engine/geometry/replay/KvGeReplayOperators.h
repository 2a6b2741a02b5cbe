#ifndef KV_GE_REPLAY_OPERATORS_H
#define KV_GE_REPLAY_OPERATORS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "KvArray.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeEntity2d.h"
#include "KvGeCurveSurfaceIntersection.h"
#include "KvGeCurvesIntersection.h"
#include "KvGeSurfacesIntersection.h"
#include "KvGeEntity3d.h"
#include "KvGeIntersectionRecord.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeReplayHooks.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvString.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeKnotSequence;
class KvGeRegionInterface;
class KvGeSurface;

class KvGeBoundBlock2d;

// A slot of an operator that refers to one public geometry object, owning it (a copy made for
// the operator) or not (the caller's live object).
class KvGeReplayEntityRef {
 public:
  enum Kind : int32_t { kEmpty = 0, kCurve2d = 4097, kCurve3d = 4098, kSurface = 4099 };

  KvGeReplayEntityRef() = default;
  ~KvGeReplayEntityRef() { clear(); }
  KvGeReplayEntityRef(const KvGeReplayEntityRef&) = delete;
  KvGeReplayEntityRef& operator=(const KvGeReplayEntityRef&) = delete;

  // Each destroys an owned previous object first; a null pointer leaves the slot empty.
  void setCurve2d(const KvGeEntity2d* curve, bool owns);
  void setCurve3d(const KvGeEntity3d* curve, bool owns);
  void setSurface(const KvGeEntity3d* surface, bool owns);

  int32_t kind() const { return kind_; }
  bool owns() const { return owns_; }
  const KvGeEntity2d* entity2d() const {
    return kind_ == kCurve2d ? static_cast<const KvGeEntity2d*>(object_) : nullptr;
  }
  const KvGeEntity3d* entity3d() const {
    return kind_ == kCurve3d || kind_ == kSurface ? static_cast<const KvGeEntity3d*>(object_)
                                                : nullptr;
  }

 private:
  void clear();
  void store(int32_t kind, const void* object, bool owns);

  int32_t kind_ = kEmpty;
  const void* object_ = nullptr;
  bool owns_ = false;
};

// The operand of a geometry operator under the name the replay records use for it.
using KvGeReplayOperand = KvGeReplayEntityRef;

// {public geometry object, owns flag}: a conversion result the operator may or may not own.
template <class T>
class KvOptionalOwnerPtr {
 public:
  KvOptionalOwnerPtr() = default;
  ~KvOptionalOwnerPtr() { reset(nullptr, false); }
  KvOptionalOwnerPtr(const KvOptionalOwnerPtr&) = delete;
  KvOptionalOwnerPtr& operator=(const KvOptionalOwnerPtr&) = delete;

  void reset(T* object, bool owns) {
    if (owns_ && object_ && object_ != object) delete object_;
    object_ = object;
    owns_ = owns;
  }
  T* get() const { return object_; }
  bool owns() const { return owns_; }

 private:
  T* object_ = nullptr;
  bool owns_ = false;
};

// {plain buffer, owns flag}: a record of an operator that may live elsewhere.
class KvOwnedBufferPtr {
 public:
  KvOwnedBufferPtr() = default;
  ~KvOwnedBufferPtr() { reset(nullptr, false); }
  KvOwnedBufferPtr(const KvOwnedBufferPtr&) = delete;
  KvOwnedBufferPtr& operator=(const KvOwnedBufferPtr&) = delete;
  // The old buffer goes back to the plain allocator (std::malloc) when owned.
  void reset(void* buffer, bool owns);
  void* get() const { return buffer_; }

 private:
  void* buffer_ = nullptr;
  bool owns_ = false;
};

// An argument or result of a recorded method.
using KvGeReplayValue =
    std::variant<std::monostate, bool, int32_t, double, KvGePoint2d, KvGePoint3d, KvGeVector2d,
                 KvGeVector3d, KvGeTolerance, KvGeParamInterval, std::vector<double>,
                 std::vector<KvGePoint2d>, std::vector<KvGePoint3d>, std::vector<KvGeVector3d>>;

// "ProjectPoint": the parameter of a point on a curve or a surface, replayed as that parameter
// query (handleAnalytic) or as a closest-point query.
class KvGeReplayProjectPoint : public KvReplay::Operator {
 public:
  KvString name() const override { return u"ProjectPoint"; }
  // The geometry is referred to, not copied; a 2D query point is kept as (x, y, 0). Both members
  // of the tolerance are the caller's equal-point tolerance.
  static KvGeReplayProjectPoint* createForCurve2d(const KvGeEntity2d& curve,
                                                  const KvGePoint2d& point, double tolerance);
  static KvGeReplayProjectPoint* createForCurve3d(const KvGeEntity3d& curve,
                                                  const KvGePoint3d& point, double tolerance);
  static KvGeReplayProjectPoint* createForSurface(const KvGeEntity3d& surface,
                                                  const KvGePoint3d& point, double tolerance);

  // What a recording site stores after the query: the parameter (a curve's t as (t, 0)), what
  // it holds (coords), and for the 3D forms the query point appended to the projection.
  void recordParameter(const KvGePoint2d& parameter, int32_t coordCount, bool appendQuery);

  // KvError eNotInitializedYet without geometry; errors of the queries pass through.
  void run() override;
  KvReplay::Verdict validate() override;

  KvGePoint3d point;
  // Exactly one curve or surface.
  KvGeReplayEntityRef geometry;
  KvGeTolerance tolerance{1e-10, 1e-10};
  bool handleAnalytic = true;
  // The query point, then the point it projects to.
  std::vector<KvGePoint3d> projection;
  std::optional<KvGePoint2d> parameterResult;
  std::optional<KvGePoint3d> pointResult;
  bool hasPoint = false;
  // 1 a curve parameter, 2 a surface parameter pair or a point on a curve, 3 a point on a surface.
  int32_t coords = 0;
  bool executed = false;
};

// "closestpoint": closest points between a curve or surface and a point or another curve.
class KvGeReplayClosestPointTo : public KvReplay::Operator {
 public:
  KvString name() const override { return u"closestpoint"; }
  // The method values are bit sets: 1 a point-on-curve parameter result, 2 a second curve instead
  // of a point, 4 along a projection direction, 8 from parameter hints over intervals. 8 and 10
  // have no query; a method read under a name of no method holds kUnknownMethod.
  enum Method : int32_t {
    kClosestPointToPoint = 0,
    kGetClosestPointToPoint = 1,
    kClosestPointToCurve = 2,
    kGetClosestPointToCurve = 3,
    kProjClosestPointToPoint = 4,
    kGetProjClosestPointToPoint = 5,
    kProjClosestPointToCurve = 6,
    kGetProjClosestPointToCurve = 7,
    kGetLocalClosestPointsPoint = 9,
    kGetLocalClosestPointsCurve = 11,
    kUnknownMethod = -1,
  };
  enum MethodBit : int32_t { kGetBit = 1, kCurveBit = 2, kProjBit = 4, kLocalBit = 8 };
  // The result forms (coords).
  enum Coords : int32_t { kOneParam = 0, kTwoParams = 1, kPairResult = 2 };

  // The recording sites' factories, one per argument shape; get adds kGetBit to the method. The
  // geometry is referred to, not copied; a 2D point is kept as (x, y, 0), and a null interval
  // sets its IvNull flag.
  using Self = KvGeReplayClosestPointTo;
  static Self* createCurve2dPoint(const KvGeEntity2d& curve, const KvGePoint2d& point, bool get,
                                  const KvGeTolerance& tol);
  static Self* createCurve3dPoint(const KvGeEntity3d& curve, const KvGePoint3d& point, bool get,
                                  const KvGeTolerance& tol);
  static Self* createSurfacePoint(const KvGeEntity3d& surface, const KvGePoint3d& point, bool get,
                                  const KvGeTolerance& tol);
  static Self* createCurve2dCurve(const KvGeEntity2d& curve, const KvGeEntity2d& other, bool get,
                                  const KvGeTolerance& tol);
  static Self* createCurve3dCurve(const KvGeEntity3d& curve, const KvGeEntity3d& other, bool get,
                                  const KvGeTolerance& tol);
  static Self* createCurve3dProjPoint(const KvGeEntity3d& curve, const KvGePoint3d& point,
                                      const KvGeVector3d& projDir, bool get,
                                      const KvGeTolerance& tol);
  static Self* createCurve3dProjCurve(const KvGeEntity3d& curve, const KvGeEntity3d& other,
                                      const KvGeVector3d& projDir, bool get,
                                      const KvGeTolerance& tol);
  static Self* createCurve2dLocalPoint(const KvGeEntity2d& curve, const KvGePoint2d& point,
                                       double hint, const KvGeParamInterval* interval, bool get,
                                       const KvGeTolerance& tol);
  static Self* createCurve3dLocalPoint(const KvGeEntity3d& curve, const KvGePoint3d& point,
                                       double hint, const KvGeParamInterval* interval, bool get,
                                       const KvGeTolerance& tol);
  static Self* createCurve2dLocalCurve(const KvGeEntity2d& curve, const KvGeEntity2d& other,
                                       double hint, double otherHint,
                                       const KvGeParamInterval* interval,
                                       const KvGeParamInterval* otherInterval, bool get,
                                       const KvGeTolerance& tol);
  static Self* createCurve3dLocalCurve(const KvGeEntity3d& curve, const KvGeEntity3d& other,
                                       double hint, double otherHint,
                                       const KvGeParamInterval* interval,
                                       const KvGeParamInterval* otherInterval, bool get,
                                       const KvGeTolerance& tol);

  // Both points to the origin, both result parameters to 0, hasPoint false; coords stays until
  // a result sets it.
  void resetOutput();
  void setPointOnThis(const KvGePoint3d& point);
  void setPointOnThis2d(const KvGePoint2d& point);
  void setPointsOnBoth(const KvGePoint3d& onThis, const KvGePoint3d& onOther);
  void setPointsOnBoth2d(const KvGePoint2d& onThis, const KvGePoint2d& onOther);
  void setParam(double value);
  void setSurfaceParam(const KvGePoint2d& uv);
  void setParams(double onThis, double onOther);

  // Repeats the query on the operands; KvError eNotInitializedYet for a method the kind of the
  // first operand has no query for, nothing at all without a first operand.
  void run() override;
  // 3D-curve queries only: the distance found must not exceed the least distance between samples
  // of the two curves (the query point as a curve of one point) by more than the tolerance.
  KvReplay::Verdict validate() override;

  int32_t method = kUnknownMethod;
  // The curve or surface queried ("this") and the second curve.
  KvGeReplayEntityRef object;
  KvGeReplayEntityRef other;
  KvGePoint3d point;
  KvGeVector3d projDir;
  // The local forms' starting parameters and search intervals; a missing interval (IvNull) means
  // the curve's own.
  double thisParam = 0.0;
  double otherParam = 0.0;
  KvGeParamInterval thisInterval;
  KvGeParamInterval otherInterval;
  bool thisIvNull = false;
  bool otherIvNull = false;
  KvGeTolerance tolerance{1e-10, 1e-10};
  // The result: points when hasPoint, else a parameter on this (kOneParam), one on each curve
  // (kTwoParams) or a surface pair (kPairResult) in (resultParam, resultOtherParam).
  bool hasPoint = false;
  int32_t coords = kOneParam;
  double resultParam = 0.0;
  double resultOtherParam = 0.0;
  KvGePoint3d ptOnThis;
  KvGePoint3d ptOnOther;
};

// "Findboundingbox": a curve's bound block (plain or oriented) over its interval or a range; a
// 2D block is held in the plane z = 0. A surface input can be written and read but not run.
class KvGeReplayFindBoundingBox : public KvReplay::Operator {
 public:
  KvString name() const override { return u"Findboundingbox"; }
  // The curve is referred to, not copied; range null: unbounded (the curve's own interval).
  static KvGeReplayFindBoundingBox* createForCurve2d(const KvGeEntity2d& curve,
                                                     const KvGeParamInterval* range,
                                                     bool oriented);
  static KvGeReplayFindBoundingBox* createForCurve3d(const KvGeEntity3d& curve,
                                                     const KvGeParamInterval* range,
                                                     bool oriented);
  // A box becomes the box between its corners at z = 0, a parallelogram the parallelepiped
  // over it with a zero third side.
  void setBlockFrom2d(const KvGeBoundBlock2d& block2d);
  void setBlock(const KvGeBoundBlock3d& block3d);

  // The query again, over the domain when it is bounded on either side; lastRunOk is false
  // (and nothing changes) for a surface or no input. Errors of the queries pass through.
  void run() override;
  // Every sample of the geometry over its domain lies in the block.
  KvReplay::Verdict validate() override;

  bool oriented = false;
  KvGeParamInterval domain = unboundedDomain();
  KvGeUvBox uvDomain{unboundedDomain(), unboundedDomain()};
  KvGeBoundBlock3d block;
  // kCurve2d, kCurve3d or kSurface (KvGeEntityKind); 0 without input.
  int32_t kind = 0;
  KvGeReplayEntityRef geometry;
  bool lastRunOk = false;

 private:
  static KvGeParamInterval unboundedDomain() {
    KvGeParamInterval interval;
    interval.tolerance = 1e-12;
    return interval;
  }
};

// "joinwith": a copy of the object before the join (first), the object joined to it (second)
// and the object after the join (joined).
class KvGeReplayJoinWith : public KvReplay::Operator {
 public:
  // The sides of NURBS surfaces, as their records name them.
  enum Side : int32_t { kLowerU = 1, kUpperU = 2, kLowerV = 3, kUpperV = 4 };

  KvString name() const override { return u"joinwith"; }
  // first is a copy of curve (or surface), second the other object, referred to.
  static KvGeReplayJoinWith* createCurve3d(const KvGeEntity3d& curve, const KvGeEntity3d& other,
                                           const KvGeTolerance& tol);
  // The 2D join takes no tolerance: both members are 0.
  static KvGeReplayJoinWith* createCurve2d(const KvGeEntity2d& curve, const KvGeEntity2d& other);
  static KvGeReplayJoinWith* createSurface(const KvGeEntity3d& surface, const KvGeEntity3d& other,
                                           const KvGeTolerance& tol, int32_t firstSide,
                                           int32_t secondSide);

  // Joins a new copy of first (owned by joined) with second, at the recorded tolerance.
  // KvError eNotInitializedYet for kinds without a join or a surface join without sides,
  // eWrongObjectType for 3D curves of different or other kinds.
  void run() override;
  // Every sample of first and second lies on joined, and every sample of joined on one of them.
  // KvError eNotInitializedYet when first holds no curve or surface.
  KvReplay::Verdict validate() override;

  KvGeReplayEntityRef first;
  KvGeReplayEntityRef second;
  int32_t firstSide = 0;
  int32_t secondSide = 0;
  bool sidesSpecified = false;
  KvGeTolerance tolerance{1e-10, 1e-10};
  KvGeReplayEntityRef joined;
};

// The families that record an edit of a curve by method name and arguments: "setfitinfo" and
// "curve2d3dmodification".
class KvGeReplayModification : public KvReplay::Operator {
 public:
  KvString method;
  std::vector<KvGeReplayValue> arguments;
  KvGeReplayValue result;
  KvGeReplayEntityRef input;
  KvGeReplayEntityRef output;

 protected:
  KvGeReplayModification() = default;
  void captureInput(const KvGeEntity2d& curve, const char* methodName);
  void captureInput(const KvGeEntity3d& entity, bool surface, const char* methodName);
};

// "setfitinfo": one fit-data method of a 2D or 3D NURBS curve, its arguments in the order the
// method takes them, its boolean result where it has one.
class KvGeReplaySetFitInfo : public KvGeReplayModification {
 public:
  KvString name() const override { return u"setfitinfo"; }
  // The method on a new copy of the input curve, which becomes the owned result; a method the
  // curve's dimension lacks calls nothing. KvError eNotInitializedYet without a 2D or 3D curve,
  // eInvalidInput for arguments of another shape than the method takes.
  void run() override;
  // Nothing to check: {true, empty}.
  KvReplay::Verdict validate() override { return {true, KvString()}; }
  // The recording sites' factories, one per argument shape and dimension, each with the method
  // it records: "setFitPointAt" and "addFitPointAt" (fit point), "deleteFitPointAt",
  // "setFitTolerance", "setFitTangents1" (tangents), "setFitTangents2" (tangents with their
  // defined flags), "setFitKnotParameterization" and, in 3D, "buildFitData" (parameterization),
  // "setFitData1" to "setFitData4".
  using Self = KvGeReplaySetFitInfo;
  using KnotParameterization = int32_t;
  static Self* createFitPoint2d(const KvGeEntity2d& curve, int32_t index,
                                const KvGePoint2d& point, const char* method);
  static Self* createFitPoint3d(const KvGeEntity3d& curve, int32_t index,
                                const KvGePoint3d& point, const char* method);
  static Self* createDeleteFitPoint2d(const KvGeEntity2d& curve, int32_t index);
  static Self* createDeleteFitPoint3d(const KvGeEntity3d& curve, int32_t index);
  static Self* createFitTolerance2d(const KvGeEntity2d& curve, const KvGeTolerance& tol);
  static Self* createFitTolerance3d(const KvGeEntity3d& curve, const KvGeTolerance& tol);
  static Self* createFitTangents2d(const KvGeEntity2d& curve, const KvGeVector2d& start,
                                   const KvGeVector2d& end);
  static Self* createFitTangents3d(const KvGeEntity3d& curve, const KvGeVector3d& start,
                                   const KvGeVector3d& end);
  static Self* createFitTangentsDefined3d(const KvGeEntity3d& curve, const KvGeVector3d& start,
                                          const KvGeVector3d& end, bool startDefined,
                                          bool endDefined);
  static Self* createKnotParameterization2d(const KvGeEntity2d& curve,
                                            KnotParameterization value);
  static Self* createKnotParameterization3d(const KvGeEntity3d& curve,
                                            KnotParameterization value, const char* method);
  static Self* createFitData1For2d(const KvGeEntity2d& curve,
                                   const KvArray<KvGePoint2d>& fitPoints,
                                   const KvGeVector2d& start, const KvGeVector2d& end,
                                   const KvGeTolerance& tol);
  static Self* createFitData1For3d(const KvGeEntity3d& curve,
                                   const KvArray<KvGePoint3d>& fitPoints,
                                   const KvGeVector3d& start, const KvGeVector3d& end,
                                   const KvGeTolerance& tol);
  static Self* createFitData2For2d(const KvGeEntity2d& curve,
                                   const KvArray<KvGePoint2d>& fitPoints,
                                   const KvGeVector2d& start, const KvGeVector2d& end,
                                   KnotParameterization value, const KvGeTolerance& tol);
  static Self* createFitData2For3d(const KvGeEntity3d& curve,
                                   const KvArray<KvGePoint3d>& fitPoints,
                                   const KvGeVector3d& start, const KvGeVector3d& end,
                                   KnotParameterization value, const KvGeTolerance& tol);
  static Self* createFitData3For2d(const KvGeEntity2d& curve, const KvGeKnotSequence& knots,
                                   const KvArray<KvGePoint2d>& fitPoints,
                                   const KvGeVector2d& start, const KvGeVector2d& end,
                                   const KvGeTolerance& tol, bool periodic);
  static Self* createFitData3For3d(const KvGeEntity3d& curve, const KvGeKnotSequence& knots,
                                   const KvArray<KvGePoint3d>& fitPoints,
                                   const KvGeVector3d& start, const KvGeVector3d& end,
                                   const KvGeTolerance& tol, bool periodic);
  static Self* createFitData4For2d(const KvGeEntity2d& curve, int32_t degree,
                                   const KvArray<KvGePoint2d>& fitPoints,
                                   const KvGeTolerance& tol);
  static Self* createFitData4For3d(const KvGeEntity3d& curve, int32_t degree,
                                   const KvArray<KvGePoint3d>& fitPoints,
                                   const KvGeTolerance& tol);

 private:
  // A copy of the curve as the input and the arguments in the method's order.
  static Self* create(const KvGeEntity2d& curve, std::vector<KvGeReplayValue> arguments,
                      const char* method);
  static Self* create(const KvGeEntity3d& curve, std::vector<KvGeReplayValue> arguments,
                      const char* method);
};

// "curve2d3dmodification": one edit of a 2D or 3D NURBS curve's definition, or one query of it,
// by method name. The arguments are held in the order the method takes them ("set": degree,
// control points, knots, weights, periodic; "hardTrimByParams": new start, new end;
// "addControlPointAt": knot, point, weight; the others their one value); the tolerance, the
// object joined or intersected with, and the query's answers have members of their own.
class KvGeReplayCurve2d3dModification : public KvGeReplayModification {
 public:
  KvString name() const override { return u"curve2d3dmodification"; }
  // A copy of the curve is the input; the result type is its kind and the output's method the
  // method's.
  static KvGeReplayCurve2d3dModification* create(const KvGeEntity2d& curve,
                                                 std::vector<KvGeReplayValue> arguments,
                                                 const char* method);
  static KvGeReplayCurve2d3dModification* create(const KvGeEntity3d& curve,
                                                 std::vector<KvGeReplayValue> arguments,
                                                 const char* method);
  // The recording sites' factories, one per argument shape: "makeRational" (weight),
  // "elevateDegree" and "deleteControlPointAt" (integer), "insertKnot" and "addKnot" (knot),
  // "hardTrimByParams" (trim), "set", "intersectWith" (2D only), "setEvalMode" and
  // "addControlPointAt" (control point). The other curve of an intersection is referred to.
  using Self = KvGeReplayCurve2d3dModification;
  static Self* createWeight2d(const KvGeEntity2d& curve, double weight, const char* method);
  static Self* createWeight3d(const KvGeEntity3d& curve, double weight, const char* method);
  static Self* createInteger2d(const KvGeEntity2d& curve, int32_t value, const char* method);
  static Self* createInteger3d(const KvGeEntity3d& curve, int32_t value, const char* method);
  static Self* createKnot2d(const KvGeEntity2d& curve, double knot, const char* method);
  static Self* createKnot3d(const KvGeEntity3d& curve, double knot, const char* method);
  static Self* createTrim2d(const KvGeEntity2d& curve, double newStart, double newEnd,
                            const char* method);
  static Self* createTrim3d(const KvGeEntity3d& curve, double newStart, double newEnd,
                            const char* method);
  static Self* createSet2d(const KvGeEntity2d& curve, int32_t degree,
                           const KvArray<KvGePoint2d>& controlPoints,
                           const KvGeKnotSequence& knots, const KvArray<double>& weights,
                           bool periodic, const char* method);
  static Self* createSet3d(const KvGeEntity3d& curve, int32_t degree,
                           const KvArray<KvGePoint3d>& controlPoints,
                           const KvGeKnotSequence& knots, const KvArray<double>& weights,
                           bool periodic, const char* method);
  static Self* createIntersect2d(const KvGeEntity2d& curve, const KvGeEntity2d& other,
                                 const KvGeTolerance& tol, const char* method);
  static Self* createEvalMode2d(const KvGeEntity2d& curve, bool evalMode, const char* method);
  static Self* createEvalMode3d(const KvGeEntity3d& curve, bool evalMode, const char* method);
  static Self* createControlPoint2d(const KvGeEntity2d& curve, double knot,
                                    const KvGePoint2d& point, double weight, const char* method);
  static Self* createControlPoint3d(const KvGeEntity3d& curve, double knot,
                                    const KvGePoint3d& point, double weight, const char* method);
  // The method on a new copy of the input curve: an edit's copy becomes the owned output, a
  // query's ("intersectWith", "evalMode", the discontinuity queries) answers are kept and the
  // copy dropped; a name the curve's dimension lacks calls nothing. KvError eNotInitializedYet
  // without a 2D or 3D NURBS curve, for a "joinWith" without a NURBS curve of the same dimension
  // and an "intersectWith" without a 2D curve; eInvalidInput for arguments of another shape than
  // the method takes. Errors of the methods pass through.
  void run() override;
  // Nothing to check: {true, empty}.
  KvReplay::Verdict validate() override { return {true, KvString()}; }

  // "joinWith": the curve joined; "intersectWith": the line, ray, segment or curve intersected
  // with (a linear one through the line form, any other through the curve form).
  KvGeReplayEntityRef second;
  // "intersectWith" and the discontinuity queries.
  KvGeTolerance tolerance{1e-10, 1e-10};
  // The answers of "intersectWith" (the points on this curve and their parameters) and of the
  // discontinuity queries (the parameters).
  std::vector<KvGePoint2d> points2d;
  std::vector<KvGePoint3d> points3d;
  std::vector<double> parameters;
  // The method and kind the output is written with.
  KvString outputMethod;
  int32_t resultType = KvGeReplayEntityRef::kEmpty;
};

// "Converttonurbs": a 2D curve, 3D curve or surface converted to NURBS form at a tolerance,
// optionally keeping its parametrization and over an interval or box. A recorded operator refers
// to the caller's input and result; one read from a record owns what it read, and after run
// the result it made.
class KvGeReplayConvertToNurbs : public KvReplay::Operator {
 public:
  KvString name() const override { return u"Converttonurbs"; }
  // The input is referred to, not copied; both tolerance members are the caller's equal-point
  // tolerance. The forms over a domain copy it and set hasDomain.
  static KvGeReplayConvertToNurbs* createForCurve2d(const KvGeEntity2d& curve,
                                                    const KvGeTolerance& tol,
                                                    bool sameParametrization);
  static KvGeReplayConvertToNurbs* createForCurve2dOverInterval(const KvGeEntity2d& curve,
                                                                const KvGeParamInterval& interval,
                                                                const KvGeTolerance& tol,
                                                                bool sameParametrization);
  static KvGeReplayConvertToNurbs* createForCurve3d(const KvGeEntity3d& curve,
                                                    const KvGeTolerance& tol,
                                                    bool sameParametrization);
  static KvGeReplayConvertToNurbs* createForCurve3dOverInterval(const KvGeEntity3d& curve,
                                                                const KvGeParamInterval& interval,
                                                                const KvGeTolerance& tol,
                                                                bool sameParametrization);
  static KvGeReplayConvertToNurbs* createForSurface(const KvGeEntity3d& surface,
                                                    const KvGeTolerance& tol,
                                                    bool sameParametrization);
  static KvGeReplayConvertToNurbs* createForSurfaceOverBox(const KvGeEntity3d& surface,
                                                           const KvGeUvBox& box,
                                                           const KvGeTolerance& tol,
                                                           bool sameParametrization);

  // The conversion again, over the domain when there is one; its result replaces the present
  // one and lastRunOk is true. Without an input of the three kinds nothing changes and lastRunOk
  // is false. Errors of the conversions pass through.
  void run() override;
  // The result coincides with the input over the domain (parameters within 1e-9, points within
  // the tolerance, at the same parameters when sameParametrization asks it).
  KvReplay::Verdict validate() override;

  KvGeTolerance tolerance{1e-10, 1e-10};
  bool sameParametrization = false;
  bool hasDomain = false;
  KvGeUvBox uvBox{unboundedDomain(), unboundedDomain()};
  KvGeParamInterval interval = unboundedDomain();
  // kCurve2d, kCurve3d or kSurface (KvGeEntityKind); 0 without input.
  int32_t kind = 0;
  KvGeReplayEntityRef input;
  KvGeReplayEntityRef result;
  bool lastRunOk = false;

 private:
  static KvGeParamInterval unboundedDomain() {
    KvGeParamInterval unbounded;
    unbounded.tolerance = 1e-12;
    return unbounded;
  }
};

// "Intersections": one run of any of the four generic intersectors (curve/surface, 3d curve
// pair, 2d curve pair, surface pair). Each side is a 2d curve, a 3d curve or a surface with its
// domain (a curve's range is the domain's u interval). A recording site fills the input with
// its own geometry (borrowed) and the results converted to common records (their curves
// borrowed too); an operator read from a record owns what was read, and after run the curves
// of its results.
class KvGeReplayGeometryIntersector : public KvReplay::Operator {
 public:
  explicit KvGeReplayGeometryIntersector(const KvGeIntersectorSettings& settings);
  ~KvGeReplayGeometryIntersector() override;
  // A new operator with a copy of the settings; the caller owns it.
  static KvGeReplayGeometryIntersector* create(const KvGeIntersectorSettings& settings);

  KvString name() const override;
  // Intersects the two sides again through the intersection request, which picks the
  // intersector from the kinds of the sides; the results and their curves replace the
  // present ones.
  void run() override;
  // Nothing is checked: {true, empty}.
  KvReplay::Verdict validate() override;
  bool isComposite() const override { return true; }

  // results := records (the buffer is shared); with takeOwnership each record's curves become
  // the operator's, each once.
  void setResults(const KvArray<KvGeIntersectionRecord>& records, bool takeOwnership);
  bool isCurveSide(int32_t side) const;
  bool isSurfaceSide(int32_t side) const;
  // Drops what the operator holds for a side (owned objects deleted) before it is read again.
  void clearSide(int32_t side);

  KvGeIntersectorSettings settings;
  KvOptionalOwnerPtr<const KvGeCurve2d> curve2d[2];
  KvOptionalOwnerPtr<const KvGeCurve3d> curve3d[2];
  KvOptionalOwnerPtr<const KvGeSurface> surface[2];
  KvGeUvBox domain[2];
  // Borrowed: the recorded face's region, or one of ownedRegions.
  const KvGeRegionInterface* region[2] = {nullptr, nullptr};
  bool ignoreDomain[2] = {false, false};
  bool isAnalytic = false;
  bool success = false;
  KvArray<KvGeIntersectionRecord> results;
  std::vector<std::unique_ptr<KvGeCurve3d>> ownedCurves3d;
  std::vector<std::unique_ptr<KvGeCurve2d>> ownedCurves2d;
  std::unique_ptr<KvGeRegionInterface> ownedRegions[2];
};

#endif  // KV_GE_REPLAY_OPERATORS_H
