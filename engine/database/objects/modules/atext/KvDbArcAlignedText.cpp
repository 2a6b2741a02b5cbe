#include "KvDbArcAlignedText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "KvDbArc.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbArcAlignedTextImpl.h"
#include "KvDbEntityImpl.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGiDrawObjectForExplode.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbArcAlignedText";
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Significant digits of the reals that the DWG record keeps as text.
constexpr int kTextRealDigits = 7;

bool onlyCollectsIds(KvDb::FilerKind kind) {
  return kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler ||
         kind == KvDb::kPurgeFiler;
}

KvString ascii(const std::string& text) { return KvString(text.c_str(), kvCodePageUtf8); }

}  // namespace

KvString kvdbArcTextReal(double value) {
  char buffer[64];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                    kTextRealDigits);
  return ascii(std::string(buffer, r.ptr));
}

double kvdbArcTextParseReal(const KvString& text) {
  const std::string narrow = text.toAnsi();
  const char* first = narrow.data();
  const char* last = first + narrow.size();
  while (first < last && *first == ' ')
    ++first;
  if (first < last && *first == '+') ++first;
  double value = 0.0;
  const std::from_chars_result r = std::from_chars(first, last, value);
  return r.ec == std::errc() ? value : 0.0;
}

double kvdbArcTextNormalizeAngle(double angle) {
  if (!std::isfinite(angle)) kvThrowError(eInvalidInput);
  double a = std::fmod(angle, kTwoPi);
  if (a < 0.0) a += kTwoPi;
  if (a >= kTwoPi) a = 0.0;
  return a;
}

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbArcAlignedText::staticClass() { return gClass; }

void KvDbArcAlignedText::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbEntity::staticClass();
  d.constructor = &KvDbArcAlignedText::pseudoConstructor;
  d.dwgVersion = 21;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(u"ARCALIGNEDTEXT");
  d.applicationName = KvString(u"ATEXT|AutoCAD Express Tool|quillmark@example.invalid");
  d.customFlags = 387;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbArcAlignedText::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbArcAlignedText::dynamicClass() const { return gClass; }

KvRxObject* KvDbArcAlignedText::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbArcAlignedText::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbArcAlignedText(), kvAdopt);
}

KvSmartPtr<KvDbArcAlignedText> KvDbArcAlignedText::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbArcAlignedText::KvDbArcAlignedText() : KvDbEntity(new KvDbArcAlignedTextImpl()) {}

KvDbArcAlignedText::~KvDbArcAlignedText() = default;

// --- accessors ----------------------------------------------------------------------------------

#define KV_ATEXT_VALUE(NAME, TYPE, FIELD)                     \
  TYPE KvDbArcAlignedText::fetch##NAME() const {              \
    requireOpenForRead();                                     \
    return KvDbArcAlignedTextImpl::of(this)->FIELD;           \
  }                                                           \
  void KvDbArcAlignedText::put##NAME(const TYPE& value) {     \
    requireOpenForWrite();                                    \
    KvDbArcAlignedTextImpl::of(this)->FIELD = value;          \
    KvDbArcAlignedTextImpl::of(this)->clearGlyphCache();      \
  }
#define KV_ATEXT_SCALAR(NAME, TYPE, FIELD)                    \
  TYPE KvDbArcAlignedText::fetch##NAME() const {              \
    requireOpenForRead();                                     \
    return KvDbArcAlignedTextImpl::of(this)->FIELD;           \
  }                                                           \
  void KvDbArcAlignedText::put##NAME(TYPE value) {            \
    requireOpenForWrite();                                    \
    KvDbArcAlignedTextImpl::of(this)->FIELD = value;          \
    KvDbArcAlignedTextImpl::of(this)->clearGlyphCache();      \
  }
KV_ATEXT_VALUE(Text, KvString, text)
KV_ATEXT_VALUE(FontName, KvString, fontName)
KV_ATEXT_VALUE(BigFontFileName, KvString, bigFontFileName)
KV_ATEXT_VALUE(Center, KvGePoint3d, center)
KV_ATEXT_VALUE(TextColor, KvCmEntityColor, textColor)
KV_ATEXT_SCALAR(TextStyleId, KvDbObjectId, styleId)
KV_ATEXT_SCALAR(Radius, double, radius)
KV_ATEXT_SCALAR(TextHeight, double, textHeight)
KV_ATEXT_SCALAR(CharacterSpacing, double, characterSpacing)
KV_ATEXT_SCALAR(OffsetFromArc, double, offsetFromArc)
KV_ATEXT_SCALAR(RightOffset, double, rightOffset)
KV_ATEXT_SCALAR(LeftOffset, double, leftOffset)
KV_ATEXT_SCALAR(Reversed, int16_t, reversed)
KV_ATEXT_SCALAR(Direction, int16_t, direction)
KV_ATEXT_SCALAR(Alignment, int16_t, alignment)
KV_ATEXT_SCALAR(Side, int16_t, side)
KV_ATEXT_SCALAR(Bold, bool, bold)
KV_ATEXT_SCALAR(Italic, bool, italic)
KV_ATEXT_SCALAR(Underlined, bool, underlined)
KV_ATEXT_SCALAR(CharacterSet, uint8_t, characterSet)
KV_ATEXT_SCALAR(PitchAndFamily, uint8_t, pitchAndFamily)
KV_ATEXT_SCALAR(ShapeFont, bool, shapeFont)
KV_ATEXT_SCALAR(FollowFlip, int16_t, followFlip)
#undef KV_ATEXT_VALUE
#undef KV_ATEXT_SCALAR

double KvDbArcAlignedText::fetchWidthFactor() const {
  requireOpenForRead();
  return KvDbArcAlignedTextImpl::of(this)->widthFactor;
}

void KvDbArcAlignedText::putWidthFactor(double factor) {
  requireOpenForWrite();
  KvDbArcAlignedTextImpl::of(this)->widthFactor = factor > 0.0 ? factor : 1.0;
  KvDbArcAlignedTextImpl::of(this)->clearGlyphCache();
}

void KvDbArcAlignedText::beforeClose() {
  KvDbEntity::beforeClose();
  if (testState0x20000Or0x80()) KvDbArcAlignedTextImpl::of(this)->clearGlyphCache();
}

double KvDbArcAlignedText::fetchStartAngle() const {
  requireOpenForRead();
  return KvDbArcAlignedTextImpl::of(this)->startAngle;
}

double KvDbArcAlignedText::fetchEndAngle() const {
  requireOpenForRead();
  return KvDbArcAlignedTextImpl::of(this)->endAngle;
}

KvResult KvDbArcAlignedText::putAngles(double startAngle, double endAngle) {
  if (!std::isfinite(startAngle) || !std::isfinite(endAngle)) return eInvalidInput;
  requireOpenForWrite();
  KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(this);
  impl->startAngle = kvdbArcTextNormalizeAngle(startAngle);
  impl->endAngle = kvdbArcTextNormalizeAngle(endAngle);
  impl->clearGlyphCache();
  return eOk;
}

KvGeVector3d KvDbArcAlignedText::fetchArcNormal() const {
  requireOpenForRead();
  return KvDbArcAlignedTextImpl::of(this)->normal;
}

void KvDbArcAlignedText::putArcNormal(const KvGeVector3d& normal) {
  if (normal.isNotLongerThan(1e-10)) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  KvDbArcAlignedTextImpl::of(this)->normal = normal.unitCopy();
}

KvDbObjectId KvDbArcAlignedText::fetchArcId() const {
  requireOpenForRead();
  return KvDbArcAlignedTextImpl::of(this)->arcId;
}

// --- the attached arc ---------------------------------------------------------------------------

namespace {

// The direction of the middle of a span, the end raised by whole turns until it is not below
// the start.
KvGeVector3d middleDirection(double start, double end) {
  const double s = kvdbArcTextNormalizeAngle(start);
  double e = kvdbArcTextNormalizeAngle(end);
  if (e < s) e += kTwoPi;
  const double middle = s + (e - s) / 2.0;
  return KvGeVector3d(std::cos(middle), std::sin(middle), 0.0);
}

}  // namespace

void KvDbArcAlignedText::followArc(const KvDbArc* arc) {
  requireOpenForWrite();
  KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(this);
  const double newStart = arc->fetchStartAngle();
  const double newEnd = arc->fetchEndAngle();
  if (!std::isfinite(newStart) || !std::isfinite(newEnd)) kvThrowError(eInvalidInput);
  if (impl->followFlip != 0) {
    const KvGeVector3d before = middleDirection(impl->startAngle, impl->endAngle);
    const KvGeVector3d after = middleDirection(newStart, newEnd);
    const double turn = std::acos(std::clamp(before.dotProduct(after), -1.0, 1.0));
    if (turn > kvdbArcTextFlipAngle) {
      impl->side = impl->side == 1 ? 2 : 1;
      impl->direction = impl->direction == 1 ? 2 : 1;
    }
  }
  impl->center = arc->fetchCenter();
  impl->radius = arc->fetchRadius();
  impl->startAngle = kvdbArcTextNormalizeAngle(newStart);
  impl->endAngle = kvdbArcTextNormalizeAngle(newEnd);
  impl->normal = arc->fetchNormal();
  impl->clearGlyphCache();
}

void KvDbArcAlignedText::setArcId(KvDbObjectId arcId) {
  requireOpenForWrite();
  KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(this);
  if (impl->arcId == arcId) return;
  KvSmartPtr<KvDbArc> arc;
  if (!arcId.isNull()) {
    arc = KvSmartPtr<KvDbArc>::fromObject(arcId.openOrThrow(KvDb::openForWriting).get());
  }
  if (!impl->arcId.isNull()) {
    KvDbObjectPtr old;
    if (impl->arcId.openCore(old, KvDb::openForWriting) == eOk && old)
      old->detachPersistentReactor(id());
  }
  impl->arcId = arcId;
  if (!arc) return;
  arc->attachPersistentReactor(id());
  impl->center = arc->fetchCenter();
  impl->radius = arc->fetchRadius();
  impl->startAngle = kvdbArcTextNormalizeAngle(arc->fetchStartAngle());
  impl->endAngle = kvdbArcTextNormalizeAngle(arc->fetchEndAngle());
  impl->normal = arc->fetchNormal();
  impl->clearGlyphCache();
}

void KvDbArcAlignedText::reactToChanged(const KvDbObject* object) {
  KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(this);
  if (!object || object->isBeingUndone() || object->id() != impl->arcId) return;
  const KvSmartPtr<KvDbArc> arc = KvSmartPtr<KvDbArc>::fromObject(object);
  upgradeToWrite();
  followArc(arc.get());
}

void KvDbArcAlignedText::reactToEraseChanged(const KvDbObject* object, bool erased) {
  KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(this);
  if (!object || !erased || object->isBeingUndone() || object->id() != impl->arcId) return;
  upgradeToWrite();
  // The arc is on its way out: it is not opened again, only forgotten.
  impl->arcId = KvDbObjectId();
}

// --- transformation -----------------------------------------------------------------------------

KvResult KvDbArcAlignedText::transformByMatrix(const KvGeMatrix3d& matrix) {
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  requireOpenForWrite();
  KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(this);
  impl->radius *= matrix.largestAxisScale();
  impl->center = matrix * impl->center;
  KvGeVector3d normal = impl->normal;
  normal.applyMatrix(matrix);
  impl->normal = normal.unitCopy();
  transformXData(matrix);
  impl->clearGlyphCache();
  return eOk;
}

// --- explode ------------------------------------------------------------------------------------

KvResult KvDbArcAlignedText::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  // The entity's own style is tried first, so that characters in its font keep that record.
  KvGiDrawObjectForExplodeMText engine;
  engine.textStyleId = KvDbArcAlignedTextImpl::of(this)->styleId;
  return engine.collectEntities(this, pieces);
}

// --- filing -------------------------------------------------------------------------------------

void KvDbArcAlignedText::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(this);
  if (onlyCollectsIds(filer.filerKind())) {
    filer.writeSoftPointerRef(impl->arcId);
    return;
  }
  filer.writeString(kvdbArcTextReal(impl->textHeight));
  filer.writeString(kvdbArcTextReal(impl->widthFactor));
  filer.writeString(kvdbArcTextReal(impl->characterSpacing));
  filer.writeString(filer.filerKind() == KvDb::kFileFiler ? impl->storedStyleName
                                                          : impl->styleName());
  filer.writeString(impl->fontName);
  filer.writeString(impl->bigFontFileName);
  const bool narrowFile =
      filer.filerKind() == KvDb::kFileFiler && filer.dwgVersion() < KvDb::kDwgAC1021;
  filer.writeString(narrowFile ? impl->textForOldVersion() : impl->text);
  filer.writeString(kvdbArcTextReal(impl->offsetFromArc));
  filer.writeString(kvdbArcTextReal(impl->rightOffset));
  filer.writeString(kvdbArcTextReal(impl->leftOffset));
  filer.writePoint3d(impl->center);
  filer.writeDouble(impl->radius);
  filer.writeDouble(impl->startAngle);
  filer.writeDouble(impl->endAngle);
  filer.writeVector3d(impl->normal);
  filer.writeInt32(impl->textColor.indexValue());
  filer.writeInt16(impl->characterSet);
  filer.writeInt16(impl->pitchAndFamily);
  filer.writeInt16(impl->shapeFont ? 1 : 0);
  filer.writeInt16(impl->bold ? 1 : 0);
  filer.writeInt16(impl->italic ? 1 : 0);
  filer.writeInt16(impl->underlined ? 1 : 0);
  filer.writeInt16(impl->alignment);
  filer.writeInt16(impl->reversed);
  filer.writeInt16(impl->followFlip);
  filer.writeInt16(impl->side);
  filer.writeInt16(impl->direction);
  filer.writeSoftPointerRef(impl->arcId);
}

namespace {

// An angle read from a file: a non-finite one is damage and reads as 0; others are kept in
// [0, 2π), as an ARC keeps its angles, so that raising the end angle by whole turns when
// drawing ends for any stored value.
double readAngleValue(double angle) { return std::isfinite(angle) ? kvdbArcTextNormalizeAngle(angle) : 0.0; }

}  // namespace

void KvDbArcAlignedText::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(this);
  if (onlyCollectsIds(filer.filerKind())) {
    filer.readHardPointerRef(impl->arcId);
    return;
  }
  impl->textHeight = kvdbArcTextParseReal(filer.readString());
  const double width = kvdbArcTextParseReal(filer.readString());
  impl->widthFactor = width > 0.0 ? width : 1.0;
  impl->characterSpacing = kvdbArcTextParseReal(filer.readString());
  const KvString style = filer.readString();
  if (filer.filerKind() == KvDb::kFileFiler)
    impl->storedStyleName = style;
  else
    impl->setStyleByName(style, filer.auditInfo(), this);
  impl->fontName = filer.readString();
  impl->bigFontFileName = filer.readString();
  impl->text = filer.readString();
  impl->offsetFromArc = kvdbArcTextParseReal(filer.readString());
  impl->rightOffset = kvdbArcTextParseReal(filer.readString());
  impl->leftOffset = kvdbArcTextParseReal(filer.readString());
  impl->center = filer.readPoint3d();
  impl->radius = filer.readDouble();
  impl->startAngle = readAngleValue(filer.readDouble());
  impl->endAngle = readAngleValue(filer.readDouble());
  impl->normal = kvdbValidateNormalOf(filer.readVector3d(), filer, id());
  impl->textColor.assignColorIndex(int16_t(filer.readInt32()));
  impl->characterSet = uint8_t(filer.readInt16());
  impl->pitchAndFamily = uint8_t(filer.readInt16());
  impl->shapeFont = filer.readInt16() != 0;
  impl->bold = filer.readInt16() != 0;
  impl->italic = filer.readInt16() != 0;
  impl->underlined = filer.readInt16() != 0;
  impl->alignment = filer.readInt16();
  impl->reversed = filer.readInt16();
  impl->followFlip = filer.readInt16();
  impl->side = filer.readInt16();
  impl->direction = filer.readInt16();
  filer.readHardPointerRef(impl->arcId);
  impl->clearGlyphCache();
}

void KvDbArcAlignedText::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(this);
  filer.writeSubclassMarker(KvString(kSubclassName));
  const bool narrowFile =
      filer.filerKind() == KvDb::kFileFiler && filer.dwgVersion() < KvDb::kDwgAC1021;
  filer.writeTagString(1, narrowFile ? impl->dxfTextForOldVersion() : impl->text);
  filer.writeString(2, impl->fontName);
  filer.writeString(3, impl->bigFontFileName);
  filer.writeTagString(7, impl->styleName());
  filer.writePoint3d(10, impl->center);
  filer.writeDouble(40, impl->radius);
  filer.writeDouble(41, impl->widthFactor);
  filer.writeDouble(42, impl->textHeight);
  filer.writeDouble(43, impl->characterSpacing);
  filer.writeDouble(44, impl->offsetFromArc);
  filer.writeDouble(45, impl->rightOffset);
  filer.writeDouble(46, impl->leftOffset);
  filer.writeAngle(50, impl->startAngle);
  filer.writeAngle(51, impl->endAngle);
  filer.writeInt16(70, impl->reversed);
  filer.writeInt16(71, impl->direction);
  filer.writeInt16(72, impl->alignment);
  filer.writeInt16(73, impl->side);
  filer.writeInt16(74, impl->bold ? 1 : 0);
  filer.writeInt16(75, impl->italic ? 1 : 0);
  filer.writeInt16(76, impl->underlined ? 1 : 0);
  filer.writeInt16(77, impl->characterSet);
  filer.writeInt16(78, impl->pitchAndFamily);
  filer.writeInt16(79, impl->shapeFont ? 1 : 0);
  filer.writeInt32(90, impl->textColor.indexValue());
  filer.writeVector3d(210, impl->normal);
  filer.writeInt8(280, int8_t(impl->followFlip));
  filer.writeObjectId(330, impl->arcId);
}

KvResult KvDbArcAlignedText::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(this);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 1:
        filer.readString(impl->text);
        break;
      case 2:
        filer.readString(impl->fontName);
        break;
      case 3:
        filer.readString(impl->bigFontFileName);
        break;
      case 7: {
        KvString name;
        filer.readString(name);
        impl->setStyleByName(name, filer.auditInfo(), this);
        break;
      }
      case 10:
        filer.readPoint3d(impl->center);
        break;
      case 40:
        impl->radius = filer.readDouble();
        break;
      case 41: {
        const double width = filer.readDouble();
        impl->widthFactor = width > 0.0 ? width : 1.0;
        break;
      }
      case 42:
        impl->textHeight = filer.readDouble();
        break;
      case 43:
        impl->characterSpacing = filer.readDouble();
        break;
      case 44:
        impl->offsetFromArc = filer.readDouble();
        break;
      case 45:
        impl->rightOffset = filer.readDouble();
        break;
      case 46:
        impl->leftOffset = filer.readDouble();
        break;
      case 50:
        impl->startAngle = readAngleValue(filer.readAngle());
        break;
      case 51:
        impl->endAngle = readAngleValue(filer.readAngle());
        break;
      case 70:
        impl->reversed = filer.readInt16();
        break;
      case 71:
        impl->direction = filer.readInt16();
        break;
      case 72:
        impl->alignment = filer.readInt16();
        break;
      case 73:
        impl->side = filer.readInt16();
        break;
      case 74:
        impl->bold = filer.readInt16() != 0;
        break;
      case 75:
        impl->italic = filer.readInt16() != 0;
        break;
      case 76:
        impl->underlined = filer.readInt16() != 0;
        break;
      case 77:
        impl->characterSet = uint8_t(filer.readInt16());
        break;
      case 78:
        impl->pitchAndFamily = uint8_t(filer.readInt16());
        break;
      case 79:
        impl->shapeFont = filer.readInt16() != 0;
        break;
      case 90:
        impl->textColor.assignColorIndex(int16_t(filer.readInt32()));
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal = kvdbValidateNormalOf(normal, filer, id());
        break;
      }
      case 280:
        impl->followFlip = int16_t(filer.readUInt8());
        break;
      case 330:
        filer.readObjectId(impl->arcId);
        break;
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  impl->clearGlyphCache();
  return eOk;
}
