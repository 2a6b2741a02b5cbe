// What the objects library asks of a paper-space viewport entity besides what a layout asks
// (KvDbLayoutViewport): the VX record that stands for it in older DWG files, switching it on and
// off, whether it is shown, and its visual style. The viewport entity, whose class lives above
// this library, implements it; an object is a viewport here exactly when it implements this.
#pragma once

#include "KvDbObjectId.h"

class KvDbObject;

class KvDbSheetViewport {
 public:
  // The getters need the viewport open for read, the setters open for write.
  virtual KvDbObjectId fetchVXRecordId() const = 0;
  virtual void putVXRecordId(KvDbObjectId id) = 0;
  virtual void setOn() = 0;
  virtual void setOff() = 0;
  // Off: false; otherwise whether its layout lists it.
  virtual bool isDisplayed() const = 0;
  virtual KvDbObjectId fetchVisualStyleId() const = 0;

 protected:
  ~KvDbSheetViewport() = default;
};

// The object as a viewport; null for a null object or one of another class.
KvDbSheetViewport* kvdbQuerySheetViewport(KvDbObject* object);
// The same, but KvError_NotThatKindOfClass (naming the viewport's built-in class) for an object
// of another class.
KvDbSheetViewport* kvdbSheetViewportOf(KvDbObject* object);
