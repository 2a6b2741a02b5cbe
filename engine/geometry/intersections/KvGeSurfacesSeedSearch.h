#ifndef KV_GE_SURFACES_SEED_SEARCH_H
#define KV_GE_SURFACES_SEED_SEARCH_H

// Starting points for tracing the intersection of two surfaces where the boundaries give none:
// tangency points (the normals are parallel) and turning points (the second surface's u tangent
// lies in the first surface's tangent plane, which every closed loop has somewhere). Both
// surfaces are subdivided into pieces, pairs that cannot hold such a point are dropped by boxes,
// hulls and cones, and the survivors of the last level are refined by Newton in (u1, v1, u2, v2).
//
// Configured, run once, read. Surfaces and regions are borrowed and must outlive the search.

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeDirectionCone.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurfacePiece.h"
#include "KvGeTolerance.h"

class KvGeAllocator;
class KvGeRegionIndicator;
class KvGeRegionInterface;
class KvGeSurface;
class KvGeVertexList;

class KvGeSurfacesSeedSearch {
 public:
  static constexpr int32_t kTangency = 2;
  static constexpr int32_t kTurning = 4;
  // Bounds of the subdivision: levels, and candidate pairs at one level. Past the pair bound the
  // search gives up rather than report a partial answer.
  static constexpr int32_t kMaxLevels = 20;
  static constexpr int32_t kMaxPairs = 10000;

  struct Patch {
    KvGeSurfacePiece piece;
    KvGeDirectionCone normalCone{KvGeVector3d(0, 0, 0), 0.0, -1.0};
    KvGeDirectionCone uCone{KvGeVector3d(0, 0, 0), 0.0, -1.0};
    KvGeExtents3d box{KvGePoint3d(1e20, 1e20, 1e20), KvGePoint3d(-1e20, -1e20, -1e20)};
    int32_t surfaceIndex = -1;
    int32_t children[2] = {-1, -1};
    uint8_t split = 0;
  };

  struct Seed {
    double u1 = 0.0;
    double v1 = 0.0;
    double u2 = 0.0;
    double v2 = 0.0;
    KvGePoint3d point;
    int32_t flags = 0;
  };

  struct NewtonSettings {
    double convergedResidual = 0.0;
    double smallResidual = 0.0;
    double decreaseRatio = 2.0;
    int32_t freeIterations = 10;
    int32_t smallResidualLimit = 2;
    double divergenceFactor = 100000.0;
  };

  KvGeSurfacesSeedSearch();
  ~KvGeSurfacesSeedSearch();
  KvGeSurfacesSeedSearch(const KvGeSurfacesSeedSearch&) = delete;
  KvGeSurfacesSeedSearch& operator=(const KvGeSurfacesSeedSearch&) = delete;

  // index 0 or 1 (else KvError eInvalidIndex); region may be null (the whole box).
  void setSurface(int32_t index, const KvGeSurface* surface, const KvGeRange& uRange,
                  const KvGeRange& vRange, const KvGeRegionInterface* region);
  void setTolerance(const KvGeTolerance& tolerance);
  void setFlags(int32_t flags);
  // Points already known on both surfaces (u1, v1, u2, v2 and point read; null clears): those
  // that pass the seed test are kept only to turn away duplicates and are never returned. Empties
  // the seeds.
  void setKnownPoints(const KvArray<Seed>* points);
  // The listed vertices that are not removed, as known points: each vertex's parameters on both
  // surfaces are those of its point (within the given boxes when they are bounded). Null clears.
  // Set the surfaces and the tolerance first.
  void setKnownVertices(const KvGeVertexList* vertices);

  // True when the search was decided (with or without seeds). False when it gave up: a missing
  // surface, a box or tolerance that is not finite, an unbounded range the surface's own
  // envelope cannot bound, or more than kMaxPairs pairs at one level that may hold a seed (the
  // box, hull and cone tests passed). A caller that reads false must not take the empty seed
  // list as "no closed loops".
  bool run();
  bool gaveUp() const { return gaveUp_; }
  // The tests of the last run of whether a new seed lies on the curve of a stored one; at most
  // kMaxConnectionChecks, past which a new seed is kept untested.
  int32_t connectionChecks() const { return connectionChecks_; }
  // The closest-point searches those tests ran, the costly part of each.
  int32_t connectionProjections() const { return connectionProjections_; }
  static constexpr int32_t kMaxConnectionChecks = 256;

  // The seeds whose flags share a bit with mask; mask 6 gives the whole list.
  KvArray<Seed> seeds(int32_t mask) const;
  const KvArray<Seed>& knownSeeds() const { return known_; }

  // The Newton iteration of the search on x = (u1, v1, u2, v2) in mode 1 (tangency) or 2
  // (turning point), x clamped to the boxes; x receives the best parameters, the answer is the
  // root of the best squared residual, status the stop reason.
  double solveNewton(int32_t mode, double x[4], int32_t* status) const;
  // Whether a direction of the first surface's normal cone can be perpendicular to one of the
  // second surface's u cone (a turning point may lie between the patches).
  static bool conesAllowTurning(const KvGeDirectionCone& normalCone,
                                const KvGeDirectionCone& uCone);
  // The seed test of a parameter pair (either may be null and is then found from the other
  // surface's point): the bits it earns, 0 when rejected, negated when the point sits on a
  // boundary line that collapses into one point; point receives the midpoint.
  int32_t checkPoint(const KvGePoint2d* uv1, const KvGePoint2d* uv2, KvGePoint2d& uv1Out,
                     KvGePoint2d& uv2Out, KvGePoint3d& point) const;

 private:
  struct Pair {
    int32_t a;
    int32_t b;
  };

  bool prepareBox(int32_t index, KvGeRange& uRange, KvGeRange& vRange) const;
  Patch makePatch(int32_t index, KvGeSurfacePiece&& piece) const;
  bool mayHoldSeed(const Patch& a, const Patch& b) const;
  void splitPatch(int32_t index, int32_t patch);
  void subdivide();
  void refine();
  bool addSeed(const double x[4], const Pair* source);
  bool seedsConnected(const Seed& newSeed, const Seed& stored);
  bool insideFace(int32_t index, const KvGePoint2d& uv) const;
  void clearWork();

  const KvGeSurface* surfaces_[2] = {nullptr, nullptr};
  KvGeRange uRanges_[2] = {{1e100, -1e100}, {1e100, -1e100}};
  KvGeRange vRanges_[2] = {{1e100, -1e100}, {1e100, -1e100}};
  // The boxes the run works in: the given ones, unbounded sides taken from the envelopes.
  KvGeRange uBoxes_[2] = {{1e100, -1e100}, {1e100, -1e100}};
  KvGeRange vBoxes_[2] = {{1e100, -1e100}, {1e100, -1e100}};
  const KvGeRegionInterface* regions_[2] = {nullptr, nullptr};
  // Made with the search (the classifier lives with the regions, above this folder).
  std::unique_ptr<KvGeRegionIndicator> indicators_[2];
  KvGeTolerance tolerance_{1e-10, 1e-10};
  int32_t flags_ = kTangency | kTurning;
  std::vector<Patch> patches_[2];
  std::vector<Patch> nextPatches_[2];
  std::vector<Pair> pairs_;
  std::vector<Pair> nextPairs_;
  KvArray<int32_t> exclusions_[2];
  KvArray<Seed> seeds_;
  KvArray<Seed> known_;
  KvGeAllocator* allocator_ = nullptr;
  bool gaveUp_ = false;
  int32_t connectionChecks_ = 0;
  int32_t connectionProjections_ = 0;
};

#endif  // KV_GE_SURFACES_SEED_SEARCH_H
