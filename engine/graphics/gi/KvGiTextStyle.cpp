#include "KvGiTextStyle.h"

#include <cmath>

#include "KvRaise.h"
#include "KvResult.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// 85 and 275 degrees: slants between them are too steep to draw and count as none.
constexpr double kSteepestSlant = 1.4835298641951802;
constexpr double kSteepestBackSlant = 4.799655442984406;

// The registered font services, or null when none are; another kind of object raises
// KvError_NotThatKindOfClass.
KvSmartPtr<KvFontServices> registeredFontServices() {
  KvRxDictionary* root = kvrxRootDictionary();
  const KvString name = kvrxFontServicesName();
  if (!root || name.isEmpty()) return {};
  KvRxObjectPtr found = root->lookup(name);
  return KvFontServices::cast(found.get());
}

KvSmartPtr<KvFontServices> requiredFontServices() {
  KvSmartPtr<KvFontServices> services = registeredFontServices();
  if (!services) kvThrowError(eNotInitializedYet);
  return services;
}

double normalisedSlant(double radians) {
  double r = std::fmod(radians, kTwoPi);
  if (r < 0) r += kTwoPi;
  if (r > kSteepestSlant && r < kSteepestBackSlant) r = 0;
  return r;
}

}  // namespace

KvGiTextStyle::KvGiTextStyle() {
  if (KvSmartPtr<KvFontServices> services = registeredFontServices())
    font_ = services->defaultFont();
}

void KvGiTextStyle::assignWidthFactor(double factor) { widthFactor_ = factor > 0 ? factor : 1.0; }

void KvGiTextStyle::assignSlantAngle(double radians) { slantAngle_ = normalisedSlant(radians); }

void KvGiTextStyle::assignTracking(double factor) {
  trackingFactor_ = factor < 0.75 ? 0.75 : (factor > 4.0 ? 4.0 : factor);
}

void KvGiTextStyle::assignFontFile(const KvString& fileName) {
  fontFileName_ = fileName;
  typefaceName_.clear();
  fontDescriptor_ = 0;
  setFlag(kShxFont, true);
  setFlag(kFontsLoaded, false);
}

void KvGiTextStyle::assignBigFontFile(const KvString& fileName) {
  bigFontFileName_ = fileName;
  setFlag(kShxFont, true);
  setFlag(kFontsLoaded, false);
}

void KvGiTextStyle::assignTypeface(const KvString& typeface, bool bold, bool italic, int charset,
                                   int pitchAndFamily) {
  typefaceName_ = typeface;
  setFlag(kShxFont, false);
  bigFontFileName_.clear();
  fontFileName_.clear();
  assignFontDescription(bold, italic, charset, pitchAndFamily);
}

void KvGiTextStyle::assignFontDescription(bool bold, bool italic, int charset,
                                          int pitchAndFamily) {
  uint32_t d = fontDescriptor_ & ~(kBoldBit | kItalicBit | 0xFFFFu);
  if (bold) d |= kBoldBit;
  if (italic) d |= kItalicBit;
  d |= uint32_t(uint8_t(charset)) << 8;
  d |= uint8_t(pitchAndFamily);
  fontDescriptor_ = d;
  setFlag(kFontsLoaded, false);
}

void KvGiTextStyle::typefaceData(KvString& typeface, bool& bold, bool& italic, int& charset,
                                 int& pitchAndFamily) const {
  typeface = typefaceName_;
  bold = (fontDescriptor_ & kBoldBit) != 0;
  italic = (fontDescriptor_ & kItalicBit) != 0;
  charset = int((fontDescriptor_ >> 8) & 0xFF);
  pitchAndFamily = int(fontDescriptor_ & 0xFF);
}

void KvGiTextStyle::configure(const KvString& fontFile, const KvString& bigFontFile, double height,
                              double widthFactor, double slant, double tracking, bool backwards,
                              bool upsideDown, bool vertical, bool overline, bool underline) {
  assignFontFile(fontFile);
  bigFontFileName_ = bigFontFile;
  textHeight_ = height;
  assignWidthFactor(widthFactor);
  assignSlantAngle(slant);
  assignTracking(tracking);
  setFlag(kBackwards, backwards);
  setFlag(kUpsideDown, upsideDown);
  setFlag(kVertical, vertical);
  setFlag(kOverlined, overline);
  setFlag(kUnderlined, underline);
  setFlag(kFontsLoaded, false);
}

void KvGiTextStyle::loadFonts(KvDbDatabase* database) {
  if (fontsLoaded()) return;
  KvSmartPtr<KvFontServices> services = requiredFontServices();
  services->loadStyleFonts(*this, database);
  // The services promise a font; a faulty one that leaves none gets no SHX answer from it.
  setFlag(kShxFont, font_ && font_->isShxFont());
  setFlag(kFontsLoaded, true);
}

KvString KvGiTextStyle::locateFontFile(KvDbDatabase* database) {
  if (fontsLoaded()) return fontPath_;
  KvSmartPtr<KvFontServices> services = requiredFontServices();
  fontPath_ = services->styleFontPath(*this, database);
  return fontPath_;
}
