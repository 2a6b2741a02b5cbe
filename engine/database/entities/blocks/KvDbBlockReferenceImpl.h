// The data of a block reference and of the classes derived from it.
#pragma once

#include <array>
#include <cstdint>

#include "KvDbEntityImpl.h"
#include "KvEntityContainer.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbAuditInfo;
class KvDbBlockReference;

class KvDbBlockReferenceImpl : public KvEntitySeqEndContainer, public KvDbEntityImpl {
 public:
  KvDbBlockReferenceImpl();
  ~KvDbBlockReferenceImpl() override;

  static KvDbBlockReferenceImpl* of(const KvDbBlockReference* reference);

  KvDbObjectImpl* ownerImpl() const override { return const_cast<KvDbBlockReferenceImpl*>(this); }
  KvEntityContainer* subEntityContainer() override { return this; }
  // Attributes only (built-in type 2).
  bool isAllowedEntityClass(const KvRxClass* entityClass) const override;
  bool needsSequenceEnd() const override;

  // Stores the id; a resident reference moves from the old record's list of references to the
  // new one's. The same id again changes nothing.
  void putBlockRecordId(KvDbObjectId blockRecord);

  // Factors outside 1e-15 < |f| < 1e99 become 1.0. With audit information the repair is
  // counted and reported against self; without, the host is warned. Repaired whether or not fixing.
  void repairScaleFactors(KvDbObject* self, KvDbAuditInfo* audit);

  // The multiple insert's grid; a plain block reference has none and ignores them.
  virtual void putRowCount(int16_t) {}
  virtual void putColumnCount(int16_t) {}
  virtual void putRowSpacing(double) {}
  virtual void putColumnSpacing(double) {}

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // The owned attributes and the sequence end are converted with their reference, each once.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  KvGePoint3d position_;
  std::array<double, 3> scale_{1.0, 1.0, 1.0};
  double rotation_ = 0.0;
  KvGeVector3d normal_{0.0, 0.0, 1.0};
  KvDbObjectId blockRecordId_;
  bool registered_ = false;
};
