// The data of a raster image, shared with the wipeout.
#ifndef KV_DB_RASTER_IMAGE_IMPL_H
#define KV_DB_RASTER_IMAGE_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbEntityImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

class KvDbRasterImage;

class KvDbRasterImageImpl : public KvDbEntityImpl {
 public:
  static KvDbRasterImageImpl* of(const KvDbRasterImage* image);

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Release 12 and older lose the image; versions without the inverted-clip field (up to 2007)
  // keep an inverted clip as its keyhole polygon, the inverted outline in the round-trip record.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // Takes an inverted clip back from the round-trip record when the stored clip is still the
  // keyhole that was written.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // The clip vertices as a closed polygon: a rectangle as its five corners, a polygon as stored.
  KvArray<KvGePoint2d> clipPolygon() const;
  // The frame less the inside of the clip as one keyhole polygon (n + 7 points for n clip
  // vertices); empty with fewer than 2 clip points.
  void buildInvertedClipOutline(KvArray<KvGePoint2d>& out) const;
  void resetClipOutline();
  KvGeMatrix3d pixelToModelMatrix() const;
  // The outline's pixel points in the world (see KvDbRasterImage::collectOutlinePoints); refresh
  // loads the definition's file when needed.
  void collectOutline(const KvDbRasterImage* self, KvArray<KvGePoint3d>& points, bool refresh);
  // Copies the definition's size into the cached size.
  void refreshSizeFromDefinition();

  int32_t classVersion = 0;
  KvGeVector2d imageSize{0.0, 0.0};
  KvGePoint3d origin;
  KvGeVector3d u{1.0, 0.0, 0.0};
  KvGeVector3d v{0.0, 1.0, 0.0};
  KvDbObjectId definitionId;
  KvDbObjectId reactorId;
  KvArray<KvGePoint2d> clipOutline;
  KvArray<KvGePoint2d> invertedClipOutline;
  uint8_t brightness = 50;
  uint8_t contrast = 50;
  uint8_t fade = 0;
  bool clipInverted = false;
  uint8_t displayOptions = 7;
  bool clipping = false;
};

#endif  // KV_DB_RASTER_IMAGE_IMPL_H
