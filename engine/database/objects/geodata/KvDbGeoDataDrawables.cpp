#include "KvDbGeoDataDrawables.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "KvCmEntityColor.h"
#include "KvDbDatabase.h"
#include "KvDbGeoData.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvGsCacheDrawableLink.h"
#include "KvGsInterfaces.h"
#include "KvRuntimeInterfaces.h"

KV_RX_DEFINE_MEMBERS(KvDbGeoDataChunksPE, KvRxObject, nullptr)

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr uint32_t kMarkerDrawFlag = 0x200000;
constexpr int32_t kRegenStandard = 2;

// The pin's vertex tables, in marker units, made once.
struct MarkerTables {
  std::array<KvGePoint3d, 21 * 4> disk;
  std::array<KvGePoint3d, 21 * 2> stem;
  std::array<KvGePoint3d, 21 * 3> cone;
  std::array<KvGePoint3d, 13 * 2> flatCone;

  MarkerTables() {
    for (int i = 0; i < 21; ++i) {
      const double a = 18.0 * i * kDegree, c = std::cos(a), s = std::sin(a);
      disk[i * 4 + 0] = KvGePoint3d(0, 0, 47);
      disk[i * 4 + 1] = KvGePoint3d(22 * c, 22 * s, 47);
      disk[i * 4 + 2] = KvGePoint3d(22 * c, 22 * s, 63);
      disk[i * 4 + 3] = KvGePoint3d(0, 0, 63);
      stem[i * 2 + 0] = KvGePoint3d(5 * c, 5 * s, 41);
      stem[i * 2 + 1] = KvGePoint3d(5 * c, 5 * s, 47);
      cone[i * 3 + 0] = KvGePoint3d(0, 0, 41);
      cone[i * 3 + 1] = KvGePoint3d(12.5 * c, 12.5 * s, 41);
      cone[i * 3 + 2] = KvGePoint3d(0, 0, 0);
    }
    for (int i = 0; i < 13; ++i) {
      const double a = 30.0 * i * kDegree;
      flatCone[i * 2 + 0] = KvGePoint3d(9.45 * std::cos(a), 9.45 * std::sin(a), 18.9);
      flatCone[i * 2 + 1] = KvGePoint3d(0, 0, 0);
    }
  }
};

const MarkerTables& markerTables() {
  static const MarkerTables tables;
  return tables;
}

KvCmEntityColor rgb(uint8_t r, uint8_t g, uint8_t b) {
  KvCmEntityColor c;
  c.assignRgb(r, g, b);
  return c;
}

// The active extension's drawing, or nothing.
template <class Draw>
void drawThroughExtension(KvGiViewportDraw* viewportDraw, Draw draw) {
  const KvSmartPtr<KvDbGeoDataChunksPE> pe = kvdbGeoDataChunksExtension();
  if (pe && pe->isActive()) draw(*pe, viewportDraw);
}

}  // namespace

KvSmartPtr<KvDbGeoDataChunksPE> kvdbGeoDataChunksExtension() {
  KvRxClass* geoData = KvDbGeoData::staticClass();
  KvRxClass* peClass = KvDbGeoDataChunksPE::staticClass();
  if (!geoData || !peClass) return {};
  const KvRxObjectPtr found = geoData->getExtension(peClass);
  if (!found) return {};
  KvSmartPtr<KvDbGeoDataChunksPE> pe = KvDbGeoDataChunksPE::query(found.get());
  if (!pe)
    throw KvError(KvRxObjectImpl<KvError_NotThatKindOfClassContext>::createObject(
        found->dynamicClass() ? found->dynamicClass()->className() : KvString(u"unknown"),
        KvString(u"KvDbGeoDataChunksPE")));
  return pe;
}

KvDbGeoDataDrawableBase::~KvDbGeoDataDrawableBase() {
  if (auto* link = dynamic_cast<KvGsCacheDrawableLink*>(node_)) link->drawableGone();
}

// --- the location marker -----------------------------------------------------------------------

KvSmartPtr<KvDbGeoDataMarker> KvDbGeoDataMarker::createInstance() {
  return KvSmartPtr<KvDbGeoDataMarker>(KvRxObjectImpl<KvDbGeoDataMarker>::createObject());
}

KvDbGeoDataMarker::~KvDbGeoDataMarker() { detachFromView(); }

void KvDbGeoDataMarker::attachToView(KvGsView* view, KvGsModel* model) {
  if (view == view_.get()) return;
  detachFromView();
  if (!view) return;
  view_ = KvSmartPtr<KvGsView>(view);
  model_ = model;
  view->addDrawable(this, model);
}

void KvDbGeoDataMarker::detachFromView() {
  if (!view_) return;
  const KvSmartPtr<KvGsView> view = std::move(view_);
  view->eraseDrawable(this, model_);
  model_ = nullptr;
}

void KvDbGeoDataMarker::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  if (!viewportDraw || !viewportDraw->drawContext()) return;
  KvDbDatabase* database = viewportDraw->drawContext()->database();
  if (!database) return;
  KvDbObjectId id;
  if (kvdbGetGeoDataId(database, id) != eOk || id.isNull()) return;
  const KvSmartPtr<KvDbObject> object = id.open();
  if (!object) return;
  const KvSmartPtr<KvDbGeoData> geoData = KvDbGeoData::cast(object.get());
  const KvGePoint3d at = geoData->designPoint();

  KvGiSubEntityTraits& traits = viewportDraw->traits();
  const uint32_t oldFlags = traits.getDrawFlags();
  if (!(oldFlags & kMarkerDrawFlag)) traits.assignDrawFlags(oldFlags | kMarkerDrawFlag);
  KvGePoint2d low, high;
  viewportDraw->viewportInfo().viewportDcCorners(low, high);
  const double w = std::fabs(high.x - low.x), h = std::fabs(high.y - low.y);
  const double scale = std::min(w, h) / 31.5 / 25.0;
  KvGiViewportGeometry& geometry = viewportDraw->viewportGeometry();
  geometry.pushTransformMatrix(KvGeMatrix3d::translationMatrix(at.asVector()) *
                               KvGeMatrix3d::uniformScaleMatrix(scale));
  traits.assignTrueColor(rgb(255, 0, 0));
  const MarkerTables& t = markerTables();
  if (viewportDraw->regenKind() == kRegenStandard) {
    const KvGePoint3d line[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 94.5)};
    geometry.emitPolyline(2, line, nullptr, -1);
    geometry.emitMesh(13, 2, t.flatCone.data(), nullptr, nullptr, nullptr);
  } else {
    geometry.emitMesh(21, 4, t.disk.data(), nullptr, nullptr, nullptr);
    traits.assignTrueColor(rgb(200, 200, 200));
    geometry.emitMesh(21, 2, t.stem.data(), nullptr, nullptr, nullptr);
    geometry.emitMesh(21, 3, t.cone.data(), nullptr, nullptr, nullptr);
  }
  geometry.popTransform();
  if (!(oldFlags & kMarkerDrawFlag)) traits.assignDrawFlags(oldFlags);
}

// --- map pieces and credits ---------------------------------------------------------------------

KvSmartPtr<KvDbGeoDataChunks> KvDbGeoDataChunks::createInstance() {
  return KvSmartPtr<KvDbGeoDataChunks>(KvRxObjectImpl<KvDbGeoDataChunks>::createObject());
}

void KvDbGeoDataChunks::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  drawThroughExtension(viewportDraw, [](KvDbGeoDataChunksPE& pe, KvGiViewportDraw* draw) {
    pe.drawChunks(draw);
  });
}

KvSmartPtr<KvDbGeoDataProvidersString> KvDbGeoDataProvidersString::createInstance() {
  return KvSmartPtr<KvDbGeoDataProvidersString>(
      KvRxObjectImpl<KvDbGeoDataProvidersString>::createObject());
}

void KvDbGeoDataProvidersString::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  drawThroughExtension(viewportDraw, [](KvDbGeoDataChunksPE& pe, KvGiViewportDraw* draw) {
    pe.drawProvidersString(draw);
  });
}
