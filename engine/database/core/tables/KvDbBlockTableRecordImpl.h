// The state of a block table record: the record base, the owned entity list and the block's
// properties.
#pragma once

#include <cstdint>

#include "KvArray.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbSymbolTableImpl.h"
#include "KvEntityContainer.h"
#include "KvGePoint3d.h"

class KvDbBlockTableImpl;

class KvDbBlockTableRecordImpl : public KvDbSymbolTableRecordImpl, public KvEntityContainer {
 public:
  static KvDbBlockTableRecordImpl* of(const KvDbObject* record);
  // The record's owner (the block table), not the container's owner (the record).
  using KvDbSymbolTableRecordImpl::ownerId;

  // The entity list.
  KvDbObjectImpl* ownerImpl() const override { return const_cast<KvDbBlockTableRecordImpl*>(this); }
  bool isAllowedEntityClass(const KvRxClass* entityClass) const override;
  KvDbObjectId nextEntityId(KvDbObjectId previous) override;

  // Clearing the modified mark also forgets that the reference list changed.
  void setModified(bool modified) override;

  // Names: the base's name_ is the stored name; the full name is the public one.
  KvString fetchName() const override { return fullName_; }
  void assignName(const KvString& name) override { fullName_ = name; }
  KvString nameForDxf() const override { return fullName_; }
  int32_t findInvalidNameChar(const KvString& name, bool allowAsterisk) const override;
  // The validated rename: "*" names of more than two characters (other than the space names)
  // raise eInvalidBlockName outside undo; a rename inside the block table numbers an anonymous
  // name and raises KvError_DuplicateRecordName for a name another live block holds.
  void putName(KvDbSymbolTableRecord* self, const KvString& name) override;
  // Both names from a name read from a file. An empty name is "," in a recovering load, else
  // eEmptyRecordName.
  void putNameFromFile(const KvString& name, KvDb::DwgVersion version, bool recovering = false);
  // fullName receives prefix followed by number (the record's place in the item list for -1);
  // the prefix alone for the space records or a record the table does not list.
  void numberAnonymousName(const KvString& prefix, KvString& fullName,
                           const KvDbBlockTableImpl* table, int32_t number) const;

  // Files of Release 2004 and older keep block scaling and explodable in the xrecord "Edit" of
  // the extension dictionary entry "AcDbBlockTableRecordData", and the insertion units in the
  // "ACAD" extended data after "DesignCenter Data"; loading takes them back out.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void writeEditXrecord(KvDbObject* self);
  void readEditXrecord(KvDbObject* self);
  void writeDesignCenterData(KvDbObject* self);
  // 0 when the data is missing or not in its form.
  int16_t readDesignCenterUnits(const KvDbObject* self) const;

  KvEntityContainer& entities() { return *this; }

  uint16_t statusWord_ = KvDbBlockStatus::kNameNotNormal;
  KvDbObjectId layoutId_;
  KvGePoint3d origin_;
  KvString description_;
  KvString fullName_;
  KvArray<uint8_t> preview_;
  KvArray<KvDbObjectId> blockReferenceIds_;
  KvDbObjectId blockBeginId_;
  KvDbObjectId blockEndId_;
  KvString pathName_;
  KvArray<KvDbObjectId> nestedXrefIds_;
  int32_t nestingCount_ = 0;
  int16_t insertUnits_ = 0;
  uint8_t blockScaling_ = 0;
  bool explodable_ = true;

 protected:
  KvDbObjectId prepareEntityId(KvDbEntity* entity, bool& held) override;
};
