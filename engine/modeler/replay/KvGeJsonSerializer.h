// Geometry in the JSON form of replay documents: each curve or surface an object whose "type"
// names its kind, with the kind's own keys; and the display objects of inspection documents.
#ifndef KV_GE_JSON_SERIALIZER_H
#define KV_GE_JSON_SERIALIZER_H

#include <memory>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvJsonTree.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;
class KvGeParamInterval;
struct KvGeUvBox;

// Display properties of an inspection document; -1 means not set.
struct KvReplayVisualProperties {
  bool visible = true;
  double opacity = -1.0;
  double width = -1.0;
  // Red, green, blue in 0..1; red -1 means not set.
  double color[3] = {-1.0, -1.0, -1.0};
};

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

// The normal arrows at the corners of the parameter box at which the surface has a normal: from
// point + 0.1 n to point + n, n the unit normal (negated when not forward) scaled to length, or
// to 1% of the diagonal of the surface's box over the parameter box when that is smaller or
// length is not above 1e-10.
KvArray<KvReplayVisualArrow> kvReplaySurfaceNormalArrows(const KvGeSurface& surface, bool forward,
                                                         double length, const KvGeUvBox& box);

class KvGeJsonSerializer {
 public:
  explicit KvGeJsonSerializer(KvJsonTree::NodeCursor& cursor) : cursor_(cursor) {}

  // Each writes an object under the name (or as the next array element for null). A kind this
  // form has no keys for raises KvError (eNotImplementedYet) naming it.
  void writeCurve3d(const char* name, const KvGeCurve3d& curve);
  void writeCurve2d(const char* name, const KvGeCurve2d& curve);
  void writeSurface(const char* name, const KvGeSurface& surface);
  void writePoint3d(const char* name, const KvGePoint3d& point);
  void writeVisualProperties(const char* name, const KvReplayVisualProperties& properties);
  void writeVisualArrow(const char* name, const KvReplayVisualArrow& arrow);

  // Read the named object (or the next array element for null) into a new object the caller
  // owns: "unknown curve3d type", "unknown curve2d type", "unknown surface type" for a "type"
  // not known; values no geometry can take (not finite, zero axes) raise eInvalidInput.
  std::unique_ptr<KvGeCurve3d> readCurve3d(const char* name);
  std::unique_ptr<KvGeCurve2d> readCurve2d(const char* name);
  std::unique_ptr<KvGeSurface> readSurface(const char* name);

 private:
  KvJsonTree::NodeCursor& cursor_;
};

#endif  // KV_GE_JSON_SERIALIZER_H
