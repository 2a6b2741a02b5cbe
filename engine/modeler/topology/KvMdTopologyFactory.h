#ifndef KV_MD_TOPOLOGY_FACTORY_H
#define KV_MD_TOPOLOGY_FACTORY_H

// The one way to build linked topology: every operation checks its request in a fixed order and
// refuses it with KvError eInvalidInput and a fixed text before changing anything (two stated
// exceptions in createCoedge), then creates the element in the storage and sets both links.

#include <cstdint>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;
class KvMdBodyStorage;
class KvMdCoedge;
class KvMdComplex;
class KvMdEdge;
class KvMdFace;
class KvMdLoop;
class KvMdShell;
class KvMdVertex;

class KvMdTopologyFactory {
 public:
  // A new storage of its own.
  KvMdTopologyFactory();
  // A new storage only when withStorage is set; either way what it holds is its own.
  explicit KvMdTopologyFactory(bool withStorage);
  KvMdTopologyFactory(const KvMdTopologyFactory&) = delete;
  KvMdTopologyFactory& operator=(const KvMdTopologyFactory&) = delete;
  ~KvMdTopologyFactory();

  // Work on the body's storage, or the given one, without owning it. A factory so attached must
  // not create a body: the storage would have two owners.
  void attachToBody(KvMdBody* body);
  void attachToStorage(KvMdBodyStorage* storage);
  void releaseStorage();
  // Takes the storage over as its own (it goes to the body createBody makes, or is deleted
  // with the factory).
  void adoptStorage(KvMdBodyStorage* storage);
  KvMdBodyStorage* storage() const { return storage_; }

  KvMdVertex* createVertex(const KvGePoint3d& point);
  // Geometry handed in joins the storage's pools and is deleted with the storage.
  KvMdEdge* createEdge(KvGeCurve3d* curve, bool reversed, const KvGeParamInterval& domain,
                       KvMdVertex* start, KvMdVertex* end);
  KvMdEdge* createEdge(KvGeCurve3d* curve, const KvGeParamInterval& domain, bool reversed,
                       KvMdVertex* start, KvMdVertex* end) {
    return createEdge(curve, reversed, domain, start, end);
  }
  // side 0 runs with the edge (slot 0 of a pair), non-zero against it. copairIndex -1: the first
  // pair with that slot free, else a new pair; 0 or more: that pair, made when missing; other
  // negative values: in no pair.
  KvMdCoedge* createCoedge(KvMdEdge* edge, int32_t side, KvGeCurve2d* curve2d, bool reversed,
                           const KvGeParamInterval& domain, int32_t copairIndex = -1);
  KvMdCoedge* createCoedgeDefault(KvMdEdge* edge, int32_t side, int32_t copairIndex = -1);
  // shifts (u, v), when given, become the coedge's period shifts.
  KvMdCoedge* createCoedgeWithShifts(KvMdEdge* edge, int32_t side, KvGeCurve2d* curve2d,
                                     bool reversed, const KvGeParamInterval& domain,
                                     const int32_t* shifts);
  KvMdLoop* createLoop(const KvArray<KvMdCoedge*>& coedges);
  KvMdLoop* createEmptyLoop();
  KvMdFace* createFace(KvGeSurface* surface, bool reversed, const KvArray<KvMdLoop*>& loops,
                       bool seamless);
  KvMdFace* createFace(KvGeSurface* surface, bool reversed);
  KvMdFace* createFaceWithLoops(KvGeSurface* surface, bool reversed,
                                const KvArray<KvArray<KvMdCoedge*>>& coedgeLists);
  KvMdShell* createShell(const KvArray<KvMdFace*>& faces);
  KvMdShell* createEmptyShell();
  KvMdShell* createShellFromFreeEdges(const KvArray<KvMdEdge*>& edges);
  KvMdShell* createShellFromFreeVertices(const KvArray<KvMdVertex*>& vertices);
  KvMdComplex* createComplex(const KvArray<KvMdShell*>& shells);
  KvMdComplex* createEmptyComplex();
  KvMdComplex* createComplexFromShell(KvMdShell* shell);
  // Hands the storage to the new body (id 800000); the factory is left without one. The repair
  // pass restores the parameter curves the coedges lack through the installed repair function
  // (KvMdBodyRepairHook.h): without one, asking for it raises eNotImplementedYet before anything
  // changes; a repair that fails deletes the body and raises its result.
  KvMdBody* createBody(const KvArray<KvMdComplex*>& complexes, bool repair = false,
                       const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvMdBody* createBodyFromComplex(KvMdComplex* complex, bool repair = false,
                                  const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvMdBody* createEmptyBody();

  void addCoedgeToLoop(KvMdCoedge* coedge, KvMdLoop* loop);
  void addLoopToFace(KvMdLoop* loop, KvMdFace* face);
  void addFaceToShell(KvMdFace* face, KvMdShell* shell);
  void addFreeEdgeToShell(KvMdEdge* edge, KvMdShell* shell);

  // Every edge at the later vertices is moved to the first, which is returned; the others stay
  // in the storage without edges.
  KvMdVertex* glueVertices(const KvArray<KvMdVertex*>& vertices);
  // The ends of the edges glued into one vertex, which is returned; the edges and their coedges
  // are unlinked from everything (they stay in the storage).
  KvMdVertex* collapseEdgesToVertex(const KvArray<KvMdEdge*>& edges);

 private:
  KvMdBodyStorage& checkedStorage() const;

  KvMdBodyStorage* storage_ = nullptr;
  bool ownsStorage_ = true;
};

#endif  // KV_MD_TOPOLOGY_FACTORY_H
