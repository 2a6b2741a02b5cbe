// Compound object ids: an object named through the path of block references that leads to it
// from the top, possibly into the drawing of an external reference. Objects that embed one file
// it through their own filers.
#ifndef KV_DB_COMPOUND_OBJECT_ID_H
#define KV_DB_COMPOUND_OBJECT_ID_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvDbHandle.h"
#include "KvDbObjectId.h"
#include "KvGeMatrix3d.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbIdMapping;
class KvDbObject;

// What a parent object (a block reference, a viewport) does to the space of its children.
class KvDbParentTransformOfChildPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbParentTransformOfChildPE)
 public:
  // eOk with the matrix from the child's space to the parent's; eWrongObjectType for a parent
  // of another class than the extension serves.
  virtual KvResult parentTransformOfChild(const KvDbObject* parent, KvDbObjectId child,
                                          KvGeMatrix3d& matrix) const = 0;
};

// One step of a path.
struct KvDbCompoundPathElement {
  uint8_t kind = 0;
  // 0 no id; 1 the id is in the host database; 2 the element lies in another database: the
  // handle there, the id the external reference's block record it is reached through.
  uint8_t referenceKind = 0;
  KvDbHandle handle;
  KvDbObjectId id;
  bool operator==(const KvDbCompoundPathElement&) const = default;
};

class KvDbCompoundObjectIdImpl : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbCompoundObjectIdImpl)
 public:
  virtual bool isEqualTo(const KvDbCompoundObjectIdImpl& other) const = 0;
  // The stored id of the first element; the path must not be empty.
  virtual KvDbObjectId firstId() const = 0;
  // The last element resolved; eInvalidIndex for an empty path.
  virtual KvDbObjectId leafId() const = 0;
  // Fewer than two elements.
  virtual bool isSimple() const = 0;
  // Appends what the filer holds; the filer's data is outside input.
  virtual KvResult readDwg(KvDbDwgFiler& filer) = 0;
  virtual void writeDwg(KvDbDwgFiler& filer) const = 0;
  // eBadDxfSequence where a group is missing, eMakeMeProxy for a stray group after 280.
  virtual KvResult readDxf(KvDbDxfFiler& filer) = 0;
  virtual void writeDxf(KvDbDxfFiler& filer) const = 0;
  virtual void assignFrom(const KvDbCompoundObjectIdImpl& other, KvDbDatabase* host) = 0;
  virtual void setId(KvDbObjectId id) = 0;
  // The references outermost first; host null means the leaf's database.
  virtual void setPath(KvDbObjectId leaf, const std::vector<KvDbObjectId>& references,
                       KvDbDatabase* host) = 0;
  virtual void fullPath(std::vector<KvDbObjectId>& ids) const = 0;
  virtual void referencePath(std::vector<KvDbObjectId>& ids) const = 0;
  // Host null means the first id's database.
  virtual void setPathFromIds(const std::vector<KvDbObjectId>& ids, KvDbDatabase* host) = 0;
  // True when the map changed any element.
  virtual bool remap(const KvDbIdMapping& map) = 0;
  // From the leaf's space to the space of the path's top: the product of the parents'
  // transforms, outer first; parents that cannot be opened or have no extension are passed over.
  virtual void transform(KvGeMatrix3d& matrix) const = 0;
};

// The path implementation ("AcDbImpBlockRefPathObjectId"). Paths shared by assignFrom are copied
// when one side changes.
class KvDbImpBlockRefPathObjectId : public KvDbCompoundObjectIdImpl {
  KV_RX_DECLARE_MEMBERS(KvDbImpBlockRefPathObjectId)
 public:
  KvDbImpBlockRefPathObjectId();

  bool isEqualTo(const KvDbCompoundObjectIdImpl& other) const override;
  KvDbObjectId firstId() const override;
  KvDbObjectId leafId() const override;
  bool isSimple() const override { return path_->size() < 2; }
  KvResult readDwg(KvDbDwgFiler& filer) override;
  void writeDwg(KvDbDwgFiler& filer) const override;
  KvResult readDxf(KvDbDxfFiler& filer) override;
  void writeDxf(KvDbDxfFiler& filer) const override;
  void assignFrom(const KvDbCompoundObjectIdImpl& other, KvDbDatabase* host) override;
  void setId(KvDbObjectId id) override;
  void setPath(KvDbObjectId leaf, const std::vector<KvDbObjectId>& references,
               KvDbDatabase* host) override;
  void fullPath(std::vector<KvDbObjectId>& ids) const override;
  void referencePath(std::vector<KvDbObjectId>& ids) const override;
  void setPathFromIds(const std::vector<KvDbObjectId>& ids, KvDbDatabase* host) override;
  bool remap(const KvDbIdMapping& map) override;
  void transform(KvGeMatrix3d& matrix) const override;

  const std::vector<KvDbCompoundPathElement>& elements() const { return *path_; }

 private:
  std::vector<KvDbCompoundPathElement>& writable();
  // The element's object: its stored id, or for reference kind 2 the object under its handle
  // in the loaded drawing of its external reference (null when that is not loaded).
  static KvDbObjectId resolve(const KvDbCompoundPathElement& element);

  std::shared_ptr<std::vector<KvDbCompoundPathElement>> path_;
};

// A thin handle whose reference count is its implementation's: the first reference made
// creates the implementation (eNotInitializedYet without its registered class), the release at
// count 1 deletes both. Created through create() (count 1, no implementation yet).
class KvDbCompoundObjectId : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbCompoundObjectId)
 public:
  static KvSmartPtr<KvDbCompoundObjectId> create();
  ~KvDbCompoundObjectId() override;

  void addReference() const override;
  void release() const override;
  int32_t referenceCount() const override;

  // The implementation, made on first use.
  KvDbCompoundObjectIdImpl& impl() const;

  bool isEqualTo(const KvDbCompoundObjectId& other) const { return impl().isEqualTo(other.impl()); }
  KvDbObjectId leafId() const { return impl().leafId(); }
  bool isSimple() const { return impl().isSimple(); }
  void setId(KvDbObjectId id) { impl().setId(id); }
  void setPath(KvDbObjectId leaf, const std::vector<KvDbObjectId>& references,
               KvDbDatabase* host = nullptr) {
    impl().setPath(leaf, references, host);
  }
  bool remap(const KvDbIdMapping& map) { return impl().remap(map); }
  KvGeMatrix3d transform() const {
    KvGeMatrix3d m;
    impl().transform(m);
    return m;
  }

 private:
  KvDbCompoundObjectId() = default;
  void ensureImpl() const;

  mutable KvDbCompoundObjectIdImpl* impl_ = nullptr;
};

// Registers the four classes above, bases first, and removes them.
void kvdbRegisterCompoundIdClasses();
void kvdbUnregisterCompoundIdClasses();

#endif  // KV_DB_COMPOUND_OBJECT_ID_H
