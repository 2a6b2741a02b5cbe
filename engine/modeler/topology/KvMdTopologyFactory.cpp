#include "KvMdTopologyFactory.h"

#include <memory>
#include <unordered_set>

#include "KvError.h"
#include "KvMdBodyRepairHook.h"
#include "KvMdBodyStorage.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"

namespace {

constexpr int64_t kMaxNewCopairs = 100000;

[[noreturn]] void refuse(const char* message) { throw KvError(eInvalidInput, message); }

bool hasCoedge(const KvMdEdge* edge) { return !edge->hasNoCoedges(); }

}  // namespace

KvMdTopologyFactory::KvMdTopologyFactory() : storage_(new KvMdBodyStorage) {}

KvMdTopologyFactory::KvMdTopologyFactory(bool withStorage)
    : storage_(withStorage ? new KvMdBodyStorage : nullptr) {}

KvMdTopologyFactory::~KvMdTopologyFactory() { releaseStorage(); }

void KvMdTopologyFactory::releaseStorage() {
  if (ownsStorage_) delete storage_;
  storage_ = nullptr;
}

void KvMdTopologyFactory::adoptStorage(KvMdBodyStorage* storage) {
  if (storage != storage_) releaseStorage();
  storage_ = storage;
  ownsStorage_ = true;
}

void KvMdTopologyFactory::attachToBody(KvMdBody* body) {
  attachToStorage(body ? body->storage : nullptr);
}

void KvMdTopologyFactory::attachToStorage(KvMdBodyStorage* storage) {
  // The storage already held is kept, not deleted first and then worked on.
  if (storage == storage_) {
    ownsStorage_ = false;
    return;
  }
  releaseStorage();
  storage_ = storage;
  ownsStorage_ = false;
}

// A factory without a storage has nowhere to put what it would create.
KvMdBodyStorage& KvMdTopologyFactory::checkedStorage() const {
  if (!storage_) refuse("factory has no storage");
  return *storage_;
}

KvMdVertex* KvMdTopologyFactory::createVertex(const KvGePoint3d& point) {
  KvMdVertex* v = checkedStorage().createVertex();
  v->point = point;
  return v;
}

KvMdEdge* KvMdTopologyFactory::createEdge(KvGeCurve3d* curve, bool reversed,
                                          const KvGeParamInterval& domain, KvMdVertex* start,
                                          KvMdVertex* end) {
  KvMdBodyStorage& s = checkedStorage();
  if (!start || !end) refuse("vertex pointer is null");
  if (!curve) refuse("edge curve is NULL");
  if (!s.contains(start) || !s.contains(end)) refuse("vertex is not in the storage");
  s.curves3d.pushBack(curve);
  KvMdEdge* e = s.createEdge();
  e->curve3d = curve;
  e->reversed = reversed;
  e->domain = domain;
  e->copairs.pushBack(KvMdCopair());
  e->start = start;
  e->end = end;
  if (!start->incidentEdges.contains(e)) start->incidentEdges.pushBack(e);
  if (!end->incidentEdges.contains(e)) end->incidentEdges.pushBack(e);
  return e;
}

KvMdCoedge* KvMdTopologyFactory::createCoedge(KvMdEdge* edge, int32_t side, KvGeCurve2d* curve2d,
                                              bool reversed, const KvGeParamInterval& domain,
                                              int32_t copairIndex) {
  KvMdBodyStorage& s = checkedStorage();
  if (!edge) refuse("edge pointer is null");
  if (!s.contains(edge)) refuse("edge is not in the storage");
  if (curve2d) {
    s.curves2d.pushBack(curve2d);
    if (!domain.isBounded()) refuse("Infinite coedge");
  }
  const int32_t slot = side ? 1 : 0;
  // A pair index far beyond the edge's pairs comes from damaged input: it would append that many
  // empty pairs.
  if (copairIndex >= 0 && int64_t(copairIndex) > int64_t(edge->copairs.length()) + kMaxNewCopairs)
    refuse("copair index out of range");
  KvMdCoedge* c = s.createCoedge();
  c->curve2d = curve2d;
  c->reversed = reversed;
  c->domain = domain;
  c->edge = edge;
  if (copairIndex == -1) {
    for (int32_t i = 0; i < edge->copairs.length(); ++i)
      if (!edge->copairs[i][slot]) {
        edge->copairs.writableAt(i)[slot] = c;
        return c;
      }
    KvMdCopair pair;
    pair[slot] = c;
    edge->copairs.pushBack(pair);
  } else if (copairIndex >= 0) {
    while (edge->copairs.length() <= copairIndex)
      edge->copairs.pushBack(KvMdCopair());
    if (edge->copairs[copairIndex][slot])
      refuse("edge already attached to coedge in specified copair");
    edge->copairs.writableAt(copairIndex)[slot] = c;
  }
  edge->extents = KvGeExtents3d();
  return c;
}

KvMdCoedge* KvMdTopologyFactory::createCoedgeDefault(KvMdEdge* edge, int32_t side,
                                                     int32_t copairIndex) {
  return createCoedge(edge, side, nullptr, false, KvGeParamInterval(), copairIndex);
}

KvMdCoedge* KvMdTopologyFactory::createCoedgeWithShifts(KvMdEdge* edge, int32_t side,
                                                        KvGeCurve2d* curve2d, bool reversed,
                                                        const KvGeParamInterval& domain,
                                                        const int32_t* shifts) {
  KvMdCoedge* c = createCoedge(edge, side, curve2d, reversed, domain, -1);
  if (shifts) {
    c->periodShiftU = shifts[0];
    c->periodShiftV = shifts[1];
  }
  return c;
}

KvMdLoop* KvMdTopologyFactory::createLoop(const KvArray<KvMdCoedge*>& coedges) {
  KvMdBodyStorage& s = checkedStorage();
  for (const KvMdCoedge* c : coedges) {
    if (!c) refuse("coedge pointer is null");
    if (!s.contains(c)) refuse("coedge is not in the storage");
    if (c->loop) refuse("coedge already used in other loop");
  }
  // One coedge listed twice would sit in the loop twice with one loop link.
  std::unordered_set<const KvMdCoedge*> listed;
  for (const KvMdCoedge* c : coedges)
    if (!listed.insert(c).second) refuse("coedge already used in other loop");
  KvMdLoop* l = s.createLoop();
  l->coedges = coedges;
  for (KvMdCoedge* c : coedges)
    c->loop = l;
  return l;
}

KvMdLoop* KvMdTopologyFactory::createEmptyLoop() { return createLoop(KvArray<KvMdCoedge*>()); }

KvMdFace* KvMdTopologyFactory::createFace(KvGeSurface* surface, bool reversed,
                                          const KvArray<KvMdLoop*>& loops, bool seamless) {
  KvMdBodyStorage& s = checkedStorage();
  if (!surface) refuse("face surface is null");
  for (const KvMdLoop* l : loops) {
    if (!l) refuse("loop pointer is null");
    if (!s.contains(l)) refuse("loop is not in the storage");
    if (l->face) refuse("loop already used in other face");
  }
  s.surfaces.pushBack(surface);
  KvMdFace* f = s.createFace();
  f->surface = surface;
  f->reversed = reversed;
  f->seamless = seamless;
  f->loops = loops;
  f->orientationCache = -1;
  f->regionAssembled = false;
  for (KvMdLoop* l : loops)
    l->face = f;
  return f;
}

KvMdFace* KvMdTopologyFactory::createFace(KvGeSurface* surface, bool reversed) {
  return createFace(surface, reversed, KvArray<KvMdLoop*>(), false);
}

KvMdFace* KvMdTopologyFactory::createFaceWithLoops(
    KvGeSurface* surface, bool reversed, const KvArray<KvArray<KvMdCoedge*>>& coedgeLists) {
  KvMdFace* f = createFace(surface, reversed);
  for (const KvArray<KvMdCoedge*>& list : coedgeLists)
    addLoopToFace(createLoop(list), f);
  return f;
}

KvMdShell* KvMdTopologyFactory::createShell(const KvArray<KvMdFace*>& faces) {
  KvMdBodyStorage& s = checkedStorage();
  for (const KvMdFace* f : faces) {
    if (!f) refuse("face pointer is null");
    if (!s.contains(f)) refuse("face is not in the storage");
    if (f->shell) refuse("face already used in other shell");
  }
  KvMdShell* sh = s.createShell();
  sh->faces = faces;
  for (KvMdFace* f : faces)
    f->shell = sh;
  return sh;
}

KvMdShell* KvMdTopologyFactory::createEmptyShell() { return createShell(KvArray<KvMdFace*>()); }

KvMdShell* KvMdTopologyFactory::createShellFromFreeEdges(const KvArray<KvMdEdge*>& edges) {
  KvMdBodyStorage& s = checkedStorage();
  for (const KvMdEdge* e : edges) {
    if (!e) refuse("free edge pointer is null");
    if (!s.contains(e)) refuse("free edge is not in the storage");
    if (hasCoedge(e)) refuse("free edge already attached to coedge");
    if (e->shell) refuse("free edge already attached to another shell");
  }
  KvMdShell* sh = s.createShell();
  sh->freeEdges = edges;
  for (KvMdEdge* e : edges)
    e->shell = sh;
  return sh;
}

KvMdShell* KvMdTopologyFactory::createShellFromFreeVertices(const KvArray<KvMdVertex*>& vertices) {
  KvMdBodyStorage& s = checkedStorage();
  for (const KvMdVertex* v : vertices) {
    if (!v) refuse("free vertex pointer is null");
    if (!s.contains(v)) refuse("free vertex is not in the storage");
    if (!v->incidentEdges.isEmpty()) refuse("free vertex already has incident edges");
    if (v->shell) refuse("free vertex already attached to another shell");
  }
  KvMdShell* sh = s.createShell();
  sh->freeVertices = vertices;
  for (KvMdVertex* v : vertices)
    v->shell = sh;
  return sh;
}

KvMdComplex* KvMdTopologyFactory::createComplex(const KvArray<KvMdShell*>& shells) {
  KvMdBodyStorage& s = checkedStorage();
  for (const KvMdShell* sh : shells) {
    if (!sh) refuse("shell pointer is null");
    if (!s.contains(sh)) refuse("shell is not in the storage");
    if (sh->complex) refuse("shell already used in other complex");
  }
  KvMdComplex* c = s.createComplex();
  c->shells = shells;
  for (KvMdShell* sh : shells)
    sh->complex = c;
  return c;
}

KvMdComplex* KvMdTopologyFactory::createEmptyComplex() {
  return createComplex(KvArray<KvMdShell*>());
}

KvMdComplex* KvMdTopologyFactory::createComplexFromShell(KvMdShell* shell) {
  return createComplex(KvArray<KvMdShell*>{shell});
}

KvMdBody* KvMdTopologyFactory::createBody(const KvArray<KvMdComplex*>& complexes, bool repair,
                                          const KvGeTolerance& tol) {
  KvMdBodyStorage& s = checkedStorage();
  for (const KvMdComplex* c : complexes) {
    if (!c) refuse("pointer to complex is null");
    if (!s.contains(c)) refuse("complex is not in the storage");
    if (c->ownerBody) refuse("complex already used in other body");
  }
  // Two owners of one storage would delete it twice.
  if (!ownsStorage_) refuse("storage belongs to another body");
  const KvMdBodyRepairFunction repairFunction = repair ? kvmdBodyRepairFunction() : nullptr;
  if (repair && !repairFunction) throw KvError(eNotImplementedYet);
  kvmdRemoveDuplicates(s.curves3d);
  kvmdRemoveDuplicates(s.curves2d);
  kvmdRemoveDuplicates(s.surfaces);
  auto* body = new KvMdBody(&s);
  storage_ = nullptr;
  body->complexes = complexes;
  for (KvMdComplex* c : complexes)
    c->ownerBody = body;
  if (repairFunction) {
    // A body the repair could not finish is not handed out as if it were sound.
    std::unique_ptr<KvMdBody> owned(body);
    const KvResult repaired = repairFunction(body, tol);
    if (repaired != eOk) throw KvError(repaired);
    owned.release();
  }
  return body;
}

KvMdBody* KvMdTopologyFactory::createBodyFromComplex(KvMdComplex* complex, bool repair,
                                                     const KvGeTolerance& tol) {
  return createBody(KvArray<KvMdComplex*>{complex}, repair, tol);
}

KvMdBody* KvMdTopologyFactory::createEmptyBody() {
  return createBody(KvArray<KvMdComplex*>(), false, kvgeDefaultTolerance);
}

void KvMdTopologyFactory::addCoedgeToLoop(KvMdCoedge* coedge, KvMdLoop* loop) {
  KvMdBodyStorage& s = checkedStorage();
  if (!coedge) refuse("coedge is null");
  if (!loop) refuse("loop is null");
  if (!s.contains(coedge)) refuse("coedge is not in the storage");
  if (!s.contains(loop)) refuse("loop is not in the storage");
  if (coedge->loop) refuse("coedge already used in other loop");
  loop->coedges.pushBack(coedge);
  coedge->loop = loop;
}

void KvMdTopologyFactory::addLoopToFace(KvMdLoop* loop, KvMdFace* face) {
  KvMdBodyStorage& s = checkedStorage();
  if (!loop) refuse("loop is null");
  if (!face) refuse("face is null");
  if (!s.contains(loop)) refuse("loop is not in the storage");
  if (!s.contains(face)) refuse("face is not in the storage");
  if (loop->face) refuse("loop already used in other face");
  face->loops.pushBack(loop);
  loop->face = face;
  face->extents = KvGeExtents3d();
  face->uvBox = KvGeUvBox();
}

void KvMdTopologyFactory::addFaceToShell(KvMdFace* face, KvMdShell* shell) {
  KvMdBodyStorage& s = checkedStorage();
  if (!face) refuse("face is null");
  if (!shell) refuse("shell is null");
  if (!s.contains(face)) refuse("face is not in the storage");
  if (!s.contains(shell)) refuse("shell is not in the storage");
  if (face->shell) refuse("face already used in other shell");
  shell->faces.pushBack(face);
  face->shell = shell;
}

void KvMdTopologyFactory::addFreeEdgeToShell(KvMdEdge* edge, KvMdShell* shell) {
  KvMdBodyStorage& s = checkedStorage();
  if (!edge) refuse("edge is null");
  if (!shell) refuse("shell is null");
  if (!s.contains(shell)) refuse("shell is not in the storage");
  if (!s.contains(edge)) refuse("free edge is not in the storage");
  if (hasCoedge(edge)) refuse("free edge already attached to coedge");
  if (edge->shell) refuse("free edge already used in other shell");
  shell->freeEdges.pushBack(edge);
  edge->shell = shell;
}

KvMdVertex* KvMdTopologyFactory::glueVertices(const KvArray<KvMdVertex*>& vertices) {
  KvMdBodyStorage& s = checkedStorage();
  if (vertices.isEmpty()) refuse("empty list of vertices");
  for (const KvMdVertex* v : vertices) {
    if (!v) refuse("vertex pointer is null");
    if (!s.contains(v)) refuse("vertex is not in the storage");
    if (v->shell) refuse("free vertices not supported yet");
  }
  const KvMdShell* shell = vertices[0]->owningShell();
  for (const KvMdVertex* v : vertices)
    if (v->owningShell() != shell) refuse("glueing vertices from several shells not supported yet");
  KvArray<KvMdVertex*> distinct = vertices;
  kvmdRemoveDuplicates(distinct);
  KvMdVertex* kept = distinct[0];
  if (distinct.length() == 1) return kept;
  KvArray<KvMdEdge*> gathered;
  for (const KvMdVertex* v : distinct)
    gathered.appendArray(v->incidentEdges);
  for (KvMdEdge* e : gathered) {
    if (!e) continue;
    for (int32_t i = 1; i < distinct.length(); ++i) {
      if (e->start == distinct[i]) e->start = kept;
      if (e->end == distinct[i]) e->end = kept;
    }
  }
  // An edge between two of the vertices is gathered twice; the kept vertex lists it once.
  kvmdRemoveDuplicates(gathered);
  kept->incidentEdges = gathered;
  for (int32_t i = 1; i < distinct.length(); ++i) {
    distinct[i]->incidentEdges = KvArray<KvMdEdge*>();
    distinct[i]->shell = nullptr;
  }
  return kept;
}

KvMdVertex* KvMdTopologyFactory::collapseEdgesToVertex(const KvArray<KvMdEdge*>& edges) {
  KvMdBodyStorage& s = checkedStorage();
  if (edges.isEmpty()) refuse("empty list of edges");
  for (const KvMdEdge* e : edges) {
    if (!e) refuse("edge pointer is null");
    if (!s.contains(e)) refuse("edge is not in the storage");
  }
  KvArray<KvMdEdge*> distinct = edges;
  kvmdRemoveDuplicates(distinct);
  KvArray<KvMdVertex*> ends;
  for (const KvMdEdge* e : distinct) {
    ends.pushBack(e->start);
    ends.pushBack(e->end);
  }
  KvMdVertex* kept = glueVertices(ends);
  for (KvMdEdge* e : distinct) {
    for (KvMdCoedge* c : e->collectCoedges())
      kvmdUnlinkTopology(c, kMdUnlinkAll);
    kvmdUnlinkTopology(e, kMdUnlinkAll);
  }
  return kept;
}
