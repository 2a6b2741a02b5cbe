#ifndef KV_GE_FACE_OVERLAP_TEST_H
#define KV_GE_FACE_OVERLAP_TEST_H

// Whether two faces on one surface share an area (the surface/surface intersector records an
// overlap instead of curves then). A face is a surface over a u and a v range, optionally cut
// down to a region of trimming loops. Untrimmed planar faces and faces covering a whole sphere
// are answered at once; otherwise both boundaries go into one graph of curve pieces, split where
// they cross and walked into loops, and a loop with an inner point inside both faces proves the
// overlap; boundaries that do not cross are decided by a boundary point of one face inside the
// other.
//
// Surfaces and regions are borrowed. Configured, run once, read.

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;
class KvGeRegionInterface;
class KvGeSurface;
struct KvGeCurvesIntersection;
struct KvGePieceGraphEdge;
struct KvGePieceGraphVertex;

// True unless one of the eight edge normals (dy, -dx) of the two quadrilaterals separates them
// by the tolerance; false for a corner that is not finite.
bool kvgeQuadsOverlap2d(const KvGePoint2d (&a)[4], const KvGePoint2d (&b)[4], double tol);

class KvGeFaceOverlapTest {
 public:
  class LoopChecker;

  KvGeFaceOverlapTest();
  ~KvGeFaceOverlapTest();
  KvGeFaceOverlapTest(const KvGeFaceOverlapTest&) = delete;
  KvGeFaceOverlapTest& operator=(const KvGeFaceOverlapTest&) = delete;

  // index 0 or 1 (else KvError eInvalidIndex); region null for an untrimmed face.
  void setSide(int32_t index, const KvGeSurface* surface, const KvGeRange& uRange,
               const KvGeRange& vRange, const KvGeRegionInterface* region);
  void setTolerance(const KvGeTolerance& tolerance);

  // True when decided; then overlaps() holds the answer. False (overlaps() false) for a missing
  // surface, a range or tolerance that is not finite or not below 1e99 in magnitude, and when
  // the inner points of the loops spent the run's step budget before one proved an overlap.
  bool run();
  bool overlaps() const { return answer_; }
  // Subdivision steps the last run's inner point searches spent, all loops together; they share
  // one budget of KvGeInnerPointGenerator::kMaxScanSteps.
  int64_t scanStepCount() const { return scanSteps_; }

 private:
  struct Crossing {
    KvGePieceGraphEdge* edge0;
    KvGePieceGraphEdge* edge1;
    std::vector<KvGeCurvesIntersection> results;
  };

  bool validInput() const;
  bool planarShortcut(bool& answer) const;
  bool sphereShortcut() const;
  void buildBoundaryGraph();
  void addFaceEdges(int32_t face);
  KvGePieceGraphVertex* vertexNear(const KvGePoint3d& point, bool recordTouch);
  void splitOnOtherFace(int32_t face);
  bool intersectBoundaries();
  bool splitBoundaries();
  bool traceLoops();
  bool containment() const;
  bool insideBox(int32_t face, const KvGePoint2d& uv) const;
  bool testPoint(int32_t face, KvGePoint3d& point) const;
  void replaceEdge(KvGePieceGraphEdge* edge, std::unique_ptr<KvGePieceGraphEdge> first,
                   std::unique_ptr<KvGePieceGraphEdge> second);
  void clearWork();

  const KvGeSurface* surfaces_[2] = {nullptr, nullptr};
  KvGeRange uRanges_[2] = {{1e100, -1e100}, {1e100, -1e100}};
  KvGeRange vRanges_[2] = {{1e100, -1e100}, {1e100, -1e100}};
  const KvGeRegionInterface* regions_[2] = {nullptr, nullptr};
  KvGeTolerance tolerance_{1e-10, 1e-10};
  bool answer_ = true;
  int64_t scanSteps_ = 0;
  bool scanBudgetSpent_ = false;

  // Working data of a run.
  std::vector<std::unique_ptr<KvGeCurve3d>> boxCurves_;
  std::vector<std::unique_ptr<KvGePieceGraphEdge>> edges_;
  std::vector<std::unique_ptr<KvGePieceGraphVertex>> vertices_;
  std::vector<int32_t> faceVertices_[2];
  std::vector<KvGePoint3d> touchPoints_;
  std::vector<Crossing> crossings_;
  bool overlappingCurves_ = false;
};

#endif  // KV_GE_FACE_OVERLAP_TEST_H
