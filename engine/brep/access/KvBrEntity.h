// The B-rep access handles: small values that forward every query to a model's implementation
// object (the KvIBr* interfaces) and carry the object-id path of the database object that holds
// the body. A handle never owns its implementation; it is valid while that model lives unchanged.
// A handle without implementation throws KvBrException (3021) from every query that says so.
#ifndef KV_BR_ENTITY_H
#define KV_BR_ENTITY_H

#include <atomic>
#include <cstdint>

#include "KvBrException.h"
#include "KvGeEntityKind.h"
#include "KvGePoint3d.h"

class KvGeCurve3d;
class KvGeMatrix3d;
class KvGeNurbCurve3d;
class KvGeNurbSurface;
class KvGeSurface;
class KvString;
class KvIBrEntity;
class KvIBrFile;
class KvBrBrep;
class KvBrFace;
class KvBrVertex;
// Implemented above the entities (the modeller geometry): a path of object ids and a subentity,
// and the handle of a material object.
struct KvDbFullSubentPath;
class KvDbHandle;
using KvDbSubentityPath = KvDbFullSubentPath;

// The shared holder of an owner path. The object-id array itself belongs to a derived holder
// made above the database (the access layer sees no database names). The use counter is atomic:
// a handle copied to another thread must not corrupt the count of the one it came from.
class KvBrOwnerPath {
 public:
  virtual ~KvBrOwnerPath() = default;
  virtual bool isEmpty() const = 0;
  void acquire() const { uses_.fetch_add(1, std::memory_order_relaxed); }
  // Frees the holder with its last user.
  void drop() const {
    if (uses_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t useCount() const { return uses_.load(std::memory_order_relaxed); }

 private:
  mutable std::atomic<int32_t> uses_{1};
};

// A counted reference to an owner path holder; copies share it.
class KvBrOwnerPathRef {
 public:
  KvBrOwnerPathRef() = default;
  // Takes over the first use of a new holder.
  explicit KvBrOwnerPathRef(const KvBrOwnerPath* adopted) : path_(adopted) {}
  KvBrOwnerPathRef(const KvBrOwnerPathRef& other) : path_(other.path_) {
    if (path_) path_->acquire();
  }
  KvBrOwnerPathRef& operator=(const KvBrOwnerPathRef& other) {
    if (other.path_) other.path_->acquire();
    if (path_) path_->drop();
    path_ = other.path_;
    return *this;
  }
  ~KvBrOwnerPathRef() {
    if (path_) path_->drop();
  }
  const KvBrOwnerPath* get() const { return path_; }

 private:
  const KvBrOwnerPath* path_ = nullptr;
};

class KvBrEntity {
 public:
  KvBrEntity() = default;
  KvBrEntity(const KvBrEntity&) = default;
  KvBrEntity& operator=(const KvBrEntity&) = default;
  virtual ~KvBrEntity() = default;

  // Both empty: true; one empty: false; else the implementations' isEqualTo. Never throws.
  bool isSameEntity(const KvBrEntity& other) const;
  // No implementation, or one that answers isNull. Never throws.
  bool isEmptyHandle() const;
  // The output's implementation becomes the file holding the element (its owner path is left
  // alone); true. A handle without implementation throws 3021.
  bool getBrep(KvBrBrep& brep) const;
  uint32_t entityFlags() const;
  KvBrErrorStatus topologyId(int32_t& id) const;
  // The implementation's address: equal for two handles exactly when they hold the same object.
  uint64_t identityKey() const;
  // Replaces the owner path by the path's object ids (first, even when the call fails), then
  // attaches the handle to the path's subentity of the body: type 0 the body file, 1 to 3 its
  // face, edge or vertex (189 and a null implementation when there is none); another type 189
  // with the implementation kept. Defined with the database's path, above the entities.
  KvBrErrorStatus setOwnerPath(const KvBrBrep& brep, const KvDbSubentityPath& path);
  // The owner path with the element's subentity type and index: 121 without implementation or
  // owner path, 39 when the element is no subentity.
  KvBrErrorStatus describeSubentity(KvDbSubentityPath& path) const;

  KvIBrEntity* implementation() const { return implementation_; }
  void setImplementation(KvIBrEntity* implementation) { implementation_ = implementation; }
  const KvBrOwnerPathRef& ownerPath() const { return ownerPath_; }
  bool flag() const { return flag_; }
  // The owner path (shared) and the flag of another handle or traverser.
  void shareOwnerPath(const KvBrOwnerPathRef& path, bool flag) {
    ownerPath_ = path;
    flag_ = flag;
  }
  // Attaches to the subentity of the body; the database-free half of setOwnerPath.
  KvBrErrorStatus attachSubentity(const KvBrBrep& brep, int32_t type, int32_t index);

 protected:
  // The implementation, or KvBrException 3021.
  KvIBrEntity* required() const;
  // A colour the implementation answered (kind 1 true colour, 2 index, 0 none) into the caller's
  // colour. A file's colour word whose method byte the colour class refuses reads as no colour,
  // the colour untouched: the walk over a body goes on.
  template <class Color>
  static bool assignColorValue(Color& color, int32_t kind, uint32_t packed, int16_t index) {
    if (kind == 2) {
      color.assignColorIndex(index);
      return true;
    }
    if (kind != 1) return false;
    Color probe = color;
    try {
      probe.assignColor(packed);
    } catch (const KvError&) {
      return false;
    }
    color = probe;
    return true;
  }
  // A handle of the kind on the implementation, sharing this handle's owner path and flag.
  template <class Handle>
  Handle derived(KvIBrEntity* implementation) const {
    Handle handle;
    handle.setImplementation(implementation);
    handle.shareOwnerPath(ownerPath_, flag_);
    return handle;
  }

 private:
  KvIBrEntity* implementation_ = nullptr;
  KvBrOwnerPathRef ownerPath_;
  bool flag_ = false;
};

// The whole body file.
class KvBrBrep : public KvBrEntity {
 public:
  // The placement of the file's first body; false when the file has none or it has none.
  bool getTransformation(KvGeMatrix3d& matrix) const;
};

class KvBrComplex : public KvBrEntity {};
class KvBrShell : public KvBrEntity {};

class KvBrFace : public KvBrEntity {
 public:
  // 0, or 121 when the face gives no NURBS surface.
  KvBrErrorStatus fillSurface(KvGeNurbSurface& surface) const;
  // A new surface the caller owns and deletes; null for none.
  KvGeSurface* createSurface() const;
  // 0, or 121 when there is no surface; 3021 (not thrown) without implementation.
  KvBrErrorStatus surfaceKind(KvGeEntityKind& kind) const;
  bool isSameSenseAsSurface() const;
  // The true colour, else an index of at most 256 (0 by block, 256 by layer); false, color
  // untouched, for neither or for a value whose colour method the colour class refuses.
  template <class Color>
  bool readColor(Color& color) const {
    uint32_t packed = 0;
    int16_t index = 0;
    const int32_t kind = readColorValue(packed, index);
    return assignColorValue(color, kind, packed, index);
  }
  bool getMaterialName(KvString& name) const;
  // The material object's handle; defined with the database's handle, above the entities.
  bool getMaterialHandle(KvDbHandle& handle) const;
  // The same as the bare 64-bit value the implementation gives.
  bool getMaterialHandleValue(uint64_t& handle) const;
  // The projection, tiling and auto-transform bytes widened; the integers untouched on false.
  bool readMaterialMapping(KvGeMatrix3d& matrix, int32_t& projection, int32_t& tiling,
                           int32_t& autoTransform) const;
  bool getAuxiliaryAttribute(void*& value) const;
  bool getAuxiliaryAttributePair(void*& first, void*& second) const;
  bool fillAuxiliaryObject(void* object) const;
  void* auxiliaryData() const;
  // The face's two fill values, two doubles each; false, both untouched, when it has none.
  bool readFillValues(double first[2], double second[2]) const;
  // 1 true colour (packed), 2 index, 0 none; the colour rules of the face.
  int32_t readColorValue(uint32_t& packed, int16_t& index) const;
};

class KvBrLoop : public KvBrEntity {
 public:
  KvBrFace owningFace() const;
  // The model's answer; callers take 1 for an outer loop, but neither the solid-model document
  // nor the modeller classifies its loops, so both answer 0 for every loop.
  int32_t loopKind() const;
};

class KvBrEdge : public KvBrEntity {
 public:
  bool getStartVertex(KvBrVertex& vertex) const;
  bool getEndVertex(KvBrVertex& vertex) const;
  KvGeEntityKind curveKind() const;
  KvGeCurve3d* createCurve() const;
  bool fillNurbCurve(KvGeNurbCurve3d& curve) const;
  bool isSameSenseAsCurve() const;
  // An edge reporting only an indexed colour is never read as a true colour and the other way
  // round; one reporting both kinds or neither is tried both ways, true colour first.
  template <class Color>
  bool readColor(Color& color) const {
    uint32_t packed = 0;
    int16_t index = 0;
    const int32_t kind = readColorValue(packed, index);
    return assignColorValue(color, kind, packed, index);
  }
  int32_t readColorValue(uint32_t& packed, int16_t& index) const;
};

class KvBrVertex : public KvBrEntity {
 public:
  KvGePoint3d position() const;
};

#endif  // KV_BR_ENTITY_H
