// The B-rep access interfaces: how the access layer's handles and traversers see a solid-model
// document and its topology without knowing its records. A view answers from the data it stands
// for and keeps no state; the traversal is driven from outside through step operations.
//
// A step takes (start, cursor): with a null start it gives the first element of the collection
// and stores it in the cursor; otherwise it moves on from the cursor's element (start's while the
// cursor is empty), stores the next element in the cursor and returns it. A traversal ends when
// a step returns its start element or null. Steps over rings come round to the first element
// after the last, so that a walk started anywhere ends where it began.
#ifndef KV_IBR_ENTITY_H
#define KV_IBR_ENTITY_H

#include <cstdint>

#include "KvResult.h"

class KvGeMatrix3d;
class KvGePoint3d;
class KvIBrFile;
class KvIBrBrep;
class KvIBrComplex;
class KvIBrShell;
class KvIBrFace;
class KvIBrLoop;
class KvIBrCoedge;
class KvIBrEdge;
class KvIBrVertex;

class KvIBrEntity {
 public:
  virtual ~KvIBrEntity() = default;
  virtual bool isEqualTo(const KvIBrEntity* other) const { return other == this; }
  // The view of the document the element belongs to; null for an element of none.
  virtual KvIBrFile* ownerFile() const { return nullptr; }
  // The subentity kind (1 face, 2 edge, 3 vertex) and its 1-based id. eNotImplementedYet for
  // elements that are no subentity; eUnrecoverableErrors for a subentity without an id.
  virtual KvResult subentityId(int32_t& kind, int32_t& id) const {
    (void)kind;
    (void)id;
    return eNotImplementedYet;
  }
};

class KvIBrBrep : public KvIBrEntity {
 public:
  // The body's placement; false when it has none.
  virtual bool transform(KvGeMatrix3d& matrix) const = 0;
};

class KvIBrComplex : public KvIBrEntity {
 public:
  virtual KvIBrShell* nextShell(KvIBrShell* start, KvIBrShell*& cursor) const = 0;
};

class KvIBrShell : public KvIBrEntity {
 public:
  virtual KvIBrComplex* complex() const = 0;
  virtual KvIBrFace* nextFace(KvIBrFace* start, KvIBrFace*& cursor) const = 0;
};

class KvIBrFace : public KvIBrEntity {
 public:
  virtual KvIBrShell* shell() const = 0;
  virtual KvIBrLoop* nextLoop(KvIBrLoop* start, KvIBrLoop*& cursor) const = 0;
};

class KvIBrLoop : public KvIBrEntity {
 public:
  virtual KvIBrFace* face() const = 0;
  virtual KvIBrCoedge* nextCoedge(KvIBrCoedge* start, KvIBrCoedge*& cursor) const = 0;
  // The start vertices of the coedges in loop order.
  virtual KvIBrVertex* nextVertex(KvIBrVertex* start, KvIBrVertex*& cursor) const = 0;
  // The loop's coedge on the edge; null when no coedge of the loop uses it.
  virtual KvIBrCoedge* coedgeOfEdge(const KvIBrEdge* edge) const = 0;
  virtual bool isCoedgeForward(const KvIBrCoedge* coedge) const = 0;
};

class KvIBrCoedge : public KvIBrEntity {
 public:
  virtual KvIBrEdge* edge() const = 0;
  // The owning loop; null for a coedge of a wire.
  virtual KvIBrLoop* loop() const = 0;
  // The answer is in the cursor only: this coedge for a null start, else the partner of the
  // cursor's coedge (start's while empty), or start when that has none.
  virtual void nextPartner(KvIBrCoedge* start, KvIBrCoedge*& cursor) const = 0;
};

class KvIBrEdge : public KvIBrEntity {
 public:
  virtual KvIBrVertex* startVertex() const = 0;
  virtual KvIBrVertex* endVertex() const = 0;
  virtual bool isSameSenseAsCurve() const = 0;
  // The coedges on the edge (its partner ring).
  virtual KvIBrCoedge* nextCoedge(KvIBrCoedge* start, KvIBrCoedge*& cursor) const = 0;
};

class KvIBrVertex : public KvIBrEntity {
 public:
  virtual void position(KvGePoint3d& point) const = 0;
  // The edges and the loops at the vertex.
  virtual KvIBrEdge* nextEdge(KvIBrEdge* start, KvIBrEdge*& cursor) const = 0;
  virtual KvIBrLoop* nextLoop(KvIBrLoop* start, KvIBrLoop*& cursor) const = 0;
};

// The whole document: its bodies, lumps, shells and vertices, and its faces and edges in id
// order.
class KvIBrFile : public KvIBrEntity {
 public:
  virtual KvIBrComplex* nextComplexView(KvIBrComplex* start, KvIBrComplex*& cursor) const = 0;
  virtual KvIBrEdge* nextEdgeView(KvIBrEdge* start, KvIBrEdge*& cursor) const = 0;
  virtual KvIBrFace* nextFaceView(KvIBrFace* start, KvIBrFace*& cursor) const = 0;
  virtual KvIBrShell* nextShellView(KvIBrShell* start, KvIBrShell*& cursor) const = 0;
  virtual KvIBrVertex* nextVertexView(KvIBrVertex* start, KvIBrVertex*& cursor) const = 0;
  virtual KvIBrBrep* nextBrepView(KvIBrBrep* start, KvIBrBrep*& cursor) const = 0;
  // The face (1), edge (2) or vertex (3) of the id; null for no such subentity.
  virtual KvIBrEntity* subentityView(int32_t type, int32_t id) const = 0;
};

#endif  // KV_IBR_ENTITY_H
