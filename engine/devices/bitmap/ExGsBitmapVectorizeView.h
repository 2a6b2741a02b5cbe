// The view the bitmap-device module makes for both of its devices: the software-rasterising
// view that also shows drawables painting their own content. Of such a drawable's parallelogram
// the view works out the part that is visible in the view's field and on the device; a drawable
// whose class offers geometry for it draws that part as geometry, any other paints the part into
// a memory bitmap of its size, which is drawn as a raster image.
#ifndef EX_GS_BITMAP_VECTORIZE_VIEW_H
#define EX_GS_BITMAP_VECTORIZE_VIEW_H

#include <cstdint>
#include <memory>

#include "KvGiClasses.h"
#include "KvGsBitmapVectorizeView.h"

class ExGsBitmapVectorizeView : public KvGsBitmapVectorizeView {
  KV_RX_DECLARE_MEMBERS(ExGsBitmapVectorizeView)
 public:
  static KvSmartPtr<ExGsBitmapVectorizeView> createNew();

  // allowClipping is not used: the visible part is always what is drawn. Raises KvError with
  // eArithmeticOverflow when the drawable's rectangle lies beyond 32-bit device coordinates.
  void emitOwnerDraw(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                     const KvGiDrawable* drawable, bool deviceAligned, bool allowClipping) override;

 protected:
  ExGsBitmapVectorizeView() = default;
  template <class T>
  friend class KvRxObjectImpl;
};

// The visible part of a parallelogram o + s u + t v (s, t in [0, 1]) in eye coordinates of a
// view: its new corner and vectors, the rectangle r it covers and the rectangle p the whole
// picture spans, both in eye x and y (p's z range is the parallelogram's).
struct KvGsOwnerDrawPart {
  KvGePoint3d origin;
  KvGeVector3d u, v;
  double rMin[2] = {0, 0}, rMax[2] = {0, 0};
  KvGePoint3d pMin, pMax;
};
// False when nothing of it is visible in the rectangle field (a box with the field's and the
// device's limits, both in eye coordinates, min before max). aligned: the parallelogram is known
// to be a rectangle along the axes.
bool kvgsOwnerDrawVisiblePart(const KvGePoint3d& o, const KvGeVector3d& u, const KvGeVector3d& v,
                              bool aligned, const double fieldMin[2], const double fieldMax[2],
                              const double deviceMin[2], const double deviceMax[2],
                              KvGsOwnerDrawPart& part);

// Rounds half away from zero; eArithmeticOverflow outside the 32-bit range.
int32_t kvgsRoundToInt32(double value);

// A new view of the module's class on the device of the cell, as the devices' makeView hand it
// out.
KvSmartPtr<KvGsView> kvgsMakeExBitmapView(KvGiContext* userContext,
                                          const std::shared_ptr<KvGsDevice*>& deviceCell,
                                          const KvGsClientViewInfo* info);

#endif  // EX_GS_BITMAP_VECTORIZE_VIEW_H
