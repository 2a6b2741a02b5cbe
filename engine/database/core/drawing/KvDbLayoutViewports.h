// What the core asks of a layout, whose class lives above the core: the viewport that is current
// on its sheet. The layout class implements it; an object is a layout for the core exactly when
// it implements this interface.
#ifndef KV_DB_LAYOUT_VIEWPORTS_H
#define KV_DB_LAYOUT_VIEWPORTS_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvDbObjectIterator.h"
#include "KvGePoint3d.h"
#include "KvResult.h"

class KvDbObjectContext;

class KvDbLayoutViewports {
 public:
  // The model layout answers the viewport table's "*Active" record; a paper layout the first
  // viewport of its activation order; null without viewports. Needs the layout open for read.
  virtual KvDbObjectId mainViewportId() const = 0;
  // The first entry of the viewport list: the overall paper viewport (null without one).
  virtual KvDbObjectId paperViewportId() const = 0;
  // The block record whose entities the sheet shows.
  virtual KvDbObjectId spaceBlockId() const = 0;
  // The viewports, the overall one first, and the same in activation order (the one made active
  // last first); erased entries are passed over. The layout must stay open while they are used.
  virtual KvArray<KvDbObjectId> viewportIdArray() const = 0;
  virtual KvDbObjectIteratorPtr newActivationIterator() const = 0;
  // Needs the layout open for write; eInvalidInput for a viewport the layout does not list.
  virtual void makeViewportActive(KvDbObjectId viewportId) = 0;
  // ANNOALLVISIBLE of a paper sheet.
  virtual bool fetchAnnoAllVisible() const = 0;
  virtual void putAnnoAllVisible(bool visible) = 0;

 protected:
  ~KvDbLayoutViewports() = default;
};

// What the core asks of a paper-space viewport entity, whose class lives above the core as well.
class KvDbPaperViewport {
 public:
  // The position in its layout's viewport list (1 for the overall viewport), -1 for a viewport
  // switched off other than the first. Needs the viewport open for read.
  virtual int16_t viewportNumber() const = 0;
  // The stored view target, without the view centre's offset.
  virtual KvGePoint3d fetchViewTarget() const = 0;
  // Records the scale, which must be one of the drawing's scale list, as the viewport's own
  // annotation scale; needs the viewport open for write. eInvalidInput for a null scale or one
  // the list does not hold.
  virtual KvResult putAnnotationScale(const KvDbObjectContext* scale) = 0;

 protected:
  ~KvDbPaperViewport() = default;
};

#endif  // KV_DB_LAYOUT_VIEWPORTS_H
