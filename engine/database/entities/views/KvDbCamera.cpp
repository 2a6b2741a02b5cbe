#include "KvDbCamera.h"

#include "KvDbAbstractViewportData.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewTableRecord.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiContextualColors.h"
#include "KvGiViewport.h"
#include "KvCmEntityColor.h"
#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"

namespace {

KvRxClass* gClass = nullptr;

using ViewPtr = KvSmartPtr<KvDbViewTableRecord>;

constexpr uint16_t kReadForOtherDatabase = 0x1;
constexpr uint16_t kHighlighted = 0x2;
// The film frame of the lens length (millimetres) from which the field angles follow.
constexpr double kFrameWidth = 35.0;
constexpr double kFrameHeight = 24.0;
constexpr int32_t kRegenExtents = 7;
// The drawing passes that leave the camera to its viewport drawing.
constexpr int32_t kRegenStandardFirst = 2;
constexpr int32_t kRegenStandardLast = 4;
// What a camera asks of the traits beyond the entity's: no thickness, no shadows.
constexpr uint32_t kCameraTraitFlags = 0x800 | 0x1000;
constexpr uint32_t kNoShadows = 3;

const KvChar kCopyOf[] = u"Copy of ";
const KvChar kNumberedCopyStart[] = u"Copy (";
const KvChar kNumberedCopyEnd[] = u") of ";

ViewPtr openView(KvDbObjectId id, KvDb::OpenMode mode, bool openErased = false) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode, openErased) != eOk || !object) return ViewPtr();
  return ViewPtr::fromObject(object.get());
}

}  // namespace

class KvDbCameraImpl : public KvDbEntityImpl {
 public:
  static KvDbCameraImpl* of(const KvDbCamera* camera) {
    return static_cast<KvDbCameraImpl*>(KvDbEntityImpl::of(camera));
  }

  // The linked record opened in the mode, else the pending one; a camera given without a
  // database id gets a new pending record when it has none.
  ViewPtr viewRecord(const KvDbCamera* camera, KvDb::OpenMode mode) {
    if (!viewId.isNull()) return openView(viewId, mode);
    if (camera && !id_.isNull()) return pendingView;
    if (!pendingView && camera) pendingView = KvDbViewTableRecord::createInstance();
    return pendingView;
  }

  void updateFromView() {
    const ViewPtr view = viewRecord(nullptr, KvDb::openForReading);
    if (!view) return;
    // The point seen at the view centre, which the record's own target misses by its centre
    // offset.
    const KvSmartPtr<KvDbAbstractViewportData> data = KvDbAbstractViewportData::query(view.get());
    target = data ? data->fetchViewTarget(view.get()) : view->fetchTarget();
    position = target + view->fetchViewDirection();
    lensLength = view->fetchLensLength();
    horizontalFieldAngle = 2.0 * std::atan(kFrameWidth / (2.0 * lensLength));
    verticalFieldAngle = 2.0 * std::atan(kFrameHeight / (2.0 * lensLength));
    viewTwist = view->fetchViewTwist();
    isPlottable = view->fetchCameraPlottable();
    frontClipOn = view->fetchFrontClipping();
    frontClipDistance = view->fetchFrontClipDistance();
    backClipOn = view->fetchBackClipping();
    backClipDistance = view->fetchBackClipDistance();
  }

  void setViewId(KvDbCamera* camera, KvDbObjectId id) {
    if (viewId == id) return;
    viewId = id;
    pendingView = nullptr;
    if (id.isNull()) return;
    const ViewPtr view = openView(id, KvDb::openForWriting);
    if (view && view->fetchCameraId() != camera->id()) view->putCameraId(camera->id());
  }

  // After a reference read: a view that has no live camera takes this one; a view that belongs
  // to another camera is copied, and the copy joins the table when this camera is closed.
  void checkViewLink() {
    if (viewId.isNull()) return;
    KvDbObjectPtr object;
    if (viewId.openCore(object, KvDb::openForWriting) != eOk || !object) return;
    const ViewPtr view = ViewPtr::queryFrom(object.get());
    if (!view) return;
    const KvDbObjectId own = id_;
    const KvDbObjectId current = view->fetchCameraId();
    if (current == own) return;
    if (!current.canLoad()) {
      view->putCameraId(own);
      pendingView = nullptr;
    } else if (!pendingView) {
      const ViewPtr copy = KvDbViewTableRecord::createInstance();
      copy->assignFrom(view.get());
      copy->putCameraId(KvDbObjectId());
      pendingView = copy;
    }
  }

  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // The view link as the filer's kind wants it (see KvDbCamera::writeDwgFields).
  void writeDwgData(const KvDbCamera* camera, KvDbDwgFiler& filer);
  KvResult readDwgData(KvDbCamera* camera, KvDbDwgFiler& filer);
  // Adds the record (not in a database) to the table under a name the table does not hold.
  // The wire-frame camera in the viewport, of a fixed size on screen, and what it sees while it
  // is highlighted or not yet in a database.
  static void drawGlyph(const KvDbCamera* camera, KvGiViewportDraw* draw);
  static void drawGlyphSegment(KvGiViewportDraw* draw, const KvGeMatrix3d& transform,
                               bool identity, const KvGePoint3d& from, const KvGePoint3d& to);
  static double fieldExtentAt(double distance, double angle) {
    return 2.0 * distance * std::tan(angle / 2.0);
  }
  static KvDbObjectId addViewWithUniqueName(KvDbSymbolTable* viewTable,
                                            KvDbViewTableRecord* record);

  KvDbObjectId viewId;
  ViewPtr pendingView;
  uint16_t cameraFlags = 0;
  // Set while the camera erases itself for a save, so its close does not take the view along.
  bool erasedForSave = false;
  KvGePoint3d position;
  KvGePoint3d target;
  double lensLength = 50.0;
  double horizontalFieldAngle = 40.0;
  double verticalFieldAngle = 30.0;
  double viewTwist = 0.0;
  bool isPlottable = true;
  bool frontClipOn = false;
  double frontClipDistance = 0.0;
  bool backClipOn = false;
  double backClipDistance = 0.0;
};

// Files older than the class cannot hold a camera: it leaves the drawing, without taking its view
// along. Deliberately not the unconditional erase of every down-save (kept only for a camera read
// through a wblock clone): 2004 to 2013 files hold the class, and erasing there would lose the
// camera and leave its view pointing at an erased object.
void KvDbCameraImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  uint16_t classVersion = 0;
  if (gClass) classVersion = gClass->classVersion();
  if (int32_t(version) >= int32_t(classVersion)) {
    KvDbEntityImpl::downgradeForSave(self, format, version);
    return;
  }
  const KvDbObjectId link = viewId;
  viewId = KvDbObjectId();
  erasedForSave = true;
  try {
    self->setErased(true);
  } catch (...) {
    viewId = link;
    throw;
  }
  viewId = link;
}

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbCamera::staticClass() { return gClass; }

void KvDbCamera::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbCamera");
  d.parent = KvDbEntity::staticClass();
  d.constructor = &KvDbCamera::pseudoConstructor;
  d.dwgVersion = 25;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0xC3;
  d.dxfClassName = KvString(u"CAMERA");
  d.applicationName = KvString(u"ACCAMERA");
  d.customFlags = 387;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbCamera::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbCamera::dynamicClass() const { return gClass; }

KvRxObject* KvDbCamera::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbCamera::pseudoConstructor() { return KvRxObjectPtr(new KvDbCamera(), kvAdopt); }

KvSmartPtr<KvDbCamera> KvDbCamera::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbCamera::KvDbCamera() : KvDbEntity(new KvDbCameraImpl()) {}

KvDbCamera::~KvDbCamera() = default;

// --- accessors ----------------------------------------------------------------------------------

KvDbObjectId KvDbCamera::fetchViewId() const {
  requireOpenForRead();
  return KvDbCameraImpl::of(this)->viewId;
}

void KvDbCamera::putViewId(KvDbObjectId viewId) {
  requireOpenForWrite();
  KvDbCameraImpl::of(this)->setViewId(this, viewId);
}

#define KV_CAMERA_VALUE(NAME, TYPE, FIELD)     \
  TYPE KvDbCamera::fetch##NAME() const {       \
    requireOpenForRead();                      \
    return KvDbCameraImpl::of(this)->FIELD;    \
  }
KV_CAMERA_VALUE(Position, KvGePoint3d, position)
KV_CAMERA_VALUE(Target, KvGePoint3d, target)
KV_CAMERA_VALUE(LensLength, double, lensLength)
KV_CAMERA_VALUE(HorizontalFieldAngle, double, horizontalFieldAngle)
KV_CAMERA_VALUE(VerticalFieldAngle, double, verticalFieldAngle)
KV_CAMERA_VALUE(ViewTwist, double, viewTwist)
KV_CAMERA_VALUE(Plottable, bool, isPlottable)
KV_CAMERA_VALUE(FrontClipOn, bool, frontClipOn)
KV_CAMERA_VALUE(FrontClipDistance, double, frontClipDistance)
KV_CAMERA_VALUE(BackClipOn, bool, backClipOn)
KV_CAMERA_VALUE(BackClipDistance, double, backClipDistance)
KV_CAMERA_VALUE(CameraFlags, uint16_t, cameraFlags)
#undef KV_CAMERA_VALUE

void KvDbCamera::updateFromView() {
  requireOpenForRead();
  KvDbCameraImpl::of(this)->updateFromView();
}

// --- drawing ------------------------------------------------------------------------------------

KvResult KvDbCamera::geometricExtents(KvGeExtents3d&) const {
  requireOpenForRead();
  return eInvalidExtents;
}

uint32_t KvDbCamera::onApplyTraits(KvGiDrawableTraits* traits) const {
  const uint32_t flags = KvDbEntity::onApplyTraits(traits);
  if (KvGiSubEntityTraits* sub = dynamic_cast<KvGiSubEntityTraits*>(traits)) {
    sub->assignThickness(0.0);
    sub->assignShadowFlags(kNoShadows);
  }
  return flags | kCameraTraitFlags;
}

bool KvDbCamera::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  const int32_t kind = worldDraw->regenKind();
  if (kind >= kRegenStandardFirst && kind <= kRegenStandardLast) return false;
  if (kind == kRegenExtents) {
    worldDraw->traits().assignLineWeight(0);
    const KvGePoint3d at = KvDbCameraImpl::of(this)->position;
    const KvGePoint3d points[2] = {at, at};
    worldDraw->worldGeometry().emitPolyline(2, points, nullptr, -1);
  }
  return true;
}

// --- the glyph ---------------------------------------------------------------------------------

namespace {

// Lens barrel, body, viewfinder and button, in units of the glyph size along right, up and the
// view direction.
struct GlyphSegment {
  double from[3];
  double to[3];
};
constexpr GlyphSegment kGlyphSegments[] = {
    {{0, 1, 0}, {0, 1, 1}},           {{-1, 0, 0}, {-1, 0, 1}},
    {{0, -1, 0}, {0, -1, 1}},         {{1, 0, 0}, {1, 0, 1}},
    {{-1.5, 1.3, 0}, {2.7, 1.3, 0}},  {{2.7, 1.3, 0}, {2.7, -1.3, 0}},
    {{2.7, -1.3, 0}, {-1.5, -1.3, 0}}, {{-1.5, -1.3, 0}, {-1.5, 1.3, 0}},
    {{-1.5, 1.3, -1.4}, {2.7, 1.3, -1.4}},   {{2.7, 1.3, -1.4}, {2.7, -1.3, -1.4}},
    {{2.7, -1.3, -1.4}, {-1.5, -1.3, -1.4}}, {{-1.5, -1.3, -1.4}, {-1.5, 1.3, -1.4}},
    {{-1.5, 1.3, -1.4}, {-1.5, 1.3, 0}},     {{2.7, 1.3, -1.4}, {2.7, 1.3, 0}},
    {{2.7, -1.3, -1.4}, {2.7, -1.3, 0}},     {{-1.5, -1.3, -1.4}, {-1.5, -1.3, 0}},
    {{-0.7, 1.8, 0}, {0.7, 1.8, 0}},         {{0.7, 1.8, 0}, {0.7, 1.8, -1.4}},
    {{0.7, 1.8, -1.4}, {-0.7, 1.8, -1.4}},   {{-0.7, 1.8, -1.4}, {-0.7, 1.8, 0}},
    {{-0.7, 1.8, 0}, {-0.7, 1.3, 0}},        {{0.7, 1.8, 0}, {0.7, 1.3, 0}},
    {{0.7, 1.8, -1.4}, {0.7, 1.3, -1.4}},    {{-0.7, 1.8, -1.4}, {-0.7, 1.3, -1.4}},
    {{-0.7, 1.3, -1.4}, {-0.7, 1.3, 0}},     {{0.7, 1.3, -1.4}, {0.7, 1.3, 0}},
    {{1.7, 1.4, -0.4}, {2.2, 1.4, -0.4}},    {{2.2, 1.4, -0.4}, {2.2, 1.3, -0.4}},
    {{2.2, 1.3, -0.4}, {1.7, 1.3, -0.4}},    {{1.7, 1.3, -0.4}, {1.7, 1.4, -0.4}},
    {{1.7, 1.4, -1.0}, {2.2, 1.4, -1.0}},    {{2.2, 1.4, -1.0}, {2.2, 1.3, -1.0}},
    {{2.2, 1.3, -1.0}, {1.7, 1.3, -1.0}},    {{1.7, 1.3, -1.0}, {1.7, 1.4, -1.0}},
    {{1.7, 1.4, -1.0}, {1.7, 1.4, -0.4}},    {{2.2, 1.4, -1.0}, {2.2, 1.4, -0.4}},
    {{2.2, 1.3, -1.0}, {2.2, 1.3, -0.4}},    {{1.7, 1.3, -1.0}, {1.7, 1.3, -0.4}},
};

constexpr double kGlyphZero = 1e-10;
constexpr uint32_t kDefaultGlyphSize = 50;

KvCmEntityColor rgb(uint8_t r, uint8_t g, uint8_t b) {
  KvCmEntityColor c;
  c.assignRgb(r, g, b);
  return c;
}

}  // namespace

void KvDbCameraImpl::drawGlyphSegment(KvGiViewportDraw* draw, const KvGeMatrix3d& transform,
                                      bool identity, const KvGePoint3d& from,
                                      const KvGePoint3d& to) {
  KvGePoint3d points[2] = {from, to};
  if (!identity) {
    points[0].applyMatrix(transform);
    points[1].applyMatrix(transform);
  }
  draw->viewportGeometry().emitPolyline(2, points, nullptr, -1);
}

void KvDbCameraImpl::drawGlyph(const KvDbCamera* camera, KvGiViewportDraw* draw) {
  const KvDbCameraImpl* c = of(camera);
  KvGiViewport& viewport = draw->viewportInfo();
  KvGePoint2d pixels;
  viewport.pixelsPerUnit(c->position, pixels, true);
  if (std::fabs(pixels.x) <= kGlyphZero || std::fabs(pixels.y) <= kGlyphZero) return;
  const KvGiContext* context = draw->drawContext();
  const auto s = uint32_t(context ? context->glyphSizeSetting(1) : int32_t(kDefaultGlyphSize));
  const uint32_t n = (s * 15u) / 100u + 3u;
  const double m = double(n) / ((pixels.x + pixels.y) / 2.0);

  KvGeVector3d d = c->target - c->position;
  KvGe::ErrorCondition status = KvGe::kOk;
  d.normalizeChecked(kvgeDefaultTolerance, status);
  if (status != KvGe::kOk) return;
  KvGeVector3d u = KvGeMatrix3d::transformVector(KvGeMatrix3d::ocsToWcsMatrix(d), KvGeVector3d::kYAxis);
  u.turnBy(c->viewTwist, d);
  const KvGeVector3d r = d.cross(u);

  KvCmEntityColor body = rgb(51, 102, 255), clip = rgb(51, 102, 255), frustum = rgb(255, 102, 102);
  if (const KvGiContextualColors* colours = viewport.contextualColors()) {
    // Entries 12, 13 and 14 are the camera's body, frustum and clip colours.
    body = colours->colorAt(12);
    frustum = colours->colorAt(13);
    clip = colours->colorAt(14);
  }
  KvGiSubEntityTraits& traits = draw->traits();
  traits.assignTrueColor(body);
  traits.assignFillType(2);

  KvGiViewportGeometry& geometry = draw->viewportGeometry();
  const KvGeMatrix3d identity;
  geometry.emitCircle(c->position, m, d);
  geometry.emitCircle(c->position + d * m, m, d);
  const auto local = [&](const double (&p)[3]) {
    return c->position + r * (m * p[0]) + u * (m * p[1]) + d * (m * p[2]);
  };
  for (const GlyphSegment& segment : kGlyphSegments)
    drawGlyphSegment(draw, identity, true, local(segment.from), local(segment.to));

  if (!(c->cameraFlags & kHighlighted) && camera->isStored()) return;

  const double distance = (c->target - c->position).length();
  double nearD = 0, farD = distance, front = 0, back = 0;
  if (c->frontClipOn) {
    const double f = distance - c->frontClipDistance;
    if (f < -kGlyphZero) {
      front = 0;
    } else if (f > distance + kGlyphZero) {
      front = f;
      nearD = distance;
      farD = f;
    } else {
      front = f;
      nearD = f;
    }
  }
  if (c->backClipOn) {
    const double b = distance - c->backClipDistance;
    if (b < nearD - kGlyphZero) {
      back = nearD;
    } else {
      if (farD > distance + kGlyphZero) nearD = farD;
      back = b;
      farD = b;
    }
  }
  traits.assignTrueColor(frustum);
  drawGlyphSegment(draw, identity, true, c->position,
                   c->position + d * std::max(distance, farD));
  const auto corner = [&](double at, double sx, double sy) {
    const double w = fieldExtentAt(at, c->horizontalFieldAngle) / 2.0;
    const double h = fieldExtentAt(at, c->verticalFieldAngle) / 2.0;
    return c->position + d * at + r * (sx * w) + u * (sy * h);
  };
  constexpr double kCorners[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  const auto rectangle = [&](double at) {
    for (int i = 0; i < 4; ++i)
      drawGlyphSegment(draw, identity, true, corner(at, kCorners[i][0], kCorners[i][1]),
                       corner(at, kCorners[i + 1][0], kCorners[i + 1][1]));
  };
  rectangle(distance);
  if (std::fabs(nearD - farD) > kGlyphZero)
    for (int i = 0; i < 4; ++i)
      drawGlyphSegment(draw, identity, true, corner(nearD, kCorners[i][0], kCorners[i][1]),
                       corner(farD, kCorners[i][0], kCorners[i][1]));
  if (c->frontClipOn && std::fabs(front) > kGlyphZero) {
    traits.assignTrueColor(clip);
    rectangle(front);
  }
  if (c->backClipOn && std::fabs(back) > kGlyphZero &&
      !(c->frontClipOn && std::fabs(back - front) <= kGlyphZero)) {
    traits.assignTrueColor(clip);
    rectangle(back);
  }
}

void KvDbCamera::highlight(bool on) { highlightDefault(nullptr, on); }

void KvDbCamera::highlightDefault(const KvDbFullSubentPath* path, bool highlight) const {
  requireOpenForRead();
  uint16_t& flags = KvDbCameraImpl::of(this)->cameraFlags;
  flags = highlight ? uint16_t(flags | kHighlighted) : uint16_t(flags & ~kHighlighted);
  // The glyph shows the view only while highlighted, so the graphics are stale either way.
  recordGraphicsModified(true);
  KvDbEntity::highlightDefault(path, highlight);
}

KvResult KvDbCamera::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbCameraImpl* impl = KvDbCameraImpl::of(this);
  if (!impl->viewId.objectErased() || impl->pendingView) {
    const ViewPtr view = impl->viewRecord(this, KvDb::openForWriting);
    if (!view) return eInvalidView;
    const KvSmartPtr<KvDbAbstractViewportData> data = KvDbAbstractViewportData::query(view.get());
    if (!data) return eInvalidView;
    KvGePoint3d target = data->fetchViewTarget(view.get());
    KvGeVector3d direction = data->fetchViewDirection(view.get());
    KvGeVector3d up = data->fetchViewUpVector(view.get());
    target.applyMatrix(matrix);
    direction.applyMatrix(matrix);
    up.applyMatrix(matrix);
    data->putView(view.get(), target, direction, up, data->fetchFieldWidth(view.get()),
                  data->fetchFieldHeight(view.get()), data->fetchPerspective(view.get()),
                  data->fetchViewOffset(view.get()));
    // A view in the database brings its camera up to date when it is closed; a pending one
    // never closes.
    if (impl->pendingView) impl->updateFromView();
  }
  transformXData(matrix);
  return eOk;
}

void KvDbCamera::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  if (!viewportDraw) return;
  const KvGiContext* context = viewportDraw->drawContext();
  KvDbDatabase* database = context ? context->database() : nullptr;
  const KvDbCameraImpl* impl = KvDbCameraImpl::of(this);
  if (!impl->isPlottable && context && context->isPlotOutput()) return;
  if (database && database->fetchCAMERADISPLAY() == 0) return;
  // Seen from its own eye the camera is no glyph.
  if (viewportDraw->viewportInfo().cameraLocation().isEqualTo(impl->position)) return;
  KvDbCameraImpl::drawGlyph(this, viewportDraw);
}

// --- closing and erasing ------------------------------------------------------------------------

void KvDbCamera::beforeClose() {
  KvDbEntity::beforeClose();
  KvDbCameraImpl* impl = KvDbCameraImpl::of(this);
  KvDbDatabase* database = impl->database_;
  if (!impl->id_.isNull() && impl->pendingView && database) {
    const KvDbObjectPtr table = database->viewTableId().openOrThrow(KvDb::openForWriting);
    const ViewPtr view = ViewPtr::fromObject(impl->pendingView.get());
    impl->viewId = KvDbCameraImpl::addViewWithUniqueName(
        KvDbSymbolTable::cast(table.get()).get(), view.get());
    view->putCameraId(impl->id_);
    impl->pendingView = nullptr;
  }
  if (std::exchange(impl->erasedForSave, false)) return;
  if (!database || database->isLoading() || !testState0x20000Or0x80() || isBeingUndone() ||
      !eraseStateChangedSinceOpen() || !isMarkedErased() || database->isConverting())
    return;
  if (impl->viewId.isNull() || impl->viewId.objectErased()) return;
  KvDbObjectPtr view;
  if (impl->viewId.openCore(view, KvDb::openForWriting) == eOk && view) view->setErased(true);
}

KvResult KvDbCamera::eraseHook(bool erasing) {
  if (erasing) KvDbCameraImpl::of(this)->cameraFlags &= uint16_t(~kHighlighted);
  return KvDbEntity::eraseHook(erasing);
}

// --- filing -------------------------------------------------------------------------------------

void KvDbCameraImpl::writeDwgData(const KvDbCamera* camera, KvDbDwgFiler& filer) {
  switch (filer.filerKind()) {
    case KvDb::kFileFiler:
    case KvDb::kIdTranslationFiler:
    case KvDb::kDeepCloneFiler:
    case KvDb::kOtherDatabaseCopyFiler:
      filer.writeHardPointerRef(viewId);
      break;
    case KvDb::kCopyFiler: {
      const ViewPtr view = viewRecord(camera, KvDb::openForReading);
      filer.writeBool(view != nullptr);
      if (view) view->writeDwgFields(filer);
      break;
    }
    default:
      break;
  }
}

KvResult KvDbCameraImpl::readDwgData(KvDbCamera* camera, KvDbDwgFiler& filer) {
  switch (filer.filerKind()) {
    case KvDb::kOtherDatabaseCopyFiler:
      cameraFlags |= kReadForOtherDatabase;
      [[fallthrough]];
    case KvDb::kFileFiler:
    case KvDb::kIdTranslationFiler:
    case KvDb::kDeepCloneFiler:
      filer.readSoftPointerRef(viewId);
      checkViewLink();
      break;
    case KvDb::kCopyFiler: {
      if (!filer.readBool()) break;
      ViewPtr view = viewRecord(camera, KvDb::openForWriting);
      // A resident camera without a view still finds the view's fields in the stream: they are
      // read into a record that is then dropped.
      if (!view) view = KvDbViewTableRecord::createInstance();
      view->readDwgFields(filer);
      if (pendingView) updateFromView();
      break;
    }
    default:
      break;
  }
  return eOk;
}

void KvDbCamera::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  KvDbCameraImpl::of(this)->writeDwgData(this, filer);
}

// The entity's fields raise KvError when they do not read, so the link is read only after a
// sound entity record.
void KvDbCamera::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbCameraImpl::of(this)->readDwgData(this, filer);
}

void KvDbCamera::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
}

KvResult KvDbCamera::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  return KvDbEntity::readDxfFields(filer);
}

// --- unique view names --------------------------------------------------------------------------

namespace {

// The number n of a name "Copy (n) of <name>"; -1 when the name has another form. An empty or
// non-numeric number reads as 0.
int64_t copyNumber(const KvString& candidate, const KvString& name) {
  const KvString start(kNumberedCopyStart);
  const KvString end = KvString(kNumberedCopyEnd) + name;
  const int32_t length = candidate.length();
  if (length < start.length() + end.length()) return -1;
  if (candidate.firstChars(start.length()) != start) return -1;
  if (candidate.substring(length - end.length()) != end) return -1;
  const KvString digits =
      candidate.substring(start.length()).firstChars(length - end.length() - start.length());
  int64_t n = 0;
  for (int32_t i = 0; i < digits.length(); ++i) {
    const KvChar c = digits[i];
    if (c < u'0' || c > u'9') return 0;
    // A number too long to count cannot name a copy this walk has to avoid.
    if (n > (int64_t(1) << 40)) return 0;
    n = n * 10 + (c - u'0');
  }
  return n;
}

KvString numberedCopy(int64_t n, const KvString& name) {
  return KvString(kNumberedCopyStart) + KvString(std::to_string(n).c_str(), kvCodePageUtf8) +
         KvString(kNumberedCopyEnd) + name;
}

}  // namespace

KvDbObjectId kvdbAddViewWithUniqueName(KvDbSymbolTable* viewTable, KvDbViewTableRecord* record) {
  return KvDbCameraImpl::addViewWithUniqueName(viewTable, record);
}

KvDbObjectId KvDbCameraImpl::addViewWithUniqueName(KvDbSymbolTable* viewTable,
                                                   KvDbViewTableRecord* record) {
  const KvString name = record->fetchName();
  if (!viewTable->containsName(name)) return viewTable->addRecord(record);
  const KvString copy = KvString(kCopyOf) + name;
  if (!viewTable->containsName(copy)) {
    record->putName(copy);
    return viewTable->addRecord(record);
  }
  int64_t largest = 1;
  for (KvSmartPtr<KvDbSymbolTableIterator> it = viewTable->newIterator(true, true); !it->done();
       it->step(true, true)) {
    const KvDbObjectPtr other = it->recordId().openOrThrow();
    const KvSmartPtr<KvDbSymbolTableRecord> r = KvDbSymbolTableRecord::cast(other.get());
    largest = std::max(largest, copyNumber(r->fetchName(), name));
  }
  // The largest number names a copy already; the next free number above it does not collide
  // with the case-blind lookup of the table either.
  int64_t n = largest + 1;
  while (viewTable->containsName(numberedCopy(n, name)))
    ++n;
  record->putName(numberedCopy(n, name));
  return viewTable->addRecord(record);
}
