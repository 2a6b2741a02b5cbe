#include "KvDbDimensionObjectContextData.h"

#include "KvDbArcDimension.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimension.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbSymbolTableRecord.h"
#include "KvGeMatrix3d.h"

KV_DB_DEFINE_CONTEXT_DATA(KvDbDimensionObjectContextData, KvDbAnnotScaleObjectContextData,
                          u"AcDbDimensionObjectContextData")
KV_DB_DEFINE_CONTEXT_DATA(KvDbAlignedDimensionObjectContextData, KvDbDimensionObjectContextData,
                          u"AcDbAlignedDimensionObjectContextData")
KV_DB_DEFINE_CONTEXT_DATA(KvDbAngularDimensionObjectContextData, KvDbDimensionObjectContextData,
                          u"AcDbAngularDimensionObjectContextData")
KV_DB_DEFINE_CONTEXT_DATA(KvDbDiametricDimensionObjectContextData, KvDbDimensionObjectContextData,
                          u"AcDbDiametricDimensionObjectContextData")
KV_DB_DEFINE_CONTEXT_DATA(KvDbOrdinateDimensionObjectContextData, KvDbDimensionObjectContextData,
                          u"AcDbOrdinateDimensionObjectContextData")
KV_DB_DEFINE_CONTEXT_DATA(KvDbRadialDimensionObjectContextData, KvDbDimensionObjectContextData,
                          u"AcDbRadialDimensionObjectContextData")
KV_DB_DEFINE_CONTEXT_DATA(KvDbRadialDimensionLargeObjectContextData,
                          KvDbRadialDimensionObjectContextData,
                          u"AcDbRadialDimensionLargeObjectContextData")

namespace {

constexpr const KvChar* kMarker = u"AcDbDimensionObjectContextData";

template <class Kind>
KvSmartPtr<Kind> kindOf(const KvRxObject* source) {
  return KvSmartPtr<Kind>::queryFrom(source);
}

}  // namespace

void KvDbDimensionObjectContextDataImpl::copyOwnFields(
    const KvDbAnnotScaleObjectContextDataImpl& from) {
  const auto& o = static_cast<const KvDbDimensionObjectContextDataImpl&>(from);
  blockId = o.blockId;
  extraFlag = o.extraFlag;
  defaultTextPosition = o.defaultTextPosition;
  dimsoxd = o.dimsoxd;
  dimtofl = o.dimtofl;
  dimtix = o.dimtix;
  secondArrowFlipInverted = o.secondArrowFlipInverted;
  secondArrowFlipped = o.secondArrowFlipped;
  firstArrowFlipped = o.firstArrowFlipped;
  textPosition = o.textPosition;
  textRotation = o.textRotation;
  dimatfit = o.dimatfit;
  dimtmove = o.dimtmove;
  overrideFlags = o.overrideFlags;
  for (int i = 0; i < 3; ++i)
    points[i] = o.points[i];
}

KvDbDimensionObjectContextData::KvDbDimensionObjectContextData()
    : KvDbDimensionObjectContextData(new KvDbDimensionObjectContextDataImpl()) {}

KvDbDimensionObjectContextData::KvDbDimensionObjectContextData(
    KvDbDimensionObjectContextDataImpl* impl)
    : KvDbAnnotScaleObjectContextData(impl) {}

KvDbObjectId KvDbDimensionObjectContextData::fetchBlockId() const {
  requireOpenForRead();
  return dimensionDataImpl()->blockId;
}
void KvDbDimensionObjectContextData::putBlockId(KvDbObjectId blockId) {
  requireOpenForWrite();
  KvDbDimensionObjectContextDataImpl* impl = dimensionDataImpl();
  impl->blockId = blockId;
  if (!blockId.isNull()) impl->block = nullptr;
}

KvSmartPtr<KvDbObject> KvDbDimensionObjectContextData::fetchBlock() const {
  requireOpenForRead();
  return dimensionDataImpl()->block;
}

void KvDbDimensionObjectContextData::putBlock(KvDbObject* block) {
  requireOpenForWrite();
  KvDbDimensionObjectContextDataImpl* impl = dimensionDataImpl();
  if (impl->block.get() != block) impl->block = KvSmartPtr<KvDbObject>(block);
}
bool KvDbDimensionObjectContextData::isOverridden(uint8_t bits) const {
  requireOpenForRead();
  return (dimensionDataImpl()->overrideFlags & bits) != 0;
}
void KvDbDimensionObjectContextData::setOverridden(uint8_t bits, bool on) {
  requireOpenForWrite();
  uint8_t& flags = dimensionDataImpl()->overrideFlags;
  flags = on ? uint8_t(flags | bits) : uint8_t(flags & ~bits);
}
int16_t KvDbDimensionObjectContextData::fetchDimatfit() const {
  requireOpenForRead();
  return dimensionDataImpl()->dimatfit;
}
bool KvDbDimensionObjectContextData::fetchDimsoxd() const {
  requireOpenForRead();
  return dimensionDataImpl()->dimsoxd;
}
bool KvDbDimensionObjectContextData::fetchDimtix() const {
  requireOpenForRead();
  return dimensionDataImpl()->dimtix;
}
int16_t KvDbDimensionObjectContextData::fetchDimtmove() const {
  requireOpenForRead();
  return dimensionDataImpl()->dimtmove;
}
bool KvDbDimensionObjectContextData::fetchDimtofl() const {
  requireOpenForRead();
  return dimensionDataImpl()->dimtofl;
}
void KvDbDimensionObjectContextData::putDimatfit(int16_t value) {
  requireOpenForWrite();
  dimensionDataImpl()->dimatfit = value;
}
void KvDbDimensionObjectContextData::putDimsoxd(bool value) {
  requireOpenForWrite();
  dimensionDataImpl()->dimsoxd = value;
}
void KvDbDimensionObjectContextData::putDimtix(bool value) {
  requireOpenForWrite();
  dimensionDataImpl()->dimtix = value;
}
void KvDbDimensionObjectContextData::putDimtmove(int16_t value) {
  requireOpenForWrite();
  dimensionDataImpl()->dimtmove = value;
}
void KvDbDimensionObjectContextData::putDimtofl(bool value) {
  requireOpenForWrite();
  KvDbDimensionObjectContextDataImpl* impl = dimensionDataImpl();
  impl->dimtofl = value;
  impl->overrideFlags =
      value ? uint8_t(impl->overrideFlags | KvDbDimensionContextOverride::kDimtofl)
            : uint8_t(impl->overrideFlags & ~KvDbDimensionContextOverride::kDimtofl);
}
KvGePoint2d KvDbDimensionObjectContextData::fetchTextPosition() const {
  requireOpenForRead();
  return dimensionDataImpl()->textPosition;
}
void KvDbDimensionObjectContextData::putTextPosition(const KvGePoint2d& position) {
  requireOpenForWrite();
  dimensionDataImpl()->textPosition = position;
}
double KvDbDimensionObjectContextData::fetchTextRotation() const {
  requireOpenForRead();
  return dimensionDataImpl()->textRotation;
}
void KvDbDimensionObjectContextData::putTextRotation(double rotation) {
  requireOpenForWrite();
  dimensionDataImpl()->textRotation = rotation;
}
bool KvDbDimensionObjectContextData::fetchDefaultTextPosition() const {
  requireOpenForRead();
  return dimensionDataImpl()->defaultTextPosition;
}
void KvDbDimensionObjectContextData::putDefaultTextPosition(bool useDefault) {
  requireOpenForWrite();
  dimensionDataImpl()->defaultTextPosition = useDefault;
}
bool KvDbDimensionObjectContextData::fetchFirstArrowFlipped() const {
  requireOpenForRead();
  return dimensionDataImpl()->firstArrowFlipped;
}
void KvDbDimensionObjectContextData::putFirstArrowFlipped(bool flipped) {
  requireOpenForWrite();
  dimensionDataImpl()->firstArrowFlipped = flipped;
}
bool KvDbDimensionObjectContextData::fetchSecondArrowFlipped() const {
  requireOpenForRead();
  return dimensionDataImpl()->secondArrowFlipped;
}
void KvDbDimensionObjectContextData::putSecondArrowFlipped(bool flipped) {
  requireOpenForWrite();
  dimensionDataImpl()->secondArrowFlipped = flipped;
}
KvGePoint3d KvDbDimensionObjectContextData::fetchPoint(int32_t index) const {
  requireOpenForRead();
  if (index < 0 || index >= pointCount()) throw KvError(eInvalidIndex);
  return dimensionDataImpl()->points[index];
}
void KvDbDimensionObjectContextData::putPoint(int32_t index, const KvGePoint3d& point) {
  requireOpenForWrite();
  if (index < 0 || index >= pointCount()) throw KvError(eInvalidIndex);
  dimensionDataImpl()->points[index] = point;
}
int32_t KvDbDimensionObjectContextData::pointCount() const { return 0; }

void KvDbDimensionObjectContextData::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbDimensionObjectContextDataImpl* impl = dimensionDataImpl();
  const KvGePoint3d text = matrix * KvGePoint3d(impl->textPosition.x, impl->textPosition.y, 0.0);
  impl->textPosition = KvGePoint2d(text.x, text.y);
  for (int32_t i = 0; i < pointCount(); ++i)
    impl->points[i] = matrix * impl->points[i];
}

bool KvDbDimensionObjectContextData::takeKindPoints(const KvRxObject* source) {
  return bool(kindOf<KvDbDimension>(source));
}

int32_t KvDbDimensionObjectContextData::kindSections(const KindSection*& sections) const {
  sections = nullptr;
  return 0;
}

void KvDbDimensionObjectContextData::assignFrom(const KvRxObject* source) {
  if (copiesSameClass(source)) return;
  const KvSmartPtr<KvDbDimension> dimension = kindOf<KvDbDimension>(source);
  if (!dimension || !takeKindPoints(source)) return;
  KvDbDimensionObjectContextDataImpl* impl = dimensionDataImpl();
  impl->block = dimension->fetchInMemoryBlock();
  impl->blockId = dimension->fetchDimBlockId();
  // The block is now shared with this representation.
  if (dimension->isDimBlockExclusive() && dimension->isOpenForWrite())
    dimension->putDimBlockId(impl->blockId, false);
  impl->defaultTextPosition = dimension->isUsingDefaultTextPosition();
  impl->firstArrowFlipped = dimension->isArrowFirstFlipped();
  impl->secondArrowFlipped = dimension->isArrowSecondFlipped();
  const KvGePoint3d text = dimension->fetchTextPosition();
  impl->textPosition = KvGePoint2d(text.x, text.y);
  impl->textRotation = dimension->fetchTextRotation();
  impl->dimsoxd = impl->dimtofl = impl->dimtix = false;
  impl->dimatfit = impl->dimtmove = 0;
  impl->overrideFlags = 0;
  impl->secondArrowFlipInverted = false;
  namespace bit = KvDbDimensionContextOverride;
  if (KvDbDimOverrides::hasDimtofl(*dimension)) {
    impl->overrideFlags |= bit::kDimtofl;
    impl->dimtofl = dimension->fetchDimtofl();
  }
  if (KvDbDimOverrides::hasDimsoxd(*dimension)) {
    impl->overrideFlags |= bit::kDimsoxd;
    impl->dimsoxd = dimension->fetchDimsoxd();
  }
  if (KvDbDimOverrides::hasDimatfit(*dimension)) {
    impl->overrideFlags |= bit::kDimatfit;
    impl->dimatfit = dimension->fetchDimatfit();
  }
  if (KvDbDimOverrides::hasDimtix(*dimension)) {
    impl->overrideFlags |= bit::kDimtix;
    impl->dimtix = dimension->fetchDimtix();
  }
  if (KvDbDimOverrides::hasDimtmove(*dimension)) {
    impl->overrideFlags |= bit::kDimtmove;
    impl->dimtmove = dimension->fetchDimtmove();
  }
}

KvResult KvDbDimensionObjectContextData::readDwgData(KvDbDwgFiler& filer) {
  KvDbAnnotScaleObjectContextData::readDwgData(filer);
  KvDbDimensionObjectContextDataImpl* impl = dimensionDataImpl();
  impl->textPosition = filer.readPoint2d();
  impl->defaultTextPosition = filer.readBool();
  impl->textRotation = filer.readDouble();
  filer.readHardPointerRef(impl->blockId);
  impl->extraFlag = filer.readBool();
  impl->dimtofl = filer.readBool();
  impl->dimsoxd = filer.readBool();
  impl->dimatfit = filer.readBool() ? 1 : 0;
  impl->dimtix = filer.readBool();
  impl->dimtmove = filer.readBool() ? 1 : 0;
  impl->overrideFlags = filer.readUInt8();
  impl->secondArrowFlipInverted = filer.readBool();
  impl->secondArrowFlipped = filer.readBool() != impl->secondArrowFlipInverted;
  impl->firstArrowFlipped = filer.readBool();
  for (int32_t i = 0; i < pointCount(); ++i)
    impl->points[i] = filer.readPoint3d();
  return eOk;
}

void KvDbDimensionObjectContextData::writeDwgData(KvDbDwgFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDwgData(filer);
  const KvDbDimensionObjectContextDataImpl* impl = dimensionDataImpl();
  filer.writePoint2d(impl->textPosition);
  filer.writeBool(impl->defaultTextPosition);
  filer.writeDouble(impl->textRotation);
  filer.writeHardPointerRef(impl->blockId);
  filer.writeBool(impl->extraFlag);
  filer.writeBool(impl->dimtofl);
  filer.writeBool(impl->dimsoxd);
  filer.writeBool(impl->dimatfit != 0);
  filer.writeBool(impl->dimtix);
  filer.writeBool(impl->dimtmove != 0);
  filer.writeUInt8(impl->overrideFlags);
  filer.writeBool(impl->secondArrowFlipInverted);
  filer.writeBool(impl->secondArrowFlipped != impl->secondArrowFlipInverted);
  filer.writeBool(impl->firstArrowFlipped);
  for (int32_t i = 0; i < pointCount(); ++i)
    filer.writePoint3d(impl->points[i]);
}

void KvDbDimensionObjectContextData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDxfFields(filer);
  const KvDbDimensionObjectContextDataImpl* impl = dimensionDataImpl();
  filer.writeSubclassMarker(KvString(kMarker));
  if (!impl->blockId.isNull() && !impl->blockId.objectErased() && impl->blockId.canLoad()) {
    const KvSmartPtr<KvDbSymbolTableRecord> block =
        KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(impl->blockId.open().get());
    if (block) filer.writeString(2, block->fetchName());
  }
  filer.writeBool(293, impl->extraFlag);
  filer.writePoint2d(10, impl->textPosition);
  filer.writeBool(294, impl->defaultTextPosition);
  filer.writeDouble(140, impl->textRotation);
  filer.writeBool(298, impl->dimtofl);
  filer.writeBool(291, impl->dimsoxd);
  filer.writeInt16(70, impl->dimatfit);
  filer.writeBool(292, impl->dimtix);
  filer.writeInt16(71, impl->dimtmove);
  filer.writeUInt8(280, impl->overrideFlags);
  filer.writeBool(295, impl->secondArrowFlipInverted);
  filer.writeBool(296, impl->secondArrowFlipped != impl->secondArrowFlipInverted);
  filer.writeBool(297, impl->firstArrowFlipped);
  const KindSection* sections = nullptr;
  const int32_t count = kindSections(sections);
  for (int32_t s = 0; s < count; ++s) {
    filer.writeSubclassMarker(KvString(sections[s].marker));
    for (int32_t p = 0; p < sections[s].points; ++p) {
      const int32_t index = sections[s].firstPoint + p;
      filer.writePoint3d(11 + index, impl->points[index]);
    }
  }
}

KvResult KvDbDimensionObjectContextData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbAnnotScaleObjectContextData::readDxfFields(filer);
  if (base != eOk) return base;
  // What the base section holds after the scale belongs to no field of this class.
  while (!filer.atSubclassDataEnd())
    filer.nextGroupCode();
  if (!filer.atSubclassMarker(KvString(kMarker))) return eOk;
  KvDbDimensionObjectContextDataImpl* impl = dimensionDataImpl();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 2: {
        KvString name;
        filer.readString(name);
        impl->blockId = kvdbFindBlockIdByName(name, filer.database());
        break;
      }
      case 293:
        impl->extraFlag = filer.readBool();
        break;
      case 10:
        filer.readPoint2d(impl->textPosition);
        break;
      case 294:
        impl->defaultTextPosition = filer.readBool();
        break;
      case 140:
        impl->textRotation = filer.readDouble();
        break;
      case 298:
        impl->dimtofl = filer.readBool();
        break;
      case 291:
        impl->dimsoxd = filer.readBool();
        break;
      case 70:
        impl->dimatfit = filer.readInt16();
        break;
      case 292:
        impl->dimtix = filer.readBool();
        break;
      case 71:
        impl->dimtmove = filer.readInt16();
        break;
      case 280:
        impl->overrideFlags = filer.readUInt8();
        break;
      case 295:
        impl->secondArrowFlipInverted = filer.readBool();
        break;
      case 296:
        impl->secondArrowFlipped = filer.readBool() != impl->secondArrowFlipInverted;
        break;
      case 297:
        impl->firstArrowFlipped = filer.readBool();
        break;
      default:
        break;
    }
  }
  const KindSection* sections = nullptr;
  const int32_t count = kindSections(sections);
  for (int32_t s = 0; s < count; ++s) {
    if (!filer.atSubclassMarker(KvString(sections[s].marker))) return eOk;
    while (!filer.atSubclassDataEnd()) {
      const int code = filer.nextGroupCode();
      const int32_t index = code - 11;
      if (index >= sections[s].firstPoint && index < sections[s].firstPoint + sections[s].points)
        filer.readPoint3d(impl->points[index]);
    }
  }
  return eOk;
}

// --- the kinds -------------------------------------------------------------------------------

namespace {

constexpr KvDbDimensionObjectContextData::KindSection kAligned[] = {
    {u"AcDbAlignedDimensionObjectContextData", 0, 1}};
constexpr KvDbDimensionObjectContextData::KindSection kAngular[] = {
    {u"AcDbAngularDimensionObjectContextData", 0, 1}};
constexpr KvDbDimensionObjectContextData::KindSection kDiametric[] = {
    {u"AcDbDiametricDimensionObjectContextData", 0, 2}};
constexpr KvDbDimensionObjectContextData::KindSection kOrdinate[] = {
    {u"AcDbOrdinateDimensionObjectContextData", 0, 2}};
constexpr KvDbDimensionObjectContextData::KindSection kRadial[] = {
    {u"AcDbRadialDimensionObjectContextData", 0, 1}};
constexpr KvDbDimensionObjectContextData::KindSection kLargeRadial[] = {
    {u"AcDbRadialDimensionObjectContextData", 0, 1},
    {u"AcDbRadialDimensionLargeObjectContextData", 1, 2}};

}  // namespace

#define KV_DB_DEFINE_KIND_SECTIONS(Cls, table, count)             \
  int32_t Cls::pointCount() const { return count; }               \
  int32_t Cls::kindSections(const KindSection*& sections) const { \
    sections = table;                                             \
    return int32_t(sizeof(table) / sizeof(table[0]));             \
  }

KV_DB_DEFINE_KIND_SECTIONS(KvDbAlignedDimensionObjectContextData, kAligned, 1)
KV_DB_DEFINE_KIND_SECTIONS(KvDbAngularDimensionObjectContextData, kAngular, 1)
KV_DB_DEFINE_KIND_SECTIONS(KvDbDiametricDimensionObjectContextData, kDiametric, 2)
KV_DB_DEFINE_KIND_SECTIONS(KvDbOrdinateDimensionObjectContextData, kOrdinate, 2)
KV_DB_DEFINE_KIND_SECTIONS(KvDbRadialDimensionObjectContextData, kRadial, 1)
KV_DB_DEFINE_KIND_SECTIONS(KvDbRadialDimensionLargeObjectContextData, kLargeRadial, 3)

bool KvDbAlignedDimensionObjectContextData::takeKindPoints(const KvRxObject* source) {
  KvGePoint3d* points = dimensionDataImpl()->points;
  if (const auto aligned = kindOf<KvDbAlignedDimension>(source))
    points[0] = aligned->fetchDimLinePoint();
  else if (const auto rotated = kindOf<KvDbRotatedDimension>(source))
    points[0] = rotated->fetchDimLinePoint();
  else
    return false;
  return true;
}

bool KvDbAngularDimensionObjectContextData::takeKindPoints(const KvRxObject* source) {
  KvGePoint3d* points = dimensionDataImpl()->points;
  if (const auto twoLine = kindOf<KvDb2LineAngularDimension>(source))
    points[0] = twoLine->fetchArcPoint();
  else if (const auto arc = kindOf<KvDbArcDimension>(source))
    points[0] = arc->fetchArcPoint();
  else if (const auto threePoint = kindOf<KvDb3PointAngularDimension>(source))
    points[0] = threePoint->fetchArcPoint();
  else
    return false;
  return true;
}

bool KvDbDiametricDimensionObjectContextData::takeKindPoints(const KvRxObject* source) {
  const auto diametric = kindOf<KvDbDiametricDimension>(source);
  if (!diametric) return false;
  dimensionDataImpl()->points[0] = diametric->fetchChordPoint();
  dimensionDataImpl()->points[1] = diametric->fetchFarChordPoint();
  return true;
}

bool KvDbOrdinateDimensionObjectContextData::takeKindPoints(const KvRxObject* source) {
  const auto ordinate = kindOf<KvDbOrdinateDimension>(source);
  if (!ordinate) return false;
  dimensionDataImpl()->points[0] = ordinate->fetchOrigin();
  dimensionDataImpl()->points[1] = ordinate->fetchLeaderEndPoint();
  return true;
}

bool KvDbRadialDimensionObjectContextData::takeKindPoints(const KvRxObject* source) {
  const auto radial = kindOf<KvDbRadialDimension>(source);
  if (!radial) return false;
  dimensionDataImpl()->points[0] = radial->fetchChordPoint();
  return true;
}

bool KvDbRadialDimensionLargeObjectContextData::takeKindPoints(const KvRxObject* source) {
  const auto large = kindOf<KvDbRadialDimensionLarge>(source);
  if (!large) return false;
  dimensionDataImpl()->points[0] = large->fetchChordPoint();
  dimensionDataImpl()->points[1] = large->fetchOverrideCenter();
  dimensionDataImpl()->points[2] = large->fetchJogPoint();
  return true;
}
