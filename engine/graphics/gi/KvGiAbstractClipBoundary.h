// Extended clip descriptions handed next to a KvGiClipBoundary (KvGiGeometry::pushClipRegionEx):
// what the plain record cannot say about how to clip.
#ifndef KV_GI_ABSTRACT_CLIP_BOUNDARY_H
#define KV_GI_ABSTRACT_CLIP_BOUNDARY_H

#include <cstdint>
#include <memory>
#include <optional>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRxObject.h"

class KvGiAbstractClipBoundary {
 public:
  enum Kind : int32_t { kPlain = 0, kInverted = 1, kViewportExtended = 2, kPlanes = 4 };

  virtual ~KvGiAbstractClipBoundary();
  // One name for the kind query, clipKind, as the underlay drawing calls it; the viewport drawing
  // knows the same query as boundaryType, and a second name would be a second slot.
  virtual int32_t clipKind() const { return kPlain; }
  // A new object of the same kind and contents.
  virtual std::unique_ptr<KvGiAbstractClipBoundary> clone() const;
};

// A boundary that keeps what lies outside its polygon. The record pushed with it holds the outside
// polygon (a keyhole around the content), which clips the same region for a pipeline that knows
// only inside clipping.
class KvGiInvertedClipBoundary : public KvGiAbstractClipBoundary {
 public:
  KvGiInvertedClipBoundary() = default;
  explicit KvGiInvertedClipBoundary(const KvArray<KvGePoint2d>& polygon) : invertedPolygon(polygon) {}

  int32_t clipKind() const override { return kInverted; }
  std::unique_ptr<KvGiAbstractClipBoundary> clone() const override;

  // The boundary whose outside is kept, in clip space.
  KvArray<KvGePoint2d> invertedPolygon;
};

// A boundary of several closed contours taken together by the even-odd rule (a paper-space
// viewport clipped by an entity with holes or islands). The record pushed with it holds the first
// contour, so a pipeline that knows only one polygon still clips by the outer outline.
class KvGiExtendedClipBoundary : public KvGiAbstractClipBoundary {
 public:
  KvGiExtendedClipBoundary() = default;
  KvGiExtendedClipBoundary(const KvArray<int32_t>& counts, const KvArray<KvGePoint2d>& points)
      : contourCounts(counts), contourPoints(points) {}

  int32_t clipKind() const override { return kViewportExtended; }
  std::unique_ptr<KvGiAbstractClipBoundary> clone() const override;

  // The points of contour i are the contourCounts[i] points after those of the contours before
  // it, in clip space.
  KvArray<int32_t> contourCounts;
  KvArray<KvGePoint2d> contourPoints;
};

// A boundary made of planes, each keeping the side its normal points to, which may also collect
// sections where geometry crosses them and send what they cut away to a cut output. Without a
// description that asks for clipping too (flag kAlsoClips), a boundary with a section or cut
// description serves only those outputs: it takes part in clipping while one of them is wanted.
class KvGiPlanesClipBoundary : public KvGiAbstractClipBoundary {
 public:
  // Description flags.
  static constexpr uint32_t kAlsoClips = 0x02;
  static constexpr uint32_t kSectionToleranceGiven = 0x20;
  struct Description {
    uint32_t flags = 0;
    // The section tolerance of every plane, with kSectionToleranceGiven.
    double tolerance = 1e-10;
  };

  int32_t clipKind() const override { return kPlanes; }
  std::unique_ptr<KvGiAbstractClipBoundary> clone() const override;

  // Plane i passes through planePoints[i] with normal planeNormals[i], in clip space; pairs
  // past the shorter array are not planes.
  KvArray<KvGePoint3d> planePoints;
  KvArray<KvGeVector3d> planeNormals;
  std::optional<Description> section;
  std::optional<Description> cut;
  // Where a model-to-view processor sends the sections and the cut-away part while the boundary
  // is entered (either may be null): a section and a cut geometry output of the clipping
  // library, shared with the processor.
  KvRxObjectPtr sectionOutput;
  KvRxObjectPtr cutOutput;
};

#endif  // KV_GI_ABSTRACT_CLIP_BOUNDARY_H
