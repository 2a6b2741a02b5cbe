// Layout helpers: devices that stand in front of a host's device and bind it to one layout of a
// drawing. Callers draw through a helper as through any device; the helper forwards to the
// device it wraps and adds what a layout needs: its database and layout, a Gs model shared
// through the database's model cache, the active view, and views kept in step with the layout's
// viewports while it tracks the database's changes.
#ifndef KV_GS_LAYOUT_HELPER_H
#define KV_GS_LAYOUT_HELPER_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvRuntimeInterfaces.h"

class KvDbDatabase;
class KvDbObject;
class KvGeMatrix3d;
class KvGiContext;
class KvGsFiler;
class KvStreamBuf;

class KvGsLayoutHelper : public KvGsDevice {
  KV_RX_DECLARE_MEMBERS(KvGsLayoutHelper)
 public:
  virtual KvDbObjectId fetchLayoutId() const = 0;
  // The wrapped device's view at the active index, null when the index names none.
  virtual KvSmartPtr<KvGsView> currentActiveView() const = 0;
  // eInvalidInput, nothing changed, for a view that is not one of the device's.
  virtual bool activateView(KvGsView* view) = 0;
  // No reference added; null when the context does not use Gs models.
  virtual KvGsModel* layoutGsModel() const = 0;
  virtual KvSmartPtr<KvGsDevice> wrappedDevice() const = 0;
  // False, nothing changed, when no view shows the viewport object.
  virtual bool activateViewportById(KvDbObjectId viewportId) = 0;
  virtual bool activateViewAtPoint(const KvGePoint2d& devicePoint) = 0;
  // Binds every view's viewport object to the view again.
  virtual void relinkViewportsToViews() = 0;
  virtual bool canStoreDeviceState() const = 0;
  virtual bool saveDeviceStateToStream(KvStreamBuf* stream) = 0;
  virtual bool loadDeviceStateFromStream(KvStreamBuf* stream) = 0;
  // The helper's own state in section 1 of the filer; storeDeviceState and restoreDeviceState
  // add the wrapped device's sections after it.
  virtual bool storeState(KvGsFiler* filer) = 0;
  virtual bool restoreState(KvGsFiler* filer) = 0;
};

class KvGsPaperLayoutHelper : public KvGsLayoutHelper {
  KV_RX_DECLARE_MEMBERS(KvGsPaperLayoutHelper)
 public:
  // The view of the whole sheet.
  virtual KvSmartPtr<KvGsView> paperView() const = 0;
  virtual void assignPaperView(KvGsView* view) = 0;
  // The viewport's view, place on the sheet, clip and display state into the view.
  virtual void refreshViewFromViewport(KvGsView* view, const KvDbObject* viewport) = 0;
  virtual KvSmartPtr<KvGsView> appendViewport(const KvDbObject* viewport) = 0;
  // A negative index appends.
  virtual KvSmartPtr<KvGsView> insertViewportView(const KvDbObject* viewport, int32_t index) = 0;
  virtual void setViewportDisplayLimit(int32_t kind, uint32_t targets, int32_t state,
                                       int32_t value) = 0;
};

class KvGsModelLayoutHelper : public KvGsLayoutHelper {
  KV_RX_DECLARE_MEMBERS(KvGsModelLayoutHelper)
};

// Over a device whose user context is a KvGiContextForDbDatabase (KvError_NotThatKindOfClass
// otherwise); the helper holds the device.
KvSmartPtr<KvGsModelLayoutHelper> kvgsCreateModelLayoutHelper(KvGsDevice* device,
                                                              KvDbObjectId layoutId);
KvSmartPtr<KvGsPaperLayoutHelper> kvgsCreatePaperLayoutHelper(KvGsDevice* device,
                                                              KvDbObjectId layoutId);

// The lineweight-to-device scale of a view: one hundredth of the larger scale of its
// world-to-device matrix (per millimetre; divided by 25.4 in imperial drawings), and with a
// layout the scale of one plotted unit.
double kvgsLineweightToDeviceScale(const KvGsView* view, const KvDbDatabase* database,
                                   const KvDbObject* layout, bool plotGeneration);

// Copies the view of a database object (a viewport, a view or viewport record) into a Gs view
// through the object's view protocol: through the view's own protocol when it has one (render
// mode, visual style, background and lighting too), else camera, field, projection, lens and
// clipping.
void kvgsPutViewFrom(KvGsView* view, const KvRxObject* source);

// Registered by the objects module: the three helper classes, and the filer creator that
// writes database fingerprints and handles.
void kvgsRegisterLayoutHelperClasses();
void kvgsUnregisterLayoutHelperClasses();

#endif  // KV_GS_LAYOUT_HELPER_H
