#ifndef KV_GS_INTERFACES_H
#define KV_GS_INTERFACES_H

// The graphics system's device, view and module interfaces. The runtime registers their class
// objects when it starts, so they are declared here; the graphics system implements them. The
// geometry and graphics types they speak of are only named here.

#include <cstdint>

#include "KvArray.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"

class KvDbStub;
class KvGeMatrix3d;
class KvGePoint2d;
class KvGePoint3d;
class KvGeVector3d;
class KvGiContext;
class KvGiContextualColors;
class KvGiDrawable;
class KvGiRasterImage;
class KvGsFiler;
class KvGsModel;
class KvGsView;
class KvRxDictionary;
class KvStreamBuf;

// Device coordinates: y grows downwards, so a rectangle's first corner is its lower left with the
// larger y.
struct KvGsDCPoint {
  int32_t x = 0, y = 0;
  bool operator==(const KvGsDCPoint&) const = default;
};
struct KvGsDCPointDouble {
  double x = 0, y = 0;
  bool operator==(const KvGsDCPointDouble&) const = default;
};
struct KvGsDCRect {
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool operator==(const KvGsDCRect&) const = default;
};
struct KvGsDCRectDouble {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool operator==(const KvGsDCRectDouble&) const = default;
};

// Each coordinate to the nearest integer, halves away from zero, clamped to the 32-bit range;
// NaN gives 0.
KvGsDCRect kvGsRectFromDoubles(const KvGsDCRectDouble& rect);

// What the client knows of the viewport a view shows.
struct KvGsClientViewInfo {
  int32_t viewportId = -1;
  int32_t acadWindowId = 0;
  KvDbStub* viewportObjectId = nullptr;
  uint32_t viewportFlags = 0;
  // The colours the viewport's context draws its own marks in; not held: the client keeps them
  // alive as long as the view.
  KvGiContextualColors* contextualColors = nullptr;
  bool operator==(const KvGsClientViewInfo&) const = default;
};

class KvGsDevice;

// A view of a device: a camera, a place on the device's surface and the drawables it shows.
class KvGsView : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsView)

 public:
  virtual KvGsDevice* device() const = 0;
  virtual KvGiContext* userContext() const = 0;
  virtual void assignUserContext(KvGiContext* context) = 0;
  virtual KvGsClientViewInfo clientViewInfo() const = 0;
  virtual void assignClientViewInfo(const KvGsClientViewInfo& info) = 0;

  // Where the view lies on the device: in device coordinates, and in the unit square.
  virtual void assignScreenRect(const KvGsDCRectDouble& rect) = 0;
  virtual void assignScreenRectInt(const KvGsDCRect& rect) = 0;
  virtual KvGsDCRectDouble getScreenRect() const = 0;
  virtual KvGsDCRect getScreenRectInt() const = 0;
  virtual void assignViewportCorners(const KvGePoint2d& lowerLeft,
                                     const KvGePoint2d& upperRight) = 0;
  virtual void getViewportCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const = 0;
  // Contours of the clip region: the point count of each contour, then all their points.
  virtual void assignClipRegion(const KvArray<int32_t>& counts,
                                const KvArray<KvGsDCPoint>& points) = 0;
  virtual void assignClipRegion(const KvArray<int32_t>& counts,
                                const KvArray<KvGsDCPointDouble>& points) = 0;
  virtual void getClipRegion(KvArray<int32_t>& counts, KvArray<KvGsDCPoint>& points) const = 0;
  virtual void getClipRegion(KvArray<int32_t>& counts,
                             KvArray<KvGsDCPointDouble>& points) const = 0;
  virtual void assignBorderStyle(uint32_t color, int32_t weight) = 0;
  virtual void getBorderStyle(uint32_t& color, int32_t& weight) const = 0;
  virtual void showBorder(bool shown) = 0;
  virtual bool isBorderShown() const = 0;

  // The camera; projection 0 parallel, 1 perspective.
  virtual void placeCamera(const KvGePoint3d& position, const KvGePoint3d& target,
                           const KvGeVector3d& up, double fieldWidth, double fieldHeight,
                           int32_t projection) = 0;
  virtual KvGePoint3d cameraPosition() const = 0;
  virtual KvGePoint3d cameraTarget() const = 0;
  virtual KvGeVector3d cameraUp() const = 0;
  virtual double viewFieldWidth() const = 0;
  virtual double viewFieldHeight() const = 0;
  virtual bool isPerspectiveView() const = 0;
  virtual double currentLensLength() const = 0;
  virtual void assignLensLength(double length) = 0;
  virtual void enableFrontClip(bool enable) = 0;
  virtual bool hasFrontClip() const = 0;
  virtual void assignFrontClip(double distance) = 0;
  virtual double frontClip() const = 0;
  virtual void enableBackClip(bool enable) = 0;
  virtual bool hasBackClip() const = 0;
  virtual void assignBackClip(double distance) = 0;
  virtual double backClip() const = 0;
  // The render mode (wireframe, hidden line, shaded...).
  virtual void assignMode(int32_t mode) = 0;
  virtual int32_t mode() const = 0;
  virtual void hideView() = 0;
  virtual void showView() = 0;
  virtual bool isViewVisible() const = 0;

  // What acts on the model and the device behind the view.
  virtual bool addDrawable(KvGiDrawable* drawable, KvGsModel* model) = 0;
  virtual bool eraseDrawable(KvGiDrawable* drawable, KvGsModel* model) = 0;
  virtual void eraseAllDrawables() = 0;
  virtual int32_t drawableCount() const = 0;
  virtual void invalidateAll() = 0;
  virtual void invalidateRect(const KvGsDCRect& rect) = 0;
  virtual bool isUpToDate() const = 0;
  virtual void update() = 0;
  virtual void addFrozenLayer(KvDbStub* layer) = 0;
  virtual void removeFrozenLayer(KvDbStub* layer) = 0;
  virtual int32_t frozenLayerCount() const = 0;
  virtual void thawAllLayers() = 0;
  virtual void zoom(double factor) = 0;
  virtual void pan(double x, double y) = 0;
  virtual void dolly(double x, double y, double z) = 0;
  virtual void roll(double angle) = 0;
  virtual void orbit(double x, double y) = 0;
  virtual void zoomExtents(const KvGePoint3d& minimum, const KvGePoint3d& maximum) = 0;
  virtual bool isValid() const = 0;
  virtual KvSmartPtr<KvGiRasterImage> snapshotImage(const KvGsDCRect& area) = 0;

  // How lineweights become device pixels: a scale from hundredths of a millimetre, or a table
  // of pixels by lineweight index. Assigning a scale drops the table.
  virtual void assignLineweightToDcScale(double scale) = 0;
  virtual double lineweightToDcScale() const = 0;
  virtual void assignLineweightPixels(int32_t count, const uint8_t* pixels) = 0;
  virtual KvArray<uint8_t> lineweightPixels() const = 0;
  virtual void assignLinetypeScaleMultiplier(double multiplier) = 0;
  virtual double linetypeScaleMultiplier() const = 0;
  // 0 sets kBackgroundFlag0, 1 sets kBackgroundFlag1, 2 clears both; other values change
  // nothing.
  static constexpr uint32_t kBackgroundFlag0 = 0x80;
  static constexpr uint32_t kBackgroundFlag1 = 0x100;
  virtual void assignBackgroundMode(int32_t mode) = 0;
  virtual uint32_t viewFlags() const = 0;
  // The camera's frame: the target at the origin, the view direction along -z, up along y.
  virtual KvGeMatrix3d worldToEyeMatrix() const = 0;
  // World to device coordinates for a parallel projection of the view field onto the screen
  // rectangle (device y grows downwards).
  virtual KvGeMatrix3d worldToDeviceMatrix() const = 0;
  virtual int32_t renderModeQuery() const { return mode(); }
  // Inside the clip region when an odd number of its contours hold the point, else inside the
  // screen rectangle when there is no clip region.
  virtual bool containsPoint(const KvGsDCPoint& point) const = 0;
  // Render mode, camera, corners, screen rectangle, clip region, border, clipping planes,
  // lineweights, linetype scale and flags go into the other view.
  virtual void copySettingsTo(KvGsView* other) const = 0;
  // The largest distance between a curve and the chords drawn for it near the point, in world
  // units; 0 when the view draws nothing itself.
  virtual double deviation(int32_t kind, const KvGePoint3d& point, bool recompute) const = 0;
};

// A graphics-cache model: the drawables of one database as a device keeps them between updates.
class KvGsModel : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsModel)

 public:
  // Opens a drawable by its id for the model: a new reference, or null.
  using OpenDrawableFn = KvSmartPtr<KvGiDrawable> (*)(KvDbStub* id);

  virtual void bindOpenDrawableFn(OpenDrawableFn open) = 0;
  // Change notifications of a database object under its owner.
  virtual void onAdded(KvGiDrawable* added, KvDbStub* parentId) = 0;
  virtual void onModified(KvGiDrawable* modified, KvDbStub* parentId) = 0;
  virtual void onErased(KvGiDrawable* erased, KvDbStub* parentId) = 0;
  virtual void onUnerased(KvGiDrawable* unerased, KvDbStub* parentId) = 0;
  // The same under a parent that is a drawable of no database (or none). A parent drawable has
  // no id to hand on, so by default these arrive as the by-id notifications without a parent.
  virtual void notifyModified(KvGiDrawable* modified, KvGiDrawable* /*parent*/) {
    onModified(modified, nullptr);
  }
  virtual void notifyErased(KvGiDrawable* erased, KvGiDrawable* /*parent*/) {
    onErased(erased, nullptr);
  }
  virtual void invalidateHint(int32_t hint) = 0;
  // -3 to 9.
  virtual void assignRenderType(int32_t type) = 0;
  virtual int32_t renderType() const = 0;
  virtual void enableLightsInBlocks(bool on) = 0;
  virtual bool lightsInBlocksEnabled() const = 0;
};

// An integer device property, such as the "BitPerPixel" a preview's writer asks of a bitmap
// device.
class KvGsIntProperty : public KvRxObject {
 public:
  static KvSmartPtr<KvGsIntProperty> createNew(int32_t value);
  int32_t value() const { return value_; }

 protected:
  explicit KvGsIntProperty(int32_t value) : value_(value) {}

 private:
  int32_t value_;
};

// A surface that views draw on: a window, a bitmap, a preview.
class KvGsDevice : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsDevice)

 public:
  virtual KvSmartPtr<KvRxDictionary> deviceProperties() = 0;
  virtual KvGiContext* userContext() const = 0;
  virtual void assignUserContext(KvGiContext* context) = 0;

  virtual void invalidateAll() = 0;
  virtual void invalidateRect(const KvGsDCRect& rect) = 0;
  virtual bool isValid() const = 0;
  virtual bool isUpToDate() const = 0;
  virtual void update(KvGsDCRect* updatedArea) = 0;
  virtual void refresh() = 0;
  virtual KvSmartPtr<KvGsModel> makeModel() = 0;
  virtual bool acceptsModel(const KvGsModel* model) const = 0;
  // The device's graphics cache, written and read through a cache filer (the graphics system's
  // class, reached through the device class's filer-creator extension). A null filer asks
  // whether the device stores anything and touches nothing.
  virtual bool storeDeviceState(KvGsFiler* filer) const = 0;
  virtual bool restoreDeviceState(KvGsFiler* filer) = 0;
  virtual bool supportsPartialUpdate() const = 0;
  virtual void assignLogicalPalette(const uint32_t* colors, int32_t count) = 0;
  virtual KvSmartPtr<KvGiRasterImage> snapshotImage(const KvGsDCRect& area) = 0;
  virtual void regenerateAll() = 0;
  virtual bool isModelCompatible(const KvGsModel* model) const = 0;

  // Sets the output rectangle and adapts the views to it.
  virtual void resize(const KvGsDCRect& rect) = 0;
  // The output rectangle as last set by resize.
  virtual KvGsDCRect deviceRect() const = 0;
  // Through resize, with kvGsRectFromDoubles.
  void resizeDouble(const KvGsDCRectDouble& rect);
  KvGsDCRectDouble sizeDouble() const;

  virtual bool assignBackgroundColor(uint32_t color) = 0;
  virtual uint32_t backgroundColor() const = 0;
  // Copies the colours.
  virtual void assignPalette(const uint32_t* colors, int32_t count) = 0;
  virtual const uint32_t* currentPalette(int32_t& count) const = 0;

  // A new view of this device, not yet appended; info may be null.
  virtual KvSmartPtr<KvGsView> makeView(const KvGsClientViewInfo* info) = 0;
  virtual void appendView(KvGsView* view) = 0;
  virtual void insertViewAt(int32_t index, KvGsView* view) = 0;
  virtual bool dropViewAt(int32_t index) = 0;
  virtual bool dropView(KvGsView* view) = 0;
  virtual void dropAllViews() = 0;
  virtual int32_t viewCount() const = 0;
  virtual KvGsView* viewByIndex(int32_t index) const = 0;
};

// The module of a vectorizer, which makes its devices.
class KvGsModule : public KvRxModule {
  KV_RX_DECLARE_MEMBERS(KvGsModule)

 public:
  virtual KvSmartPtr<KvGsDevice> createBitmapDevice() = 0;
};

#endif  // KV_GS_INTERFACES_H
