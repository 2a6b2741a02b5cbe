// The state of a table style: the older model's own fields, the named cell styles and the
// table-level cell style. The older per-row properties live in the cell style of the row kind.
#ifndef KV_DB_TABLE_STYLE_IMPL_H
#define KV_DB_TABLE_STYLE_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvString.h"
#include "KvTableFormat.h"

class KvDbTableStyleImpl : public KvDbObjectImpl {
 public:
  KvDbTableStyleImpl();
  ~KvDbTableStyleImpl() override;

  // The content text styles of the title, header and data styles (positions 0 to 2) must open
  // as text style records; when fixing, the database's first text style replaces a bad one.
  void audit(KvDbObject* self, KvAuditInfo& info) override;

  // Before a write for an older version or DXF: the style leaves files that cannot hold it,
  // and what the older record cannot carry goes into its extension dictionary. After a read: that
  // data taken back for a style on the recompose list, else the newer fields derived from the
  // older ones (convertLegacyProperties).
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void convertLegacyProperties(int32_t format, KvDb::DwgVersion version);

  // The cell style of a row kind (1 "_DATA", 2 "_TITLE", 4 "_HEADER"); null for none.
  KvCellStyle* cellStyleOfRowKind(int32_t rowKind);
  // Its position; -1 for none.
  int32_t rowKindIndex(int32_t rowKind) const;
  int32_t cellStyleIndex(const KvString& name) const;

  KvString description;
  int32_t flowDirection = 0;
  int16_t bitFlags = 0;
  double horizontalCellMargin = 0.06;
  double verticalCellMargin = 0.06;
  bool titleSuppressed = false;
  bool headerSuppressed = false;
  KvArray<KvCellStyle> cellStyles;
  KvCellStyle tableCellStyle;
  int8_t dwgRecordByte = 0;
  int32_t dwgRecordValue1 = 8;
  int32_t dwgRecordValue2 = 101;
  KvDbObjectId templateId;
  bool tableUpdateFlag = true;
};

// The cell style names by which row kinds are found.
namespace KvTableStyleNames {
inline constexpr const KvChar* kData = u"_DATA";
inline constexpr const KvChar* kTitle = u"_TITLE";
inline constexpr const KvChar* kHeader = u"_HEADER";
inline constexpr const KvChar* kTable = u"Table";
}  // namespace KvTableStyleNames

#endif  // KV_DB_TABLE_STYLE_IMPL_H
