// What the objects library asks of a paper-space viewport entity besides what a layout asks
// (KvDbLayoutViewport): the VX record that stands for it in older DWG files, switching it on and
// off, whether it is shown, and its visual style. The viewport entity, whose class lives above
// this library, implements it; an object is a viewport here exactly when it implements this.
#ifndef KV_DB_SHEET_VIEWPORT_H
#define KV_DB_SHEET_VIEWPORT_H

#include "KvDbObjectId.h"

class KvDbObject;
class KvGePoint2d;
class KvRxObject;
class KvGePoint3d;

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
  // The frame on the sheet and the height of the view, for sizing a layout's overall viewport.
  // Sizes below 1e-50 raise eInvalidInput. The viewport entity implements them; an object that
  // only stands in for one keeps no frame, and these do nothing for it.
  virtual void putCenterPoint(const KvGePoint3d&) {}
  virtual void putViewCenter(const KvGePoint2d&) {}
  virtual void putWidth(double) {}
  virtual void putHeight(double) {}
  virtual void putViewHeight(double) {}
  // The database follows the viewport when its layout becomes current: as the overall viewport
  // (the paper-space UCS), or as the active floating viewport (the model-space UCS).
  // The frame as stored, and the non-rectangular clip, for the views that show the viewport;
  // an object that only stands in keeps none.
  virtual KvGePoint3d fetchCenterPoint() const;
  virtual double fetchWidth() const { return 0.0; }
  virtual double fetchHeight() const { return 0.0; }
  virtual bool fetchNonRectClipOn() const { return false; }
  virtual KvDbObjectId fetchClipEntityId() const { return KvDbObjectId(); }
  // Shows the layout's overall viewport on a graphics-system view (its view protocol object)
  // as a parallel plan view in 2D wireframe; nothing for any other viewport.
  virtual void applyPlanViewTo(KvRxObject*) const {}
  virtual void applyAsOverallViewport() {}
  virtual void applyAsActiveViewport(bool) {}

 protected:
  ~KvDbSheetViewport() = default;
};

// The object as a viewport; null for a null object or one of another class.
KvDbSheetViewport* kvdbQuerySheetViewport(KvDbObject* object);
// The same, but KvError_NotThatKindOfClass (naming the viewport's built-in class) for an object
// of another class.
KvDbSheetViewport* kvdbSheetViewportOf(KvDbObject* object);

#endif  // KV_DB_SHEET_VIEWPORT_H
