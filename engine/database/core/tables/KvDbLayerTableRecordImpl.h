// The state of a layer record.
#ifndef KV_DB_LAYER_TABLE_RECORD_IMPL_H
#define KV_DB_LAYER_TABLE_RECORD_IMPL_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbSymbolTableImpl.h"

class KvDbLayerTableRecord;

// Bits of the layer's record flags byte (DXF group 70).
namespace KvDbLayerFlags {
inline constexpr uint8_t kFrozen = 0x01;
inline constexpr uint8_t kFrozenInNewViewports = 0x02;
inline constexpr uint8_t kLocked = 0x04;
}  // namespace KvDbLayerFlags

class KvDbLayerTableRecordImpl : public KvDbSymbolTableRecordImpl {
 public:
  static KvDbLayerTableRecordImpl* of(const KvDbObject* record);
  KvDbLayerTableRecordImpl();

  // Layer names may begin with "*".
  int32_t findInvalidNameChar(const KvString& name, bool allowAsterisk) const override;
  // The hidden layers of constraints and of lights ("*ADSK_CONSTRAINTS", "*ADSK_SYSTEM_LIGHTS"):
  // what is on them is known by that exact name, and reading gives it back to the ordinary
  // name an older file had, so an audit that took the "*" away would find it again next time.
  bool keepsHiddenName() const override;
  // Colour, linetype, plot style and material: each wrong one is one error, set to index 7,
  // "Continuous", null and the "Global" material when fixing.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Duplicates of the layers an external reference brings are kept apart (mode 1) while the
  // destination retains xref-dependent layers (VISRETAIN), and merged (mode 2) otherwise.
  bool addCloneToTable(KvDbCloneIdPair& pair, KvDbSymbolTable* table, KvDbIdMapping& map,
                       KvDbSymbolTableRecord* record) override;
  // The database's layer "0" keeps its name: any other raises eInvalidInput.
  void putName(KvDbSymbolTableRecord* self, const KvString& name) override;

  // The resolved references: what a file receives, never unset while the record belongs to a
  // database that has the default.
  KvDbObjectId linetypeIdImpl();
  void putLinetypeIdImpl(KvDbObjectId id);
  KvDbObjectId materialIdImpl();
  KvDbObjectId plotStyleNameId();

  bool isLayerZero() const;
  bool isPlottable() const;
  // The colour index, negated when the layer is off and the caller asks for it.
  int16_t signedColorIndex(bool negateWhenOff) const;
  // The name of the resolved linetype record (erased ones included); empty when it does not open.
  KvString linetypeName();
  // Older versions (KvDbLayerTableRecordConversion.cpp): hidden names become ordinary ones for
  // Release 2004 and older, and DWG files keep what their version lacks in the round-trip
  // xrecord; loading gives both back and retires the layers of annotation scales.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // Takes the round-trip entries out of the xrecord and restores them; a damaged entry loses
  // itself and what follows it, with a warning. Gives the hidden name the layer had, if any.
  KvString restoreRoundTrip(KvDbObject* self);
  // The transparency cache is dropped whenever fields are read.
  void dropTransparencyCache() { transparencyCached_ = false; }

  KvDbObjectId plotStyleNameId_;
  KvDbObjectId linetypeId_;
  KvDbObjectId materialId_;
  KvCmColor color_;
  bool transparencyCached_ = false;
  uint32_t transparency_ = 0;
  KvDbObjectId auxiliaryObjectId_;
  // Into the lineweight list; -1 for a value the list lacks, which reads as ByLayer.
  int8_t lineweightIndex_ = 31;
  bool plottable_ = true;
  bool off_ = false;
  bool inUse_ = true;
  // KvDbLayerOverrideCache bits; memory only.
  uint8_t cacheBits_ = 0;
};

namespace KvDbLayerOverrideCache {
// The per-viewport override check has run since the cache was last cleared.
inline constexpr uint8_t kChecked = 0x01;
inline constexpr uint8_t kHasOverrides = 0x02;
}  // namespace KvDbLayerOverrideCache

// The id of the database's layer "0", null when its layer table or the layer is missing.
KvDbObjectId kvdbZeroLayerId(KvDbDatabase* database);

#endif  // KV_DB_LAYER_TABLE_RECORD_IMPL_H
