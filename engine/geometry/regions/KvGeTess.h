#ifndef KV_GE_TESS_H
#define KV_GE_TESS_H

// The planar polygon tessellator: loops of indices into a caller's point array (an outer loop,
// then its holes) become convex pieces, and the face-list entry fans them into triangles. Holes
// are bridged into the outer loop by two-way edges and the single ring is cut along diagonals
// from reflex vertices until every piece is convex. Only x and y of the points are read; the
// points are never copied or changed.
//
// Orientation: a ring whose signedArea is positive runs clockwise in a y-up frame. Every piece of
// a successful tessellation has that orientation, so every triangle it fans does too.

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvRxObject.h"

class KvGeTess {
 public:
  // Contour flag bits.
  static constexpr uint32_t kPoints2d = 1;     // points are 2d (stride 2), else 3d (stride 3)
  static constexpr uint32_t kPositive = 2;     // orientation value positive
  static constexpr uint32_t kUnresolved = 4;   // orientation undetermined or a reflex vertex left
  static constexpr uint32_t kHoleTrouble = 8;  // some hole could not be bridged at first

  // tessellate options.
  static constexpr int kCopy = 1;      // work on a copy of the whole chain
  static constexpr int kPrepared = 4;  // contours are holeless and positive: only decompose

  class Contour;

  // One vertex of a ring; freed by its contour.
  struct Vertex {
    // Set at creation and when a ring is absorbed; the splits leave it, so after a split it may
    // name the contour the vertex came from.
    Contour* owner = nullptr;
    Vertex* next = nullptr;
    Vertex* prev = nullptr;
    int32_t index = 0;
    // Of the edge to the next vertex: 0 for bridges and diagonals.
    int32_t edgeAttribute = 0;
    // Kept by the tessellation's edge cells: the vertex's place along its ring, its ring's
    // number and the last query that met its edge.
    uint64_t order = 0;
    int32_t ring = 0;
    uint32_t mark = 0;

    KvSmartPtr<Contour> ownerContour() const;
  };

  // One crossing of a probing segment with the edge from edge to edge->next.
  struct RayHit {
    Vertex* edge = nullptr;
    double parameter = 0.0;
  };
  using RayHits = KvArray<RayHit>;

  // A ring of vertices and the link to the next contour of a chain. Made only through
  // createInstance, with an interlocked count that starts at 1.
  class Contour : public KvRxObject {
   public:
    Contour(const void* points, bool points2d);
    // Releases the chain behind this contour without recursion, then frees the ring.
    ~Contour() override;
    Contour(const Contour&) = delete;
    Contour& operator=(const Contour&) = delete;

    // The points (KvGePoint2d or KvGePoint3d) must outlive the contour.
    static KvSmartPtr<Contour> createInstance(const void* points, bool points2d);

    Vertex* appendVertex(int32_t index, int32_t edgeAttribute);
    void reverse();
    double signedArea(double* errorBound, double t, bool relative) const;
    double areaErrorBound(double t, bool relative) const;
    void classifyOrientation(bool wholeChain, double t);
    void removeCoincidentVertices(double tolerance);
    double extentSize() const;
    KvSmartPtr<Contour> copyChain(bool wholeChain) const;
    void absorbContour(Vertex* own, Contour& other, Vertex* otherVertex);
    void splitByDiagonal(Vertex* v, Vertex* w);
    bool splitAtTouchingVertex();
    bool castRay(Vertex* origin, const KvGePoint2d& probe, RayHits& hits, bool wholeChain);
    bool findDiagonalCrossings(Vertex* v, Vertex* w, RayHits& hits, bool wholeChain);
    Vertex* findPartnerVertex(Vertex* origin, RayHits& hits, bool chainMode);
    bool mergeHoles(double diagonal, double tol);
    void decomposeConvex(double diagonal);
    // The result chain; without kCopy it starts with this contour. tol < 0 is absolute, tol > 0
    // relative to the box diagonal of this contour, 0 is relative 1e-9.
    KvSmartPtr<Contour> tessellate(int options, double tol);
    // A ring of three vertices (or of one: both end the cutting).
    bool isTriangle() const;
    // A ring of one or two vertices.
    bool isDegenerate() const;
    // The number of vertices of the ring.
    int32_t vertexCount() const;

    KvSmartPtr<Contour> nextContour() const { return next; }
    // other.next := this.next, this.next := other.
    KvSmartPtr<Contour> insertAfter(const KvSmartPtr<Contour>& other);

    Vertex* head = nullptr;
    KvSmartPtr<Contour> next;
    const void* points = nullptr;
    uint32_t flags = 0;
    double tolerance = 0.0;
  };

  // Triangulates the faces of a face list (outer loop n, i1..in with n > 0, then holes -m,
  // j1..jm) over the points. The result is cleared, then each triangle is appended as 3, a, b, c.
  // Reading stops at the end of the list or at a face that does not start with a positive
  // count. False for an empty list, for a face whose counts run past the list or whose indices
  // lie outside the points (that face gives nothing), and when some piece is unresolved or
  // some hole needed help; the triangles of such pieces are still appended.
  static bool triangulateFaces(const KvGePoint2d* points, int32_t pointCount,
                               const int32_t* faceList, int32_t faceListLength,
                               KvArray<int32_t>& result, double tol);

  // The predicates shared with the holder-based form.
  static bool isInCone(const Vertex* v, const Vertex* w);
  static bool reflexProbe(const Vertex* v, double probeLength, double tolerance,
                          KvGePoint2d& probe);
  static bool rayCrossesEdge(const KvGePoint2d& origin, const KvGePoint2d& probe,
                             double squaredLength, const KvGePoint2d& edgeStart,
                             const KvGePoint2d& edgeEnd, double& parameter, double tol2,
                             double tol);
  static bool segmentCrossesEdge(const KvGePoint2d& origin, const KvGePoint2d& end,
                                 double squaredLength, const KvGePoint2d& edgeStart,
                                 const KvGePoint2d& edgeEnd, double& parameter, double tol2,
                                 double tol);
  static bool isInsideParam(double squaredLength, double parameter, double tol2);
};

#endif  // KV_GE_TESS_H
