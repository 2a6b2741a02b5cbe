// The B-rep access interfaces: how the access layer's handles and traversers see a body without
// knowing which model holds it. A model implements them (the solid-model document through its
// record views); the handles forward every query to them. Plain abstract classes, identity by
// address; the operations stand in slot order, each with the answer of a model that does not
// give one.
//
// Step protocol (every operation named step...): it takes a start element and an in/out current.
// With a null start it sets current to the first element of the owner (null when it has none).
// With a start it advances from current (start while current is null) to the next element; past
// the last it comes round, so that current becomes start again. The answer repeats the new
// current. A traversal is done when a step gives back its start.
#ifndef KV_IBR_ENTITY_H
#define KV_IBR_ENTITY_H

#include <cstdint>

#include "KvGeEntityKind.h"
#include "KvResult.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeMatrix3d;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;
class KvGeNurbSurface;
class KvGePoint2d;
class KvGePoint3d;
class KvGeSurface;
class KvString;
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
  virtual bool isNull() const { return false; }
  // A modeller's adaptor answers false for an element it no longer has; steps skip such ones.
  virtual bool isValid() const { return true; }
  // The body file that holds the element; null for an element of none.
  virtual KvIBrFile* ownerFile() const { return nullptr; }
  virtual bool auxiliaryFlag() const { return true; }
  // The subentity type (1 face, 2 edge, 3 vertex; 0 and 0 for the body file) and the 1-based
  // index under which the body file lists the element; eUnrecoverableErrors for an element that
  // has no index.
  virtual KvResult getSubentId(int32_t& type, int32_t& index) const {
    (void)type;
    (void)index;
    return eNotImplementedYet;
  }
  // Seven queries no model answers and the access layer never calls; they keep the slots.
  virtual KvResult reservedQuery1() const { return eNotImplementedYet; }
  virtual KvResult reservedQuery2() const { return eNotImplementedYet; }
  virtual KvResult reservedQuery3() const { return eNotImplementedYet; }
  virtual KvResult reservedQuery4() const { return eNotImplementedYet; }
  virtual KvResult reservedQuery5() const { return eNotImplementedYet; }
  virtual KvResult reservedQuery6() const { return eNotImplementedYet; }
  virtual KvResult reservedQuery7() const { return eNotImplementedYet; }
  virtual uint32_t entityFlags() const { return 0; }
  virtual KvResult getId(int32_t& id) const {
    (void)id;
    return eNotImplementedYet;
  }
};

// The whole body file.
class KvIBrFile : public KvIBrEntity {
 public:
  virtual KvIBrComplex* stepComplex(KvIBrComplex* start, KvIBrComplex*& current) const = 0;
  virtual KvIBrEdge* stepEdge(KvIBrEdge* start, KvIBrEdge*& current) const = 0;
  virtual KvIBrFace* stepFace(KvIBrFace* start, KvIBrFace*& current) const = 0;
  virtual KvIBrShell* stepShell(KvIBrShell* start, KvIBrShell*& current) const = 0;
  virtual KvIBrVertex* stepVertex(KvIBrVertex* start, KvIBrVertex*& current) const = 0;
  // The bodies of the file.
  virtual KvIBrBrep* stepBrep(KvIBrBrep* start, KvIBrBrep*& current) const = 0;
  // The face (1), edge (2) or vertex (3) under the 1-based index; null for none.
  virtual KvIBrEntity* entityOfSubentId(int32_t type, int32_t index) const {
    (void)type;
    (void)index;
    return nullptr;
  }
};

// One body of the file.
class KvIBrBrep : public KvIBrEntity {
 public:
  // The body's placement; false when it has none.
  virtual bool getTransformation(KvGeMatrix3d& matrix) const = 0;
};

class KvIBrComplex : public KvIBrEntity {
 public:
  virtual KvIBrShell* stepShell(KvIBrShell* start, KvIBrShell*& current) const = 0;
};

class KvIBrShell : public KvIBrEntity {
 public:
  virtual KvIBrComplex* owningComplex() const = 0;
  virtual KvIBrFace* stepFace(KvIBrFace* start, KvIBrFace*& current) const = 0;
  virtual void* reservedShellQuery() const { return nullptr; }
};

class KvIBrFace : public KvIBrEntity {
 public:
  virtual bool fillNurbSurface(KvGeNurbSurface& surface) const = 0;
  // A new surface that the caller owns; null when the face gives none.
  virtual KvGeSurface* createSurface() const = 0;
  // False when there is no surface (or no surface of a standard kind).
  virtual bool getSurfaceKind(KvGeEntityKind& kind) const = 0;
  // The face normal runs with the surface normal.
  virtual bool isSameSenseAsSurface() const = 0;
  virtual KvIBrShell* owningShell() const = 0;
  virtual KvIBrLoop* stepLoop(KvIBrLoop* start, KvIBrLoop*& current) const = 0;
  // The 32-bit entity colour value (method in the top byte).
  virtual bool getTrueColor(uint32_t& color) const {
    (void)color;
    return false;
  }
  virtual bool getColorIndex(uint16_t& index) const {
    (void)index;
    return false;
  }
  virtual bool getMaterialName(KvString& name) const {
    (void)name;
    return false;
  }
  // The material object's handle value.
  virtual bool getMaterialHandle(uint64_t& handle) const {
    (void)handle;
    return false;
  }
  virtual bool getAuxiliaryAttribute(void*& value) const {
    (void)value;
    return false;
  }
  virtual bool getAuxiliaryAttributePair(void*& first, void*& second) const {
    (void)first;
    (void)second;
    return false;
  }
  virtual bool getMaterialMapping(KvGeMatrix3d& matrix, uint8_t& projection, uint8_t& tiling,
                                  uint8_t& autoTransform) const {
    (void)matrix;
    (void)projection;
    (void)tiling;
    (void)autoTransform;
    return false;
  }
  virtual bool reservedFaceQuery(void* first, void* second) const {
    (void)first;
    (void)second;
    return false;
  }
  virtual bool fillAuxiliaryObject(void* object) const {
    (void)object;
    return false;
  }
  virtual void* auxiliaryData() const { return nullptr; }
};

class KvIBrLoop : public KvIBrEntity {
 public:
  virtual KvIBrFace* owningFace() const = 0;
  virtual KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const = 0;
  // The start vertices of the coedges in loop order.
  virtual KvIBrVertex* stepVertex(KvIBrVertex* start, KvIBrVertex*& current) const = 0;
  // The loop's coedge on the edge; null when no coedge of the loop uses it.
  virtual KvIBrCoedge* coedgeOfEdge(const KvIBrEdge* edge) const = 0;
  // A new curve in the face's parameter space, owned by the caller; null for none.
  virtual KvGeCurve2d* createParamCurve(const KvIBrCoedge* coedge) const = 0;
  virtual bool fillParamNurbCurve(const KvIBrCoedge* coedge, KvGeNurbCurve2d& curve) const = 0;
  // A new curve of the coedge's edge oriented as the coedge, owned by the caller; null for none.
  virtual KvGeCurve3d* createEdgeCurve(const KvIBrCoedge* coedge) const = 0;
  virtual bool fillEdgeNurbCurve(const KvIBrCoedge* coedge, KvGeNurbCurve3d& curve) const = 0;
  // The coedge runs with its edge.
  virtual bool isCoedgeSameSense(const KvIBrCoedge* coedge) const = 0;
  virtual int32_t loopKind() const { return 0; }
};

class KvIBrCoedge : public KvIBrEntity {
 public:
  virtual KvIBrEdge* edge() const = 0;
  // The owning loop; null for a coedge of a wire.
  virtual KvIBrLoop* loop() const = 0;
  // The other coedges on the same edge. The answer is in current only: this coedge for a null
  // start, else the partner of current's coedge (start's while empty), or start when it has none.
  virtual void stepPartner(KvIBrCoedge* start, KvIBrCoedge*& current) const = 0;
};

// Colour attribute kinds an edge may report.
constexpr uint8_t kKvBrColorIndexKind = 1;
constexpr uint8_t kKvBrColorTrueKind = 2;

class KvIBrEdge : public KvIBrEntity {
 public:
  virtual KvIBrVertex* startVertex() const = 0;
  virtual KvIBrVertex* endVertex() const = 0;
  // kExternalCurve3d when there is no curve or it is of no standard kind.
  virtual KvGeEntityKind curveKind() const = 0;
  // A new curve limited to the edge's interval, owned by the caller; eDegenerateGeometry (curve
  // null) when the edge has none.
  virtual KvResult getCurve(KvGeCurve3d*& curve) const = 0;
  virtual KvGeCurve3d* createCurve() const = 0;
  // True only when the edge curve is a NURBS curve.
  virtual bool fillNurbCurve(KvGeNurbCurve3d& curve) const = 0;
  virtual bool isSameSenseAsCurve() const = 0;
  // The coedges that use the edge.
  virtual KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const = 0;
  // Whether an attribute of one of the colour kinds of the mask (1 indexed, 2 true colour; the
  // document knows 4 and 8 besides) is present.
  virtual bool hasColorAttribute(uint8_t kinds) const {
    (void)kinds;
    return false;
  }
  virtual bool getTrueColor(uint32_t& color) const {
    (void)color;
    return false;
  }
  virtual bool getColorIndex(uint16_t& index) const {
    (void)index;
    return false;
  }
};

class KvIBrVertex : public KvIBrEntity {
 public:
  virtual void getPoint(KvGePoint3d& point) const = 0;
  // The edges and the loops at the vertex.
  virtual KvIBrEdge* stepEdge(KvIBrEdge* start, KvIBrEdge*& current) const = 0;
  virtual KvIBrLoop* stepLoop(KvIBrLoop* start, KvIBrLoop*& current) const = 0;
  // The vertex position in the parameter space of the loop's face.
  virtual bool getParamInLoop(KvGePoint2d& uv, const KvIBrLoop* loop) const = 0;
};

#endif  // KV_IBR_ENTITY_H
