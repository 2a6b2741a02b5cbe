#include "KvError.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsInterfaces.h"
#include "KvGsViewImpl.h"

int32_t KvGsBaseVectorizer::readRenderMode() {
  viewDependencyFlags_ |= kDependsOnRenderMode;
  const KvGsView* view = gsView();
  return view ? view->mode() : 0;
}

void KvGsBaseVectorizer::fieldCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) {
  viewDependencyFlags_ |= kDependsOnViewExtents;
  lowerLeft = upperRight = KvGePoint2d(0, 0);
  if (const KvGsView* view = gsView()) kvgsViewFieldCorners(*view, lowerLeft, upperRight);
}

uint32_t KvGsBaseVectorizer::paletteColor(int32_t index) const {
  const uint32_t* colors = paletteOverride_;
  int32_t count = paletteOverrideCount_;
  if (!colors) {
    count = 0;
    const KvGsView* view = gsView();
    if (const KvGsDevice* device = view ? view->device() : nullptr) {
      colors = device->currentPalette(count);
    }
  }
  if (!colors || index < 0 || index >= count) throw KvError_InvalidIndex();
  return colors[index];
}

void KvGsBaseVectorizer::assignPaletteOverride(const uint32_t* colors, int32_t count) {
  paletteOverride_ = count > 0 ? colors : nullptr;
  paletteOverrideCount_ = paletteOverride_ ? count : 0;
}
