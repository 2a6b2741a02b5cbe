// The state of a VPORT record.
#ifndef KV_DB_VIEWPORT_TABLE_RECORD_IMPL_H
#define KV_DB_VIEWPORT_TABLE_RECORD_IMPL_H

#include <cstdint>

#include "KvDbAbstractViewTableRecordImpl.h"
#include "KvGePoint2d.h"

class KvGsViewVisibility;

// Bits of the grid flags (GRIDDISPLAY).
namespace KvGridFlags {
inline constexpr int16_t kBeyondLimits = 0x1;
inline constexpr int16_t kAdaptive = 0x2;
inline constexpr int16_t kSubdivideBelowSpacing = 0x4;
inline constexpr int16_t kFollowsDynamicUcs = 0x8;
}  // namespace KvGridFlags

class KvDbViewportTableRecordImpl : public KvDbAbstractViewTableRecordImpl {
 public:
  KvDbViewportTableRecordImpl();
  static KvDbViewportTableRecordImpl* of(const KvDbObject* record);

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Up to R14 the UCS and render mode travel in the round-trip xrecord of DWG files.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // "*Active" is always valid; other names may not start with an asterisk.
  int32_t findInvalidNameChar(const KvString& name, bool allowAsterisk) const override;
  // Viewport names need not be unique: the name is stored and the table's index resorted.
  void putName(KvDbSymbolTableRecord* self, const KvString& name) override;

  bool cornersValid() const;

  KvGePoint2d lowerLeft{0.0, 0.0};
  KvGePoint2d upperRight{1.0, 1.0};
  KvGePoint2d snapBase;
  KvGePoint2d snapIncrements{0.5, 0.5};
  KvGePoint2d gridIncrements{0.5, 0.5};
  double snapAngle = 0.0;
  // DXF groups 68 and 69: read and copied, never written.
  int16_t group68 = 0;
  int16_t group69 = 0;
  int16_t circleSides = 100;
  int16_t snapIsoPair = 0;
  bool fastZoom = true;
  bool iconOn = true;
  bool iconAtOrigin = true;
  bool gridOn = false;
  bool snapOn = false;
  bool isometricSnap = false;
  bool ucsPerViewport = false;
  int16_t gridFlags = KvGridFlags::kBeyondLimits | KvGridFlags::kAdaptive;
  // The graphics-system view showing the record: set by the graphics system, not owned, never
  // filed.
  KvGsViewVisibility* gsView = nullptr;
  // Set by a version conversion, taken by the next close: what a save or a load converts is
  // no change of the drawing, so that close leaves the drawing's UCS alone. Not filed.
  bool convertedSinceOpen = false;
};

// Whether closing the VPORT table or one of its records reaches the drawing: the object is new
// or changed, not by a load, an undo or a version conversion (converted).
bool kvdbViewportCloseReachesDrawing(const KvDbObject* object, bool converted);

#endif  // KV_DB_VIEWPORT_TABLE_RECORD_IMPL_H
