#ifndef KV_GE_TESS2_H
#define KV_GE_TESS2_H

// The planar polygon tessellator of KvGeTess with its contours and vertices taken from a memory
// holder: the caller makes one holder for the polygon at hand, builds the contours from it,
// tessellates and destroys the holder, which frees every node at once. The algorithm and the
// meaning of every flag are those of KvGeTess.
//
// Calling order: construct the holder; create the outer contour and append its vertices; create
// each hole from the same holder, append its vertices and link it after the previous contour;
// tessellate; read the result chain (each contour of three or more vertices is a convex piece to
// fan from its head); destroy the holder. Nothing may refer to a node afterwards.

#include <cstdint>
#include <deque>
#include <memory>

#include "KvArray.h"
#include "KvGePoint2d.h"

class KvGeTess2 {
 public:
  class MemoryHolder;
  struct Contour;

  struct Vertex {
    Contour* owner = nullptr;
    Vertex* next = nullptr;
    Vertex* prev = nullptr;
    int32_t index = 0;
    int32_t edgeAttribute = 0;
    // Kept by the tessellation's edge cells: the vertex's place along its ring, its ring's
    // number and the last query that met its edge.
    uint64_t order = 0;
    int32_t ring = 0;
    uint32_t mark = 0;
  };

  struct RayHit {
    Vertex* edge = nullptr;
    double parameter = 0.0;
  };

  struct Contour {
    MemoryHolder* holder = nullptr;
    Vertex* head = nullptr;
    Contour* next = nullptr;
    const void* points = nullptr;
    uint32_t flags : 4 = 0;
    double tolerance = 0.0;

    // The points (KvGePoint2d or KvGePoint3d) must outlive the holder's use of them.
    static Contour* create(const void* points, bool points2d, MemoryHolder& holder);
    Vertex* appendVertex(int32_t index, int32_t edgeAttribute);
    // All callers pass 0 and 0: in place, tolerance 1e-9 of the box diagonal.
    Contour* tessellate(int options, double tol);

    void removeCoincidentVertices(double tolerance);
    void absorbContour(Vertex* own, Contour& other, Vertex* otherVertex);
    void splitByDiagonal(Vertex* v, Vertex* w);
    bool splitAtTouchingVertex();
    Contour* copyChain(bool wholeChain) const;
    Vertex* findPartnerVertex(Vertex* origin, KvArray<RayHit>& hits, bool chainMode);
    bool mergeHoles(double diagonal, double tol);
    void decomposeConvex(double diagonal);
    double signedArea(double* errorBound, double t, bool relative) const;
    double extentSize() const;
    bool isTriangle() const;
    bool isDegenerate() const;
    int32_t vertexCount() const;
  };

  // Where contours and vertices come from. Releasing does nothing in the holder below: the
  // memory returns when the holder is destroyed.
  class MemoryHolder {
   public:
    virtual Vertex* newVertex() = 0;
    virtual void releaseVertex(Vertex* vertex) = 0;
    virtual Contour* newContour() = 0;
    virtual void releaseContour(Contour* contour) = 0;
    virtual ~MemoryHolder() = default;
  };

  // Two block pools, vertices first. A further block is added only when one runs full, so the
  // nodes handed out never move. Block sizes below 16 are raised to 16: the callers' sizing
  // gives 0 for a one-entry face list, and a block of no nodes would hand out a slot past its
  // end; tiny polygons then still fit one block.
  class OptimizedHolder : public MemoryHolder {
   public:
    static constexpr int32_t kMinBlockSize = 16;
    OptimizedHolder(int32_t vertexBlockSize, int32_t contourBlockSize);
    ~OptimizedHolder() override;
    OptimizedHolder(const OptimizedHolder&) = delete;
    OptimizedHolder& operator=(const OptimizedHolder&) = delete;

    Vertex* newVertex() override;
    void releaseVertex(Vertex*) override {}
    Contour* newContour() override;
    void releaseContour(Contour*) override {}

    int32_t vertexBlockSize() const { return vertices_.blockSize; }
    int32_t contourBlockSize() const { return contours_.blockSize; }
    // Blocks allocated so far, the first included.
    int32_t vertexBlockCount() const { return 1 + int32_t(vertices_.moreBlocks.size()); }

   private:
    template <class Node>
    struct Pool {
      explicit Pool(int32_t size);
      ~Pool();
      Node* take();
      bool usingFirstBlock = true;
      Node* firstBlock = nullptr;
      std::deque<Node*> moreBlocks;  // the newest at the front
      int32_t used = 0;
      int32_t blockSize = 0;
    };
    Pool<Vertex> vertices_;
    Pool<Contour> contours_;
  };

  // Fans every piece of the chain into (3, a, b, c) records; false when some piece is flagged
  // unresolved or hole trouble.
  static bool appendTriangles(const Contour* chain, KvArray<int32_t>& result);

  // KvGeTess::triangulateFaces over one holder sized for the list.
  static bool triangulateFaces(const KvGePoint2d* points, int32_t pointCount,
                               const int32_t* faceList, int32_t faceListLength,
                               KvArray<int32_t>& result, double tol);
};

#endif  // KV_GE_TESS2_H
