#ifndef KV_MD_INNER_POINT_GENERATOR_H
#define KV_MD_INNER_POINT_GENERATOR_H

// Where a point lies against the volume a closed set of faces bounds, which face a ray from the
// set leaves it through, and a point strictly inside it, all by ray casting: segments from the
// point in pseudo-random directions are cut with every face whose box the segment's line meets,
// and the crossings vote. The directions come from a source seeded with 1 on every query, so the
// same query on the same faces repeats its answer and its rays. The faces are borrowed from
// their body storage and must outlive the generator.

#include <atomic>
#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvMdFaceComponents.h"

class KvMdFace;
class KvMdShell;
class KvMdTopology;

class KvMdInnerPointGenerator {
 public:
  // Rays rejected (an intersection that could not be computed, or a face met along a stretch of
  // the ray) before a query gives up with eGeneralModelingFailure: on a damaged face set every
  // ray may be rejected, and drawing forever would never end.
  static constexpr int32_t kMaxRejectedRays = 64;
  // Cell centres the inner point search classifies at most, level by level: every cell down to
  // four halvings of the box. Each costs seven rays or more through every face.
  static constexpr int32_t kMaxInnerPointCells = 1 + 8 + 64 + 512 + 4096;

  KvMdInnerPointGenerator() = default;
  KvMdInnerPointGenerator(const KvMdInnerPointGenerator& other);
  KvMdInnerPointGenerator& operator=(const KvMdInnerPointGenerator& other);

  // Each form stores its faces (an array is shared, not copied), brings the coedge period shifts
  // of every face up to date, unites the faces' boxes into the box, and sets the ray length to
  // the box diagonal. A second call replaces the faces and grows the box.
  void setFaces(const KvArray<KvMdFace*>& faces);
  // A shell's faces, or for a complex the faces of each of its shells in order. KvError
  // eNullPtr "element is null"; eInvalidInput for an element whose children are neither faces
  // nor shells.
  void setFaces(const KvMdTopology* shellOrComplex);
  // The faces of every shell in order; null shells give nothing.
  void setFaces(const KvArray<KvMdShell*>& shells);
  // A component's face list, or a copy of its face set while the list is empty. KvError
  // eDeletedEntry when the set no longer holds as many faces as it has indexed.
  void setFaces(const KvMdFaceComponent& component);
  // The faces of every component in order, each taken as above.
  void setFaces(const KvArray<KvMdFaceComponent>& components);

  // 0 inside, 1 outside, 2 within the equal-point tolerance of a face. Outside the grown box the
  // answer comes without a ray. eGeneralModelingFailure after kMaxRejectedRays rejected rays;
  // the faces' own errors ("Null face surface", "Empty loops") pass through.
  int32_t classifyPoint(const KvGePoint3d& point) const;
  // The face a ray from an inner point of the first face leaves the set through last, and when
  // outward is given whether that face's normal points along the ray. eGeneralModelingFailure
  // "no faces are given", "can not generate inner point", after kMaxRejectedRays rejected rays,
  // or, when outward is asked, "the ray meets no face" (its orientation cannot be told).
  void findOutermostFace(KvMdFace*& face, bool* outward = nullptr) const;
  // The first cell centre found inside, searching the box and its halvings level by level
  // (lower x first, then lower y, then lower z within a level); KvError_InvalidIndex when none
  // of kMaxInnerPointCells centres is inside.
  KvGePoint3d innerPoint() const;

  // The equal-point value decides what lies on a face and grows every box; the whole pair goes to
  // the surface intersector. Callers set their own right after construction.
  KvGeTolerance tolerance{1e-9, 1e-9};
  double rayLength = 1e300;
  KvArray<KvMdFace*> faces;
  KvGeExtents3d box;
  // Rays drawn by the queries so far, counted or rejected.
  mutable std::atomic<int64_t> rayCount{0};
};

// The point of the face's surface at the parameter pair. KvError eNullPtr without a face or
// surface.
KvGePoint3d kvmdFacePointAt(const KvMdFace* face, const KvGePoint2d& uv);
// The surface evaluated at the parameter pair with derivatives up to order, its normal negated
// on a reversed face; returns the surface's evaluated point. KvError eNullPtr without a face or
// surface.
KvGePoint3d kvmdFaceNormalAt(const KvMdFace* face, const KvGePoint2d& uv, int32_t order,
                             KvGePoint3d& point, KvGeVector3d& normal);

// Lets complexes and bodies of the topology classify points through this generator (see
// KvMdPointContainmentHook.h). Idempotent; call it once before modelling starts.
void kvmdInstallPointContainment();

#endif  // KV_MD_INNER_POINT_GENERATOR_H
