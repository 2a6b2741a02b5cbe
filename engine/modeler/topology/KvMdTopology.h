#ifndef KV_MD_TOPOLOGY_H
#define KV_MD_TOPOLOGY_H

// The eight kinds of topology element of a modeller body. Elements are made only by a body
// storage (KvMdBodyStorage), which numbers and owns them, and linked only by the topology
// factory; links are plain pointers and an element never deletes its parents, children or
// geometry.

#include <cstdint>
#include <memory>
#include <string>

#include "KvArray.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector2d.h"
#include "KvMdAttrib.h"
#include "KvMdBrAdaptors.h"
#include "KvMdTopologyValidationError.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeEdgeCurve;
class KvGeMatrix3d;
class KvGeRegion;
class KvGeSurface;
class KvMdBody;
class KvMdBodyStorage;
class KvMdCoedge;
class KvMdComplex;
class KvMdEdge;
class KvMdFace;
class KvMdLoop;
struct KvMdModelSpaceRegionCache;
class KvMdShell;
class KvMdVertex;
struct KvMdValidatorOptions;

// Type codes; a parent's code is always larger than its children's.
enum KvMdTopologyType : int32_t {
  kMdVertex = 1,
  kMdEdge = 2,
  kMdCoedge = 3,
  kMdLoop = 4,
  kMdFace = 5,
  kMdShell = 6,
  kMdComplex = 7,
  kMdBody = 8,
};

// Ids are type code * kMdIdStride + index in the storage's array of the kind.
inline constexpr int32_t kMdIdStride = 100000;

// Point containment answers.
inline constexpr int32_t kMdInside = 0;
inline constexpr int32_t kMdOutside = 1;
inline constexpr int32_t kMdOnBoundary = 2;

// V E C L F S X B for the codes 1 to 8, '?' for any other.
char kvmdTopologyTypeLetter(int32_t type);

class KvMdTopology {
 public:
  KvMdTopology() = default;
  KvMdTopology(const KvMdTopology&) = delete;
  KvMdTopology& operator=(const KvMdTopology&) = delete;
  virtual ~KvMdTopology();

  virtual int32_t type() const = 0;
  // Found through the parent links; null as soon as one is missing.
  virtual KvMdBody* body() const = 0;
  // The empty box (min 1e20, max -1e20) when there is nothing. With a matrix, the box in the
  // frame the matrix places in the world (coordinates through its inverse), as the kernel's
  // curve and region boxes are; null is the world itself.
  virtual KvGeExtents3d getExtents(const KvGeMatrix3d* matrix = nullptr) const = 0;
  virtual KvGePoint3d closestPointTo(const KvGePoint3d& point,
                                     const KvGeTolerance& tol = kvgeDefaultTolerance) const = 0;

  // Whether the element hangs, link by link and listed by each parent, below a body.
  bool isAttachedToBody() const;

  // Every element at or below (above) the given ones whose type bit (1 << code) is in the mask,
  // each once, in walk order.
  static KvArray<KvMdTopology*> getDescendantsByTypeMask(const KvArray<KvMdTopology*>& from,
                                                         uint32_t mask);
  static KvArray<KvMdTopology*> getAncestorsByTypeMask(const KvArray<KvMdTopology*>& from,
                                                       uint32_t mask);
  // A copy of the first child array: complexes, shells, faces, loops or coedges; empty for the
  // other kinds.
  KvArray<KvMdTopology*> copyChildren() const;
  // A face into a shell or a shell into a complex: appended, parent link set, nothing checked.
  static void appendChild(KvMdTopology* child, KvMdTopology* parent);

  // -1 until a storage numbers the element. The index is what lookups use: the id repeats the
  // index modulo 100000 only, so past 100000 elements of a kind ids of two kinds coincide.
  int32_t id = -1;
  int32_t index = -1;
  // One reference per entry, released with the element.
  KvMdAttribList attribs;
};

// "%c%d": type letter, id modulo 100000 ("F3"); "?-1" style for an unnumbered element.
std::string kvmdTopologyLabel(const KvMdTopology* topology);

// The pair of coedge slots an edge keeps per use: slot 0 runs with the edge, slot 1 against it.
struct KvMdCopair {
  KvMdCoedge* coedges[2] = {nullptr, nullptr};
  KvMdCoedge*& operator[](int32_t side) { return coedges[side]; }
  KvMdCoedge* operator[](int32_t side) const { return coedges[side]; }
  bool operator==(const KvMdCopair& other) const {
    return coedges[0] == other.coedges[0] && coedges[1] == other.coedges[1];
  }
};

class KvMdBody : public KvMdTopology {
 public:
  // Takes the storage over; null gives an empty storage of its own.
  explicit KvMdBody(KvMdBodyStorage* storage = nullptr);
  ~KvMdBody() override;

  int32_t type() const override { return kMdBody; }
  KvMdBody* body() const override { return const_cast<KvMdBody*>(this); }
  KvGeExtents3d getExtents(const KvGeMatrix3d* matrix = nullptr) const override;
  KvGePoint3d closestPointTo(const KvGePoint3d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const override;

  bool containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // A mirroring (negative 3x3 determinant) also reverses every loop and coedge and swaps the
  // coedges of each edge's first pair, so faces keep pointing outwards.
  void transformBy(const KvGeMatrix3d& matrix);
  KvMdBodyStorage& storageRef() const { return *storage; }

  // The elements of each kind in tree order; edges and vertices each once, every shell's own
  // ending with its free ones.
  KvArray<KvMdShell*> collectShells() const;
  KvArray<KvMdFace*> collectFaces() const;
  KvArray<KvMdLoop*> collectLoops() const;
  KvArray<KvMdCoedge*> collectCoedges() const;
  KvArray<KvMdEdge*> collectEdges() const;
  KvArray<KvMdVertex*> collectVertices() const;
  KvArray<KvMdEdge*> collectFreeEdges() const;
  KvArray<KvMdVertex*> collectFreeVertices() const;
  KvArray<KvMdEdge*> getLaminaEdges() const;
  // 0 inside, 1 outside, 2 on the boundary: the first complex that holds the point inside
  // answers; a body without complexes is outside.
  int32_t classifyPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // Whether the point lies within the equal-point tolerance of some face of some complex: the
  // faces whose grown boxes hold the point are measured.
  bool isPointOnBoundary(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // 1 solid, 2 sheet, 3 wire, 4 free vertices only, 5 mixed; 0 for an empty body. Kept once
  // computed until the caches are dropped.
  int32_t bodyType();
  // Appended without checks; the complex's body link is set.
  static void appendComplex(KvMdComplex* complex, KvMdBody* body);
  // The body's complex list becomes the given array (shared) and each complex the body's.
  // eInvalidInput "pointer to complex is null" or "complex already used in other body", the body
  // unchanged, when one is null or already has a body.
  static void setComplexes(KvMdBody* body, const KvArray<KvMdComplex*>& complexes);
  // Drops the cached data the flag groups of KvMdTopologyEditing.h name, on the body and on its
  // faces, edges and vertices.
  void invalidateCaches(uint32_t flags);
  // Every face's coedge period shifts brought up to date through the installed face assembler
  // (KvMdFaceRegionHook.h); nothing without one.
  void assembleFaceRegions();
  // Null without a storage; otherwise the storage's element of that id (kind id / 100000 from
  // 1 to 7), or the body itself for the body id 800000, else null.
  KvMdTopology* findElementById(int32_t id) const;
  // The topology validator's verdict on the body with these options, through the validator the
  // checking library installs (KvMdBodyValidationHook.h); its records are handed out when errors
  // is not null. Every error of the run passes, and without an installed validator
  // eNotImplementedYet: no body is taken for checked when nothing could check it.
  bool validate(const KvMdValidatorOptions& options,
                KvArray<KvMdTopologyValidationError>* errors = nullptr);

  // A deep copy of the body with its geometry, every element keeping its id; the caller owns it.
  KvMdBody* clone() const;

  KvArray<KvMdComplex*> complexes;
  // 0 not computed (or empty), 1 solid, 2 sheet, 3 wire, 4 free vertices only, 5 mixed.
  int32_t bodyTypeCache = 0;
  KvMdBodyStorage* storage = nullptr;
  // The body read through the B-rep access interfaces: a KvBrBrep handle takes brFile as its
  // implementation (not owned). The body has no attachToBrep of its own: the handle class lives
  // in the B-rep access library beside this one, so its users attach it themselves.
  KvMdBrFile brFile{this};
  KvMdBrBrep brBrep{this};
};

class KvMdComplex : public KvMdTopology {
 public:
  int32_t type() const override { return kMdComplex; }
  KvMdBody* body() const override { return ownerBody; }
  // The box of the outer (first) shell only.
  KvGeExtents3d getExtents(const KvGeMatrix3d* matrix = nullptr) const override;
  KvGePoint3d closestPointTo(const KvGePoint3d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const override;
  bool containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  KvArray<KvMdEdge*> collectEdges() const;
  // Against the volume the faces of all its shells bound, by ray casting with the tolerance
  // through the installed point containment (KvMdPointContainmentHook.h).
  int32_t classifyPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // Every member but the id and index; arrays are shared.
  KvMdComplex& assignFrom(const KvMdComplex& other);

  KvArray<KvMdShell*> shells;
  KvMdBody* ownerBody = nullptr;
  KvMdBrComplex brAdaptor{this};
};

class KvMdShell : public KvMdTopology {
 public:
  int32_t type() const override { return kMdShell; }
  KvMdBody* body() const override;
  KvGeExtents3d getExtents(const KvGeMatrix3d* matrix = nullptr) const override;
  KvGePoint3d closestPointTo(const KvGePoint3d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const override;
  bool containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // Each edge once: the edge of every coedge that is the first of its edge's coedges, then the
  // free edges. An edge whose first coedge lies in another shell belongs to that shell.
  KvArray<KvMdEdge*> collectEdges() const;
  // The vertices of those edges, each at its first incident edge, then the free vertices.
  KvArray<KvMdVertex*> collectVertices() const;
  // No free edge or vertex, and every edge of its faces used twice per copair.
  bool isClosed() const;
  // True without a complex and for the first shell of its complex; false when the complex has
  // no shells.
  bool isFirstInComplex() const;
  KvMdShell& assignFrom(const KvMdShell& other);
  // Appended without checks; the edge's shell link is set.
  static void appendFreeEdge(KvMdEdge* edge, KvMdShell* shell);

  KvArray<KvMdFace*> faces;
  KvArray<KvMdEdge*> freeEdges;
  KvArray<KvMdVertex*> freeVertices;
  KvMdComplex* complex = nullptr;
  KvMdBrShell brAdaptor{this};
};

class KvMdFace : public KvMdTopology {
 public:
  KvMdFace();
  int32_t type() const override { return kMdFace; }
  KvMdBody* body() const override;
  KvGeExtents3d getExtents(const KvGeMatrix3d* matrix = nullptr) const override;
  KvGePoint3d closestPointTo(const KvGePoint3d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const override;

  KvMdComplex* owningComplex() const;
  bool isFirstInShell() const;
  // The surface's period in u (0) or v (1), 0 when it is not periodic there.
  double period(int32_t direction) const;
  // On a sphere, cylinder, torus, cone, elliptic cone or elliptic cylinder (and a NURBS surface
  // unless surfaceOnly): whether the surface closes in u or v and, unless surfaceOnly, the
  // face's parameter box spans that direction's whole period. Any other surface: false.
  bool isClosedAround(const KvGeTolerance& tol, bool surfaceOnly);
  bool isUvOrientationReversed();
  // A face without loops covers its surface's whole envelope: its parameter box is the
  // envelope, every parameter point within it is inside, its closest point and its 3D box are
  // the surface's over the envelope.
  const KvGeUvBox& getUvBox();
  int32_t classifyUvPoint(const KvGePoint2d& uv, double tol) const;
  int32_t containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // A point strictly inside the face region; the hint, when given, is tried first. False when
  // none was found.
  bool generateInnerUvPoint(KvGePoint2d& uv, const KvGePoint2d* hint = nullptr) const;
  bool generateInnerPoint(KvGePoint3d& point, const KvGePoint2d* hint = nullptr) const;
  KvArray<KvMdEdge*> collectEdges() const;
  KvArray<KvMdVertex*> collectVertices() const;
  KvArray<KvMdLoop*> copyLoops() const;
  KvArray<KvMdEdge*> commonEdges(const KvMdFace* other) const;
  KvArray<KvMdFace*> adjacentFaces() const;
  KvMdFace& assignFrom(const KvMdFace& other);
  // Appended without checks; the loop's face link is set.
  static void appendLoop(KvMdLoop* loop, KvMdFace* face);
  // newOrder[i] is the old position of the loop that goes to position i; the messages name
  // "loops".
  static void reorderLoops(KvMdFace* face, const KvArray<int32_t>& newOrder);

  KvGeSurface* surface = nullptr;
  bool reversed = false;
  bool seamless = false;
  KvArray<KvMdLoop*> loops;
  KvMdShell* shell = nullptr;
  bool regionAssembled = false;
  mutable KvGeExtents3d extents;
  KvGeUvBox uvBox;
  int32_t orientationCache = -1;
  // What building the face's model-space region last found, kept with the inputs it was found
  // from (KvMdFaceRegion.cpp); it answers only while those inputs are unchanged.
  mutable std::shared_ptr<const KvMdModelSpaceRegionCache> modelSpaceCache;
  KvMdBrFace brAdaptor{this};
};

class KvMdLoop : public KvMdTopology {
 public:
  int32_t type() const override { return kMdLoop; }
  KvMdBody* body() const override;
  KvGeExtents3d getExtents(const KvGeMatrix3d* matrix = nullptr) const override;
  KvGePoint3d closestPointTo(const KvGePoint3d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const override;
  bool isOuterLoop() const;
  KvGeExtents2d getUvBox() const;
  KvArray<KvMdVertex*> collectVertices() const;
  // Appends one loop record: the face's reversed flag and surface, then every coedge's curve,
  // range, direction and shift with its edge's 3D curve, range and direction. The period shifts
  // are taken as the coedges hold them. "NULL loop face" (eNullPtr) without a face.
  void fillRegion(KvGeRegion& region) const;
  // The loop's signed area in the parameter plane.
  double signedUvArea() const;

  KvArray<KvMdCoedge*> coedges;
  KvMdFace* face = nullptr;
  KvMdBrLoop brAdaptor{this};
};

class KvMdCoedge : public KvMdTopology {
 public:
  int32_t type() const override { return kMdCoedge; }
  KvMdBody* body() const override;
  KvGeExtents3d getExtents(const KvGeMatrix3d* matrix = nullptr) const override;
  KvGePoint3d closestPointTo(const KvGePoint3d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const override;
  KvMdFace* owningFace() const;
  KvMdShell* owningShell() const;
  int32_t copairIndex() const;
  // Whether the coedge sits in slot 1 (against its edge) of the pair that holds it.
  bool isSecondInCopair() const;
  // The other slot of the pair that holds the coedge (possibly null); null when no pair holds it.
  KvMdCoedge* copairMate() const;
  // Whether it runs along its edge's 3D curve against the curve's parameter direction.
  bool runsAgainstCurve3d() const;
  KvMdCoedge* neighbourInLoop(int32_t offset) const;
  KvGeVector2d uvShift() const;
  KvGeExtents2d getUvBox() const;

  KvGeCurve2d* curve2d = nullptr;
  bool reversed = false;
  KvGeParamInterval domain;
  KvMdEdge* edge = nullptr;
  KvMdLoop* loop = nullptr;
  int32_t periodShiftU = 0;
  int32_t periodShiftV = 0;
  KvMdBrCoedge brAdaptor{this};
};

class KvMdEdge : public KvMdTopology {
 public:
  KvMdEdge();
  ~KvMdEdge() override;
  int32_t type() const override { return kMdEdge; }
  KvMdBody* body() const override;
  KvGeExtents3d getExtents(const KvGeMatrix3d* matrix = nullptr) const override;
  KvGePoint3d closestPointTo(const KvGePoint3d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const override;

  KvMdShell* owningShell() const;
  KvMdCoedge* firstCoedge() const;
  bool isClosed() const;
  bool hasNoCoedges() const;
  bool isLamina() const;
  KvArray<KvMdCoedge*> collectCoedges() const;
  KvArray<KvMdFace*> collectFaces() const;
  KvArray<KvMdCoedge*> coedgesOnFace(const KvMdFace* face) const;
  double length(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  KvGePoint3d midPoint() const;
  // False while unset; otherwise the curve, null meaning curve3d is exact.
  bool getEdgeCurve(KvGeEdgeCurve*& curve) const;
  KvGeEdgeCurve* ownedEdgeCurve() const;
  // Takes the curve over (null: exact); the previous owned curve is deleted.
  void setEdgeCurve(KvGeEdgeCurve* curve);
  bool curveForTolerance(double tol, const KvGeCurve3d*& curve, double& deviation) const;
  // 1 extents, 2 the edge curve, 0x1000 the tolerances of both vertices.
  void invalidate(uint32_t flags);
  KvMdEdge& assignFrom(const KvMdEdge& other);

  KvGeCurve3d* curve3d = nullptr;
  bool reversed = false;
  KvGeParamInterval domain;
  KvMdVertex* start = nullptr;
  KvMdVertex* end = nullptr;
  KvArray<KvMdCopair> copairs;
  KvMdShell* shell = nullptr;
  mutable KvGeExtents3d extents;
  KvMdBrEdge brAdaptor{this};

 private:
  static KvGeEdgeCurve* unsetMarker() { return reinterpret_cast<KvGeEdgeCurve*>(~uintptr_t(0)); }
  KvGeEdgeCurve* edgeCurve_ = unsetMarker();
};

class KvMdVertex : public KvMdTopology {
 public:
  int32_t type() const override { return kMdVertex; }
  KvMdBody* body() const override;
  KvGeExtents3d getExtents(const KvGeMatrix3d* matrix = nullptr) const override;
  KvGePoint3d closestPointTo(const KvGePoint3d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const override;
  KvMdShell* owningShell() const;
  bool hasNoEdges() const { return incidentEdges.isEmpty(); }
  KvArray<KvMdFace*> collectFaces() const;
  KvArray<KvMdLoop*> collectLoops() const;
  // 0x1000 drops the tolerance; other bits do nothing.
  void invalidate(uint32_t flags);
  bool hasTolerance() const { return tolerance != -1.0; }
  // False and 0 while the tolerance is unset.
  bool getTolerance(double& value) const {
    value = hasTolerance() ? tolerance : 0.0;
    return hasTolerance();
  }
  KvMdVertex& assignFrom(const KvMdVertex& other);

  KvGePoint3d point;
  KvArray<KvMdEdge*> incidentEdges;
  KvMdShell* shell = nullptr;
  // -1 while unset.
  double tolerance = -1.0;
  KvMdBrVertex brAdaptor{this};
};

// Closure of a shell: "shell is null" for null; not closed with a free edge or vertex; else the
// closure of its faces. Faces are closed when every edge of theirs (degenerate edges aside) is
// used by exactly twice as many coedges of them as it has copairs.
bool kvmdIsShellClosed(const KvMdShell* shell);
bool kvmdAreFacesClosed(const KvArray<KvMdFace*>& faces);

// True for a null body and for a body without complexes; otherwise the validator's verdict with
// a copy of the options, every error (a missing validator among them) answered false.
bool kvmdIsBodyValid(KvMdBody* body, const KvMdValidatorOptions& options);

#endif  // KV_MD_TOPOLOGY_H
