// The data of a feature control frame.
#ifndef KV_DB_FCF_IMPL_H
#define KV_DB_FCF_IMPL_H

#include <optional>
#include <utility>

#include "KvDbDimStyleRef.h"
#include "KvDbFcfLayout.h"
#include "KvDbFcfObjectContextData.h"
#include "KvMutexPool.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvString.h"

class KvDbFcf;

class KvDbFcfImpl : public DimStyleRef<KvDbEntityImpl> {
 public:
  // Tolerances keep representations per annotation scale.
  KvDbFcfImpl() { createContextDataManager(); }
  static KvDbFcfImpl* of(const KvDbFcf* frame);

  // Release 12 and older: the frame's explode takes its place.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // The text as files of Release 2004 and older carry it: narrow, in the code pages of the fonts
  // of the effective DIMTXSTY. converted tells whether the conversion ran; without a database,
  // or when it fails, the stored text.
  KvString textForOldVersions(const KvDbFcf& frame, KvDbDatabase* database,
                              bool* converted = nullptr) const;
  // A representation's location and direction become the frame's own.
  void applyContextData(KvDbObject* self, KvDbObjectContextData* data) override;

  // The representation of the drawing's current annotation scale (null without one, or when it
  // is of another class) and the layout scale it is laid out at: 1 over its scale's factor, 1
  // without one.
  std::pair<KvDbFcfObjectContextDataPtr, double> contextDataAndScale() const;
  // The layout scale of a representation (1 for none, or for a scale that cannot be read).
  static double layoutScaleOf(const KvDbObjectContextData* data);
  // The cache's layout for the representation at its scale, built (through the context, else
  // one of the frame's own database) when the entry has none; a change of the dimension style
  // since the cache was filled empties it first. The reference lasts until the cache is cleared.
  const KvDbFcfLayout& cachedLayout(const KvDbFcf& frame, KvGiContext* context,
                                    const KvDbFcfObjectContextData* data, double scale) const;
  // Threads sharing the drawing fill and read the cache under the frame's pool lock.
  void lockCache(std::optional<KvMutexPoolLock>& lock) const;

  KvGePoint3d location_;
  KvString text_;
  KvGeVector3d direction_{1.0, 0.0, 0.0};
  KvGeVector3d normal_{0.0, 0.0, 1.0};
  // Carried by DWG files of Release 14 and older only; used nowhere else.
  double legacyHeight_ = 0.0;
  // Built layouts, one per layout scale; whatever changes the look of the frame clears it.
  mutable KvDbFcfLayoutCache layoutCache_;
  // The dimension style's change count the cache was filled with (-1: not yet known).
  mutable int32_t styleStamp_ = -1;
  // The effective text height, scale and text style the cache was filled with: overrides kept
  // in the extended data change them without any setter of the frame.
  struct LookKey {
    double dimtxt = 0.0;
    double dimscale = 0.0;
    KvDbObjectId dimtxsty;
    bool operator==(const LookKey&) const = default;
  };
  mutable LookKey lookKey_;
};

#endif  // KV_DB_FCF_IMPL_H
