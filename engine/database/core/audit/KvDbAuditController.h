// The audit pass over a whole drawing: the database's header first, then every object that the
// symbol tables and the named objects dictionary own, each checked by itself and by the audit
// filer, then the named objects dictionary's classes and the cycles of block references. With
// fixing on, findings are repaired where a repair exists and erased otherwise.
//
// The pass is linear in the drawing's size: each object enters the ownership walk once (its stub
// is marked when it is queued), owner checks look only at the object being filed and the objects
// it names, and the cycle search visits each block and reference once.
#ifndef KV_DB_AUDIT_CONTROLLER_H
#define KV_DB_AUDIT_CONTROLLER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvDbFilerController.h"
#include "KvDbObjectId.h"
#include "KvIdFiler.h"

class KvAuditInfo;
class KvDbAuditInfo;
class KvDbDatabase;
class KvDbObject;

// Objects that insert a block (block references and their kin) answer the block they insert, so
// that the audit can find blocks that insert themselves directly or indirectly. The block that
// contains such an object is its owner.
class KvDbAuditedBlockReference {
 public:
  virtual KvDbObjectId auditedBlockId() const = 0;

 protected:
  ~KvDbAuditedBlockReference() = default;
};

// A reference met by the audit filer: the reference, the block that holds it, the block it
// inserts.
struct KvDbAuditedInsertion {
  KvDbObjectId reference;
  KvDbObjectId container;
  KvDbObjectId block;
};

class KvDbAuditFiler;

// The controller of one audit pass. Made on the stack by kvdbAuditDatabase; it does not become
// the database's filer controller.
class KvDbAuditController : public KvDbFilerController {
 public:
  KvDbAuditController();
  ~KvDbAuditController() override;

  // The whole pass. KvErrors of the pass (a named objects dictionary of another class, a missing
  // block table) propagate.
  void run(KvDbDatabase* database, KvDbAuditInfo& info);
  // Audits the root and everything reachable from it through owner references.
  void auditFrom(KvDbObjectId root, KvDbAuditInfo& info, KvDbAuditFiler& filer);
  // An audit controller reads no file.
  void loadObjectAt(int64_t offset) override;

  void stepProgress();
  // Queues an owner reference that the audit filer has found to name an object of this
  // database, not erased and not queued before: what addReference does with it, without its
  // checks made a second time for every object of the drawing.
  void queueOwned(const KvDbObjectId& id, KvDb::ReferenceKind kind);
};

// The DWG filer through which the audit inspects each object: it sees the object's owner
// references and real values and ignores everything else.
class KvDbAuditFiler : public KvIdFiler {
 public:
  explicit KvDbAuditFiler(KvDbAuditController& controller);
  ~KvDbAuditFiler() override;

  // Audits one object, open for write when the audit fixes and for read otherwise.
  void auditObject(KvDbObject* object);
  // The block references met so far, in the order they were audited.
  const std::vector<KvDbAuditedInsertion>& insertions() const { return insertions_; }

  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;
  bool takesOwnersAndRealsOnly() const override { return true; }

  void writeDouble(double value) override;
  void writeSoftOwnerRef(const KvDbObjectId& id) override;
  void writeHardOwnerRef(const KvDbObjectId& id) override;
  void writePoint2d(const KvGePoint2d& value) override;
  void writePoint3d(const KvGePoint3d& value) override;
  void writeVector2d(const KvGeVector2d& value) override;
  void writeVector3d(const KvGeVector3d& value) override;
  void writeScale3d(const KvGeScale3d& value) override;

 private:
  struct State;
  void ownerReference(const KvDbObjectId& id, KvDb::ReferenceKind kind);
  void checkReal(const char16_t* name, double value, double defaultValue);
  // Mends the findings of the object just filed; called only when it has some.
  void repair(KvDbObject* object);
  void reset();

  KvDbAuditController& auditController_;
  std::unique_ptr<State> state_;
  std::vector<KvDbAuditedInsertion> insertions_;
};

// A DWG filer over paged memory (8192-byte pages allocated on first write) through which an
// object is written and read back to repair it. References are kept as the ids themselves;
// reading past the written end raises eEndOfFile.
class KvDbRefilingFiler : public KvDbDwgFiler {
 public:
  KvDbRefilingFiler();
  ~KvDbRefilingFiler() override;

  KvResult status() const override { return eOk; }
  void clearStatus() override {}
  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;

  void seek(int64_t offset, KvDb::FilerSeekOrigin origin) override;
  int64_t tell() const override { return position_; }
  bool readBool() override;
  KvString readString() override;
  void readBytes(void* buffer, uint32_t count) override;
  int8_t readInt8() override;
  uint8_t readUInt8() override;
  int16_t readInt16() override;
  int32_t readInt32() override;
  int64_t readInt64() override;
  int32_t readRawInt32() override;
  double readDouble() override;
  KvDbHandle readHandle() override;
  void readSoftOwnerRef(KvDbObjectId& id) override;
  void readHardOwnerRef(KvDbObjectId& id) override;
  void readSoftPointerRef(KvDbObjectId& id) override;
  void readHardPointerRef(KvDbObjectId& id) override;
  KvGePoint2d readPoint2d() override;
  KvGePoint3d readPoint3d() override;
  KvGeVector2d readVector2d() override;
  KvGeVector3d readVector3d() override;
  KvGeScale3d readScale3d() override;
  double readThickness() override;
  KvGeVector3d readExtrusion() override;

  void writeBool(bool value) override;
  void writeString(const KvString& value) override;
  void writeBytes(const void* buffer, uint32_t count) override;
  void writeInt8(int8_t value) override;
  void writeUInt8(uint8_t value) override;
  void writeInt16(int16_t value) override;
  void writeInt32(int32_t value) override;
  void writeInt64(int64_t value) override;
  void writeRawInt32(int32_t value) override;
  void writeDouble(double value) override;
  void writeHandle(KvDbHandle value) override;
  void writeSoftOwnerRef(const KvDbObjectId& id) override;
  void writeHardOwnerRef(const KvDbObjectId& id) override;
  void writeSoftPointerRef(const KvDbObjectId& id) override;
  void writeHardPointerRef(const KvDbObjectId& id) override;
  void writePoint2d(const KvGePoint2d& value) override;
  void writePoint3d(const KvGePoint3d& value) override;
  void writeVector2d(const KvGeVector2d& value) override;
  void writeVector3d(const KvGeVector3d& value) override;
  void writeScale3d(const KvGeScale3d& value) override;
  void writeThickness(double value) override;
  void writeExtrusion(const KvGeVector3d& value) override;

 protected:
  // The raw forms; the repairs override the typed reads.
  double readRawDouble();
  KvDbObjectId readId();

 private:
  static constexpr size_t kPageSize = 8192;
  void put(const void* bytes, size_t count);
  void get(void* bytes, size_t count);

  std::vector<std::unique_ptr<uint8_t[]>> pages_;
  int64_t position_ = 0;
  int64_t end_ = 0;
};

// Reads an owner reference to one id back as the null id.
class KvDbIdRemoveFiler : public KvDbRefilingFiler {
 public:
  explicit KvDbIdRemoveFiler(KvDbObjectId removed) : removed_(removed) {}
  void readSoftOwnerRef(KvDbObjectId& id) override;
  void readHardOwnerRef(KvDbObjectId& id) override;

 private:
  KvDbObjectId removed_;
};

// Reads reals of magnitude 1e100 or more back as 0, and such scale factors, or ones within 1e-10
// of 0, as 1.
class KvDbDoubleFixFiler : public KvDbRefilingFiler {
 public:
  double readDouble() override;
  KvGePoint2d readPoint2d() override;
  KvGePoint3d readPoint3d() override;
  KvGeVector2d readVector2d() override;
  KvGeVector3d readVector3d() override;
  KvGeScale3d readScale3d() override;
};

// True for the filers of an audit: the one that walks what each object owns and the two that
// refile an object to repair it. An object that files some of what it owns only to files (a
// layer index its id buffers) shows it to these as well: the walk would never reach those
// objects to check their owner, and a repair that refiles the object would lose them.
bool kvdbIsAuditFiler(const KvDbFiler& filer);

// Audits the whole database with the audit information's fixing setting.
void kvdbAuditDatabase(KvDbDatabase* database, KvDbAuditInfo& info);
// The class check of the named objects dictionary's entries, then the ownership audit from it.
void kvdbAuditNamedObjectsDictionary(KvDbAuditController& controller, KvDbObjectId dictionary,
                                     KvDbAuditInfo& info, KvDbAuditFiler& filer);
// The cycle search over the insertions the audit filer met: a reference whose block is on the
// current search path is reported and, when fixing, erased. Iterative and linear.
void kvdbAuditBlockReferenceCycles(KvDbDatabase* database, KvDbAuditInfo& info,
                                   const std::vector<KvDbAuditedInsertion>& insertions);

#endif  // KV_DB_AUDIT_CONTROLLER_H
