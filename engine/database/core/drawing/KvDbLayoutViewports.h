// What the core asks of a layout, whose class lives above the core: the viewport that is current
// on its sheet. The layout class implements it; an object is a layout for the core exactly when
// it implements this interface.
#pragma once

#include "KvDbObjectId.h"

class KvDbLayoutViewports {
 public:
  // The model layout answers the viewport table's "*Active" record; a paper layout the first
  // viewport of its activation order; null without viewports. Needs the layout open for read.
  virtual KvDbObjectId mainViewportId() const = 0;

 protected:
  ~KvDbLayoutViewports() = default;
};
