#ifndef SURFACE_EMBEDDED_GRAPH_H
#define SURFACE_EMBEDDED_GRAPH_H

// Faces from edges drawn on one surface. The face splitter adds the vertices and edges of a
// face together with the interior edges that cut it, prescribes the order of the existing loops
// as sectors, builds, and reads the faces back as loops of coedge indices.
//
// Every failure raises KvError; the graph then keeps the state it reached. Curves and the surface
// are not owned and must outlive the graph's use. One graph belongs to one computation.

#include <cstdint>
#include <cstring>

#include "KvGeAllocator.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvRaise.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

class SurfaceEmbeddedGraph {
 public:
  struct Vertex;
  struct Edge;
  struct Coedge;
  struct Loop;
  struct Face;
  struct Component;
  struct Relation;

  // An array of plain records in the graph's allocator; nothing is destroyed, the allocator
  // releases all blocks together.
  static constexpr int32_t kMaxItems = 1 << 28;

  template <class T>
  struct Array {
    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void reserve(KvGeStackAllocator& allocator, int32_t n) {
      if (capacity >= n) return;
      // Doubling stays within int32 and within what one allocation can hold.
      if (n > kMaxItems) kvThrowError(eOutOfMemory);
      const int32_t grown =
          capacity > kMaxItems / 2 ? kMaxItems : (capacity * 2 > n ? capacity * 2 : n);
      T* block = static_cast<T*>(allocator.allocate(sizeof(T) * size_t(grown)));
      if (count > 0) std::memcpy(static_cast<void*>(block), items, sizeof(T) * size_t(count));
      allocator.release(items);
      items = block;
      capacity = grown;
    }
    // A cleared slot at the end.
    T& append(KvGeStackAllocator& allocator) {
      reserve(allocator, count + 1);
      std::memset(static_cast<void*>(items + count), 0, sizeof(T));
      return items[count++];
    }
    T& operator[](int32_t i) const { return items[i]; }
  };

  struct Incidence {
    Edge* edge;
    int32_t side;  // 0: the vertex is the edge's start, 1: its end
  };
  struct Sector {
    Coedge* incoming;
    Coedge* outgoing;
  };

  enum VertexFlags : uint8_t {
    kOnPole = 1,
    // The point has a second position in the parameter space (mirrored across a pole).
    kSecondPosition = 2,
    // The incidences were split between this vertex and one per further position.
    kPoleSplit = 4,
    // Made by that split: its sectors were linked with the vertex it came from.
    kPoleCopy = 8,
  };

  struct Vertex {
    KvGePoint3d point;
    double tolerance;
    bool fixedTolerance;
    bool toleranceComputed;
    Array<Incidence> incidences;
    Array<Sector> sectors;
    KvGeVector3d normal;
    uint8_t flags;
    Component* component;
    int32_t index;
    int32_t id;
  };

  struct Edge {
    const KvGeCurve3d* curve;
    double interval[2];
    // 0: the start vertex lies at the interval's lower end, 1: at its upper end.
    uint8_t direction;
    double tolerance;
    Coedge* coedges[2];
    bool isVoid;
    Vertex* start;
    Vertex* end;
    int32_t index;
    int32_t id;
    double size;  // 0 until first needed
  };

  enum CoedgeFlags : uint8_t {
    // The parameter-space curve runs against the coedge.
    kCurveReversed = 1,
  };

  struct Coedge {
    const KvGeCurve2d* curve;
    double interval[2];
    uint8_t flags;
    Edge* edge;
    int32_t side;  // 0 runs from the edge's start vertex to its end vertex
    Coedge* next;
    Coedge* previous;
    Loop* loop;
    int32_t index;
    int32_t id;
  };

  struct Loop {
    Array<Coedge*> coedges;
    Loop* parent;
    Face* face;
    int32_t index;
  };
  struct Face {
    Array<Loop*> loops;
    int32_t index;
  };
  struct Component {
    Array<Vertex*> vertices;
    Array<Coedge*> coedges;
    KvGePoint3d boxMin;
    KvGePoint3d boxMax;
    Component* parent;
    int32_t index;
  };
  struct Relation {
    Coedge* coedges[2];
    Component* components[2];
  };

  SurfaceEmbeddedGraph();
  ~SurfaceEmbeddedGraph();
  SurfaceEmbeddedGraph(const SurfaceEmbeddedGraph&) = delete;
  SurfaceEmbeddedGraph& operator=(const SurfaceEmbeddedGraph&) = delete;

  // The second value is the one the steps use (distances); both must be finite and not negative.
  void setTolerance(double first, double second);
  void setFace(const KvGeSurface* surface, bool reversed);
  // When set, a vertex with two or more sectors is ordered by angles instead of by its sectors.
  void setRestrictSectors(bool on) { restrictSectors_ = on; }
  void reserve(int32_t vertices, int32_t edges, int32_t coedges);

  int32_t addVertex(const KvGePoint3d& point, double tolerance, int32_t id);
  // Records (edge, 0) at the start vertex and (edge, 1) at the end vertex.
  int32_t addEdge(const KvGeCurve3d* curve, uint8_t direction, const double interval[2],
                  double tolerance, int32_t startVertex, int32_t endVertex, int32_t id);
  int32_t addCoedge(int32_t edge, int32_t side, const KvGeCurve2d* curve, uint8_t flags,
                    const double interval[2], int32_t id);
  // The incoming coedge's end vertex must be the outgoing coedge's start vertex.
  void addSector(int32_t incoming, int32_t outgoing);
  // Marks an edge as void: it is walked without an image of its own (outgoing before incoming).
  void setEdgeVoid(int32_t edge, bool isVoid);
  // The vertex keeps its given tolerance instead of one measured from its edges.
  void setVertexToleranceFixed(int32_t vertex, bool fixed);

  void build();

  int32_t faceCount() const { return faces_.count; }
  int32_t loopCount(int32_t face) const;
  int32_t coedgeCount(int32_t face, int32_t loop) const;
  int32_t coedgeIndex(int32_t face, int32_t loop, int32_t k) const;

  // --- support operations ----------------------------------------------------------------------
  // The graph's one-dimensional searches hand lambdas to kvgeBracketThreshold and to
  // kvgeGoldenSectionMinimize (a negated one to find a maximum), so no threshold-with-limits or
  // negating callback adapters are kept here.
  // from.next := to, to.previous := from; returns to. Unless forced, either end already linked
  // raises "relinking coedge C%d" with the coedge that was linked already.
  static Coedge* linkCoedges(Coedge* from, Coedge* to, bool force);
  // The coedge's parameter-space curve at x in [0, 1] along the coedge, with n derivatives
  // (0 .. 2) taken with respect to x.
  static KvGePoint2d evaluateCoedge(const Coedge& coedge, double x, int32_t n,
                                    KvGeVector2d* derivatives);
  // The incidence's edge at t in [0, 1] counted from the vertex, derivatives taken in t.
  static KvGePoint3d evaluateIncidence(const Incidence& incidence, double t, int32_t n,
                                       KvGeVector3d* derivatives);
  // The stored tolerance when fixed, else measured once from the ends of the vertex's edges and
  // coedges; it never decreases.
  double vertexTolerance(Vertex& vertex) const;
  static Loop* findRoot(Loop* loop);
  static Component* findRoot(Component* component);

  const Array<Vertex*>& vertices() const { return vertices_; }
  const Array<Coedge*>& coedges() const { return coedges_; }
  const Array<Component*>& components() const { return components_; }

 private:
  struct Keyed {
    Incidence incidence;
    double angle;  // first key
    double leave;  // second key: local parameter where the edge leaves the vertex's disc
  };
  struct CycleEntry {
    Coedge* coedge;
    int32_t keyed;  // position in the sorted working list
    bool incoming;
    int32_t balance;  // after this entry
  };

  Vertex& vertexAt(int32_t index) const;
  Edge& edgeAt(int32_t index) const;
  Coedge& coedgeAt(int32_t index) const;
  Coedge* leaving(const Incidence& incidence) const;
  Coedge* arriving(const Incidence& incidence) const;
  double edgeSize(Edge& edge) const;
  double radius(Vertex& vertex) const;

  bool resolveSimpleVertex(Vertex& vertex);
  void prepareVertex(Vertex& vertex);
  // Moves to a new vertex at the same point the incidences (and sectors) that reach the pole at
  // the mirrored position: uv and mirrored are the two positions, d the pole's direction (0: the
  // line of fixed u collapses).
  void splitAtPole(Vertex& vertex, const KvGePoint2d& uv, const KvGePoint2d& mirrored, int32_t d);
  void computeAngleKeys(Vertex& vertex);
  void resolveVertexByAngles(Vertex& vertex);
  bool incidenceBefore(Vertex& vertex, const Keyed& a, const Keyed& b);
  void buildCycleList();
  void carveLoop(Coedge* start);
  void buildFaces();
  void buildComponents();
  void relateComponents();
  double angleInFrame(const KvGeVector3d& direction) const;

  KvGeStackAllocator allocator_;
  double tolerance_[2] = {1e-10, 0.0};
  const KvGeSurface* surface_ = nullptr;
  bool reversed_ = false;
  bool restrictSectors_ = false;
  Array<Vertex*> vertices_;
  Array<Edge*> edges_;
  Array<Coedge*> coedges_;
  Array<Loop*> loops_;
  Array<Face*> faces_;
  Array<Component*> components_;
  Array<Relation> relations_;

  // Working storage of the vertex being resolved.
  Array<Keyed> keyed_;
  Array<CycleEntry> cycle_;
  KvGeVector3d frameN_, frameU_, frameV_;
};

#endif  // SURFACE_EMBEDDED_GRAPH_H
