// The fields of a paper-space viewport: the entity's data, the view block with the viewport's own
// UCS, and the viewport's own settings. The viewport keeps its view modes in statusFlags and
// never uses the view block's viewModeFlags.
#ifndef KV_DB_VIEWPORT_IMPL_H
#define KV_DB_VIEWPORT_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbEntityImpl.h"
#include "KvDbViewport.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvResBuf.h"
#include "KvString.h"
#include "KvViInfo.h"

class KvGsViewVisibility;

class KvDbViewportImpl : public KvDbEntityImpl, public KvViInfo {
 public:
  KvDbViewportImpl();

  static KvDbViewportImpl* of(const KvDbViewport* viewport);

  bool hasStatus(uint32_t bit) const { return (statusFlags & bit) != 0; }
  void putStatus(uint32_t bit, bool on) {
    statusFlags = on ? (statusFlags | bit) : (statusFlags & ~bit);
  }
  // Appends each id not yet present; no open check (the extended-data readers use it).
  void addFrozenLayers(const KvArray<KvDbObjectId>& ids);

  // The MVIEW block of the "ACAD" extended data, built from the fields: 1001 "ACAD", then the
  // block. Frozen layers that open as layers are named by handle (reference form) or by name.
  KvResBufPtr buildMviewXData(bool referenceForm) const;
  // The stored extended data of the application (all of them for an empty name) with, when
  // asked, the MVIEW block built from the fields right after 1001 "ACAD" (or in front of all).
  KvSmartPtr<KvResBuf> xDataWithMview(bool include, const KvString& application) const;
  // Callers asking for "ACAD" (any case) or for every application see the MVIEW block; a block
  // set through the public setter goes into the fields, and is not stored.
  KvSmartPtr<KvResBuf> xDataForApp(const KvString& application) const override;
  void setXDataChain(const KvResBuf* chain, bool byId, int32_t limit) override;
  void writeXDataDxf(KvDbDxfFiler& filer) const override;

  // Width, height, snap spacing, the overall viewport's layer, the saved UCS axes and the clip
  // entity; repairs go into the fields directly, without undo.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Keeps what an older version cannot hold in the MVIEW extended data (up to Release 14) and in
  // the round-trip xrecord (host's SAVEROUNDTRIP); an old version loses viewports outside
  // layouts.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // Applies and removes the MVIEW block and the round-trip groups it knows; damaged groups are
  // dropped and loading goes on.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // A viewport always answers the query for 3 as its second value; otherwise the common answer.
  bool answersImplementationQuery(int32_t first, int32_t second) const override {
    return second == 3 || KvDbObjectImpl::answersImplementationQuery(first, second);
  }

  KvDbObjectId vxRecordId;
  KvGePoint3d centerPoint;
  double width = 0.0;
  double height = 0.0;
  KvGePoint2d snapBase;
  KvGeVector2d snapSpacing{0.5, 0.5};
  KvGeVector2d gridSpacing{0.0, 0.0};
  double snapAngle = 0.0;
  int16_t circleZoomPercent = 100;
  KvArray<KvDbObjectId> frozenLayerIds;
  KvDbObjectId clipEntityId;
  uint32_t statusFlags = KvDbViewport::kDefaultStatus;
  KvString plotStyleSheet;
  bool ucsSavedWithViewport = true;
  // Filed only; nothing reads it.
  bool ucsIconAtUcsOrigin = false;
  int16_t snapIsoPair = 0;
  // DXF 68 and 69 as read: they order the layout's lists when those are rebuilt after loading.
  int16_t fileStatus = -1;
  int16_t fileViewportId = -1;
  int16_t shadePlotMode = 0;
  // Not filed: set by setOn for a viewport its layout does not list; the close hook consumes it.
  bool pendingLayoutUpdate = false;
  // The graphics-system view showing the viewport: set and cleared by the graphics system,
  // not owned, never filed or copied.
  KvGsViewVisibility* gsView = nullptr;
};

// Message numbers of the viewport's audit reports.
namespace KvDbViewportMessages {
inline constexpr int32_t kNotPositive = 536;
inline constexpr int32_t kInvalid = 546;
inline constexpr int32_t kSetToReal = 551;
inline constexpr int32_t kSetToDefaultLayer = 556;
inline constexpr int32_t kLayerId = 580;
inline constexpr int32_t kSnapX = 636;
inline constexpr int32_t kSnapY = 637;
inline constexpr int32_t kHeight = 647;
inline constexpr int32_t kWidth = 648;
inline constexpr int32_t kSavedUcs = 649;
}  // namespace KvDbViewportMessages

#endif  // KV_DB_VIEWPORT_IMPL_H
