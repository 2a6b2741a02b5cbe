// Geometry in replay documents: the kernel's small values (points, vectors, point lists, knots,
// tolerances, intervals, boxes, frames), the display objects viewers of a recording draw, and
// curves and surfaces as typed objects whose "type" names the kind, followed by the kind's keys.
// The serializer writes into the node at the top of a cursor, the deserializer reads from it;
// both borrow the cursor for one record.
#ifndef KV_GE_JSON_SERIALIZER_H
#define KV_GE_JSON_SERIALIZER_H

#include <cstdint>
#include <memory>
#include <utility>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvJsonData.h"

class KvGeBoundBlock3d;
class KvGeBoundedPlane;
class KvGeCircArc2d;
class KvGeCircArc3d;
class KvGeCompositeCurve2d;
class KvGeCompositeCurve3d;
class KvGeCurve2d;
class KvGeCone;
class KvGeCurve3d;
class KvGeCylinder;
class KvGeEllipArc2d;
class KvGeEllipArc3d;
class KvGeEllipCone;
class KvGeEllipCylinder;
class KvGeEdgeCurve;
class KvGeKnotSequence;
class KvGeLine2d;
class KvGeLine3d;
class KvGeLineSeg2d;
class KvGeLineSeg3d;
class KvGeMatrix3d;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;
class KvGeNurbSurface;
class KvGeOffsetCurve2d;
class KvGeOffsetCurve3d;
class KvGeOffsetSurface;
class KvGeParamInterval;
class KvGePlanarEnt;
class KvGePlane;
class KvGePolyline2d;
class KvGePolyline3d;
class KvGeRay2d;
class KvGeRay3d;
class KvGeRegion;
class KvGeRegionInterface;
class KvGeRevolvedSurface;
class KvGeRuled;
class KvGeSphere;
class KvGeSpunSurf;
class KvGeSurface;
class KvGeSurfaceCurve2dTo3d;
class KvGeTorus;
struct KvGeUvBox;

// What a viewer of a recording is told about showing an input or output; a negative opacity,
// width or colour component is not set.
struct KvReplayDisplayProps {
  bool visible = true;
  double opacity = -1.0;
  double width = -1.0;
  // Red, green, blue.
  double color[3] = {-1.0, -1.0, -1.0};
};

// A segment drawn as an arrow from start to end.
struct KvReplayVisualArrow {
  KvGePoint3d start;
  KvGePoint3d end;

  // The direction arrow of a coedge: at the curve's upper end of the interval (lower end when
  // not forward) the arrow ends, coming along the tangent scaled to length; when length is not
  // above 1e-10, 0.015 times the curve's length over the interval is used. False (no arrow) for
  // a curve of no length or with no tangent there.
  static bool fromCurveEnd(const KvGeCurve3d& curve, bool forward, double length,
                           const KvGeParamInterval& interval, KvReplayVisualArrow& arrow);
};

// The modeller's boolean operation kinds and their texts.
enum KvReplayBooleanOperation : int32_t {
  kReplayBooleanUnion = 0,
  kReplayBooleanSubtraction = 1,
  kReplayBooleanIntersection = 2,
};
extern const KvJsonEnumName kvReplayBooleanOperationNames[];

// The "type" names of the three geometry families, by the kernel's entity kind.
extern const KvJsonEnumName kvGeCurve2dTypeNames[];
extern const KvJsonEnumName kvGeCurve3dTypeNames[];
extern const KvJsonEnumName kvGeSurfaceTypeNames[];

// The texts of an edge curve's mode, edge type and flags.
extern const KvJsonEnumName kvGeEdgeCurveModeNames[];
extern const KvJsonEnumName kvGeEdgeCurveTypeNames[];
extern const KvJsonFlagName kvGeEdgeCurveFlagNames[];

// The kinds of the data objects geometry nodes are registered for, so that links can point to
// them; kind 0 is no object.
inline constexpr int32_t kvGeLinkCurve2d = 0x1001;
inline constexpr int32_t kvGeLinkCurve3d = 0x1002;
inline constexpr int32_t kvGeLinkSurface = 0x1003;

// The writing or reading context a cursor belongs to, for records that register objects or
// write and read links; a plain cursor raises KvError eInvalidInput.
KvJsonData::Writer& kvGeJsonWriterOf(KvJsonData::NodeCursor& cursor);
KvJsonData::Reader& kvGeJsonReaderOf(KvJsonData::NodeCursor& cursor);
// Geometry nested deeper than any drawing holds is refused with KvDataReaderError before the
// readers' recursion can exhaust the stack.
void kvGeJsonCheckNesting(const KvJsonData::NodeCursor& cursor);

// The normal arrows of a surface at the corners of its envelope clipped to the box, for display:
// from point + 0.1 n to point + n, n the unit normal (negated when not outward) scaled to the
// length, or to 1% of the diagonal of the surface's extents over the clipped box when that is
// smaller or the length is not above 1e-10. Corners without a normal are skipped; a box that
// misses the envelope, or a clipped box without four corners, gives none.
KvArray<KvReplayVisualArrow> kvGeSurfaceNormalArrows(const KvGeSurface& surface, bool outward,
                                                     double length, const KvGeUvBox& box);

// Every vector of every array equal to the vector within the default equal-vector tolerance;
// every value of every array exactly the value. Both true for no elements.
bool kvGeAllVectors2dEqual(const KvArray<KvArray<KvGeVector2d>>& arrays,
                           const KvGeVector2d& vector);
bool kvGeAllValuesEqual(const KvArray<KvArray<double>>& arrays, double value);

class KvGeJsonSerializer {
 public:
  explicit KvGeJsonSerializer(KvJsonData::NodeCursor& cursor) : cursor_(cursor) {}

  // Each adds one property (a null name: the next element of the current array) and leaves the
  // cursor at the node it started in. Points, vectors, pairs and tolerances are one-line arrays.
  void writePoint3d(const char* name, const KvGePoint3d& point);
  void writeVector3d(const char* name, const KvGeVector3d& vector);
  void writePoint2d(const char* name, const KvGePoint2d& point);
  void writeVector2d(const char* name, const KvGeVector2d& vector);
  void writeRange(const char* name, const std::pair<double, double>& range);
  // [equal point, equal vector].
  void writeTolerance(const char* name, const KvGeTolerance& tolerance);
  void writeDoubleArray(const char* name, const KvArray<double>& values, bool compact);
  // {"array": [...], "tolerance": t}, the tolerance only when it is not 1e-9.
  void writeKnots(const char* name, const KvGeKnotSequence& knots);
  void writePoints3d(const char* name, const KvArray<KvGePoint3d>& points);
  void writePoints2d(const char* name, const KvArray<KvGePoint2d>& points);
  // The weight of each point as its last number; a weight array shorter than the points raises
  // KvError eInvalidIndex at the first missing weight.
  void writeWeightedPoints3d(const char* name, const KvArray<KvGePoint3d>& points,
                             const KvArray<double>& weights);
  void writeWeightedPoints2d(const char* name, const KvArray<KvGePoint2d>& points,
                             const KvArray<double>& weights);
  // An unbounded side is written as its flag false, a bounded one as its bound.
  void writeInterval(const char* name, const KvGeParamInterval& interval);
  void writeUvBox(const char* name, const KvGeUvBox& box, bool compact);
  void writeBoundBlock3d(const char* name, const KvGeBoundBlock3d& block, bool compact);
  void writeMatrix3d(const char* name, const KvGeMatrix3d& matrix, bool compact);
  void writeDisplayProps(const char* name, const KvReplayDisplayProps& props, bool compact);
  void writeVisualArrow(const char* name, const KvReplayVisualArrow& arrow, bool compact);
  void writeBooleanOperation(const char* name, int32_t operation);

  // Curve records: the typed object is open and its "type" written; each adds its kind's keys.
  void writeLine3d(const KvGeLine3d& line);
  void writeRay3d(const KvGeRay3d& ray);
  void writeLineSeg3d(const KvGeLineSeg3d& segment);
  void writeCircArc3d(const KvGeCircArc3d& arc);
  void writeEllipArc3d(const KvGeEllipArc3d& arc);
  void writeNurbCurve3d(const KvGeNurbCurve3d& curve);
  void writePolyline3d(const KvGePolyline3d& polyline);
  void writeLine2d(const KvGeLine2d& line);
  void writeRay2d(const KvGeRay2d& ray);
  void writeLineSeg2d(const KvGeLineSeg2d& segment);
  void writeCircArc2d(const KvGeCircArc2d& arc);
  void writeEllipArc2d(const KvGeEllipArc2d& arc);
  void writeNurbCurve2d(const KvGeNurbCurve2d& curve);
  void writePolyline2d(const KvGePolyline2d& polyline);

  // Surface records, into the typed object open. The outer-normal keys hold the side the
  // normal points to once the surface's reversal is applied; the torus's says whether its
  // minor radius is positive before the reversal, written when that equals the reversal. A
  // cone's half angle keeps the quadrant of its cosine and sine (both negative for an inward
  // normal).
  void writePlane(const KvGePlanarEnt& plane);
  void writeCylinder(const KvGeCylinder& cylinder);
  void writeCone(const KvGeCone& cone);
  void writeEllipCylinder(const KvGeEllipCylinder& cylinder);
  void writeEllipCone(const KvGeEllipCone& cone);
  void writeSphere(const KvGeSphere& sphere);
  void writeTorus(const KvGeTorus& torus);
  void writeNurbSurface(const KvGeNurbSurface& surface);

  // Records of the kinds that nest whole curves and surfaces, which are written as typed objects.
  // An offset curve's interval is written when it differs from its base curve's, a composite's
  // when it is not [0, sum of its component lengths].
  void writeCompositeCurve3d(const KvGeCompositeCurve3d& curve);
  void writeCompositeCurve2d(const KvGeCompositeCurve2d& curve);
  void writeOffsetCurve3d(const KvGeOffsetCurve3d& curve);
  void writeOffsetCurve2d(const KvGeOffsetCurve2d& curve);
  void writeOffsetSurface(const KvGeOffsetSurface& surface);
  void writeRevolvedSurface(const KvGeRevolvedSurface& surface);
  // The sides as "point1"/"profile1" and "point2"/"profile2", whichever each side is.
  void writeRuledSurface(const KvGeRuled& surface);
  // "badRef": true in place of "ref" when the surface has no reference vector.
  void writeSpunSurface(const KvGeSpunSurf& surface);
  void writeSurfaceCurve2dTo3d(const KvGeSurfaceCurve2dTo3d& curve);
  // The edge record. asLinks writes its five objects as links to the nodes written for them
  // elsewhere in the document (the cursor must then be a KvJsonData::Writer), else embeds the
  // objects present.
  void writeEdgeCurve(const KvGeEdgeCurve& curve, bool asLinks);

  // A curve or surface of any kind as the typed object name. A kind without a record here
  // writes "type" alone ("?unknown?" for a kind without a name). A surface whose normal is
  // reversed carries "reversed": true. registerObject records the new node as the object's, so
  // that links to the object resolve to it (the cursor must then be a KvJsonData::Writer).
  void writeCurve3d(const char* name, const KvGeCurve3d& curve, bool registerObject = false,
                    bool compact = false);
  void writeCurve2d(const char* name, const KvGeCurve2d& curve, bool registerObject = false,
                    bool compact = false);
  void writeSurface(const char* name, const KvGeSurface& surface, bool registerObject = false,
                    bool compact = false);

  // A region as one object: its distinct curves once each, by identity in loop and edge order,
  // referred to by position from the per-edge arrays; per-edge arrays that hold only their
  // defaults are left out.
  void writeRegion(const char* name, const KvGeRegionInterface& region, bool compact = false);

  // Unsigned values as their decimal text.
  void writeUInt32Text(const char* name, uint32_t value);
  void writeUInt64Text(const char* name, uint64_t value);

 private:
  void writeNumbers(const char* name, const double* values, int32_t count);
  void writeSurfaceRecord(const KvGeSurface& surface);

  KvJsonData::NodeCursor& cursor_;
};

class KvGeJsonDeserializer {
 public:
  explicit KvGeJsonDeserializer(KvJsonData::NodeCursor& cursor) : cursor_(cursor) {}

  // Each reads the named property (a null name: the next element of the current array) and
  // leaves the cursor at the node it started in. A missing or mistyped property raises
  // KvDataReaderError, and so does an array of another size ("Vector3d: expected 3 elements,
  // found 2").
  void readPoint3d(const char* name, KvGePoint3d& point);
  void readVector3d(const char* name, KvGeVector3d& vector);
  void readVector2d(const char* name, KvGeVector2d& vector);
  void readPoint2d(const char* name, KvGePoint2d& point);
  void readRange(const char* name, std::pair<double, double>& range);
  // [equal point, equal vector], or a number: the equal point with the default equal vector.
  void readTolerance(const char* name, KvGeTolerance& tolerance);
  KvGeTolerance readTolerance(const char* name);
  void readDoubleArray(const char* name, KvArray<double>& values);
  // Appends the knots; the knot object's "tolerance" when present; a plain array of numbers is
  // taken as the knots alone.
  void readKnots(const char* name, KvGeKnotSequence& knots);
  void readPoints3d(const char* name, KvArray<KvGePoint3d>& points);
  void readPoints2d(const char* name, KvArray<KvGePoint2d>& points);
  void readWeightedPoints3d(const char* name, KvArray<KvGePoint3d>& points,
                            KvArray<double>& weights);
  void readWeightedPoints2d(const char* name, KvArray<KvGePoint2d>& points,
                            KvArray<double>& weights);
  // Both bounds 0 and both flags false first, then each bounded side's bound; the interval's
  // tolerance stays.
  void readInterval(const char* name, KvGeParamInterval& interval);
  void readUvBox(const char* name, KvGeUvBox& box);
  void readBoundBlock3d(const char* name, KvGeBoundBlock3d& block);
  void readMatrix3d(const char* name, KvGeMatrix3d& matrix);
  // A text of the boolean table (an unknown one kvJsonUnknownEnum), an integral number, or for
  // anything else the default.
  int32_t readBooleanOperation(const char* name, int32_t otherwise);

  // Whether the property is an object whose "type" is a string naming a kind of the table;
  // never raises.
  bool isTypedObject(const char* name, const KvJsonEnumName* table) const;
  bool isCurve2dObject(const char* name) const;
  bool isCurve3dObject(const char* name) const;
  bool isSurfaceObject(const char* name) const;

  // Curve records, read from the typed object entered; each fills the curve given, the
  // polylines return a new one.
  void readRay3d(KvGeRay3d& ray);
  void readLineSeg3d(KvGeLineSeg3d& segment);
  void readCircArc3d(KvGeCircArc3d& arc);
  void readEllipArc3d(KvGeEllipArc3d& arc);
  void readNurbCurve3d(KvGeNurbCurve3d& curve);
  std::unique_ptr<KvGePolyline3d> readPolyline3d();
  void readLine2d(KvGeLine2d& line);
  void readRay2d(KvGeRay2d& ray);
  void readLineSeg2d(KvGeLineSeg2d& segment);
  void readCircArc2d(KvGeCircArc2d& arc);
  void readEllipArc2d(KvGeEllipArc2d& arc);
  void readNurbCurve2d(KvGeNurbCurve2d& curve);
  std::unique_ptr<KvGePolyline2d> readPolyline2d();

  // Surface records, from the typed object entered, each filling the surface given. Those with
  // an outer-normal key take the surface's reversal, which the surface reader applies after
  // them, and take it back out of the key so that the normal is reversed once.
  void readPlane(KvGePlane& plane);
  void readBoundedPlane(KvGeBoundedPlane& plane);
  void readCylinder(KvGeCylinder& cylinder, bool reversed);
  void readCone(KvGeCone& cone);
  void readEllipCylinder(KvGeEllipCylinder& cylinder, bool reversed);
  void readEllipCone(KvGeEllipCone& cone);
  void readSphere(KvGeSphere& sphere, bool reversed);
  void readTorus(KvGeTorus& torus, bool reversed);
  void readNurbSurface(KvGeNurbSurface& surface);

  // Records of the nesting kinds, from the typed object entered; the nested objects read are
  // released on every path.
  void readCompositeCurve3d(KvGeCompositeCurve3d& curve);
  void readCompositeCurve2d(KvGeCompositeCurve2d& curve);
  std::unique_ptr<KvGeOffsetCurve3d> readOffsetCurve3d();
  std::unique_ptr<KvGeOffsetCurve2d> readOffsetCurve2d();
  void readOffsetSurface(KvGeOffsetSurface& surface);
  void readRevolvedSurface(KvGeRevolvedSurface& surface);
  void readRuledSurface(KvGeRuled& surface);
  void readSpunSurface(KvGeSpunSurf& surface);
  std::unique_ptr<KvGeSurfaceCurve2dTo3d> readSurfaceCurve2dTo3d();
  // Embedded form: the curve owns the objects read. Link form (the cursor must be a
  // KvJsonData::Reader): the curve comes back without its objects, which a callback of the
  // reader fills in, shared and not owned, once the reader finishes. A "mode" or "ectype" text
  // outside its table raises KvDataReaderError.
  std::unique_ptr<KvGeEdgeCurve> readEdgeCurve(bool asLinks);

  // The typed object name as a new curve or surface the caller owns. A "type" outside the
  // family's table raises KvDataReaderError "unknown surface type" ("unknown curve3d type",
  // "unknown curve2d type"); values no geometry can take (zero axes or radii, knots that do not
  // fit the control points) raise KvDataReaderError too. registerObject records the object as
  // the node's, for links read elsewhere (the cursor must then be a KvJsonData::Reader).
  std::unique_ptr<KvGeCurve3d> readCurve3d(const char* name, bool registerObject = false);
  std::unique_ptr<KvGeCurve2d> readCurve2d(const char* name, bool registerObject = false);
  std::unique_ptr<KvGeSurface> readSurface(const char* name, bool registerObject = false);

  // Fills the given empty region; it owns every curve and the surface read for it. Every key
  // is optional; a curve position past its list raises KvError eInvalidIndex.
  void readRegion(const char* name, KvGeRegion& region);

  // The unsigned decimal number a string property holds: leading white space skipped, reading
  // stops at the first character that is not a digit, 0 when none comes first. A sign, or a
  // value beyond the type, raises KvDataReaderError.
  uint32_t readUInt32Text(const char* name);
  uint64_t readUInt64Text(const char* name);

 private:
  void readNumbers(const char* name, double* out, int32_t count, const char* what);

  KvJsonData::NodeCursor& cursor_;
};

#endif  // KV_GE_JSON_SERIALIZER_H
