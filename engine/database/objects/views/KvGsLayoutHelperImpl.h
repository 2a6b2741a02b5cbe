// The implementation of the layout helpers: the part both kinds share (the database reactor,
// the wrapped device, the active view, the Gs model from the database's cache, the link
// reactors) and the model-space and paper-layout kinds.
#ifndef KV_GS_LAYOUT_HELPER_IMPL_H
#define KV_GS_LAYOUT_HELPER_IMPL_H

#include <cstdint>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGsLayoutHelper.h"
#include "KvGsViewportDisplayLimits.h"

class KvDbGeoDataChunks;
class KvDbGeoDataMarker;
class KvDbGeoDataProvidersString;
class KvDbGsLinkReactorMS;
class KvGiContextForDbDatabase;

// The geographic drawables of a helper: the location marker on the active view, and the map
// pieces with the providers' text on every view that may carry them. The views are not held:
// a view leaves the map as soon as the helper drops it.
class KvGsGeoMapViews {
 public:
  KvGsGeoMapViews();
  ~KvGsGeoMapViews();
  // The marker on the view (detached for null) while GEOMARKERVISIBILITY is on.
  void placeMarker(KvDbDatabase* database, KvGsView* activeView, KvGsModel* model);
  // The map on every view of the device but the excluded ones, when the database has GEODATA
  // and a KvDbGeoDataChunksPE is registered; otherwise off every view.
  void placeMap(KvDbDatabase* database, KvGsDevice* helper, KvGsDevice* device, KvGsModel* model,
                const KvGsView* excludedA, const KvGsView* excludedB);
  // The view's map drawables erased and its entry removed.
  void forgetView(KvGsView* view, KvGsModel* model);
  void removeAll(KvGsModel* model);
  // The drawables erased from the views the device still holds; the map forgets every view,
  // those that have left the device untouched, as they may be gone.
  void removeFromDeviceViews(KvGsDevice* device, KvGsModel* model);
  bool carries(const KvGsView* view) const;
  KvDbGeoDataMarker* marker() const { return marker_.get(); }

 private:
  void eraseFrom(KvGsView* view, bool twoD, KvGsModel* model);

  KvSmartPtr<KvDbGeoDataMarker> marker_;
  KvSmartPtr<KvDbGeoDataChunks> chunks2d_;
  KvSmartPtr<KvDbGeoDataChunks> chunks_;
  KvSmartPtr<KvDbGeoDataProvidersString> providers_;
  std::vector<std::pair<KvGsView*, bool>> views_;
  KvSmartPtr<KvGsModel> providersModel_;
  KvSmartPtr<KvGsModel> chunks2dModel_;
};

// What the internal part tells the helper that owns it, once the helper tracks changes.
class KvGsLayoutHelperIntCallback {
 public:
  virtual bool onObjectModified(const KvDbObject*) { return false; }
  virtual void onMAXACTVPChanged(const KvDbDatabase*) {}

 protected:
  ~KvGsLayoutHelperIntCallback() = default;
};

// The state every helper holds, and its database reactor. The reactor is listed with the
// database while a database is attached; the database's last notification detaches it.
class KvGsLayoutHelperInt : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  ~KvGsLayoutHelperInt() override;

  // Holds the device, takes its user context's database (KvError_NotThatKindOfClass for a
  // context of another class, eNullPtr without one), a model from the cache when the context
  // uses Gs models, and listens to the database.
  void attachDevice(KvGsDevice* device, KvDbObjectId layoutId);
  // Forgets the device, the layout and the database, giving the model back to the cache.
  void detachDatabase();
  // True without a device or context; else unless the context switches tracking off.
  bool isTrackingChanges() const;
  bool findViewIndex(const KvGsView* view, uint32_t& index) const;
  bool findViewByViewportId(KvDbObjectId viewportId, uint32_t& index) const;
  KvGiContextForDbDatabase* context() const;

  void objectAdded(const KvDbDatabase* database, const KvDbObject* object) override;
  void objectChanged(const KvDbDatabase* database, const KvDbObject* object) override;
  void objectEraseChanged(const KvDbDatabase* database, const KvDbObject* object,
                          bool erased) override;
  void objectErasedByUndo(const KvDbDatabase* database, const KvDbObject* object) override;
  void objectRestoredByUndo(const KvDbDatabase* database, const KvDbObject* object) override;
  void changedMAXACTVP(const KvDbDatabase* database) override;
  void databaseGoingAway(const KvDbDatabase* database) override;

  KvDbDatabase* database = nullptr;
  KvSmartPtr<KvGsDevice> device;
  uint32_t activeViewIndex = 0;
  KvSmartPtr<KvGsModel> gsModel;
  KvDbObjectId layoutId;
  KvGsLayoutHelperIntCallback* callback = nullptr;

 private:
  void eraseChanged(const KvDbObject* object, bool erased);
  void invalidateDevice() const;
};

// Forwards every device operation to the wrapped device (nothing, or the neutral answer, once
// the database has gone and taken the device with it) and implements the added operations both
// kinds share.
template <class Interface>
class KvGsLayoutHelperImpl : public Interface, public KvGsLayoutHelperIntCallback {
 public:
  ~KvGsLayoutHelperImpl() override;

  KvSmartPtr<KvRxDictionary> deviceProperties() override;
  KvGiContext* userContext() const override;
  void assignUserContext(KvGiContext* context) override;
  void invalidateAll() override;
  void invalidateRect(const KvGsDCRect& rect) override;
  bool isValid() const override;
  bool isUpToDate() const override;
  void refresh() override;
  KvSmartPtr<KvGsModel> makeModel() override;
  bool acceptsModel(const KvGsModel* model) const override;
  // The helper's section 1, then the wrapped device's own sections, through the one filer. A
  // null filer asks whether the wrapped device can store its state.
  bool storeDeviceState(KvGsFiler* filer) const override;
  bool restoreDeviceState(KvGsFiler* filer) override;
  bool supportsPartialUpdate() const override;
  void assignLogicalPalette(const uint32_t* colors, int32_t count) override;
  KvSmartPtr<KvGiRasterImage> snapshotImage(const KvGsDCRect& area) override;
  void regenerateAll() override;
  bool isModelCompatible(const KvGsModel* model) const override;
  void resize(const KvGsDCRect& rect) override;
  KvGsDCRect deviceRect() const override;
  bool assignBackgroundColor(uint32_t color) override;
  uint32_t backgroundColor() const override;
  void assignPalette(const uint32_t* colors, int32_t count) override;
  const uint32_t* currentPalette(int32_t& count) const override;
  KvSmartPtr<KvGsView> makeView(const KvGsClientViewInfo* info) override;
  void appendView(KvGsView* view) override;
  void insertViewAt(int32_t index, KvGsView* view) override;
  bool dropViewAt(int32_t index) override;
  bool dropView(KvGsView* view) override;
  void dropAllViews() override;
  int32_t viewCount() const override;
  KvGsView* viewByIndex(int32_t index) const override;

  KvDbObjectId fetchLayoutId() const override { return int_.layoutId; }
  KvSmartPtr<KvGsView> currentActiveView() const override;
  bool activateView(KvGsView* view) override;
  KvGsModel* layoutGsModel() const override { return int_.gsModel.get(); }
  KvSmartPtr<KvGsDevice> wrappedDevice() const override { return int_.device; }
  bool activateViewportById(KvDbObjectId viewportId) override;
  void relinkViewportsToViews() override;
  bool canStoreDeviceState() const override;
  bool saveDeviceStateToStream(KvStreamBuf* stream) override;
  bool loadDeviceStateFromStream(KvStreamBuf* stream) override;
  bool storeState(KvGsFiler* filer) override;
  bool restoreState(KvGsFiler* filer) override;

  KvGsLayoutHelperInt& internal() { return int_; }
  const KvGsLayoutHelperInt& internal() const { return int_; }
  KvArray<KvSmartPtr<KvDbGsLinkReactorMS>>& linkReactors() { return linkReactors_; }

 protected:
  // What each kind keeps besides the common part, in section 1 after the kind flag.
  virtual bool isPaperKind() const = 0;
  virtual void writeKindState(KvGsFiler& filer) const = 0;
  // Reads the kind's fields aside; applyKindState takes them over once the section has ended
  // where it should.
  virtual void readKindState(KvGsFiler& filer) = 0;
  virtual void applyKindState() = 0;
  // The view at the point that is visible and holds it, walking from the last view down and
  // passing over fallback and skip; else the fallback view (false when it is negative).
  bool activateViewAtPointImpl(const KvGePoint2d& point, int32_t fallback, int32_t skip);
  // Both run before the destructor of this part: the kind's clean-up, then the link reactors.
  void releaseCommon();

  KvGsLayoutHelperInt int_;
  KvArray<KvSmartPtr<KvDbGsLinkReactorMS>> linkReactors_;
  KvGsGeoMapViews geo_;

 private:
  bool restoreSection(KvGsFiler& filer, bool positioned);
  // The wrapped device's sections after the helper's; false without a device or for a part
  // that does not end where its sections say.
  bool restoreDevicePart(KvGsFiler& filer);
  // Whether the section restoreState last read was written for another drawing.
  bool foreignState_ = false;
  bool released_ = false;
};

class KvGsModelLayoutHelperImpl : public KvGsLayoutHelperImpl<KvGsModelLayoutHelper> {
 public:
  static KvSmartPtr<KvGsModelLayoutHelperImpl> createInstance();
  ~KvGsModelLayoutHelperImpl() override;

  // The device update: lineweights, contextual colours and lights in blocks follow the
  // database, then the wrapped device updates.
  void update(KvGsDCRect* updatedArea) override;
  void appendView(KvGsView* view) override;
  void insertViewAt(int32_t index, KvGsView* view) override;
  bool dropViewAt(int32_t index) override;
  bool dropView(KvGsView* view) override;
  void dropAllViews() override;
  bool activateViewAtPoint(const KvGePoint2d& point) override;

  bool onObjectModified(const KvDbObject* object) override;
  void startTracking();
  bool syncActiveViewport(const KvDbObject* viewportTable);

  bool lastLineweightDisplay() const { return lastLineweightDisplay_; }
  double lastLineweightScale() const { return lastLineweightScale_; }
  KvDbObjectId viewportTableId() const { return viewportTableId_; }

 protected:
  bool isPaperKind() const override { return false; }
  void writeKindState(KvGsFiler& filer) const override;
  void readKindState(KvGsFiler& filer) override;
  void applyKindState() override;

 private:
  template <class T>
  friend class KvRxObjectImpl;
  KvGsModelLayoutHelperImpl() = default;

  struct {
    bool display = false;
    double scale = 0;
    KvDbObjectId table;
  } read_;

  bool lastLineweightDisplay_ = false;
  double lastLineweightScale_ = 0.55;
  KvDbObjectId viewportTableId_;
};

class KvGsPaperLayoutHelperImpl : public KvGsLayoutHelperImpl<KvGsPaperLayoutHelper> {
 public:
  struct ViewRecord {
    uint32_t state = 0;
    KvGePoint2d lowerLeft;
    KvGePoint2d upperRight;
    KvDbObjectId clipEntityId;
    int32_t contourCount = 0;
    KvArray<int32_t> contourCounts;
    KvArray<KvGePoint3d> contourPoints;
  };

  static KvSmartPtr<KvGsPaperLayoutHelperImpl> createInstance();
  ~KvGsPaperLayoutHelperImpl() override;

  void update(KvGsDCRect* updatedArea) override;
  void resize(const KvGsDCRect& rect) override;
  void appendView(KvGsView* view) override;
  void insertViewAt(int32_t index, KvGsView* view) override;
  bool dropViewAt(int32_t index) override;
  bool dropView(KvGsView* view) override;
  void dropAllViews() override;
  bool activateViewAtPoint(const KvGePoint2d& point) override;

  KvSmartPtr<KvGsView> paperView() const override;
  void assignPaperView(KvGsView* view) override;
  void refreshViewFromViewport(KvGsView* view, const KvDbObject* viewport) override;
  KvSmartPtr<KvGsView> appendViewport(const KvDbObject* viewport) override;
  KvSmartPtr<KvGsView> insertViewportView(const KvDbObject* viewport, int32_t index) override;
  void setViewportDisplayLimit(int32_t kind, uint32_t targets, int32_t state,
                               int32_t value) override {
    displayLimits_.setViewportDisplayLimit(kind, targets, state, value);
  }

  bool onObjectModified(const KvDbObject* object) override;
  void onMAXACTVPChanged(const KvDbDatabase* database) override;
  void startTracking();
  void recordViewportIds();
  bool syncViewsWithLayout(const KvDbObject* layout, bool newViewportsPossible);
  bool refreshMaxActiveViewports();
  void onViewportChanged();
  KvDbObjectId overallViewport() const;
  void saveViewStates(KvArray<int32_t>& states) const;
  void restoreViewStates(const KvArray<int32_t>& states);

  KvGsViewportDisplayLimits& displayLimits() { return displayLimits_; }
  const std::vector<ViewRecord>& viewRecords() const { return viewRecords_; }
  KvGsView* overlayView() const { return overlayView_.get(); }
  int32_t lastMaxActvp() const { return lastMaxActvp_; }
  KvDbObjectId lastMainViewportId() const { return lastMainViewportId_; }
  uint32_t paperViewIndex() const { return paperViewIndex_; }

 protected:
  bool isPaperKind() const override { return true; }
  void writeKindState(KvGsFiler& filer) const override;
  void readKindState(KvGsFiler& filer) override;
  void applyKindState() override;

 private:
  template <class T>
  friend class KvRxObjectImpl;
  KvGsPaperLayoutHelperImpl() = default;

  struct {
    KvDbObjectId mainViewport;
    int32_t maxActvp = 0;
    uint32_t paperViewIndex = 0;
  } read_;

  void requestReevaluation();
  int32_t overlayIndex() const;
  void placeViewportViews(KvGsView* paper, bool linetypeScaling, double lineweightScale);
  void createOverlayView(KvGsView* paper, const KvDbObject* layout, bool addPaperBlock);
  void bindOverallViewport(KvGsView* view);
  void setViewportClipContours(uint32_t index, int32_t count, const KvArray<int32_t>& counts,
                               const KvArray<KvGePoint3d>& points);
  void placeScreenRect(KvGsView* view, const ViewRecord& record, const KvGeMatrix3d& toDevice);

  KvGsViewportDisplayLimits displayLimits_;
  std::vector<ViewRecord> viewRecords_;
  KvSmartPtr<KvGsView> overlayView_;
  KvArray<KvDbObjectId> knownViewportIds_;
  KvDbObjectId lastMainViewportId_;
  int32_t lastMaxActvp_ = 0;
  uint32_t paperViewIndex_ = 0;
  bool lastViewportsPlottedFirst_ = false;
};

#endif  // KV_GS_LAYOUT_HELPER_IMPL_H
