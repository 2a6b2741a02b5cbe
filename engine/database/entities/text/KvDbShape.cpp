#include "KvDbShape.h"

#include <cmath>
#include <numbers>

#include "KvAuditInfo.h"
#include "KvDb2dEntityImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbEntityImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbShapeFileFonts.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbValidateNormal.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvGiTextStyle.h"
#include "KvResultMessages.h"

namespace {

constexpr double kMirrorSlack = 1e-10;

// Message numbers of the host's table.
constexpr int32_t kMsgCannotResolveName = 751;
constexpr int32_t kMsgStyleNotSet = 752;
constexpr int32_t kMsgNumberNotSet = 753;
constexpr int32_t kMsgNameNeedsFile = 754;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgRemoved = 565;

class KvDbShapeImpl : public KvDbEntityImpl, public KvDb2dEntityImpl {
 public:
  double thickness() const override { return thickness_; }
  void putThickness(double t) override { thickness_ = t; }
  void audit(KvDbObject* self, KvAuditInfo& info) override;

  KvGePoint3d position_;
  double size_ = 1.0;
  double rotation_ = 0.0;
  double widthFactor_ = 1.0;
  double oblique_ = 0.0;
  uint16_t number_ = 0;
  KvDbObjectId style_;
  // Derived from style and number on demand; mutable because fetching fills it.
  mutable KvString name_;
};

KvDbShapeImpl* shapeOf(const KvDbShape* shape) {
  return static_cast<KvDbShapeImpl*>(KvDbEntityImpl::of(shape));
}

KvDbDatabase* databaseOf(const KvDbShapeImpl* impl, const KvDbFiler* filer) {
  if (impl->database_) return impl->database_;
  return filer ? filer->database() : nullptr;
}

void warnHost(KvDbDatabase* database, const KvString& text) {
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
    host->reportWarningText(text);
}

// The text style records of the database in table order.
template <class Visit>
void forEachTextStyle(KvDbDatabase* database, Visit visit) {
  if (!database || database->textStyleTableId().isNull()) return;
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::query(database->textStyleTableId().open().get());
  if (!table) return;
  for (const KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done();
       it->step()) {
    if (visit(it->recordId())) return;
  }
}

KvString nameByNumber(KvDbObjectId style, uint16_t number) {
  KvString name;
  if (!style.isNull() && number != 0) kvdbShapeNameByIndex(name, style, number);
  return name;
}

double angleInTurn(double angle) {
  angle = std::fmod(angle, 2.0 * std::numbers::pi);
  return angle < 0.0 ? angle + 2.0 * std::numbers::pi : angle;
}

void KvDbShapeImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  if (self->isMarkedErased()) return;
  if (!style_.isNull() && number_ != 0) return;
  const bool fixing = info.isFixing();
  auto report = [&](int32_t message) {
    info.addErrorsFound(1);
    info.printError(self, KvString(kvrxMessageText(message)), KvString(kvrxMessageText(kMsgInvalid)),
                    KvString(kvrxMessageText(kMsgRemoved)));
    if (fixing) info.addErrorsFixed(1);
  };
  if (style_.isNull()) report(kMsgStyleNotSet);
  if (number_ == 0) report(kMsgNumberNotSet);
  if (fixing) self->setErased(true);
}

}  // namespace

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbShape, KvDbBuiltinType::kShape, KvDbEntity)

KvDbShape::KvDbShape() : KvDbEntity(new KvDbShapeImpl()) {}

KvGePoint3d KvDbShape::fetchPosition() const {
  requireOpenForRead();
  return shapeOf(this)->position_;
}

void KvDbShape::putPosition(const KvGePoint3d& position) {
  requireOpenForWrite();
  shapeOf(this)->position_ = position;
}

KvGePoint3d KvDbShape::fetchPositionWcs() const {
  requireOpenForRead();
  return kvdbOcsToWcs(shapeOf(this)->position_, shapeOf(this)->normal_);
}

KvGeMatrix3d KvDbShape::fetchEcsMatrix() const {
  requireOpenForRead();
  return KvGeMatrix3d::ocsToWcsMatrix(shapeOf(this)->normal_);
}

double KvDbShape::fetchSize() const {
  requireOpenForRead();
  return shapeOf(this)->size_;
}

void KvDbShape::putSize(double size) {
  requireOpenForWrite();
  shapeOf(this)->size_ = size;
}

double KvDbShape::fetchRotation() const {
  requireOpenForRead();
  return shapeOf(this)->rotation_;
}

void KvDbShape::putRotation(double rotation) {
  requireOpenForWrite();
  shapeOf(this)->rotation_ = rotation;
}

double KvDbShape::fetchWidthFactor() const {
  requireOpenForRead();
  return shapeOf(this)->widthFactor_;
}

void KvDbShape::putWidthFactor(double widthFactor) {
  requireOpenForWrite();
  shapeOf(this)->widthFactor_ = widthFactor;
}

double KvDbShape::fetchOblique() const {
  requireOpenForRead();
  return shapeOf(this)->oblique_;
}

void KvDbShape::putOblique(double oblique) {
  requireOpenForWrite();
  shapeOf(this)->oblique_ = oblique;
}

double KvDbShape::fetchThickness() const {
  requireOpenForRead();
  return shapeOf(this)->thickness_;
}

void KvDbShape::putThickness(double thickness) {
  requireOpenForWrite();
  shapeOf(this)->thickness_ = thickness;
}

KvGeVector3d KvDbShape::fetchNormal() const {
  requireOpenForRead();
  return shapeOf(this)->normal_;
}

void KvDbShape::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  shapeOf(this)->setNormalChecked(normal);
}

KvDbObjectId KvDbShape::fetchStyleId() const {
  requireOpenForRead();
  return shapeOf(this)->style_;
}

void KvDbShape::putStyleId(KvDbObjectId style) {
  requireOpenForWrite();
  shapeOf(this)->style_ = style;
  shapeOf(this)->name_.clear();
}

uint16_t KvDbShape::fetchShapeNumber() const {
  requireOpenForRead();
  return shapeOf(this)->number_;
}

void KvDbShape::putShapeNumber(uint16_t number) {
  requireOpenForWrite();
  shapeOf(this)->number_ = number;
  shapeOf(this)->name_.clear();
}

KvString KvDbShape::fetchName() const {
  requireOpenForRead();
  const KvDbShapeImpl* impl = shapeOf(this);
  if (impl->name_.isEmpty()) impl->name_ = nameByNumber(impl->style_, impl->number_);
  return impl->name_;
}

KvResult KvDbShape::putName(const KvString& name) {
  requireOpenForWrite();
  KvDbShapeImpl* impl = shapeOf(this);
  impl->number_ = 0;
  impl->name_ = name;
  if (!impl->style_.isNull()) impl->number_ = kvdbShapeIndexByName(impl->style_, name);
  if (impl->number_ == 0) {
    forEachTextStyle(impl->database_, [&](KvDbObjectId style) {
      const uint16_t number = kvdbShapeIndexByName(style, name);
      if (number == 0) return false;
      impl->style_ = style;
      impl->number_ = number;
      const KvString canonical = nameByNumber(style, number);
      if (!canonical.isEmpty()) impl->name_ = canonical;
      return true;
    });
  }
  return impl->number_ != 0 ? eOk : eRecordNotInTable;
}

KvResult KvDbShape::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbShapeImpl* impl = shapeOf(this);
  const KvGeMatrix3d toWorld = KvGeMatrix3d::ocsToWcsMatrix(impl->normal_);
  const KvResult planar = impl->transformPlanarPart(matrix);
  if (planar != eOk) return planar;
  KvGeMatrix3d n = KvGeMatrix3d::wcsToOcsMatrix(impl->normal_);
  n.multiplyRight(matrix);
  n.multiplyRight(toWorld);
  KvGeVector3d u(std::cos(impl->rotation_), std::sin(impl->rotation_), 0.0);
  const double vAngle = impl->rotation_ - impl->oblique_ + std::numbers::pi / 2.0;
  KvGeVector3d v(std::cos(vAngle), std::sin(vAngle), 0.0);
  const bool mirrored = impl->widthFactor_ < -kMirrorSlack;
  u *= std::fabs(impl->widthFactor_) * impl->size_;
  v *= impl->size_;
  u.applyMatrix(n);
  v.applyMatrix(n);
  impl->position_.applyMatrix(n);
  impl->rotation_ = angleInTurn(std::atan2(u.y, u.x));
  const double fromY = angleInTurn(std::atan2(v.y, v.x) - std::numbers::pi / 2.0);
  double oblique = impl->rotation_ - fromY;
  // The same slant, told as the angle nearest zero.
  if (oblique > std::numbers::pi) oblique -= 2.0 * std::numbers::pi;
  if (oblique <= -std::numbers::pi) oblique += 2.0 * std::numbers::pi;
  impl->oblique_ = oblique;
  impl->size_ = v.length();
  if (impl->size_ > 0.0) {
    impl->widthFactor_ = u.length() / impl->size_;
    if (mirrored) impl->widthFactor_ = -impl->widthFactor_;
  }
  transformXData(matrix);
  return eOk;
}

void KvDbShape::writeDxf(KvDbDxfFiler& filer) const {
  const KvString name = fetchName();
  if (!name.isEmpty() || filer.filerKind() == KvDb::kBagFiler) {
    KvDbEntity::writeDxf(filer);
    return;
  }
  const KvDbShapeImpl* impl = shapeOf(this);
  KvString fileName;
  bool styleOpens = false;
  if (!impl->style_.isNull()) {
    if (const KvSmartPtr<KvDbTextStyleTableRecord> style =
            KvDbTextStyleTableRecord::query(impl->style_.open().get())) {
      styleOpens = true;
      fileName = style->fetchFileName();
    }
  }
  const KvString reason = styleOpens ? kvrxFormatMessage(kMsgNameNeedsFile, fileName.c_str())
                                     : KvString(kvrxMessageText(kMsgStyleNotSet));
  KvDbDatabase* database = databaseOf(impl, &filer);
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
    host->reportLeftOut(KvString(u"SHAPE"), 1,
                        KvString(u"SHAPE ") + impl->id_.handleText() +
                            KvString(u" is left out: ") + reason);
}

void KvDbShape::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDbShapeImpl* impl = shapeOf(this);
  filer.writePoint3d(impl->position_);
  filer.writeDouble(impl->size_);
  filer.writeDouble(impl->rotation_);
  filer.writeDouble(impl->widthFactor_);
  filer.writeDouble(impl->oblique_);
  filer.writeDouble(impl->thickness_);
  filer.writeInt16(int16_t(impl->number_));
  kvdbDwgWriteNormal(filer, impl->normal_);
  filer.writeHardPointerRef(impl->style_);
}

void KvDbShape::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbShapeImpl* impl = shapeOf(this);
  impl->position_ = filer.readPoint3d();
  impl->size_ = filer.readDouble();
  impl->rotation_ = filer.readDouble();
  impl->widthFactor_ = filer.readDouble();
  impl->oblique_ = filer.readDouble();
  impl->thickness_ = filer.readDouble();
  impl->number_ = uint16_t(filer.readInt16());
  impl->normal_ = kvdbValidateNormal(kvdbDwgReadNormal(filer), filer.auditInfo(), impl->id_);
  filer.readSoftPointerRef(impl->style_);
  impl->name_.clear();
}

void KvDbShape::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  const KvDbShapeImpl* impl = shapeOf(this);
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  filer.writeSubclassMarker(KvString(u"AcDbShape"));
  if (bag || impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  filer.writePoint3d(10, impl->position_);
  filer.writeDouble(40, impl->size_);
  const KvString name = fetchName();
  if (!name.isEmpty())
    filer.writeString(2, name);
  else
    filer.writeInt16(70, int16_t(impl->number_));
  if (bag || impl->rotation_ != 0.0) filer.writeAngle(50, impl->rotation_);
  if (bag || impl->widthFactor_ != 1.0) filer.writeDouble(41, impl->widthFactor_);
  if (bag || impl->oblique_ != 0.0) filer.writeAngle(51, impl->oblique_);
  if (bag || !kvdbIsDefaultNormal(impl->normal_)) filer.writeVector3d(210, impl->normal_, 16);
}

KvResult KvDbShape::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbShape"))) return eOk;
  KvDbShapeImpl* impl = shapeOf(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 2: {
        KvString name;
        filer.readString(name);
        if (putName(name) != eOk && !filer.auditInfo())
          warnHost(impl->database_, kvrxFormatMessage(kMsgCannotResolveName, name.c_str()));
        break;
      }
      case 10:
        filer.readPoint3d(impl->position_);
        break;
      case 39:
        impl->thickness_ = filer.readDouble();
        break;
      case 40:
        impl->size_ = filer.readDouble();
        break;
      case 41:
        impl->widthFactor_ = filer.readDouble();
        break;
      case 50:
        impl->rotation_ = filer.readAngle();
        break;
      case 51:
        impl->oblique_ = filer.readAngle();
        break;
      case 70:
        putShapeNumber(uint16_t(filer.readInt16()));
        forEachTextStyle(impl->database_, [&](KvDbObjectId style) {
          impl->name_ = nameByNumber(style, impl->number_);
          return !impl->name_.isEmpty();
        });
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal_ = kvdbValidateNormalOf(normal, filer, impl->id_);
        break;
      }
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  return eOk;
}

void KvDbShape::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbShapeImpl* impl = shapeOf(this);
  const bool withZ = filer.dwgVersion() > KvDb::kDwgAC1004;
  if (impl->thickness_ != 0.0) filer.writeDouble(39, impl->thickness_);
  if (withZ) {
    filer.writePoint3d(10, impl->position_);
  } else {
    // The oldest files take a 2D point; the elevation keeps its height.
    if (impl->position_.z != 0.0) filer.writeDouble(38, impl->position_.z);
    filer.writePoint2d(10, KvGePoint2d(impl->position_.x, impl->position_.y));
  }
  filer.writeDouble(40, impl->size_);
  filer.writeString(2, fetchName());
  if (impl->rotation_ != 0.0) filer.writeAngle(50, impl->rotation_);
  if (impl->widthFactor_ != 1.0) filer.writeDouble(41, impl->widthFactor_);
  if (impl->oblique_ != 0.0) filer.writeAngle(51, impl->oblique_);
  if (withZ && !kvdbIsDefaultNormal(impl->normal_)) filer.writeVector3d(210, impl->normal_, 16);
}

KvResult KvDbShape::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbShapeImpl* impl = shapeOf(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  KvDbR12PointGroups groups;
  groups.points[0] = impl->position_;
  KvString name;
  bool named = false;
  KvString styleName;
  KvString styleFile;
  int32_t number = -1;
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    if (groups.take(filer, code)) continue;
    switch (code) {
      case 2:
        filer.readString(name);
        named = true;
        break;
      case 7:
        filer.readString(styleName);
        break;
      case 3:
        filer.readString(styleFile);
        break;
      case 70:
        number = uint16_t(filer.readInt16());
        break;
      case 39:
        impl->thickness_ = filer.readDouble();
        break;
      case 40:
        impl->size_ = filer.readDouble();
        break;
      case 41:
        impl->widthFactor_ = filer.readDouble();
        break;
      case 50:
        impl->rotation_ = filer.readAngle();
        break;
      case 51:
        impl->oblique_ = filer.readAngle();
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  impl->normal_ = groups.normalOr(impl->normal_, filer, impl->id_);
  if (groups.elevationApplies() && !groups.hasZ[0]) groups.points[0].z = groups.elevation;
  impl->position_ = groups.points[0];
  if (!styleName.isEmpty() && impl->database_ && !impl->database_->textStyleTableId().isNull()) {
    if (const KvSmartPtr<KvDbSymbolTable> table =
            KvDbSymbolTable::query(impl->database_->textStyleTableId().open().get()))
      impl->style_ = table->fetchRecordId(styleName);
  }
  // A nameless shape-file style is known by its file.
  if (impl->style_.isNull() && !styleFile.isEmpty()) {
    forEachTextStyle(impl->database_, [&](KvDbObjectId style) {
      const KvSmartPtr<KvDbTextStyleTableRecord> record =
          KvDbTextStyleTableRecord::query(style.open().get());
      if (!record || !record->isShapeFile() ||
          record->fetchFileName().compareIgnoringCase(styleFile.c_str()) != 0)
        return false;
      impl->style_ = style;
      return true;
    });
  }
  if (named && !name.isEmpty()) putName(name);
  // A number and style handed over stand when the name gives none: the shape file may be
  // missing here and found where the drawing goes next.
  if (number > 0 && impl->number_ == 0) {
    impl->number_ = uint16_t(number);
    if (name.isEmpty()) impl->name_.clear();
  }
  return eOk;
}

bool KvDbShape::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  const KvDbShapeImpl* impl = shapeOf(this);
  if (impl->style_.isNull()) return true;
  KvDbObjectPtr object;
  if (impl->style_.openCore(object, KvDb::openForReading) != eOk || !object) return true;
  const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::query(object.get());
  if (!record)
    throw KvError_NotThatKindOfClass(object->dynamicClass(),
                                     KvDbTextStyleTableRecord::staticClass());
  KvGiTextStyle style;
  KvDbTextStyleTableRecord::fillGiTextStyle(record.get(), style);
  if (!style.isShapeFile() || impl->number_ == 0) return true;
  style.assignMirroredX(impl->widthFactor_ < -kMirrorSlack);
  style.assignMirroredY(false);
  style.assignTextHeight(impl->size_);
  style.assignWidthFactor(std::fabs(impl->widthFactor_));
  style.assignSlantAngle(impl->oblique_);
  KvGeMatrix3d m = KvGeMatrix3d::translationMatrix(
      kvdbOcsToWcs(impl->position_, impl->normal_).asVector());
  m.multiplyRight(KvGeMatrix3d::ocsToWcsMatrix(impl->normal_));
  m.multiplyRight(KvGeMatrix3d::rotationMatrix(impl->rotation_, KvGeVector3d(0, 0, 1)));
  KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
  geometry.pushTransformMatrix(m);
  const KvChar code = KvChar(impl->number_);
  geometry.emitText(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), &code, 1,
                    true, &style);
  geometry.popTransform();
  return true;
}
