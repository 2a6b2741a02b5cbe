#include "KvDbGeoPositionMarker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "KvCmEntityColor.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbEntityImpl.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbLine.h"
#include "KvDbMTextImpl.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeTolerance.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kClassName[] = u"AcDbGeoPositionMarker";
constexpr int32_t kStandardDisplay = 2;
constexpr double kZeroRadius = 1e-10;
// Set on the traits while the pin draws.
constexpr uint32_t kPinDrawFlag = 0x200000;
constexpr uint32_t kMarkerTraitsFlag = 0x100;

class KvDbGeoPositionMarkerImpl : public KvDbEntityImpl {
 public:
  // Release 12 and older know no marker: its pieces take its place.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbEntityImpl::downgradeForSave(self, format, version);
    if (version > KvDb::kDwgAC1009) return;
    KvResult result = eOk;
    kvdbExplodeToBlockForSave(&result, static_cast<KvDbEntity*>(self), version, true);
  }

  double radius = 6.0;
  KvGePoint3d position;
  double landingGap = 0.1;
  KvString notes;
  KvSmartPtr<KvDbMText> note;
  bool frameText = false;
  int32_t alignment = 0;
};

KvDbGeoPositionMarkerImpl* implOf(const KvDbGeoPositionMarker* marker) {
  return static_cast<KvDbGeoPositionMarkerImpl*>(KvDbEntityImpl::of(marker));
}

// Sets the note's attachment to the marker's alignment for as long as it lives.
class AttachmentScope {
 public:
  AttachmentScope(KvDbMText* note, int32_t alignment) : note_(note) {
    if (!note_) return;
    saved_ = note_->fetchAttachment();
    if (saved_ != alignment + 1) note_->putAttachment(alignment + 1);
  }
  ~AttachmentScope() {
    if (note_ && note_->fetchAttachment() != saved_) note_->putAttachment(saved_);
  }
  AttachmentScope(const AttachmentScope&) = delete;
  AttachmentScope& operator=(const AttachmentScope&) = delete;

 private:
  KvDbMText* note_;
  int32_t saved_ = 0;
};

// The note is filed with the marker's common properties, whenever it last took them.
void syncNote(const KvDbGeoPositionMarker* marker, KvDbMText* note, KvDbDatabase* database) {
  KvDbMTextImpl* text = KvDbMTextImpl::of(note);
  if (!text->database_) text->database_ = database;
  if (text->database_ == database && database) note->copyPropertiesFrom(marker);
}

// The note's box enlarged by the gap, as a closed loop of five points, and the leader from the
// circle to the midpoint of the box's side nearest the position.
struct NoteOutline {
  std::array<KvGePoint3d, 5> loop;
  std::array<KvGePoint3d, 2> leader;
};

NoteOutline noteOutline(const KvDbMText& note, const KvGePoint3d& position, double radius,
                        const KvGeVector3d& normal, double gap) {
  KvGeVector3d xAxis = note.fetchDirection();
  xAxis.makeUnit();
  KvGeVector3d zAxis = note.fetchNormal();
  zAxis.makeUnit();
  KvGeVector3d yAxis = zAxis.cross(xAxis);
  yAxis.makeUnit();
  const double width = note.fetchActualWidth();
  const double height = note.fetchActualHeight();
  const int32_t attachment = std::clamp(note.fetchAttachment(), 1, 9);
  const int32_t column = (attachment - 1) % 3;
  const int32_t row = (attachment - 1) / 3;
  const double left = -0.5 * column * width;
  const double top = 0.5 * row * height;
  const KvGePoint3d origin = note.fetchLocation();
  const auto at = [&](double x, double y) { return origin + xAxis * x + yAxis * y; };
  // Bottom left, bottom right, top left, top right; the loop swaps the last two and closes.
  const std::array<KvGePoint3d, 4> corners = {
      at(left - gap, top - height - gap), at(left + width + gap, top - height - gap),
      at(left - gap, top + gap), at(left + width + gap, top + gap)};
  NoteOutline outline;
  outline.loop = {corners[0], corners[1], corners[3], corners[2], corners[0]};
  double nearest = std::numeric_limits<double>::max();
  KvGePoint3d middle = corners[0];
  for (int i = 0; i < 4; ++i) {
    const KvGePoint3d m = outline.loop[size_t(i)] +
                          (outline.loop[size_t(i) + 1] - outline.loop[size_t(i)]) * 0.5;
    const double distance = m.distanceTo(position);
    if (distance <= nearest) {
      nearest = distance;
      middle = m;
    }
  }
  KvGeVector3d toMiddle = middle - position;
  toMiddle -= normal * toMiddle.dotProduct(normal);
  if (toMiddle.isNotLongerThan(kvgeDefaultTolerance.equalPoint))
    toMiddle = normal.anyPerpendicular();
  toMiddle.makeUnit();
  outline.leader = {position + toMiddle * radius, middle};
  return outline;
}

// The needle's and the head's vertices, in the pin's own units (made once per process).
const std::array<KvGePoint3d, 22>& needleVertices() {
  static const std::array<KvGePoint3d, 22> vertices = [] {
    std::array<KvGePoint3d, 22> v;
    for (int i = 0; i <= 10; ++i) {
      const double a = i * 36.0 * std::numbers::pi / 180.0;
      v[size_t(2 * i)] = KvGePoint3d(0.05 * std::cos(a), 0.05 * std::sin(a), 0.0);
      v[size_t(2 * i + 1)] = KvGePoint3d(0.05 * std::cos(a), 0.05 * std::sin(a), 0.75);
    }
    return v;
  }();
  return vertices;
}

const std::array<KvGePoint3d, 169>& headVertices() {
  static const std::array<KvGePoint3d, 169> vertices = [] {
    std::array<KvGePoint3d, 169> v;
    for (int i = 0; i <= 12; ++i) {
      const double p = i * 15.0 * std::numbers::pi / 180.0;
      for (int j = 0; j <= 12; ++j) {
        const double t = j * 30.0 * std::numbers::pi / 180.0;
        v[size_t(13 * i + j)] =
            KvGePoint3d(0.25 * std::sin(p) * std::cos(t), 0.25 * std::sin(p) * std::sin(t),
                        0.25 * std::cos(p) + 0.75);
      }
    }
    return v;
  }();
  return vertices;
}

KvSmartPtr<KvDbLine> newLine(const KvGePoint3d& from, const KvGePoint3d& to) {
  KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(from);
  line->putEndPoint(to);
  return line;
}

}  // namespace

KvRxClass* KvDbGeoPositionMarker::staticClass() { return gClass; }

void KvDbGeoPositionMarker::registerClass() {
  kvdbRegisterEntitiesClass(gClass, kClassName, KvDbEntity::staticClass(), &KvDbGeoPositionMarker::pseudoConstructor);
}

void KvDbGeoPositionMarker::unregisterClass() { kvrxUnregisterClassFrom(gClass); }
KvRxClass* KvDbGeoPositionMarker::dynamicClass() const { return gClass; }

KvRxObject* KvDbGeoPositionMarker::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbGeoPositionMarker::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbGeoPositionMarker(), kvAdopt);
}

KvSmartPtr<KvDbGeoPositionMarker> KvDbGeoPositionMarker::createInstance() {
  return KvSmartPtr<KvDbGeoPositionMarker>(new KvDbGeoPositionMarker(), kvAdopt);
}

KvDbGeoPositionMarker::KvDbGeoPositionMarker() : KvDbEntity(new KvDbGeoPositionMarkerImpl()) {}
KvDbGeoPositionMarker::~KvDbGeoPositionMarker() = default;

KvGePoint3d KvDbGeoPositionMarker::position() const {
  requireOpenForRead();
  return implOf(this)->position;
}
void KvDbGeoPositionMarker::setPosition(const KvGePoint3d& position) {
  requireOpenForWrite();
  implOf(this)->position = position;
}
double KvDbGeoPositionMarker::radius() const {
  requireOpenForRead();
  return implOf(this)->radius;
}
void KvDbGeoPositionMarker::setRadius(double radius) {
  requireOpenForWrite();
  implOf(this)->radius = radius;
}
double KvDbGeoPositionMarker::landingGap() const {
  requireOpenForRead();
  return implOf(this)->landingGap;
}
void KvDbGeoPositionMarker::setLandingGap(double gap) {
  requireOpenForWrite();
  implOf(this)->landingGap = gap;
}
KvString KvDbGeoPositionMarker::notes() const {
  requireOpenForRead();
  return implOf(this)->notes;
}
void KvDbGeoPositionMarker::setNotes(const KvString& notes) {
  requireOpenForWrite();
  implOf(this)->notes = notes;
}
bool KvDbGeoPositionMarker::enableFrameText() const {
  requireOpenForRead();
  return implOf(this)->frameText;
}
void KvDbGeoPositionMarker::setEnableFrameText(bool on) {
  requireOpenForWrite();
  implOf(this)->frameText = on;
}
int32_t KvDbGeoPositionMarker::textAlignmentType() const {
  requireOpenForRead();
  return implOf(this)->alignment;
}
void KvDbGeoPositionMarker::setTextAlignmentType(int32_t alignment) {
  requireOpenForWrite();
  implOf(this)->alignment = alignment;
}
KvSmartPtr<KvDbMText> KvDbGeoPositionMarker::mtext() const {
  requireOpenForRead();
  return implOf(this)->note;
}
void KvDbGeoPositionMarker::setMText(KvDbMText* text) {
  requireOpenForWrite();
  implOf(this)->note = KvSmartPtr<KvDbMText>(text);
}

KvGeVector3d KvDbGeoPositionMarker::normal() const {
  requireOpenForRead();
  const KvDbMText* note = implOf(this)->note.get();
  return note ? note->fetchNormal() : KvGeVector3d::kZAxis;
}

KvGeMatrix3d KvDbGeoPositionMarker::planeMatrix() const {
  const KvGeVector3d n = normal();
  if (n.equalsComponentwise(KvGeVector3d::kZAxis, kvgeDefaultTolerance.equalVector))
    return KvGeMatrix3d();
  KvGeVector3d axis = KvGeVector3d::kXAxis;
  if (!n.equalsComponentwise(-KvGeVector3d::kZAxis, kvgeDefaultTolerance.equalVector)) {
    axis = KvGeVector3d::kZAxis.cross(n);
    axis.makeUnit();
  }
  return KvGeMatrix3d::rotationMatrix(KvGeVector3d::kZAxis.angleBetween(n), axis,
                                      implOf(this)->position);
}

KvResult KvDbGeoPositionMarker::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult base = KvDbEntity::databaseDefaultsHook(database, subEntities);
  if (base != eOk) return base;
  KvDbDatabase* from = database ? database : owningDatabase();
  if (!from) throw KvError(eNoDatabase);
  requireOpenForWrite();
  const double size = from->databaseImpl()->header_.vars.GEOMARKPOSITIONSIZE;
  KvDbGeoPositionMarkerImpl* d = implOf(this);
  if (size > 0.0) d->radius = size;
  d->landingGap = size * 0.5;
  return eOk;
}

KvResult KvDbGeoPositionMarker::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbGeoPositionMarkerImpl* d = implOf(this);
  // The note first: a note that refuses leaves the whole marker as it was.
  if (d->note) {
    const KvResult noted = d->note->transformEntity(matrix);
    if (noted != eOk) return noted;
  }
  const double scale = matrix.largestAxisScale();
  d->position = matrix * d->position;
  d->radius *= scale;
  d->landingGap *= scale;
  transformXData(matrix);
  return eOk;
}

KvResult KvDbGeoPositionMarker::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  const KvDbGeoPositionMarkerImpl* d = implOf(this);
  KvGeExtents3d box = KvGeExtents3d::kInvalid;
  if (d->note) {
    const KvResult noted = d->note->geometricExtents(box);
    if (noted != eOk) return noted;
  }
  const KvGeVector3d corner(d->radius, d->radius, 0.0);
  box.include(d->position - corner);
  box.include(d->position + corner);
  extents = box;
  return eOk;
}

KvResult KvDbGeoPositionMarker::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  const KvDbGeoPositionMarkerImpl* d = implOf(this);
  const KvGeVector3d n = normal();
  if (std::fabs(d->radius) <= kZeroRadius || n.isNotLongerThan(kvgeDefaultTolerance.equalVector))
    return eNotApplicable;
  const auto keep = [&](const KvSmartPtr<KvDbEntity>& piece) {
    piece->copyPropertiesFrom(this);
    pieces.pushBack(KvDbObjectPtr(piece.get()));
  };
  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  circle->putCenter(d->position);
  circle->putRadius(std::fabs(d->radius));
  circle->putNormal(n);
  keep(KvSmartPtr<KvDbEntity>(circle.get()));
  const KvGeMatrix3d plane = planeMatrix();
  const KvGePoint3d& p = d->position;
  const double r = d->radius;
  keep(KvSmartPtr<KvDbEntity>(newLine(plane * KvGePoint3d(p.x, p.y + r, p.z),
                                      plane * KvGePoint3d(p.x, p.y - r, p.z)).get()));
  keep(KvSmartPtr<KvDbEntity>(newLine(plane * KvGePoint3d(p.x + r, p.y, p.z),
                                      plane * KvGePoint3d(p.x - r, p.y, p.z)).get()));
  if (!d->note) return eOk;
  AttachmentScope attached(d->note.get(), d->alignment);
  const NoteOutline outline = noteOutline(*d->note, p, std::fabs(r), n, d->landingGap);
  keep(KvSmartPtr<KvDbEntity>(newLine(outline.leader[0], outline.leader[1]).get()));
  KvSmartPtr<KvDbEntity> text;
  const KvResult copied = d->note->copyTransformedBy(KvGeMatrix3d(), text);
  if (copied != eOk) return copied;
  if (text) keep(text);
  if (d->frameText)
    for (size_t i = 0; i < 4; ++i)
      keep(KvSmartPtr<KvDbEntity>(newLine(outline.loop[i], outline.loop[i + 1]).get()));
  return eOk;
}

void KvDbGeoPositionMarker::beforeClose() {
  KvDbGeoPositionMarkerImpl* d = implOf(this);
  KvDbDatabase* database = d->database_;
  const KvDbObjectId id = d->id_;
  const bool onFile = !id.isNull() && id.stub() && id.stub()->hasFlag(KvDbStubFlags::kLoadable);
  if (d->note && !(database && database->isLoading()) && !onFile && !isMarkedErased() &&
      isChanged())
    d->note->copyPropertiesFrom(this);
  KvDbEntity::beforeClose();
}

uint32_t KvDbGeoPositionMarker::onApplyTraits(KvGiDrawableTraits* traits) const {
  return KvDbEntity::onApplyTraits(traits) | kMarkerTraitsFlag;
}

bool KvDbGeoPositionMarker::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  const KvDbGeoPositionMarkerImpl* d = implOf(this);
  const KvGeVector3d n = normal();
  if (std::fabs(d->radius) <= kZeroRadius || n.isNotLongerThan(kvgeDefaultTolerance.equalVector))
    return true;
  KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
  worldDraw->traits().assignFillType(2);
  geometry.emitCircle(d->position, d->radius, n);
  const KvGeMatrix3d plane = planeMatrix();
  const KvGePoint3d& p = d->position;
  const double r = d->radius;
  const KvGePoint3d vertical[2] = {plane * KvGePoint3d(p.x, p.y + r, p.z),
                                   plane * KvGePoint3d(p.x, p.y - r, p.z)};
  const KvGePoint3d horizontal[2] = {plane * KvGePoint3d(p.x + r, p.y, p.z),
                                     plane * KvGePoint3d(p.x - r, p.y, p.z)};
  geometry.emitPolyline(2, vertical, nullptr, -1);
  geometry.emitPolyline(2, horizontal, nullptr, -1);
  if (d->note) {
    AttachmentScope attached(d->note.get(), d->alignment);
    const NoteOutline outline = noteOutline(*d->note, p, r, n, d->landingGap);
    geometry.emitPolyline(2, outline.leader.data(), nullptr, -1);
    geometry.drawNested(d->note.get());
    if (d->frameText) geometry.emitPolyline(5, outline.loop.data(), nullptr, -1);
  }
  return worldDraw->regenKind() == kStandardDisplay;
}

void KvDbGeoPositionMarker::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  const KvDbGeoPositionMarkerImpl* d = implOf(this);
  const KvGiContext* context = viewportDraw->drawContext();
  if (!context || !d->database_ || context->database() != d->database_) return;
  KvGiSubEntityTraits& traits = viewportDraw->traits();
  const uint32_t flags = traits.getDrawFlags();
  if ((flags & kPinDrawFlag) == 0) traits.assignDrawFlags(flags | kPinDrawFlag);
  KvGePoint2d lowerLeft, upperRight;
  viewportDraw->viewportInfo().viewportDcCorners(lowerLeft, upperRight);
  const double size =
      std::min(std::fabs(upperRight.x - lowerLeft.x), std::fabs(upperRight.y - lowerLeft.y));
  KvGiViewportGeometry& geometry = viewportDraw->viewportGeometry();
  geometry.pushTransformMatrix(planeMatrix() *
                               KvGeMatrix3d::translationMatrix(d->position - KvGePoint3d::kOrigin) *
                               KvGeMatrix3d::uniformScaleMatrix(size / 25.0));
  KvCmEntityColor color;
  color.assignRgb(200, 200, 200);
  traits.assignTrueColor(color);
  traits.assignFillType(1);
  geometry.emitMesh(11, 2, needleVertices().data(), nullptr, nullptr, nullptr);
  color.assignRgb(255, 255, 0);
  traits.assignTrueColor(color);
  geometry.emitMesh(13, 13, headVertices().data(), nullptr, nullptr, nullptr);
  geometry.popTransform();
  traits.assignDrawFlags(flags);
}

void KvDbGeoPositionMarker::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbGeoPositionMarkerImpl* d = implOf(this);
  filer.writeInt32(0);
  filer.writePoint3d(d->position);
  filer.writeDouble(d->radius);
  filer.writeString(d->notes);
  filer.writeDouble(d->landingGap);
  filer.writeBool(d->frameText);
  filer.writeUInt8(0);
  filer.writeBool(d->note != nullptr);
  if (!d->note) return;
  syncNote(this, d->note.get(), d->database_);
  AttachmentScope attached(d->note.get(), d->alignment);
  d->note->writeDwgFields(filer);
}

void KvDbGeoPositionMarker::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbGeoPositionMarkerImpl* d = implOf(this);
  filer.readInt32();
  d->position = filer.readPoint3d();
  d->radius = filer.readDouble();
  d->notes = filer.readString();
  d->landingGap = filer.readDouble();
  d->frameText = filer.readBool();
  filer.readUInt8();
  if (!filer.readBool()) {
    d->note = nullptr;
    return;
  }
  KvSmartPtr<KvDbMText> note = KvDbMText::createInstance();
  KvDbMTextImpl::of(note.get())->database_ = filer.database() ? filer.database() : d->database_;
  note->readDwgFields(filer);
  d->alignment = note->fetchAttachment() - 1;
  d->note = note;
}

void KvDbGeoPositionMarker::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbGeoPositionMarkerImpl* d = implOf(this);
  filer.writeSubclassMarker(KvString(kClassName));
  filer.writeInt32(90, 0);
  filer.writePoint3d(10, d->position);
  filer.writeDouble(40, d->radius);
  filer.writeString(1, d->notes);
  filer.writeDouble(40, d->landingGap);
  filer.writeBool(290, d->frameText);
  filer.writeUInt8(280, 0);
  filer.writeBool(290, d->note != nullptr);
  if (!d->note) return;
  syncNote(this, d->note.get(), d->database_);
  AttachmentScope attached(d->note.get(), d->alignment);
  filer.writeEmbeddedObjectStart();
  d->note->writeDxfMTextGroups(filer, true);
}

KvResult KvDbGeoPositionMarker::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kClassName))) return eMakeMeProxy;
  KvDbGeoPositionMarkerImpl* d = implOf(this);
  // Each item in its place: the first other group makes the record a proxy.
  const auto next = [&filer](int code) {
    if (filer.atSubclassDataEnd()) return false;
    if (filer.nextGroupCode() == code) return true;
    filer.pushBackItem();
    return false;
  };
  if (!next(90)) return eMakeMeProxy;
  filer.readInt32();
  if (!next(10)) return eMakeMeProxy;
  filer.readPoint3d(d->position);
  if (!next(40)) return eMakeMeProxy;
  d->radius = filer.readDouble();
  if (!next(1)) return eMakeMeProxy;
  filer.readString(d->notes);
  if (!next(40)) return eMakeMeProxy;
  d->landingGap = filer.readDouble();
  if (!next(290)) return eMakeMeProxy;
  d->frameText = filer.readBool();
  if (!next(280)) return eMakeMeProxy;
  filer.readUInt8();
  if (!next(290)) return eMakeMeProxy;
  if (!filer.readBool()) {
    d->note = nullptr;
    return eOk;
  }
  if (!filer.atEmbeddedObjectStart()) return eMakeMeProxy;
  KvSmartPtr<KvDbMText> note = KvDbMText::createInstance();
  KvDbMTextImpl::of(note.get())->database_ = filer.database() ? filer.database() : d->database_;
  if (d->database_) note->applyDatabaseDefaults(d->database_);
  const KvResult read = note->readDxfMTextGroups(filer, true);
  if (read != eOk) return read;
  d->alignment = note->fetchAttachment() - 1;
  d->note = note;
  return eOk;
}
