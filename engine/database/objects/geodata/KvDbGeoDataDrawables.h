// The transient drawables that the layout helpers put into their views for a drawing with a
// geographic location: the location marker, a pin at the design point of the drawing's GEODATA,
// and the map pieces and the map providers' text, which a host's KvDbGeoDataChunksPE draws.
#ifndef KV_DB_GEO_DATA_DRAWABLES_H
#define KV_DB_GEO_DATA_DRAWABLES_H

#include <cstdint>

#include "KvGiDrawable.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGsModel;
class KvGsView;
class KvGiViewportDraw;

// Draws map imagery and its credits; a host application registers one on the class of
// KvDbGeoData. None is registered by this system.
class KvDbGeoDataChunksPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbGeoDataChunksPE)
 public:
  virtual void drawChunks(KvGiViewportDraw* viewportDraw) = 0;
  virtual void drawProvidersString(KvGiViewportDraw* viewportDraw) = 0;
  // Never called here; kept for the extension's own use.
  virtual void reserved() {}
  virtual bool isActive() = 0;
};

// The drawable part the three share: no database id, a graphics-cache node, drawing only in
// the viewport, with the attribute flags 0x100.
class KvDbGeoDataDrawableBase : public KvGiDrawable {
 public:
  // Tells an attached node that implements KvGsCacheDrawableLink that the drawable goes away.
  ~KvDbGeoDataDrawableBase() override;
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0x100; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return false; }
  uint32_t onViewportDrawFlags(KvGiViewportDraw*) const override { return 0; }

 private:
  KvGsCache* node_ = nullptr;
};

class KvDbGeoDataMarker : public KvDbGeoDataDrawableBase {
 public:
  static KvSmartPtr<KvDbGeoDataMarker> createInstance();
  ~KvDbGeoDataMarker() override;

  // Erased from the view it was on and added to this one with the model; nothing when it is on
  // this view already.
  void attachToView(KvGsView* view, KvGsModel* model);
  void detachFromView();
  KvGsView* attachedView() const { return view_.get(); }

 protected:
  // The pin at the design point of the drawing's GEODATA, sized to the viewport: nothing
  // without a database or GEODATA.
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;

 private:
  KvSmartPtr<KvGsView> view_;
  KvGsModel* model_ = nullptr;
};

// Map pieces and the providers' text: their viewport drawing goes to the active extension.
// Drawables here have no extents query, so these report none by having none to answer.
class KvDbGeoDataChunks : public KvDbGeoDataDrawableBase {
 public:
  static KvSmartPtr<KvDbGeoDataChunks> createInstance();

 protected:
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
};

class KvDbGeoDataProvidersString : public KvDbGeoDataDrawableBase {
 public:
  static KvSmartPtr<KvDbGeoDataProvidersString> createInstance();

 protected:
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
};

// The extension registered on the class of KvDbGeoData, or null.
KvSmartPtr<KvDbGeoDataChunksPE> kvdbGeoDataChunksExtension();

#endif  // KV_DB_GEO_DATA_DRAWABLES_H
