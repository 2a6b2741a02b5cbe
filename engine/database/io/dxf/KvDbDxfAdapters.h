// Readers of the DXF record names that do not tell their class: VERTEX (five vertex classes),
// POLYLINE (four polyline classes), INSERT (block reference or multiple insert) and DIMENSION
// (seven dimension classes).
#ifndef KV_DB_DXF_ADAPTERS_H
#define KV_DB_DXF_ADAPTERS_H

#include <cstdint>

#include "KvDbEntity.h"

// The loader makes an adapter for such a record and lets it read: the adapter reads just far
// enough to find the real class (subclass markers in files after Release 12, flags in older
// ones), makes the real entity, hands it its own id and has it read the whole record again.
// A real class that is not loaded fails with the KvError "KvDbKvDb<class>is not loaded".
class KvDbDxfBase : public KvDbEntity {
  KV_RX_DECLARE_MEMBERS(KvDbDxfBase)

 public:
  // eBadDxfSequence when the flags name no class (a dimension type above 6).
  KvResult readDxf(KvDbDxfFiler& filer) override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Files up to Release 12.
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
  // The real entity for the flags read; false when they name none.
  virtual bool createEntity(KvSmartPtr<KvDbEntity>& entity) = 0;
  // The real entity for the record of a file after Release 12 at the filer, found by the same
  // groups readDxf reads first, which are given back: the filer's position and line count stay.
  // The adapter needs no id for this, so one serves every record of its name and the records
  // are read once, by their entity. Null when the groups name no class or cannot be read; the
  // record is then left to readDxf, which reports it.
  KvSmartPtr<KvDbEntity> entityForRecord(KvDbDxfFiler& filer);

  int16_t flags() const { return flags_; }

 protected:
  KvDbDxfBase() = default;
  virtual bool isVertex() const { return false; }

  int16_t flags_ = 0;
};

class KvDbDxfVertex : public KvDbDxfBase {
  KV_RX_DECLARE_MEMBERS(KvDbDxfVertex)

 public:
  static KvRxObjectPtr pseudoConstructor();
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
  bool createEntity(KvSmartPtr<KvDbEntity>& entity) override;

 protected:
  bool isVertex() const override { return true; }
};

// Tells the loader the class of the VERTEX records that follow the polyline.
class KvDbDxfPolyline : public KvDbDxfBase {
  KV_RX_DECLARE_MEMBERS(KvDbDxfPolyline)

 public:
  static KvRxObjectPtr pseudoConstructor();
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
  bool createEntity(KvSmartPtr<KvDbEntity>& entity) override;

 private:
  void setVertexClass(KvDbDxfFiler& filer) const;
};

// A record with a column or row count is a multiple insert.
class KvDbDxfInsert : public KvDbDxfBase {
  KV_RX_DECLARE_MEMBERS(KvDbDxfInsert)

 public:
  static KvRxObjectPtr pseudoConstructor();
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
  bool createEntity(KvSmartPtr<KvDbEntity>& entity) override;
};

// Only the low four bits of the dimension flags tell the type. Files up to Release 12 are read
// as their own programs read them: the whole record into a rotated dimension first, then, for
// another type, into the dimension of that type's class, which takes the rotated one's values
// (its assignFrom) and its place.
class KvDbDxfDimension : public KvDbDxfBase {
  KV_RX_DECLARE_MEMBERS(KvDbDxfDimension)

 public:
  static KvRxObjectPtr pseudoConstructor();
  KvResult readDxf(KvDbDxfFiler& filer) override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
  bool createEntity(KvSmartPtr<KvDbEntity>& entity) override;
};

// Registers the five adapter classes, bases first, and removes them again.
void kvdbRegisterDxfAdapterClasses();
void kvdbUnregisterDxfAdapterClasses();

#endif  // KV_DB_DXF_ADAPTERS_H
