// The records the modeller operations fill from their profile entities before they run, the
// conversion of a body's boundary into such a record's contours, the two conversions every
// modeller operation begins and ends with: solid-model data to a modeller body and back, each
// through a B-rep builder the filler fills, and the boolean of two modeller geometries run
// between them.
#ifndef MD_SOLID_OPS_H
#define MD_SOLID_OPS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvResult.h"
#include "KvRxObject.h"

class KvBrBrep;
class KvGeCurve3d;
class KvGeMatrix3d;
class KvGePlane;
class KvMdBody;
class KvModelerGeometry;

// What a profile turned out to be.
enum MdProfileKind : int32_t {
  kMdNoProfile = 0,
  kMdClosedPlanarContours = 1,
  kMdStraightCurve = 2,
};

// The common head of every operation record. The record owns its plane and every curve of its
// contours; the profile entities it was filled from are never owned.
struct MdSolidOps {
  struct ExtrudeParams;
  struct RevolveParams;
  struct SweepParams;
  struct SweepOptions;
  class ProfileEntity;

  // A point of a path with the path's first derivative there.
  struct PathFrame {
    KvGePoint3d point;
    KvGeVector3d derivative;
  };

  // What a modeller body is converted to solid-model data with.
  struct MdToAcisParams {
    // Not owned.
    KvMdBody* body = nullptr;
    // The solid-model builder makes a solid (true) or a sheet.
    bool solid = true;
    // Equal-point and equal-vector tolerance of the repair pass run before the body is read.
    KvGeTolerance tolerance = kvgeDefaultTolerance;
    // The builder's input validation.
    bool validate = true;
    // The database whose materials the faces refer to (a drawing database); null passes colours
    // only. Not owned.
    KvRxObject* materialDatabase = nullptr;
  };

  // What solid-model data are converted to a modeller body with.
  struct AcisToMdParams {
    // The handle over the source document; not owned.
    const KvBrBrep* brep = nullptr;
    // The modeller builder makes a solid (true) or a sheet.
    bool solid = true;
    // Where the faces' materials come from; null passes colours only. Not owned.
    KvRxObject* materialDatabase = nullptr;
    bool validate = true;
    // Applied to the result after the source's own placement; null for none. Not owned.
    const KvGeMatrix3d* matrix = nullptr;
  };

  MdSolidOps() = default;
  MdSolidOps(const MdSolidOps&) = delete;
  MdSolidOps& operator=(const MdSolidOps&) = delete;
  ~MdSolidOps();

  // Every check and the modeller operation measure with this one.
  KvGeTolerance tolerance{1e-10, 1e-6};
  // Builder input validation while the result is converted back.
  bool validate = true;
  // A solid (true) or a sheet.
  bool solid = true;
  // The profile's plane; none until a profile conversion finds one.
  std::unique_ptr<KvGePlane> plane;
  // Each contour is a chain of curves in the order its loop walks them.
  std::vector<std::vector<std::unique_ptr<KvGeCurve3d>>> contours;
  int32_t profileKind = kMdClosedPlanarContours;

  // The curves of the edges of every loop of every face, one contour per loop at the end of the
  // record's contours, each curve oriented as its coedge runs and placed by the body's
  // transformation when it has one. eInvalidInput for an empty handle, an edge without a
  // curve, or a traversal that cannot start or advance (a body whose rings never close counts
  // as one); eDegenerateGeometry when no contour was made. On failure the contours keep what
  // was collected before the failing edge.
  static KvResult collectProfileFromBrep(MdSolidOps& record, const KvBrBrep& brep);

  // The drawing's profile or path entity as these operations read it (null: no entity). The
  // record gets the plane, the contours and the profile kind; they keep what was gathered
  // before a failure. eInvalidInput for an entity that is neither a region nor a curve, for a
  // region without usable loops and for curves without a common plane (their curves are kept);
  // eDegenerateGeometry for a curve that yields none; eNonPlanarEntity for a region whose plane
  // is neither planar nor linear; a plane surface stores its plane and planarity and answers
  // eNotImplementedYet.
  static KvResult convertProfile(MdSolidOps& record, const ProfileEntity* entity);
  // eOk for a curve, a region or a plane surface; eNullPtr for none; eInvalidInput otherwise.
  static KvResult checkProfileEntity(const ProfileEntity* entity);
  // eOk for a line, arc, ellipse, spline, circle, helix, 3D polyline or lightweight polyline;
  // eNullPtr for none; eInvalidInput otherwise.
  static KvResult checkPathEntity(const ProfileEntity* entity);

  // Fills the record from the profile and validates it. eOutOfRange for a distance not above the
  // equal-point value or a taper within it of a right angle; a taper within the equal-point
  // value counts as none, a larger one answers eNotImplementedYet (tapers are not made), as
  // does a direction not along the profile's normal (either sense). Without a direction the
  // profile's normal is the direction. The profile's own errors come as convertProfile gives
  // them.
  static KvResult checkExtrudeInput(ExtrudeParams& record, const ProfileEntity* entity,
                                    double distance, double taper, bool solid,
                                    const KvGeVector3d* direction = nullptr);
  // The checked record's contours extruded from min(distance, 0) to max(distance, 0) along its
  // direction as a new geometry in result (released first); the modeller's code, or the
  // conversion's, on failure, with result null.
  static KvResult extrude(const ExtrudeParams& record, KvSmartPtr<KvModelerGeometry>& result);

  // Fills the record from the profile and validates it. eOutOfRange for an axis direction not
  // longer than the equal-vector value, an angle not above the equal-point value (negative
  // ones too) and an axis whose projection onto the profile's plane is a point; angles beyond a
  // full turn are one. eNotImplementedYet for a sheet and for an unprojected axis not in a plane
  // parallel to the profile; eInvalidInput for an axis along the profile's normal. Single
  // closed circles that start on the axis are cut in two halves, the revolution needing a
  // vertex where a profile touches its axis.
  static KvResult checkRevolveInput(RevolveParams& record, const ProfileEntity* entity,
                                    const KvGePoint3d& axisPoint, const KvGeVector3d& axisDirection,
                                    double startAngle, double angle, bool solid, bool projectAxis);
  // The checked record's contours turned from its start angle through its angle about its axis
  // as a new geometry in result (released first); the modeller's code, or the conversion's, on
  // failure, with result null.
  static KvResult revolve(const RevolveParams& record, KvSmartPtr<KvModelerGeometry>& result);

  // Sweeps. Tapers, taper offsets, a profile turned against the path, an alignment other than
  // the profile's to the path and a twist reference are not made: eNotImplementedYet. The
  // record's options, when it has them, are read; without them only the taper is checked.
  static KvResult checkSweepOptions(const SweepParams& record);
  // The plain sweep of a region along a path: the path's end nearer to the region's centroid is
  // brought to the region (or, lying on its plane already, kept there) and must leave it along
  // its normal. eNotImplementedYet for a path with a kink, both of whose ends lie on the
  // region's plane, or that does not leave the region along its normal; the entity checks' and
  // conversions' codes as they come.
  static KvResult prepareSweep(SweepParams& record, const ProfileEntity* region,
                               const ProfileEntity* path, double taperAngle, bool solid);
  // The sweep of a profile (region, curve or plane surface) placed by the options: the profile
  // is carried onto the path's start (or end) by the frames the options hold or that are
  // computed here and stored in them. The options must outlive the record. The profile entity
  // is transformed too when a sheet is made, so the caller hands a copy. keepEntities false
  // (the only value the drawing passes) leaves no transform computed here in the options of a
  // solid.
  static KvResult prepareSweepWithOptions(SweepParams& record, ProfileEntity* profile,
                                          const ProfileEntity* path, SweepOptions& options,
                                          bool solid, bool keepEntities);
  // The prepared record swept by the modeller into a new geometry in result (released first);
  // the modeller's code, or the conversion's, on failure, with result null.
  static KvResult sweep(SweepParams& record, KvSmartPtr<KvModelerGeometry>& result);

  // The steps of the two preparations.
  // The path entity's curves as the record's path, in the collector's order; eDegenerateGeometry
  // when it yields none, eInvalidInput for an entity that is no curve.
  static KvResult convertPath(SweepParams& record, const ProfileEntity* path);
  // eNotImplementedYet for a kink: a NURBS knot of full multiplicity inside a curve, or
  // tangents that differ at a joint (and where a closed path comes round).
  static KvResult checkPathSmooth(const SweepParams& record);
  // eInvalidInput when the first curve's or the last curve's interval is open.
  static KvResult pathEndFrames(const SweepParams& record, PathFrame& start, PathFrame& end);
  // The path's crossing of the record's plane nearest to the point (the first found of equal
  // ones); false when the path does not cross it.
  static bool nearestPlaneCrossing(const SweepParams& record, const KvGePoint3d& point,
                                   PathFrame& frame);
  static void movePath(SweepParams& record, const KvGeVector3d& offset);
  // The point of the profile that travels along the path (see prepareSweepWithOptions).
  static KvResult findProfileBasePoint(SweepParams& record, const ProfileEntity* profile);
  enum TransformTargets : int32_t {
    kTransformPlane = 1,
    kTransformBasePoint = 2,
    kTransformContourOrigin = 4,
    kTransformContours = 8,
  };
  // The matrix applied to the parts of the record the targets name.
  static void applyTransform(SweepParams& record, const KvGeMatrix3d& matrix, int32_t targets);
  // The path's curves reversed one by one and in their order.
  static void reversePath(SweepParams& record);

  // The body, its missing parameter curves restored and its face regions assembled, read through
  // its own B-rep adaptors into a new modeller geometry holding a solid-model document. A body
  // without complexes releases what result held and leaves it null with eOk.
  // eGeneralModelingFailure without a body, for a failing fill, a build without a result and an
  // exception other than KvError; a KvError gives its code. On failure result is unchanged.
  static KvResult convertMdBodyToAcis(const MdToAcisParams& params,
                                      KvSmartPtr<KvModelerGeometry>& result);
  // The document of the handle as a new modeller body, placed by the document's own
  // transformation and then by the params' matrix; the caller owns the body. A failing fill
  // gives the filler's code; no brep, a build without a result and an exception other than
  // KvError give eGeneralModelingFailure; a KvError gives its code. On failure body is unchanged.
  static KvResult convertAcisToMdBody(const AcisToMdParams& params, KvMdBody*& body);

  // What each side of a boolean holds, as the caller knows it.
  enum BooleanKind : int32_t { kBooleanSolid = 2, kBooleanRegion = 3, kBooleanSurface = 4 };

  // Receives what a boolean of surfaces leaves when its result is only curves and points and the
  // caller asked for them apart. They become drawing entities, which the solid operations know
  // nothing of: the caller's side makes them.
  class BooleanEntitySink {
   public:
    virtual ~BooleanEntitySink() = default;
    // The curve stays the caller's; eOk, or why no entity was made.
    virtual KvResult appendCurve(const KvGeCurve3d& curve, const KvGeTolerance& tolerance) = 0;
    virtual KvResult appendPoint(const KvGePoint3d& point) = 0;
  };

  // Operation 0 unites, 2 subtracts b from a, any other intersects. The kinds must be equal, or
  // a surface a may be cut by a solid b (intersection or subtraction only); a kind outside the
  // three, another pairing or a missing geometry is eInvalidInput. Both sides go through the
  // modeller as bodies and the result comes back as a new geometry in result, released first and
  // null on every failure (a conversion's code, the boolean's code mapped by
  // kvmdBooleanErrorToResult, or the code an error raised on the way stands for, such as
  // eInvalidInput for a union asked to keep where surfaces touch).
  // With separate (a surface a with a surface or a solid b only, else eNotImplementedYet) the
  // boolean keeps where the bodies merely touch: the result's free edges' curves, bounded to the
  // edges, and its free vertices' points go to separate, and its faces, where it has any, to
  // result (null without faces); when that fails (the sink's code, or eGeneralModelingFailure
  // for a free edge without a curve), what separate was given before is no result. The
  // geometries are only read; materials resolve in materialDatabase (null: colours only).
  static KvResult boolean(KvRxObject* materialDatabase, int32_t operation,
                          const KvModelerGeometry* a, const KvModelerGeometry* b, int32_t kindA,
                          int32_t kindB, KvSmartPtr<KvModelerGeometry>& result,
                          BooleanEntitySink* separate = nullptr);
};

// The result code of a KvMdBoolean::ErrorCode: eOk for success, eNotImplementedYet for what is
// not implemented, eInvalidInput for a missing or invalid input, eGeneralModelingFailure for
// every other failure.
KvResult kvmdBooleanErrorToResult(int32_t code);

struct MdSolidOps::ExtrudeParams : MdSolidOps {
  // Zero until a check stores the plane's normal or the given direction.
  KvGeVector3d direction{0.0, 0.0, 0.0};
  double distance = 0.0;
  double taper = 0.0;
};

struct MdSolidOps::RevolveParams : MdSolidOps {
  KvGePoint3d axisPoint{0.0, 0.0, 0.0};
  // A unit vector once checked; zero before.
  KvGeVector3d axisDirection{0.0, 0.0, 0.0};
  // Radians.
  double startAngle = 0.0;
  double angle = 0.0;
};

// The values of the drawing's sweep options the sweep reads, in the options' order, with the two
// transforms the options preparation reads and stores. The caller's side copies them from its
// options record and back.
struct MdSolidOps::SweepOptions {
  double taperAngle = 0.0;
  double startTaperOffset = 0.0;
  double endTaperOffset = 0.0;
  double twistAngle = 0.0;
  double scaleFactor = 1.0;
  double alignAngle = 0.0;
  // 1 aligns the profile to the path, the only alignment made.
  int32_t alignment = 0;
  // The profile goes to the path's start (true) or its end.
  bool alignAtStart = true;
  KvGePoint3d basePoint{0.0, 0.0, 0.0};
  // The profile banks with the path (its frame follows the path's curvature) instead of turning
  // by the twist.
  bool interpolation = false;
  bool required = true;
  KvGeVector3d twistReference{0.0, 0.0, 0.0};
  KvGeMatrix3d profileTransform;
  bool profileTransformComputed = false;
  KvGeMatrix3d pathTransform;
  bool pathTransformComputed = false;
  // The base point, not the profile's own reference point, travels along the path.
  bool useBasePoint = false;

  void putProfileTransform(const KvGeMatrix3d& matrix) {
    profileTransform = matrix;
    profileTransformComputed = true;
  }
  void putPathTransform(const KvGeMatrix3d& matrix) {
    pathTransform = matrix;
    pathTransformComputed = true;
  }
};

struct MdSolidOps::SweepParams : MdSolidOps {
  std::vector<std::unique_ptr<KvGeCurve3d>> path;
  // Not owned; null for the plain sweep.
  SweepOptions* options = nullptr;
  // Zero when within the equal-point value.
  double taperAngle = 0.0;
  // The point of the profile that travels along the path.
  KvGePoint3d contourOrigin{0.0, 0.0, 0.0};
  // The point of the path where the sweep starts.
  KvGePoint3d pathOrigin{0.0, 0.0, 0.0};
  // The profile's centroid or centre.
  KvGePoint3d profileBasePoint{0.0, 0.0, 0.0};
  // The axis of a helix path; zero for other paths.
  KvGeVector3d fixedDirection{0.0, 0.0, 0.0};
};

// A drawing entity given to the profile operations. The entities live above the solid
// operations, so the caller's side answers for them.
class MdSolidOps::ProfileEntity {
 public:
  enum Kind : int32_t {
    kOtherEntity = 0,
    kCurveEntity = 1,
    kRegionEntity = 2,
    kPlaneSurfaceEntity = 3,
  };
  virtual ~ProfileEntity() = default;
  virtual Kind entityKind() const = 0;
  // The entity's DWG object type (19 a line, 77 a lightweight polyline, ...).
  virtual int32_t objectType() const = 0;
  virtual bool isHelix() const = 0;
  // A region's solid-model data; the handle stays empty without them.
  virtual void attachBrep(KvBrBrep& brep) const = 0;
  // The entity's plane query: its plane and planarity (1 planar, 2 linear).
  virtual KvResult queryPlane(KvGePlane& plane, int32_t& planarity) const = 0;
  // A curve entity as one geometry curve; null when it yields none.
  virtual std::unique_ptr<KvGeCurve3d> geometryCurve() const = 0;
  // The axis of a helix; false for any other entity.
  virtual bool helixAxis(KvGeVector3d& axis) const {
    (void)axis;
    return false;
  }
  // The current user coordinate system of the entity's drawing; false without a drawing.
  virtual bool userCoordinateSystem(KvGePoint3d& origin, KvGeVector3d& xAxis,
                                    KvGeVector3d& yAxis) const {
    (void)origin, (void)xAxis, (void)yAxis;
    return false;
  }
  // The entity itself moved by the matrix; eNotApplicable for a view that cannot change it.
  virtual KvResult transformBy(const KvGeMatrix3d& matrix) {
    (void)matrix;
    return eNotApplicable;
  }
  // The geometry curves of a curve entity grouped in loops (a polyline's segments, a simple
  // curve itself), in order; the collector's error on failure.
  virtual KvResult collectCurveLoops(
      std::vector<std::vector<std::unique_ptr<KvGeCurve3d>>>& loops) const = 0;
};

#endif  // MD_SOLID_OPS_H
