#include "KvCmColor.h"

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvRaise.h"

namespace {

// Message table entries of the colour audit reports.
constexpr int32_t kMsgColorIndex = 570;
constexpr int32_t kMsgColorMethod = 571;
constexpr int32_t kMsgNotValidIndex = 572;
constexpr int32_t kMsgNotValidMethod = 574;
constexpr int32_t kMsgSetToByLayer = 597;

constexpr uint32_t kByColorBits = uint32_t(KvCmEntityColor::kByColor) << 24;

const KvChar* const kIndexNames[] = {u"red",  u"yellow",  u"green", u"cyan",
                                     u"blue", u"magenta", u"white"};

KvString formatted(KvDbHostAppServices* host, int32_t message, int32_t value) {
  return host ? host->formatMessageText(message, value) : KvString();
}

KvString text(KvDbHostAppServices* host, int32_t message) {
  return host ? host->messageText(message) : KvString();
}

// One repaired colour value: counted and printed by the audit, or told to the host.
void reportRepair(int32_t valueMessage, int32_t validationMessage, int32_t value,
                  KvAuditInfo* audit, KvDbHostAppServices* host, const KvDbObject* object) {
  const KvString description = object ? kvdbObjectDescription(object) : KvString();
  const KvString valueText = formatted(host, valueMessage, value);
  if (audit) {
    audit->printErrorText(description, valueText, text(host, validationMessage),
                          text(host, kMsgSetToByLayer));
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
  } else if (host) {
    host->reportWarningText(object ? description + u": " + valueText : valueText);
  }
}

KvDbHostAppServices* hostOf(KvDbFiler* filer, const KvDbObject* object) {
  KvDbDatabase* database = filer ? filer->database() : nullptr;
  if (!database && object) database = object->owningDatabase();
  return database ? database->hostServices() : nullptr;
}

bool isKnownMethod(uint8_t method) {
  return method >= KvCmEntityColor::kByLayer && method <= KvCmEntityColor::kNone;
}

// The palette entry of an index colour, or black for an index beyond the palette.
uint32_t rgbOfIndex(int16_t index) { return index >= 0 && index <= 255 ? kvcmLookupRgb(index) : 0; }

}  // namespace

void kvcmReportColorIndex(int32_t index, KvAuditInfo* audit, KvDbHostAppServices* host,
                          const KvDbObject* object) {
  reportRepair(kMsgColorIndex, kMsgNotValidIndex, index, audit, host, object);
}

void kvcmFixColorIndex(int16_t& index, KvDbFiler* filer, const KvDbObject* object) {
  if (index >= 0 && index <= KvCmEntityColor::kIndexNone) return;
  // Without an object of its own the report names the object the controller is reading.
  KvDbObjectPtr named;
  if (!object && filer && filer->controller()) {
    const KvDbObjectId id = filer->controller()->objectBeingRead();
    if (!id.isNull() && id.openCore(named, KvDb::openForReading) == eOk) object = named.get();
  }
  kvcmReportColorIndex(index, filer ? filer->auditInfo() : nullptr, hostOf(filer, object), object);
  index = KvCmEntityColor::kIndexByLayer;
}

KvCmEntityColor kvcmEntityColorOf(const KvCmColorBase& color) {
  KvCmEntityColor c;
  c.assignColor(color.packedColor());
  return c;
}

// --- construction and comparison -----------------------------------------------------------

KvCmColor::KvCmColor(const KvCmColorBase& other) { *this = other; }

KvCmColor::KvCmColor(KvCmEntityColor::ColorMethod method) : color_(0) {
  color_.changeMethod(method);
}

KvCmColor& KvCmColor::operator=(const KvCmColorBase& other) {
  if (this == &other) return *this;
  setPackedColor(other.packedColor());
  colorName_ = other.colorNameValue();
  bookName_ = other.bookNameValue();
  return *this;
}

bool KvCmColor::operator==(const KvCmColor& other) const {
  return color_ == other.color_ && colorName_.compareCodeUnits(other.colorName_) == 0 &&
         bookName_.compareCodeUnits(other.bookName_) == 0;
}

// --- the colour interface --------------------------------------------------------------------

uint8_t KvCmColor::methodCode() const { return color_.colorMethod(); }
void KvCmColor::changeMethod(uint8_t method) { color_.changeMethod(method); }
bool KvCmColor::isRgb() const { return color_.isByColor(); }

bool KvCmColor::followsLayer() const {
  return color_.isByLayer() || (color_.isByACI() && (color_.color() & 0xFFFF) == 256);
}

bool KvCmColor::followsBlock() const {
  return color_.isByBlock() || (color_.isByACI() && (color_.color() & 0xFFFF) == 0);
}

bool KvCmColor::isIndexed() const { return color_.isByACI(); }

bool KvCmColor::isForegroundColor() const {
  return methodCode() == KvCmEntityColor::kForeground ||
         (color_.isByACI() && (color_.color() & 0xFFFF) == 7);
}

bool KvCmColor::isLayerFrozenColor() const { return false; }
uint32_t KvCmColor::packedColor() const { return color_.color(); }
void KvCmColor::setPackedColor(uint32_t packed) { color_.assignColor(packed); }

void KvCmColor::assignRgb(uint8_t red, uint8_t green, uint8_t blue) {
  color_.assignRgb(red, green, blue);
}

void KvCmColor::assignRed(uint8_t red) {
  if (!isRgb()) kvThrowError(eNotApplicable);
  color_.assignRgb(red, color_.green(), color_.blue());
}

void KvCmColor::assignGreen(uint8_t green) {
  if (!isRgb()) kvThrowError(eNotApplicable);
  color_.assignRgb(color_.red(), green, color_.blue());
}

void KvCmColor::assignBlue(uint8_t blue) {
  if (!isRgb()) kvThrowError(eNotApplicable);
  color_.assignRgb(color_.red(), color_.green(), blue);
}

uint8_t KvCmColor::redValue() const {
  if (isRgb()) return color_.red();
  return isIndexed() ? uint8_t(rgbOfIndex(int16_t(color_.color() & 0xFFFF)) >> 16) : 0;
}

uint8_t KvCmColor::greenValue() const {
  if (isRgb()) return color_.green();
  return isIndexed() ? uint8_t(rgbOfIndex(int16_t(color_.color() & 0xFFFF)) >> 8) : 0;
}

uint8_t KvCmColor::blueValue() const {
  if (isRgb()) return color_.blue();
  return isIndexed() ? uint8_t(rgbOfIndex(int16_t(color_.color() & 0xFFFF))) : 0;
}

int16_t KvCmColor::indexValue() const { return color_.indexValue(); }
void KvCmColor::setIndexColor(int16_t index) { color_.assignColorIndex(index); }

bool KvCmColor::assignNames(const KvString& colorName, const KvString& bookName) {
  colorName_ = colorName;
  if (!colorName.isEmpty()) {
    bookName_ = bookName;
    return true;
  }
  bookName_.clear();
  return bookName.isEmpty();
}

KvString KvCmColor::colorNameValue() const { return colorName_; }
KvString KvCmColor::bookNameValue() const { return bookName_; }

KvString KvCmColor::displayText() const {
  if (!colorName_.isEmpty()) return colorName_;
  KvString out;
  switch (methodCode()) {
    case KvCmEntityColor::kByLayer:
      return KvString(u"BYLAYER");
    case KvCmEntityColor::kByBlock:
      return KvString(u"BYBLOCK");
    case KvCmEntityColor::kByColor:
      return out.setFormatted(u"%d,%d,%d", int(color_.red()), int(color_.green()),
                              int(color_.blue()));
    case KvCmEntityColor::kByACI:
    case KvCmEntityColor::kForeground: {
      const int index = indexValue();
      if (index >= 1 && index <= 7) return KvString(kIndexNames[index - 1]);
      return out.setFormatted(u"%d", index);
    }
    case KvCmEntityColor::kByPen:
    case KvCmEntityColor::kLayerFrozen:
      return out.setFormatted(u"%d", int(indexValue()));
    case KvCmEntityColor::kNone:
      return KvString(u"None");
    default:
      return KvString();
  }
}

KvString KvCmColor::namedColorKey() const {
  if (colorName_.isEmpty()) return KvString();
  return (bookName_.isEmpty() ? KvString(u"UNNAMED") : bookName_) + u"$" + colorName_;
}

bool KvCmColor::assignNamesFromKey(const KvString& key) {
  const int32_t dollar = key.indexOf(u'$');
  if (dollar < 0) return false;
  KvString book = key.firstChars(dollar);
  if (book == u"UNNAMED") book.clear();
  return assignNames(key.substring(dollar + 1), book);
}

// --- filing ------------------------------------------------------------------------------------

namespace {

// Name flags of the DWG form, written for true colours only.
constexpr uint8_t kHasColorName = 0x1;
constexpr uint8_t kHasBookName = 0x2;

// The low 24 bits of a true colour as DXF group 420 holds them.
constexpr uint32_t kRgbMask = 0x00FFFFFF;

}  // namespace

void KvCmColor::writeDwg(KvDbDwgFiler& filer) const {
  if (filer.dwgVersion() <= KvDb::kDwgAC1015) {
    filer.writeInt16(indexValue());
    return;
  }
  writeDwgFullColor(filer);
}

void KvCmColor::writeDwgFullColor(KvDbDwgFiler& filer) const {
  filer.writeInt16(0);
  filer.writeInt32(int32_t(color_.color()));
  uint8_t flags = 0;
  if (isRgb()) {
    if (!colorName_.isEmpty()) flags |= kHasColorName;
    if (!bookName_.isEmpty()) flags |= kHasBookName;
  }
  filer.writeUInt8(flags);
  if (flags & kHasColorName) filer.writeString(colorName_);
  if (flags & kHasBookName) filer.writeString(bookName_);
}

void KvCmColor::readDwg(KvDbDwgFiler& filer) {
  if (filer.dwgVersion() <= KvDb::kDwgAC1015) {
    int16_t index = filer.readInt16();
    kvcmFixColorIndex(index, &filer, nullptr);
    setIndexColor(index);
    // The form has no names; any held before belonged to another colour.
    colorName_.clear();
    bookName_.clear();
    return;
  }
  readDwgFullColor(filer);
}

void KvCmColor::readDwgFullColor(KvDbDwgFiler& filer) {
  filer.readInt16();
  const uint32_t packed = uint32_t(filer.readInt32());
  const uint8_t flags = filer.readUInt8();
  KvString colorName, bookName;
  if (flags & kHasColorName) colorName = filer.readString();
  if (flags & kHasBookName) bookName = filer.readString();

  // The word is stored as it was in memory; a damaged one must not reach the palette lookups
  // or be written on.
  const uint8_t method = uint8_t(packed >> 24);
  if (!isKnownMethod(method)) {
    reportRepair(kMsgColorMethod, kMsgNotValidMethod, method, filer.auditInfo(),
                 hostOf(&filer, nullptr), nullptr);
    color_ = KvCmEntityColor(uint32_t(KvCmEntityColor::kByLayer) << 24);
  } else if (method == KvCmEntityColor::kByACI) {
    // Repaired for every filer, and reported to an audit when there is one: an index out of
    // range kept by a copy or an audited read would reach the palette lookups all the same.
    int16_t index = int16_t(packed & 0xFFFF);
    kvcmFixColorIndex(index, &filer, nullptr);
    setIndexColor(index);
  } else {
    color_ = KvCmEntityColor(packed);
  }
  colorName_ = colorName;
  bookName_ = bookName;
}

void KvCmColor::writeDxfGroups(KvDbDxfFiler& filer, int32_t codeOffset) const {
  filer.writeInt16(62 + codeOffset, indexValue());
  if (filer.dwgVersion() < KvDb::kDwgAC1018Early || !isRgb()) return;
  filer.writeInt32(420 + codeOffset, int32_t(color_.color() & kRgbMask));
  if (!colorName_.isEmpty()) filer.writeString(430 + codeOffset, namedColorKey());
}

void KvCmColor::readDxfGroups(KvDbDxfFiler& filer, int32_t codeOffset) {
  if (filer.nextGroupCode() == 62 + codeOffset) {
    int16_t index = filer.readInt16();
    kvcmFixColorIndex(index, &filer, nullptr);
    setIndexColor(index);
  } else {
    filer.pushBackItem();
  }
  if (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() == 420 + codeOffset) {
      // Files hold the colour without its method byte; whatever stands there is not a method.
      const uint32_t rgb = uint32_t(filer.readInt32()) & kRgbMask;
      color_ = KvCmEntityColor(kByColorBits | rgb);
    } else {
      filer.pushBackItem();
    }
  }
  // Names belong to the colour just read: without a 430 group it has none, also when the
  // groups end before one could follow.
  if (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() == 430 + codeOffset) {
      assignNamesFromKey(filer.readStringValue());
      return;
    }
    filer.pushBackItem();
  }
  colorName_.clear();
  bookName_.clear();
}
