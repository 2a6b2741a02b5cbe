// The fields of a layout: the plot settings, the sheet's UCS and the layout's own data.
#ifndef KV_DB_LAYOUT_IMPL_H
#define KV_DB_LAYOUT_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvUCSInfo.h"

class KvDbLayout;

namespace KvDbLayoutControlFlags {
inline constexpr int16_t kPsltscale = 0x1;
inline constexpr int16_t kLimCheck = 0x2;
}  // namespace KvDbLayoutControlFlags

namespace KvDbLayoutRuntimeFlags {
// Set by the layout switch on the layout it made current: the TILEMODE changed notifications go
// out when that layout is next closed.
inline constexpr int16_t kTileModeChangePending = 0x4;
}  // namespace KvDbLayoutRuntimeFlags

class KvDbLayoutImpl : public KvDbPlotSettingsImpl, public KvUCSInfo {
 public:
  KvGePoint2d limMin;
  KvGePoint2d limMax;
  KvGePoint3d insertionBase;
  KvGePoint3d extMin;
  KvGePoint3d extMax;
  int16_t layoutControlFlags = KvDbLayoutControlFlags::kPsltscale;
  // Never filed.
  int16_t runtimeFlags = 0;
  int32_t tabOrder = 0;
  KvString layoutName;
  KvDbObjectId blockTableRecordId;
  KvArray<KvDbObjectId> viewportIds;
  KvArray<KvDbObjectId> activationOrder;
  // Carried for round trips only.
  KvArray<uint8_t> thumbnailBitmap;
  KvArray<uint8_t> thumbnailPng;

  static KvDbLayoutImpl* of(const KvDbLayout* layout);

  // Rebuilds both lists from the block when their lengths differ; the model layout keeps both
  // empty.
  KvDbLayoutImpl* syncViewportLists();
  // Lengths 0 and 1, so that the next query rebuilds.
  void resetViewportLists();

  // The paper and its printable area as the sheet is drawn, each as the corners (left, bottom),
  // (left, top), (right, top), (right, bottom) at z 0: the page setup's lengths over the plot
  // scale, in inches for inch paper, turned with the plot rotation. A zero scale gives both
  // rectangles at the paper image origin with no size.
  void paperRectangles(KvGePoint3d paper[4], KvGePoint3d printable[4]) const;

  bool isModelLayout() const override;
  // The header and the paper-space objects follow the layout that became current (self). Model:
  // the "*Active" viewport table record, made when missing, gives the drawing its UCS. Paper:
  // PSLTSCALE, PLIMCHECK, PINSBASE, the limits and PEXTMIN/PEXTMAX from the layout; a layout
  // without viewports gets its overall viewport and, without a paper size, the default paper.
  void activate(KvDbLayout* self);
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

#endif  // KV_DB_LAYOUT_IMPL_H
