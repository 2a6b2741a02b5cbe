#include "KvDbFcf.h"

#include <cmath>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimStyleTableRecordImpl.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbFcfImpl.h"
#include "KvDbFcfLayout.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbIdMapping.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbValidateNormal.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvMTextContentsCodePage.h"
#include "KvThreadRegistry.h"

namespace {

// Files before Release 2007 hold narrow text.
constexpr int32_t kUnicodeFrom = KvDb::kDwgAC1021;

// A direction that gives the frame no x axis in its plane (zero, not finite or along the normal)
// is replaced by a perpendicular of the normal: drawing and extents need the axis.
KvGeVector3d usableDirection(const KvGeVector3d& direction, const KvGeVector3d& normal) {
  const bool finite =
      std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z);
  if (finite) {
    const KvGeVector3d inPlane = direction - normal * direction.dotProduct(normal);
    if (inPlane.length() > 1e-10) return direction;
  }
  return normal.anyPerpendicular().unitCopy();
}

const KvChar kSubclass[] = u"AcDbFcf";
// DSTYLE code of the text style override, which the DWG writer reports as a reference.
constexpr int16_t kDimtxstyCode = 340;

const KvDbFcfImpl* frameOf(const KvDbFcf* frame) {
  frame->requireOpenForRead();
  return KvDbFcfImpl::of(frame);
}

KvDbFcfImpl* writableFrameOf(KvDbFcf* frame) {
  frame->requireOpenForWrite();
  return KvDbFcfImpl::of(frame);
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbFcf, KvDbBuiltinType::kFcf, KvDbEntity)

KvDbFcfImpl* KvDbFcfImpl::of(const KvDbFcf* frame) {
  return static_cast<KvDbFcfImpl*>(KvDbEntityImpl::of(frame));
}

KvDbFcfImpl* KvDbFcf::fcfImpl() const { return KvDbFcfImpl::of(this); }

KvDbFcf::KvDbFcf() : KvDbEntity(new KvDbFcfImpl()) {}

namespace {

// The frame's representation at the current annotation scale when it is not the default one
// (whose values are the frame's own); null otherwise. Another class raises.
KvDbFcfObjectContextDataPtr currentRepresentation(const KvDbFcf* frame) {
  const KvDbObjectContextDataPtr data = KvDbFcfImpl::of(frame)->currentContextData();
  if (!data || data->isDefaultRepresentation()) return {};
  const KvDbFcfObjectContextDataPtr typed = KvDbFcfObjectContextData::query(data.get());
  if (!typed)
    throw KvError_NotThatKindOfClass(data->dynamicClass(), KvDbFcfObjectContextData::staticClass());
  return typed;
}

}  // namespace

void KvDbFcf::setText(const KvString& text) {
  KvDbFcfImpl* impl = writableFrameOf(this);
  impl->layoutCache_.clear();
  impl->text_ = text;
}
KvString KvDbFcf::text() const { return frameOf(this)->text_; }

void KvDbFcf::setLocation(const KvGePoint3d& point) {
  KvDbFcfImpl* impl = writableFrameOf(this);
  if (const KvDbFcfObjectContextDataPtr data = currentRepresentation(this)) {
    data->putLocation(point);
    impl->layoutCache_.invalidateScale(KvDbFcfImpl::layoutScaleOf(data.get()));
    return;
  }
  impl->layoutCache_.clear();
  impl->location_ = point;
}

KvGePoint3d KvDbFcf::location() const {
  const KvDbFcfImpl* impl = frameOf(this);
  const KvDbFcfObjectContextDataPtr data = currentRepresentation(this);
  return data ? data->fetchLocation() : impl->location_;
}

void KvDbFcf::setOrientation(const KvGeVector3d& normal, const KvGeVector3d& direction) {
  KvDbFcfImpl* impl = writableFrameOf(this);
  if (const KvDbFcfObjectContextDataPtr data = currentRepresentation(this)) {
    data->putDirection(direction);
    impl->layoutCache_.invalidateScale(KvDbFcfImpl::layoutScaleOf(data.get()));
  } else {
    impl->layoutCache_.clear();
    impl->direction_ = direction;
  }
  // Representations carry no normal.
  impl->normal_ = normal;
}

KvGeVector3d KvDbFcf::normal() const { return frameOf(this)->normal_; }
KvGeVector3d KvDbFcf::direction() const {
  const KvDbFcfImpl* impl = frameOf(this);
  const KvDbFcfObjectContextDataPtr data = currentRepresentation(this);
  return data ? data->fetchDirection() : impl->direction_;
}

void KvDbFcf::setDimensionStyle(KvDbObjectId style) {
  if (style == frameOf(this)->dimStyleId_) return;
  // A frame already in its drawing moves its place among the styles' reactors; a new one takes
  // it when it first closes.
  const KvDbFcfImpl* current = fcfImpl();
  if (!testState0x200() && !current->id_.isNull()) {
    kvdbDimensionFollowStyle(current->id_, current->dimStyleId_, false);
    kvdbDimensionFollowStyle(current->id_, style, true);
  }
  KvDbFcfImpl* impl = writableFrameOf(this);
  impl->layoutCache_.clear();
  // No stamp of the new style is taken here: -1 matches no change counter, so the next layout
  // takes the stamp together with the look it lays out, and the cache cleared above stays clear.
  impl->styleStamp_ = -1;
  impl->dimStyleId_ = style;
}

void KvDbFcf::beforeClose() {
  KvDbFcfImpl* impl = fcfImpl();
  // At its first close in a drawing the frame starts to follow its style, whose changes then
  // reach it through its watcher.
  if (testState0x200() && !impl->id_.isNull() && impl->database_ && !impl->database_->isLoading() &&
      !isUndoRecordingOff()) {
    try {
      kvdbDimensionFollowStyle(impl->id_, impl->dimStyleId_, true);
    } catch (const KvError& error) {
      if (KvDbHostAppServices* host = impl->database_->hostServices())
        host->reportObjectWarning(error.resultCode(), impl->id_);
    }
  }
  KvDbEntity::beforeClose();
  if (isChanged()) impl->layoutCache_.clear();
}

KvDbObjectId KvDbFcf::dimensionStyle() const { return frameOf(this)->dimensionStyleId(); }

KvCmColor KvDbFcf::dimclrt() const {
  return KvDbDimOverrides::dimclrt(frameOf(this)->dimStyleId_, *this);
}

KvResult KvDbFcf::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForRead();
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  KvDbFcfImpl* impl = writableFrameOf(this);
  impl->layoutCache_.clear();
  impl->location_.applyMatrix(matrix);
  impl->direction_.applyMatrix(matrix);
  impl->direction_.makeUnit();
  impl->normal_.applyMatrix(matrix);
  impl->normal_.makeUnit();
  if (matrix.determinant3x3() < 0.0 && impl->database_ && impl->database_->fetchMIRRTEXT())
    impl->normal_ = -impl->normal_;
  const double scale = matrix.largestAxisScale();
  KvDbDimOverrides::setDimgap(*this, scale * KvDbDimOverrides::dimgap(impl->dimStyleId_, *this),
                              true);
  KvDbDimOverrides::setDimtxt(*this, scale * KvDbDimOverrides::dimtxt(impl->dimStyleId_, *this),
                              true);
  // The representations at other annotation scales move with the frame.
  const KvDbObjectContextDataManager* manager = impl->contextDataManager();
  if (const KvDbContextDataSubManager* scales =
          manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr) {
    for (const KvDbContextDataEntry& entry : scales->entries()) {
      if (!entry.data) continue;
      const KvDbFcfObjectContextDataPtr data = KvDbFcfObjectContextData::query(entry.data.get());
      if (!data)
        throw KvError_NotThatKindOfClass(entry.data->dynamicClass(),
                                         KvDbFcfObjectContextData::staticClass());
      data->transformBy(matrix);
    }
  }
  transformXData(matrix);
  return eOk;
}

namespace {

// The id of the record of the name in the table, null when there is none.
KvDbObjectId recordNamed(KvDbObjectId table, const KvString& name) {
  KvDbObjectPtr object;
  if (table.isNull() || name.isEmpty() || table.openCore(object, KvDb::openForReading) != eOk)
    return {};
  const KvSmartPtr<KvDbSymbolTable> symbols = KvSmartPtr<KvDbSymbolTable>::queryFrom(object.get());
  return symbols ? symbols->fetchRecordId(name) : KvDbObjectId();
}

KvString recordName(KvDbObjectId record) {
  KvDbObjectPtr object;
  if (record.isNull() || record.openCore(object, KvDb::openForReading) != eOk) return {};
  const KvSmartPtr<KvDbSymbolTableRecord> r =
      KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(object.get());
  return r ? r->fetchName() : KvString();
}

}  // namespace

KvSmartPtr<KvDbObject> KvDbFcf::copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                                     bool primary) {
  KvSmartPtr<KvDbObject> made = KvDbEntity::copyForOtherDatabase(owner, map, primary);
  if (!made) return made;
  const KvDbFcfPtr copy = KvDbFcf::query(made.get());
  if (!copy) throw KvError_NotThatKindOfClass(made->dynamicClass(), KvDbFcf::staticClass());
  KvDbDatabase* destination = map.destinationDatabase();
  const KvDbObjectId source = fcfImpl()->dimStyleId_;
  const KvString styleName = recordName(source);
  const KvDbObjectId target =
      destination ? recordNamed(destination->dimStyleTableId(), styleName) : KvDbObjectId();
  if (target.isNull()) return made;
  using O = KvDbDimOverrides;
  // The copy holds the frame's overrides: a variable it lacks reads from the style given.
  if (!O::hasDimtxt(*this) && O::dimtxt(source, *this) != O::dimtxt(target, *copy))
    O::setDimtxt(*copy, O::dimtxt(source, *this), false);
  if (!O::hasDimgap(*this) && O::dimgap(source, *this) != O::dimgap(target, *copy))
    O::setDimgap(*copy, O::dimgap(source, *this), false);
  if (!O::hasDimscale(*this) && O::dimscale(source, *this) != O::dimscale(target, *copy))
    O::setDimscale(*copy, O::dimscale(source, *this), false);
  if (!O::hasDimclrd(*this) && !(O::dimclrd(source, *this) == O::dimclrd(target, *copy)))
    O::setDimclrd(*copy, O::dimclrd(source, *this), false);
  if (!O::hasDimclrt(*this) && !(O::dimclrt(source, *this) == O::dimclrt(target, *copy)))
    O::setDimclrt(*copy, O::dimclrt(source, *this), false);
  if (!O::hasDimtxsty(*this)) {
    const KvDbObjectId textStyle = O::dimtxsty(source, *this);
    const KvString textName = recordName(textStyle);
    if (!textName.isEmpty() && recordNamed(destination->textStyleTableId(), textName).isNull())
      O::setDimtxsty(*copy, textStyle, false);
  }
  return made;
}

KvResult KvDbFcf::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult result = KvDbEntity::databaseDefaultsHook(database, subEntities);
  KvDbFcfImpl* impl = fcfImpl();
  if (database && impl->dimStyleId_.isNull()) impl->dimStyleId_ = database->fetchDIMSTYLE();
  return result;
}

// --- filing
// ----------------------------------------------------------------------------------------

void KvDbFcf::writeDwgFields(KvDbDwgFiler& filer) const {
  const KvDbFcfImpl* impl = frameOf(this);
  KvDbEntity::writeDwgFields(filer);
  if (filer.dwgVersion() <= KvDb::kDwgAC1014) {
    filer.writeInt16(0);
    filer.writeDouble(impl->legacyHeight_);
    filer.writeDouble(0.0);
  }
  filer.writePoint3d(impl->location_);
  filer.writeVector3d(impl->direction_);
  kvdbDwgWriteNormal(filer, impl->normal_);
  if (filer.dwgVersion() < kUnicodeFrom && filer.filerKind() == KvDb::kFileFiler)
    filer.writeString(
        impl->textForOldVersions(*this, filer.database() ? filer.database() : impl->database_));
  else
    filer.writeString(impl->text_);
  filer.writeHardPointerRef(impl->dimStyleId_);
  if (!impl->database_) return;
  if (const KvResBufPtr item = KvDbDimOverrides::overrideItem(*this, kDimtxstyCode)) {
    const KvDbObjectId style = item->objectIdValue(impl->database_);
    if (!style.isNull()) filer.addReference(style, KvDb::kHardPointerReference);
  } else if (filer.filerKind() == KvDb::kOtherDatabaseCopyFiler) {
    // A copy into another drawing takes the style's text style along, which the frame's text
    // is laid out in.
    KvDbObjectPtr style;
    if (!impl->dimStyleId_.isNull() &&
        impl->dimStyleId_.openCore(style, KvDb::openForReading) == eOk &&
        KvDbDimStyleTableRecord::query(style.get())) {
      const KvDbObjectId textStyle =
          KvDbDimOverrides::styleValue(impl->dimStyleId_, kDimtxstyCode, impl->database_)
              ? KvDbDimOverrides::dimtxsty(impl->dimStyleId_, *this)
              : KvDbObjectId();
      if (!textStyle.isNull()) filer.addReference(textStyle, KvDb::kHardPointerReference);
    }
  }
}

void KvDbFcf::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbFcfImpl* impl = fcfImpl();
  impl->layoutCache_.clear();
  if (filer.dwgVersion() <= KvDb::kDwgAC1014) {
    filer.readInt16();
    impl->legacyHeight_ = filer.readDouble();
    filer.readDouble();
  }
  impl->location_ = filer.readPoint3d();
  impl->direction_ = filer.readVector3d();
  impl->normal_ = kvdbDwgReadNormal(filer);
  impl->direction_ = usableDirection(impl->direction_, impl->normal_);
  impl->text_ = filer.readString();
  filer.readHardPointerRef(impl->dimStyleId_);
}

void KvDbFcf::writeDxf(KvDbDxfFiler& filer) const {
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) {
    if (KvDbFilerController* controller = filer.controller())
      controller->countLeftOut(KvString(u"TOLERANCE"));
    return;
  }
  KvDbEntity::writeDxf(filer);
}

void KvDbFcf::writeDxfFields(KvDbDxfFiler& filer) const {
  const KvDbFcfImpl* impl = frameOf(this);
  // Files before Release 13 have no frame.
  if (filer.dwgVersion() < KvDb::DwgVersion(17)) return;
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclass));
  filer.writeString(3, impl->dimensionStyleName());
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writePoint3d(10, bag ? location() : impl->location_);
  KvString text = impl->text_;
  if (filer.dwgVersion() < kUnicodeFrom && filer.filerKind() == KvDb::kFileFiler) {
    // As for MText: the narrow text goes to the filer as the characters that encode back to its
    // bytes; where none do, the Unicode text, which the filer escapes without loss.
    KvDbDatabase* database = filer.database() ? filer.database() : impl->database_;
    bool done = false;
    const KvString narrow = impl->textForOldVersions(*this, database, &done);
    if (done && !narrow.isEmpty())
      kvMTextNarrowContentsForDxf(text, narrow, KvCodePage(database->fetchDWGCODEPAGE()));
  }
  filer.writeString(1, text);
  if (bag) {
    filer.writeVector3d(210, impl->normal_);
    filer.writeVector3d(11, direction());
    return;
  }
  filer.writeVector3dIfNotDefault(210, impl->normal_, KvGeVector3d::kZAxis);
  filer.writeVector3dIfNotDefault(11, impl->direction_, KvGeVector3d::kXAxis);
}

KvResult KvDbFcf::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclass))) return eOk;
  KvDbFcfImpl* impl = fcfImpl();
  impl->layoutCache_.clear();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 1:
        filer.readString(impl->text_);
        break;
      case 3:
        impl->assignDimensionStyleByName(filer.readStringValue(), filer.database());
        break;
      case 10: {
        KvGePoint3d location;
        filer.readPoint3d(location);
        // A bag carries the placement at the current scale, which the setter puts in its place.
        if (filer.filerKind() == KvDb::kBagFiler)
          setLocation(location);
        else
          impl->location_ = location;
        break;
      }
      case 11: {
        KvGeVector3d direction;
        filer.readVector3d(direction);
        if (filer.filerKind() == KvDb::kBagFiler)
          setOrientation(impl->normal_, direction);
        else
          impl->direction_ = direction;
        break;
      }
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal_ = kvdbValidateNormal(normal, filer.auditInfo(), impl->id_);
        break;
      }
      default:
        break;
    }
  }
  impl->direction_ = usableDirection(impl->direction_, impl->normal_);
  return eOk;
}

// --- layout, drawing and Release 12 --------------------------------------------------------------

void KvDbFcfImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  DimStyleRef<KvDbEntityImpl>::downgradeForSave(self, format, version);
  if (version > KvDb::kDwgAC1009 || id_.isNull()) return;
  // Replaced by its explode in place during the save's conversion, as this system's other
  // entities without a Release 12 record are, rather than through an answered replacement.
  KvResult result = eOk;
  kvdbExplodeToBlockForSave(&result, static_cast<KvDbEntity*>(self), version, true);
}

KvString KvDbFcfImpl::textForOldVersions(const KvDbFcf& frame, KvDbDatabase* database,
                                         bool* converted) const {
  if (text_.isEmpty() || !database) return text_;
  try {
    KvAnsiString narrow;
    kvMTextContentsToCodePage(narrow, text_, database, KvDbDimOverrides::dimtxsty(dimStyleId_, frame));
    if (converted) *converted = true;
    return KvString(narrow);
  } catch (const KvError&) {
    return text_;
  }
}

void KvDbFcfImpl::applyContextData(KvDbObject* self, KvDbObjectContextData* data) {
  DimStyleRef<KvDbEntityImpl>::applyContextData(self, data);
  const KvDbFcfObjectContextDataPtr representation = KvDbFcfObjectContextData::query(data);
  if (!representation) return;
  location_ = representation->fetchLocation();
  direction_ = usableDirection(representation->fetchDirection(), normal_);
  layoutCache_.clear();
}

double KvDbFcfImpl::layoutScaleOf(const KvDbObjectContextData* data) {
  double factor = 0.0;
  if (!data || data->getScale(factor) != eOk || !(std::fabs(factor) > 1e-10)) return 1.0;
  return 1.0 / factor;
}

std::pair<KvDbFcfObjectContextDataPtr, double> KvDbFcfImpl::contextDataAndScale() const {
  const KvDbObjectContextDataPtr data = const_cast<KvDbFcfImpl*>(this)->currentContextData();
  const KvDbFcfObjectContextDataPtr typed = KvDbFcfObjectContextData::query(data.get());
  return {typed, layoutScaleOf(typed.get())};
}

void KvDbFcfImpl::lockCache(std::optional<KvMutexPoolLock>& lock) const {
  KvDbDatabaseImpl* db = database_ ? database_->databaseImpl() : nullptr;
  if (db && db->mutexPool_ && !id_.isNull() && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(id_.stub(), db->mutexPool_.get());
}

const KvDbFcfLayout& KvDbFcfImpl::cachedLayout(const KvDbFcf& frame, KvGiContext* context,
                                               const KvDbFcfObjectContextData* data,
                                               double scale) const {
  int32_t stamp = 0;
  KvDbObjectPtr style;
  if (!dimStyleId_.isNull() && dimStyleId_.openCore(style, KvDb::openForReading) == eOk &&
      KvDbDimStyleTableRecord::query(style.get()))
    stamp = KvDbDimStyleTableRecordImpl::of(style.get())->changeCount_;
  const LookKey look{KvDbDimOverrides::dimtxt(dimStyleId_, frame),
                     KvDbDimOverrides::dimscale(dimStyleId_, frame),
                     KvDbDimOverrides::dimtxsty(dimStyleId_, frame)};
  std::optional<KvMutexPoolLock> lock;
  lockCache(lock);
  if (stamp != styleStamp_ || !(look == lookKey_)) {
    layoutCache_.clear();
    styleStamp_ = stamp;
    lookKey_ = look;
  }
  KvDbFcfLayout& entry = layoutCache_.entryForScale(scale);
  if (entry.rows.empty()) {
    if (context)
      kvdbLayOutFcf(frame, *context, entry, data, scale);
    else
      kvdbLayOutFcf(frame, entry, data, scale);
  }
  return entry;
}

void KvDbFcf::boundingPoints(KvArray<KvGePoint3d>& points) const {
  requireOpenForRead();
  const KvDbFcfImpl* impl = fcfImpl();
  const auto [data, scale] = impl->contextDataAndScale();
  points.clear();
  for (const KvGePoint3d& p : kvdbFcfBoundingPoints(impl->cachedLayout(*this, nullptr, data.get(), scale)))
    points.pushBack(p);
}

void KvDbFcf::outlinePoints(KvArray<KvGePoint3d>& points) const {
  requireOpenForRead();
  const KvDbFcfImpl* impl = fcfImpl();
  const auto [data, scale] = impl->contextDataAndScale();
  points.clear();
  for (const KvGePoint3d& p : kvdbFcfOutlinePoints(impl->cachedLayout(*this, nullptr, data.get(), scale)))
    points.pushBack(p);
}

KvResult KvDbFcf::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  KvArray<KvGePoint3d> corners;
  boundingPoints(corners);
  extents = KvGeExtents3d();
  for (const KvGePoint3d& p : corners) extents.include(p);
  return corners.isEmpty() || !extents.isValidExtents() ? eNullExtents : eOk;
}

namespace {

// The traits' colour for a frame colour: the frame's own for ByBlock.
void assignFrameColor(KvGiSubEntityTraits& traits, const KvCmColor& color, const KvDbFcf& frame) {
  const KvCmColor use = color.followsBlock() || (color.isIndexed() && color.indexValue() == 0)
                            ? frame.colorValue()
                            : color;
  traits.assignTrueColor(use.entityColor());
}

}  // namespace

// Lays the frame out for the representation at its scale (through the cache) and draws it, or
// reports the outline's box in the extents pass.
void KvDbFcf::layOutAndDraw(KvGiCommonDraw& draw, KvGiGeometry& geometry,
                            KvGiWorldGeometry* world, const KvDbFcfObjectContextData* data,
                            double scale) const {
  // A drawing context answers its database as a KvDbDatabase, so no database of another class
  // can reach this point to be refused.
  const KvDbFcfLayout& layout = fcfImpl()->cachedLayout(*this, draw.drawContext(), data, scale);
  if (layout.rows.empty()) return;
  if (draw.regenKind() == 7) {
    // Only world drawing reports extents.
    if (!world) return;
    KvGeExtents3d box;
    for (const KvGePoint3d& p : kvdbFcfOutlinePoints(layout)) box.include(p);
    const KvGePoint3d corners[2] = {box.minPoint, box.maxPoint};
    world->declareExtents(corners);
    return;
  }
  drawLayout(draw, geometry, layout);
}

bool KvDbFcf::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  // Representations per scale are drawn per viewport; passes that measure or explode take the
  // representation of the current scale, so a Release 12 explode is not left without the frame.
  if (worldDraw->regenKind() < 5 && kvdbIsAnnotativeByContextData(this)) return false;
  const auto [data, scale] = fcfImpl()->contextDataAndScale();
  layOutAndDraw(*worldDraw, worldDraw->worldGeometry(), &worldDraw->worldGeometry(), data.get(),
                scale);
  return true;
}

void KvDbFcf::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  KvDbObjectContextDataPtr found;
  if (!kvdbViewportAnnotationContext(this, viewportDraw, found)) return;
  const KvDbFcfObjectContextDataPtr data = KvDbFcfObjectContextData::query(found.get());
  layOutAndDraw(*viewportDraw, viewportDraw->viewportGeometry(), nullptr, data.get(),
                KvDbFcfImpl::layoutScaleOf(data.get()));
}

void KvDbFcf::drawLayout(KvGiCommonDraw& draw, KvGiGeometry& geometry,
                         const KvDbFcfLayout& layout) const {
  const KvDbFcfImpl* impl = frameOf(this);
  const KvGeVector3d normal = layout.normal.unitCopy();
  const KvGeVector3d direction = layout.direction.unitCopy();
  KvGiSubEntityTraits& traits = draw.traits();
  assignFrameColor(traits, dimclrt(), *this);
  traits.assignLineWeight(-3);
  for (const KvDbFcfTextFragment& f : layout.fragments)
    geometry.emitText(f.position, normal, direction, f.text.wideText(), f.text.charCount(), false,
                      &f.style);
  assignFrameColor(traits, KvDbDimOverrides::dimclrd(impl->dimStyleId_, *this), *this);
  // The lines keep the frame's own linetype, which its traits hold already (the texts before them
  // change no linetype), so none is assigned again here.
  traits.assignLineWeight(-2);
  const KvGeMatrix3d t = kvdbFcfTransform(layout);
  const KvGePoint3d l = layout.location;
  const auto line = [&](double x0, double y0, double x1, double y1) {
    const KvGePoint3d points[2] = {KvGePoint3d(x0, y0, l.z).applyMatrix(t),
                                   KvGePoint3d(x1, y1, l.z).applyMatrix(t)};
    geometry.emitPolyline(2, points, nullptr, -1);
  };
  double e = l.y + layout.halfHeights.front();
  if (layout.fragments.empty()) {
    line(layout.rows.front().front(), e, layout.rows.front().back(), e);
    return;
  }
  for (size_t i = 0; i < layout.rows.size(); ++i) {
    const std::vector<double>& borders = layout.rows[i];
    const double g = e - 2.0 * layout.halfHeights[i];
    for (size_t b = 0; b < borders.size(); ++b) {
      if (b == 0)
        line(borders[b], g, borders[b], e);
      else
        line(borders[b], e, borders[b], g);
    }
    if (borders.size() >= 2) {
      // The merged symbol box spans the first two rows: their shared line stops at it.
      const bool merged = layout.mergedSymbol && i <= 1;
      const double xs = merged && i > 0 ? borders[1] : borders[0];
      const double xb = merged && i + 1 < layout.rows.size() ? borders[1] : borders[0];
      line(xs, e, borders.back(), e);
      line(borders.back(), g, xb, g);
    }
    e = g;
  }
}
