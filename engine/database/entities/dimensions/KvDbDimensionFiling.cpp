// The common part of every DIMENSION record in DWG, DXF and Release 12 DXF.
#include <cmath>

#include "KvDb2dEntityImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbEntityResolvers.h"
#include "KvDbFilerController.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

// Bits of the DWG flag byte.
constexpr uint8_t kDefaultTextPositionBit = 0x01;
constexpr uint8_t kBlockExclusiveBit = 0x02;
constexpr uint8_t kAlwaysSetBit = 0x08;
constexpr uint8_t kKeptBit6 = 0x40;

// DXF group 70 bits above the type number.
constexpr int16_t kDxfExclusive = 32;
constexpr int16_t kDxfOrdinateX = 64;
constexpr int16_t kDxfUserText = 128;

constexpr double kZero = 1e-10;

// The name of a record that opens and is not erased; empty otherwise.
KvString recordName(KvDbObjectId id) {
  if (id.isNull() || id.objectErased()) return KvString();
  const KvSmartPtr<KvDbObject> object = id.open();
  const KvSmartPtr<KvDbSymbolTableRecord> record = KvDbSymbolTableRecord::cast(object.get());
  return record ? record->fetchName() : KvString();
}

bool isOrigin2d(const KvGePoint2d& p) { return std::fabs(p.x) <= kZero && std::fabs(p.y) <= kZero; }

}  // namespace

void KvDbDimension::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbDimensionImpl* impl = dimensionImpl();
  const int32_t version = int32_t(filer.dwgVersion());
  if (version > int32_t(KvDb::kDwgAC1021)) filer.writeUInt8(impl->dimVersion_);
  kvdbDwgWriteNormal(filer, impl->normal_);
  filer.writePoint2d(KvGePoint2d(impl->textPosition_.x, impl->textPosition_.y));
  filer.writeDouble(impl->textPosition_.z);
  uint8_t flags = kAlwaysSetBit;
  if (!impl->userTextPosition_) flags |= kDefaultTextPositionBit;
  if (impl->blockExclusive_) flags |= kBlockExclusiveBit;
  if (impl->dwgFlagBit6_) flags |= kKeptBit6;
  filer.writeUInt8(flags);
  // A file before Release 2007 holds the text in the code pages of its fonts, as the read of
  // such a file expects it (convertTextForLoad).
  if (filer.filerKind() == KvDb::kFileFiler && version < int32_t(KvDb::kDwgAC1021))
    filer.writeString(impl->textForOldVersions(*this));
  else
    filer.writeString(impl->dimensionText_);
  filer.writeDouble(impl->textRotation_);
  filer.writeDouble(impl->horizontalRotation_);
  filer.writeDouble(impl->blockScale_.sx);
  filer.writeDouble(impl->blockScale_.sy);
  filer.writeDouble(impl->blockScale_.sz);
  filer.writeDouble(impl->blockRotation_);
  if (version > int32_t(KvDb::kDwgAC1014)) {
    filer.writeInt32(impl->attachmentPoint_);
    filer.writeInt32(impl->lineSpacingStyle_);
    filer.writeDouble(impl->lineSpacingFactor_);
    filer.writeDouble(impl->measurement_);
  }
  if (version > int32_t(KvDb::kDwgAC1018)) {
    filer.writeBool(false);
    filer.writeBool(impl->flipArrow1_);
    filer.writeBool(impl->flipArrow2_);
  }
  filer.writePoint2d(impl->blockInsertionPoint_);
  filer.writeHardPointerRef(impl->dimStyleId_);
  filer.writeHardPointerRef(impl->blockId_);
  if (filer.filerKind() == KvDb::kCopyFiler) {
    // The copy builds a block of its own and keeps the size the text has here meanwhile.
    double width = 0.0, height = 0.0;
    fetchTextSize(width, height);
    filer.writeDouble(width);
    filer.writeDouble(height);
  }
  kvdbAddDimOverrideReferences(*this, filer);
}

void KvDbDimension::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  kvdbNoteDimensionRead(filer.database());
  KvDbEntity::readDwgFields(filer);
  KvDbDimensionImpl* impl = dimensionImpl();
  const int32_t version = int32_t(filer.dwgVersion());
  if (version > int32_t(KvDb::kDwgAC1021)) impl->dimVersion_ = filer.readUInt8();
  impl->normal_ = kvdbValidateNormalOf(kvdbDwgReadNormal(filer), filer, impl->id_);
  const KvGePoint2d text = filer.readPoint2d();
  const double elevation = filer.readDouble();
  impl->textPosition_ = KvGePoint3d(text.x, text.y, elevation);
  const uint8_t flags = filer.readUInt8();
  impl->userTextPosition_ = (flags & kDefaultTextPositionBit) == 0;
  impl->blockExclusive_ =
      (flags & kBlockExclusiveBit) != 0 && filer.filerKind() != KvDb::kDeepCloneFiler;
  impl->dwgFlagBit6_ = (flags & kKeptBit6) != 0;
  impl->dimensionText_ = filer.readString();
  impl->textRotation_ = filer.readDouble();
  impl->horizontalRotation_ = filer.readDouble();
  const double sx = filer.readDouble();
  const double sy = filer.readDouble();
  const double sz = filer.readDouble();
  impl->blockScale_ = KvGeScale3d(sx, sy, sz);
  impl->blockRotation_ = filer.readDouble();
  if (version > int32_t(KvDb::kDwgAC1014)) {
    impl->attachmentPoint_ = filer.readInt32();
    impl->lineSpacingStyle_ = filer.readInt32();
    impl->lineSpacingFactor_ = filer.readDouble();
    impl->measurement_ = filer.readDouble();
  }
  if (version > int32_t(KvDb::kDwgAC1018)) {
    const bool inverted = filer.readBool();
    impl->flipArrow1_ = filer.readBool();
    const bool second = filer.readBool();
    impl->flipArrow2_ = inverted ? !second : second;
  }
  impl->blockInsertionPoint_ = filer.readPoint2d();
  filer.readSoftPointerRef(impl->dimStyleId_);
  filer.readSoftPointerRef(impl->blockId_);
  if (filer.filerKind() == KvDb::kCopyFiler) {
    // A copy builds a block of its own.
    impl->blockId_ = KvDbObjectId();
    impl->textWidth_ = filer.readDouble();
    impl->textHeight_ = filer.readDouble();
  }
}

void KvDbDimension::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbDimensionImpl* impl = dimensionImpl();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  const bool defaults = filer.includesDefaults();
  const int32_t version = int32_t(filer.dwgVersion());
  // A caller's list shows the dimension as the annotation scale in effect shows it.
  const KvDbDimensionObjectContextDataPtr context =
      bag ? kvdbDimensionScaleContext(*this) : KvDbDimensionObjectContextDataPtr();
  filer.writeSubclassMarker(KvString(u"AcDbDimension"));
  if (version > int32_t(KvDb::kDwgAC1021)) filer.writeUInt8(280, impl->dimVersion_);
  const KvString block = recordName(context ? context->fetchBlockId() : impl->blockId_);
  if (!block.isEmpty()) filer.writeString(2, block);
  if (context) {
    filer.writePoint3d(10, impl->fetchContextPoint(context.get()));
    filer.writePoint3d(11, fetchTextPosition());
  } else {
    filer.writePoint3d(10, impl->definitionPoint_);
    filer.writePoint3d(11, impl->textPosition_);
  }
  if (bag || !isOrigin2d(impl->blockInsertionPoint_))
    filer.writePoint3d(12, impl->blockInsertionWorldPoint());
  int16_t flags = impl->dxfFlags();
  if (context)
    flags = int16_t(isUsingDefaultTextPosition() ? flags & ~kDxfUserText : flags | kDxfUserText);
  if (bag || defaults || flags != 0) filer.writeInt16(70, flags);
  if (bag || !impl->dimensionText_.isEmpty())
    filer.writeString(1, bag ? impl->dimensionText_ : impl->textForDxf(*this, filer));
  if (version > int32_t(KvDb::kDwgAC1014)) {
    filer.writeInt16(71, int16_t(impl->attachmentPoint_));
    if (bag || defaults || impl->lineSpacingStyle_ != 1)
      filer.writeInt16(72, int16_t(impl->lineSpacingStyle_));
    if (bag || defaults || impl->lineSpacingFactor_ != 1.0)
      filer.writeDouble(41, impl->lineSpacingFactor_);
    filer.writeDouble(42, impl->measurement_);
  }
  if (context) {
    filer.writeInt16(73, 0);
    filer.writeInt16(74, context->fetchFirstArrowFlipped() ? 1 : 0);
    filer.writeInt16(75, context->fetchSecondArrowFlipped() ? 1 : 0);
  } else if (version > int32_t(KvDb::kDwgAC1018)) {
    filer.writeInt16(73, 0);
    filer.writeInt16(74, impl->flipArrow1_ ? 1 : 0);
    filer.writeInt16(75, impl->flipArrow2_ ? 1 : 0);
  }
  if (bag) {
    filer.writeAngle(52, impl->obliqueAngle_);
    filer.writeAngle(53, fetchTextRotation());
    filer.writeAngle(54, impl->blockRotation_);
    filer.writeAngle(51, impl->horizontalRotation_);
    filer.writeVector3d(210, impl->normal_, 16);
  } else {
    filer.writeAngleIfNotDefault(54, impl->blockRotation_, 0.0);
    filer.writeAngleIfNotDefault(51, impl->horizontalRotation_, 0.0);
    if (defaults || !kvdbIsDefaultNormal(impl->normal_))
      filer.writeVector3d(210, impl->normal_, 16);
    filer.writeAngleIfNotDefault(52, impl->obliqueAngle_, 0.0);
    filer.writeAngleIfNotDefault(53, impl->textRotation_, 0.0);
  }
  const KvString style = recordName(impl->dimStyleId_);
  if (!style.isEmpty()) filer.writeString(3, style);
}

KvResult KvDbDimension::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  kvdbNoteDimensionRead(filer.database());
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbDimension"))) return eOk;
  KvDbDimensionImpl* impl = dimensionImpl();
  impl->blockExclusive_ = false;
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  // A caller's list goes to the representation of the annotation scale in effect where the
  // dimension keeps values per scale.
  const KvDbDimensionObjectContextDataPtr context =
      bag ? kvdbDimensionScaleContext(*this) : KvDbDimensionObjectContextDataPtr();
  KvGePoint3d clone;
  bool inverted = false;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 1:
        filer.readString(impl->dimensionText_);
        break;
      case 2: {
        const KvDbObjectId named = kvdbFindBlockIdByName(filer.readStringValue(), filer.database());
        if (context)
          context->putBlockId(named);
        else
          impl->blockId_ = named;
        break;
      }
      case 3:
        impl->dimStyleId_ = kvdbFindDimStyleIdByName(filer.readStringValue(), filer.database());
        break;
      // What the list showed of the representation goes back to it: a list read back leaves
      // the dimension's own placement as it was.
      case 10:
        if (context) {
          KvGePoint3d point;
          filer.readPoint3d(point);
          impl->putContextPoint(context.get(), point);
        } else {
          filer.readPoint3d(impl->definitionPoint_);
        }
        break;
      case 11:
        if (context) {
          KvGePoint3d point;
          filer.readPoint3d(point);
          putTextPosition(point);
        } else {
          filer.readPoint3d(impl->textPosition_);
        }
        break;
      case 12:
        filer.readPoint3d(clone);
        break;
      case 41:
        impl->lineSpacingFactor_ = filer.readDouble();
        break;
      case 42:
        impl->measurement_ = filer.readDouble();
        break;
      case 51:
        impl->horizontalRotation_ = filer.readAngle();
        break;
      case 52:
        impl->obliqueAngle_ = filer.readAngle();
        break;
      case 53:
        if (bag)
          putTextRotation(filer.readAngle());
        else
          impl->textRotation_ = filer.readAngle();
        break;
      case 54:
        impl->blockRotation_ = filer.readAngle();
        break;
      case 70: {
        const int16_t flags = filer.readInt16();
        impl->blockExclusive_ = (flags & kDxfExclusive) != 0;
        impl->ordinateXType_ = (flags & kDxfOrdinateX) != 0;
        if (!bag)
          impl->userTextPosition_ = (flags & kDxfUserText) != 0;
        else if (flags & kDxfUserText)
          useSetTextPosition();
        else
          useDefaultTextPosition();
        break;
      }
      case 71:
        impl->attachmentPoint_ = filer.readInt16();
        break;
      case 72:
        impl->lineSpacingStyle_ = filer.readInt16();
        break;
      case 73:
        inverted = filer.readInt16() != 0;
        break;
      case 74:
        if (context)
          context->putFirstArrowFlipped(filer.readInt16() != 0);
        else
          impl->flipArrow1_ = filer.readInt16() != 0;
        break;
      case 75: {
        const bool second = filer.readInt16() != 0;
        if (context)
          context->putSecondArrowFlipped(second);
        else
          impl->flipArrow2_ = inverted ? !second : second;
        break;
      }
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal_ = kvdbValidateNormalOf(normal, filer, impl->id_);
        break;
      }
      case 280:
        impl->dimVersion_ = filer.readUInt8();
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  putBlockInsertionPoint(clone);
  return eOk;
}

void KvDbDimension::writeR12DxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeR12DxfFields(filer);
  const KvDbDimensionImpl* impl = dimensionImpl();
  const bool defaults = filer.includesDefaults();
  const int32_t version = int32_t(filer.dwgVersion());
  const bool flat = version < int32_t(KvDb::kDwgAC1005);
  filer.writeString(2, recordName(impl->blockId_));
  if (flat) {
    filer.writePoint2d(10, KvGePoint2d(impl->definitionPoint_.x, impl->definitionPoint_.y));
    filer.writePoint2d(11, KvGePoint2d(impl->textPosition_.x, impl->textPosition_.y));
    if (defaults || !isOrigin2d(impl->blockInsertionPoint_))
      filer.writePoint2d(12, impl->blockInsertionPoint_);
  } else {
    filer.writePoint3d(10, impl->definitionPoint_);
    filer.writePoint3d(11, impl->textPosition_);
    if (!isOrigin2d(impl->blockInsertionPoint_))
      filer.writePoint3d(12, impl->blockInsertionWorldPoint());
  }
  filer.writeInt16(70, impl->dxfFlags());
  if (!impl->dimensionText_.isEmpty()) filer.writeString(1, impl->textForDxf(*this, filer));
  if (version > int32_t(KvDb::kDwgAC1004)) {
    filer.writeAngleIfNotDefault(51, impl->horizontalRotation_, 0.0);
    if (defaults || !kvdbIsDefaultNormal(impl->normal_))
      filer.writeVector3d(210, impl->normal_, 16);
  }
  filer.writeAngleIfNotDefault(53, impl->textRotation_, 0.0);
  filer.writeAngleIfNotDefault(54, impl->blockRotation_, 0.0);
  if (version >= int32_t(KvDb::kDwgAC1007)) {
    const KvString style = recordName(impl->dimStyleId_);
    if (!style.isEmpty()) filer.writeString(3, style);
  }
}

KvResult KvDbDimension::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  // Only group 70 makes the block the dimension's own; the seven kinds keep what they had.
  dimensionImpl()->blockExclusive_ = false;
  return kvdbReadR12Dimension(*this, filer);
}

KvDbObjectId kvdbFirstDimStyleId(KvDbDatabase* database) {
  if (!database) return KvDbObjectId();
  const KvDbObjectId tableId = database->dimStyleTableId();
  if (tableId.isNull()) return KvDbObjectId();
  const KvSmartPtr<KvDbObject> object = tableId.open();
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::cast(object.get());
  if (!table) return KvDbObjectId();
  const KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator();
  return it->done() ? KvDbObjectId() : it->recordId();
}

KvResult kvdbReadR12Dimension(KvDbDimension& dimension, KvDbDxfFiler& filer) {
  dimension.requireOpenForWrite();
  kvdbNoteDimensionRead(filer.database());
  KvDbDimensionImpl* impl = dimension.dimensionImpl();
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  KvGeVector3d normal(0.0, 0.0, 0.0);
  KvGePoint3d clone;
  double elevation = 0.0;
  auto pointOf = [&](int32_t index) -> KvGePoint3d* {
    switch (index) {
      case 0:
        return &impl->definitionPoint_;
      case 1:
        return &impl->textPosition_;
      case 2:
        return &clone;
      default: {
        if (KvGePoint3d* own = impl->r12Point(index)) return own;
        KvDbR12DimensionValues& held = impl->heldR12Values();
        held.pointsRead = uint8_t(held.pointsRead | 1u << (index - 3));
        return &held.points[index - 3];
      }
    }
  };
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    const int32_t code = filer.nextGroupCode();
    if (code >= 10 && code <= 36 && code % 10 <= 6) {
      if (KvGePoint3d* point = pointOf(code % 10)) {
        if (bag) {
          if (code < 20)
            filer.readPoint3d(*point);
          else
            filer.readDouble();
        } else {
          const double value = filer.readDouble();
          if (code < 20)
            point->x = value;
          else if (code < 30)
            point->y = value;
          else
            point->z = value;
        }
        continue;
      }
    }
    switch (code) {
      case 1:
        filer.readString(impl->dimensionText_);
        break;
      case 2: {
        const KvString name = filer.readStringValue();
        KvDbFilerController* controller = filer.controller();
        if (controller && controller->asDxfLoader())
          kvdbAddDxfLoadResolver(filer, DxfLoadResolverForDimension::create(impl->id_, name));
        else
          impl->blockId_ = kvdbFindBlockIdByName(name, filer.database());
        break;
      }
      case 3: {
        const KvString name = filer.readStringValue();
        if (!impl->database_) kvThrowError(eNoDatabase);
        impl->dimStyleId_ = kvdbFindDimStyleIdByName(name, impl->database_);
        break;
      }
      case 38:
        elevation = filer.readDouble();
        break;
      case 51:
        impl->horizontalRotation_ = filer.readAngle();
        break;
      case 53:
        impl->textRotation_ = filer.readAngle();
        break;
      case 54:
        impl->blockRotation_ = filer.readAngle();
        break;
      case 70: {
        const int16_t flags = filer.readInt16();
        impl->blockExclusive_ = (flags & kDxfExclusive) != 0;
        impl->ordinateXType_ = (flags & kDxfOrdinateX) != 0;
        impl->userTextPosition_ = (flags & kDxfUserText) != 0;
        break;
      }
      case 210:
        if (bag)
          filer.readVector3d(normal);
        else
          normal.x = filer.readDouble();
        break;
      case 220:
        normal.y = filer.readDouble();
        break;
      case 230:
        normal.z = filer.readDouble();
        break;
      default:
        if (impl->readR12KindValue(filer, code)) break;
        if (code == 40) {
          KvDbR12DimensionValues& held = impl->heldR12Values();
          held.leaderLength = filer.readDouble();
          held.leaderLengthRead = true;
          break;
        }
        impl->readDxfCommonGroup(filer, dimension, code);
        break;
    }
  }
  if (std::fabs(normal.x) > kZero || std::fabs(normal.y) > kZero || std::fabs(normal.z) > kZero)
    impl->normal_ = kvdbValidateNormalOf(normal, filer, impl->id_);
  if (std::fabs(elevation) > kZero) {
    impl->textPosition_.z = elevation;
    impl->definitionPoint_.z = elevation;
    clone.z = elevation;
  }
  impl->finishR12Read();
  dimension.putBlockInsertionPoint(clone);
  const int32_t kind = filer.filerKind();
  if (impl->dimStyleId_.isNull() && (kind == KvDb::kFileFiler || kind == KvDb::kBagFiler))
    impl->dimStyleId_ = kvdbFirstDimStyleId(impl->database_);
  return eOk;
}

// --- the kind's own class after a Release 12 read --------------------------------------------

KvDbR12DimensionValues& KvDbDimensionImpl::heldR12Values() {
  if (!r12Held_) r12Held_ = std::make_unique<KvDbR12DimensionValues>();
  return *r12Held_;
}

void kvdbR12CopyDimensionData(KvDbDimension* target, KvDbDimension* source) {
  if (!target || !source) kvThrowError(eNullObjectPointer);
  target->requireOpenForWrite();
  KvDbDimensionImpl* to = target->dimensionImpl();
  KvDbDimensionImpl* from = source->dimensionImpl();
  to->dimStyleId_ = from->dimStyleId_;
  to->blockId_ = from->blockId_;
  to->definitionPoint_ = from->definitionPoint_;
  to->blockInsertionPoint_ = from->blockInsertionPoint_;
  to->dimensionText_ = from->dimensionText_;
  to->horizontalRotation_ = from->horizontalRotation_;
  to->textRotation_ = from->textRotation_;
  to->normal_ = from->normal_;
  to->blockScale_ = from->blockScale_;
  to->blockRotation_ = from->blockRotation_;
  to->measurement_ = from->measurement_;
  to->lineSpacingStyle_ = from->lineSpacingStyle_;
  to->lineSpacingFactor_ = from->lineSpacingFactor_;
  to->attachmentPoint_ = from->attachmentPoint_;
  to->obliqueAngle_ = from->obliqueAngle_;
  to->userTextPosition_ = from->userTextPosition_;
  to->blockExclusive_ = from->blockExclusive_;
  to->dwgFlagBit6_ = from->dwgFlagBit6_;
  to->ordinateXType_ = from->ordinateXType_;
  to->flipArrow1_ = from->flipArrow1_;
  to->flipArrow2_ = from->flipArrow2_;
  to->textWidth_ = from->textWidth_;
  to->textHeight_ = from->textHeight_;
  to->textPosition_ = from->textPosition_;
  to->dimVersion_ = from->dimVersion_;
  to->copyCommonProperties(*from);
  to->r12Held_ = std::move(from->r12Held_);
}

void KvDbDimension::copyValuesFrom(KvDbDimension* source) {
  if (!source) kvThrowError(eNullObjectPointer);
  requireOpenForWrite();
  if (source == this) return;
  KvDbDimensionImpl* from = source->dimensionImpl();
  KvDbDimensionImpl* to = dimensionImpl();
  // The kind's points as the source holds them: its own fields first, then what it held aside.
  KvGePoint3d points[4];
  bool present[4] = {};
  for (int32_t i = 0; i < 4; ++i) {
    if (const KvGePoint3d* own = from->r12Point(i + 3)) {
      points[i] = *own;
      present[i] = true;
    }
  }
  kvdbR12CopyDimensionData(this, source);
  if (from->xData_)
    to->xData_ = std::make_unique<KvXDataStore>(*from->xData_);
  else
    to->xData_.reset();
  if (const KvDbR12DimensionValues* held = to->r12Held_.get()) {
    for (int32_t i = 0; i < 4; ++i) {
      if (!present[i] && (held->pointsRead & (1u << i))) {
        points[i] = held->points[i];
        present[i] = true;
      }
    }
    if (held->leaderLengthRead) to->takeR12LeaderLength(held->leaderLength);
  }
  for (int32_t i = 0; i < 4; ++i) {
    KvGePoint3d* own = to->r12Point(i + 3);
    if (own && present[i]) *own = points[i];
  }
  to->r12Held_.reset();
  to->finishR12Read();
}

void KvDbDimension::assignFrom(const KvRxObject* other) {
  if (!other) throw KvError(eNullObjectPointer);
  const KvSmartPtr<KvDbDimension> source = KvSmartPtr<KvDbDimension>::queryFrom(other);
  if (!source) throw KvError(eWrongObjectType);
  if (source->dynamicClass() == dynamicClass()) {
    KvDbEntity::assignFrom(other);
    return;
  }
  copyValuesFrom(source.get());
}
