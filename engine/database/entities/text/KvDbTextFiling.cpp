// DWG, DXF and Release 12 DXF fields of single-line text, shared by attributes and attribute
// definitions.
#include <cmath>

#include "KvAnsiString.h"
#include "KvCodePageTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgCompactFields.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbText.h"
#include "KvDbTextImpl.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbValidateNormal.h"
#include "KvError.h"
#include "KvNarrowText.h"
#include "KvRaise.h"

namespace {

// Compared with every record read: a constant string, not one built per record.
const KvStaticString kAcDbTextMarker(u"AcDbText");

constexpr double kZero = 1e-10;

// Bits of the data-flags byte of the compact DWG form: set when the value is left out because
// it holds its default.
namespace Omitted {
constexpr uint8_t kElevation = 0x01;
constexpr uint8_t kAlignment = 0x02;
constexpr uint8_t kOblique = 0x04;
constexpr uint8_t kRotation = 0x08;
constexpr uint8_t kWidthFactor = 0x10;
constexpr uint8_t kGeneration = 0x20;
constexpr uint8_t kHorizontalMode = 0x40;
constexpr uint8_t kVerticalMode = 0x80;
}  // namespace Omitted

double limitedRotation(double angle) {
  return std::fabs(angle) > 1e16 || !std::isfinite(angle) ? 0.0 : angle;
}

bool isZero(double v) { return std::fabs(v) <= kZero; }

}  // namespace

KvString KvDbTextImpl::textForOldVersion() {
  KvDbObjectPtr object;
  const KvDbObjectId id = effectiveStyle(false);
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return text_;
  const KvSmartPtr<KvDbTextStyleTableRecord> style = KvDbTextStyleTableRecord::query(object.get());
  if (!style)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbTextStyleTableRecord::staticClass());
  const KvString bigFont = style->fetchBigFontFileName();
  // Without a big font the stream converts the string to the drawing's code page itself.
  if (bigFont.isEmpty() || !database_) return text_;
  const KvCodePage drawing = KvCodePage(database_->fetchDWGCODEPAGE());
  KvCodePage codePage = kvrxCodePageOfBigFont(bigFont);
  if (codePage == kvCodePageUndefined) codePage = drawing;
  // The bytes of the big font's code page, which a reader takes as the drawing's and a load
  // re-reads in the big font's; what that code page cannot hold travels as "\U+" escapes.
  KvAnsiString narrow;
  kvTextToNarrow(text_.c_str(), text_.length(), codePage, codePage, narrow);
  return KvString(KvAnsiString(narrow.c_str(), narrow.length(), codePage));
}

void KvDbTextImpl::writeDwg(KvDbDwgFiler& filer) {
  const KvDbObjectId style = effectiveStyle(true);
  const bool narrowFile =
      filer.filerKind() == KvDb::kFileFiler && filer.dwgVersion() < KvDb::kDwgAC1021;
  const KvString text = narrowFile ? textForOldVersion() : text_;
  KvDbDwgCompactFields* compact = kvdbCompactPointStream(filer);
  const int16_t generation = int16_t(generation_ & KvDbTextGeneration::kValidBits);
  if (compact) {
    uint8_t flags = 0;
    if (isZero(elevation_)) flags |= Omitted::kElevation;
    if (isZero(alignment_.x) && isZero(alignment_.y)) flags |= Omitted::kAlignment;
    if (isZero(oblique_)) flags |= Omitted::kOblique;
    if (isZero(rotation_)) flags |= Omitted::kRotation;
    if (isZero(widthFactor_ - 1.0)) flags |= Omitted::kWidthFactor;
    if (generation == 0) flags |= Omitted::kGeneration;
    if (horizontalMode_ == 0) flags |= Omitted::kHorizontalMode;
    if (verticalMode_ == 0) flags |= Omitted::kVerticalMode;
    filer.writeUInt8(flags);
    if (!(flags & Omitted::kElevation)) compact->writeRawDouble(elevation_);
    compact->writeRawDouble(position_.x);
    compact->writeRawDouble(position_.y);
    if (!(flags & Omitted::kAlignment)) {
      compact->writeDoubleWithDefault(position_.x, alignment_.x);
      compact->writeDoubleWithDefault(position_.y, alignment_.y);
    }
    filer.writeExtrusion(normal_);
    filer.writeThickness(thickness_);
    if (!(flags & Omitted::kOblique)) compact->writeRawDouble(oblique_);
    if (!(flags & Omitted::kRotation)) compact->writeRawDouble(rotation_);
    compact->writeRawDouble(height_);
    if (!(flags & Omitted::kWidthFactor)) compact->writeRawDouble(widthFactor_);
    filer.writeString(text);
    if (!(flags & Omitted::kGeneration)) filer.writeInt16(generation);
    if (!(flags & Omitted::kHorizontalMode)) filer.writeInt16(horizontalMode_);
    if (!(flags & Omitted::kVerticalMode)) filer.writeInt16(verticalMode_);
  } else {
    filer.writeDouble(elevation_);
    filer.writePoint2d(position_);
    filer.writePoint2d(alignment_);
    filer.writeExtrusion(normal_);
    filer.writeThickness(thickness_);
    filer.writeDouble(oblique_);
    filer.writeDouble(rotation_);
    filer.writeDouble(height_);
    filer.writeDouble(widthFactor_);
    filer.writeString(text);
    filer.writeInt16(generation);
    filer.writeInt16(horizontalMode_);
    filer.writeInt16(verticalMode_);
  }
  filer.writeHardPointerRef(style);
}

void KvDbTextImpl::readDwg(KvDbDwgFiler& filer) {
  KvDbDwgCompactFields* compact = kvdbCompactPointStream(filer);
  if (compact) {
    const uint8_t flags = filer.readUInt8();
    elevation_ = flags & Omitted::kElevation ? 0.0 : compact->readRawDouble();
    position_.x = compact->readRawDouble();
    position_.y = compact->readRawDouble();
    if (!(flags & Omitted::kAlignment)) {
      alignment_.x = compact->readDoubleWithDefault(position_.x);
      alignment_.y = compact->readDoubleWithDefault(position_.y);
    }
    normal_ = kvdbReadValidatedNormal(filer, id_);
    putThickness(filer.readThickness());
    oblique_ = flags & Omitted::kOblique ? 0.0 : compact->readRawDouble();
    rotation_ = flags & Omitted::kRotation ? 0.0 : limitedRotation(compact->readRawDouble());
    height_ = compact->readRawDouble();
    widthFactor_ = flags & Omitted::kWidthFactor ? 1.0 : compact->readRawDouble();
    text_ = filer.readString();
    generation_ = flags & Omitted::kGeneration ? 0 : uint8_t(filer.readInt16());
    horizontalMode_ = flags & Omitted::kHorizontalMode ? 0 : uint8_t(filer.readInt16());
    verticalMode_ = flags & Omitted::kVerticalMode ? 0 : uint8_t(filer.readInt16());
  } else {
    elevation_ = filer.readDouble();
    position_ = filer.readPoint2d();
    alignment_ = filer.readPoint2d();
    normal_ = kvdbReadValidatedNormal(filer, id_);
    putThickness(filer.readThickness());
    oblique_ = filer.readDouble();
    rotation_ = limitedRotation(filer.readDouble());
    height_ = filer.readDouble();
    widthFactor_ = filer.readDouble();
    text_ = filer.readString();
    generation_ = uint8_t(filer.readInt16());
    horizontalMode_ = uint8_t(filer.readInt16());
    verticalMode_ = uint8_t(filer.readInt16());
  }
  KvDbObjectId style;
  try {
    filer.readHardPointerRef(style);
    textStyleId_ = style;
    if (!database_ && !style.isNull()) database_ = style.database();
  } catch (const KvError_InvalidKey&) {
    // A style the file does not hold: the text keeps the style it had.
  }
}

void KvDbTextImpl::writeDxfGroups(KvDbDxfFiler& filer, const KvDbText& self) {
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  // A bag copies the text as it shows at the current scale: that scale's placement and the
  // height it gives; files hold the entity's own values.
  KvDbTextObjectContextDataPtr scaled = bag ? currentTextData() : nullptr;
  if (!redirects(scaled.get())) scaled = nullptr;
  const KvGePoint2d position = scaled ? scaled->fetchPosition() : position_;
  const KvGePoint2d alignment = scaled ? scaled->fetchAlignmentPoint() : alignment_;
  const double rotation = scaled ? scaled->fetchRotation() : rotation_;
  const int16_t horizontalMode = scaled ? scaled->fetchHorizontalMode() : horizontalMode_;
  filer.writeSubclassMarker(KvString(u"AcDbText"));
  filer.writeDoubleIfNotDefault(39, thickness_, 0.0);
  filer.writePoint3d(10, KvGePoint3d(position.x, position.y, elevation_));
  filer.writeDouble(40, bag ? height_ * currentHeightFactor(self) : height_);
  // Characters, not the big font's bytes as in an older DWG: a DXF load does not re-read the
  // string in the big font's code page, so converted bytes would come back as other characters.
  filer.writeString(1, text_);
  if (bag) {
    filer.writeAngle(50, rotation);
    filer.writeDouble(41, widthFactor_);
    filer.writeAngle(51, oblique_);
  } else {
    filer.writeAngleIfNotDefault(50, rotation_, 0.0);
    filer.writeDoubleIfNotDefault(41, widthFactor_, 1.0);
    filer.writeAngleIfNotDefault(51, oblique_, 0.0);
  }
  // A text without a style of its own stands in the first one, as one that names it does.
  const KvDbObjectId style = effectiveStyle(false);
  const bool first = !style.isNull() && [&] {
    const KvDbObjectId saved = textStyleId_;
    textStyleId_ = KvDbObjectId();
    const KvDbObjectId firstStyle = effectiveStyle(false);
    textStyleId_ = saved;
    return firstStyle == style;
  }();
  const KvString name = styleName(style);
  if (!name.isEmpty() && (bag || filer.includesDefaults() || !first)) filer.writeString(7, name);
  const int16_t generation = int16_t(generation_ & KvDbTextGeneration::kValidBits);
  if (bag) {
    filer.writeInt16(71, generation);
    filer.writeInt16(72, horizontalMode);
  } else {
    filer.writeInt16IfNotDefault(71, generation, 0);
    filer.writeInt16IfNotDefault(72, horizontalMode_, 0);
  }
  if (bag || horizontalMode_ != 0 || verticalMode_ != 0)
    filer.writePoint3d(11, KvGePoint3d(alignment.x, alignment.y, elevation_));
  if (bag || filer.includesDefaults() || !kvdbIsDefaultNormal(normal_))
    filer.writeVector3d(210, normal_);
}

KvResult KvDbTextImpl::readDxfGroups(KvDbDxfFiler& filer, KvDbText& self) {
  if (!filer.atSubclassMarker(kAcDbTextMarker)) return eOk;
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  // A bag brings the values of the current scale: a representation other than the default one
  // takes the placement, the entity keeps its own.
  KvDbTextObjectContextDataPtr scaled = bag ? currentTextData() : nullptr;
  if (!redirects(scaled.get())) scaled = nullptr;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 1: {
        KvString text;
        filer.readString(text);
        if (bag)
          self.putTextString(text);
        else
          text_ = text;
        break;
      }
      case 7: {
        KvString name;
        filer.readString(name);
        setStyleByName(filer, self, name);
        break;
      }
      case 10: {
        KvGePoint3d p;
        filer.readPoint3d(p);
        if (scaled)
          scaled->putPosition(KvGePoint2d(p.x, p.y));
        else
          position_ = KvGePoint2d(p.x, p.y);
        elevation_ = p.z;
        break;
      }
      case 11: {
        KvGePoint3d p;
        filer.readPoint3d(p);
        if (scaled)
          scaled->putAlignmentPoint(KvGePoint2d(p.x, p.y));
        else
          alignment_ = KvGePoint2d(p.x, p.y);
        // A bag without representations keeps the position's elevation.
        if (!bag || scaled) elevation_ = p.z;
        break;
      }
      case 39:
        putThickness(filer.readDouble());
        break;
      case 40: {
        const double h = filer.readDouble();
        if (!bag)
          height_ = h;
        else if (h > 0.0)
          height_ = h / currentHeightFactor(self);
        break;
      }
      case 41:
        widthFactor_ = filer.readDouble();
        break;
      case 50:
        if (scaled)
          scaled->putRotation(filer.readAngle());
        else
          rotation_ = bag ? filer.readAngle() : limitedRotation(filer.readAngle());
        break;
      case 51:
        oblique_ = filer.readAngle();
        break;
      case 71:
        generation_ = uint8_t(filer.readInt16());
        break;
      case 72:
        if (scaled)
          scaled->putHorizontalMode(filer.readInt16());
        else
          horizontalMode_ = uint8_t(filer.readInt16());
        break;
      case 73:
        verticalMode_ = uint8_t(filer.readInt16());
        break;
      case 210: {
        KvGeVector3d n;
        filer.readVector3d(n);
        normal_ = kvdbValidateNormalOf(n, filer, id_);
        break;
      }
      default:
        readDxfCommonGroup(filer, self, code);
        break;
    }
  }
  if (!(height_ > 0.0) && filer.filerKind() == KvDb::kFileFiler) {
    KvDbDatabase* database = database_ ? database_ : filer.database();
    if (database) height_ = database->fetchTEXTSIZE();
  }
  if (filer.atSubclassMarker(kAcDbTextMarker)) {
    while (!filer.atSubclassDataEnd()) {
      const int32_t code = filer.nextGroupCode();
      if (code == 73)
        verticalMode_ = uint8_t(filer.readInt16());
      else
        readDxfCommonGroup(filer, self, code);
    }
  }
  return eOk;
}

void KvDbTextImpl::writeR12Groups(KvDbDxfFiler& filer, bool verticalAs73) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  const bool above11 = version >= KvDb::kDwgAC1005;
  const bool above13 = version >= KvDb::kDwgAC1007;
  filer.writeDoubleIfNotDefault(39, thickness_, 0.0);
  if (!above11) {
    filer.writeDoubleIfNotDefault(38, elevation_, 0.0);
    filer.writePoint2d(10, position_);
  } else {
    filer.writePoint3d(10, ocsPosition());
  }
  filer.writeDouble(40, height_);
  filer.writeString(1, text_);
  filer.writeAngleIfNotDefault(50, rotation_, 0.0);
  filer.writeDoubleIfNotDefault(41, widthFactor_, 1.0);
  filer.writeAngleIfNotDefault(51, oblique_, 0.0);
  // A Release 12 record without a style names the table's first one: a file save gives the
  // text that style, as a DWG save of a later version does.
  const KvDbObjectId style = effectiveStyle(filer.filerKind() == KvDb::kFileFiler);
  KvDbObjectId first;
  {
    const KvDbObjectId saved = textStyleId_;
    textStyleId_ = KvDbObjectId();
    first = effectiveStyle(false);
    textStyleId_ = saved;
  }
  const KvString name = styleName(style);
  if (!name.isEmpty() && !(style == first)) filer.writeString(7, name);
  filer.writeInt16IfNotDefault(71, int16_t(generation_ & KvDbTextGeneration::kValidBits), 0);
  filer.writeInt16IfNotDefault(72, horizontalMode_, 0);
  if (horizontalMode_ != 0 || (verticalMode_ != 0 && above13)) {
    if (!above11)
      filer.writePoint2d(11, alignment_);
    else
      filer.writePoint3d(11, ocsAlignment());
  }
  if (above11 && !kvdbIsDefaultNormal(normal_)) filer.writeVector3d(210, normal_);
  if (above13 && verticalAs73) filer.writeInt16IfNotDefault(73, verticalMode_, 0);
}

void KvDbTextImpl::readR12Groups(KvDbDxfFiler& filer, KvDbText& self,
                                 const std::function<bool(int32_t)>& extra, bool limitRotation,
                                 bool takeTextSize) {
  if (!database_ && filer.database()) database_ = filer.database();
  KvDbR12PointGroups groups;
  groups.points[0] = ocsPosition();
  groups.points[1] = ocsAlignment();
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    if (groups.take(filer, code)) continue;
    switch (code) {
      case 1: {
        KvString text;
        filer.readString(text);
        text_ = text;
        break;
      }
      case 7: {
        KvString name;
        filer.readString(name);
        setStyleByName(filer, self, name);
        break;
      }
      case 40:
        height_ = filer.readDouble();
        break;
      case 41:
        widthFactor_ = filer.readDouble();
        break;
      case 50:
        rotation_ = limitRotation ? limitedRotation(filer.readAngle()) : filer.readAngle();
        break;
      case 51:
        oblique_ = filer.readAngle();
        break;
      default:
        if (extra && extra(code)) break;
        switch (code) {
          case 71:
            generation_ = uint8_t(filer.readInt16());
            break;
          case 72:
            horizontalMode_ = uint8_t(filer.readUInt16());
            break;
          case 73:
            verticalMode_ = uint8_t(filer.readUInt16());
            break;
          default:
            readDxfCommonGroup(filer, self, code);
            break;
        }
        break;
    }
  }
  normal_ = groups.normalOr(normal_, filer, id_);
  // Group 30 gives both points their z, group 31 then the alignment point's own; the text
  // keeps one elevation, the alignment point's.
  double z = elevation_;
  if (groups.hasZ[1])
    z = groups.points[1].z;
  else if (groups.hasZ[0])
    z = groups.points[0].z;
  else if (groups.elevationApplies())
    z = groups.elevation;
  elevation_ = z;
  position_ = KvGePoint2d(groups.points[0].x, groups.points[0].y);
  alignment_ = KvGePoint2d(groups.points[1].x, groups.points[1].y);
  if (takeTextSize && !(height_ > 0.0) && database_) height_ = database_->fetchTEXTSIZE();
}

// --- text --------------------------------------------------------------------------------------

void KvDbText::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  textImpl()->writeDwg(filer);
}

void KvDbText::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  textImpl()->readDwg(filer);
  if (filer.filerKind() == KvDb::kOtherDatabaseCopyFiler) {
    textImpl()->styleStamp_ = 0xffff;
    adjustAlignment(nullptr);
  }
}

void KvDbText::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  KvDbTextImpl* impl = textImpl();
  impl->writeDxfGroups(filer, *this);
  filer.writeSubclassMarker(KvString(u"AcDbText"));
  if (filer.filerKind() == KvDb::kBagFiler)
    filer.writeInt16(73, impl->verticalMode_);
  else
    filer.writeInt16IfNotDefault(73, impl->verticalMode_, 0);
}

KvResult KvDbText::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  return textImpl()->readDxfGroups(filer, *this);
}

void KvDbText::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeR12DxfFields(filer);
  textImpl()->writeR12Groups(filer, true);
}

KvResult KvDbText::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  textImpl()->readR12Groups(filer, *this, nullptr, true, true);
  return eOk;
}
