#ifndef KV_GI_TEXT_STYLE_H
#define KV_GI_TEXT_STYLE_H

#include <cstdint>

#include "KvRuntimeInterfaces.h"
#include "KvString.h"

class KvDbDatabase;

// How a text primitive is drawn: font files by name, the fonts once loaded, the TrueType
// typeface, height, width factor, slant, tracking, layout and decoration switches, the code page
// of 8-bit strings and the name of the style record it came from. A plain value: copies share the
// font objects by reference count and own their strings. It never opens a font file itself; the
// font services registered in the root dictionary load its fonts.
class KvGiTextStyle {
 public:
  // Bits of styleFlags().
  enum StyleFlags : uint16_t {
    kShapeFile = 0x0001,   // the font file is a shape file, not a text font
    kUpsideDown = 0x0002,  // mirrored in Y
    kVertical = 0x0004,
    kUnderlined = 0x0008,
    kOverlined = 0x0010,
    kShxFont = 0x0020,        // the main font is an SHX font
    kFontsLoaded = 0x0040,    // font, bigFont, fontPath and bigFontPath are current
    kBackwards = 0x0080,      // mirrored in X
    kShapeResolved = 0x0100,  // the font services resolved the shape file
    kStrikeThrough = 0x0200,
    // Each character's advance gains characterSpacing() lengths of the text direction, and the
    // tracking factor is not applied; with kSpacingReplacesAdvance the spacing is the advance.
    kCharacterSpacing = 0x0400,
    kSpacingReplacesAdvance = 0x0800,
    // The font services load the fonts as named, without the host's font map: a font chosen
    // for characters the style's own font lacks must not be mapped back to another one.
    kNoHostFontMapping = 0x1000,
  };

  // Bits of fontDescriptor().
  static constexpr uint32_t kItalicBit = 1u << 24;
  static constexpr uint32_t kBoldBit = 1u << 25;

  // Defaults, and the default font of the font services when they are registered (else none).
  // Raises KvError_NotThatKindOfClass when the object registered as font services is something
  // else.
  KvGiTextStyle();
  KvGiTextStyle(const KvGiTextStyle&) = default;
  KvGiTextStyle& operator=(const KvGiTextStyle&) = default;
  ~KvGiTextStyle() = default;

  uint32_t fontDescriptor() const { return fontDescriptor_; }
  const KvString& fontFileName() const { return fontFileName_; }
  const KvString& typefaceName() const { return typefaceName_; }
  const KvSmartPtr<KvFont>& font() const { return font_; }
  const KvSmartPtr<KvFont>& bigFont() const { return bigFont_; }
  const KvString& fontPath() const { return fontPath_; }
  const KvString& bigFontPath() const { return bigFontPath_; }
  const KvString& bigFontFileName() const { return bigFontFileName_; }
  double textHeight() const { return textHeight_; }
  double widthFactor() const { return widthFactor_; }
  double slantAngle() const { return slantAngle_; }
  double trackingFactor() const { return trackingFactor_; }
  uint16_t styleFlags() const { return styleFlags_; }
  double characterSpacing() const { return characterSpacing_; }

  bool isShapeFile() const { return (styleFlags_ & kShapeFile) != 0; }
  bool isUpsideDown() const { return (styleFlags_ & kUpsideDown) != 0; }
  bool isVertical() const { return (styleFlags_ & kVertical) != 0; }
  bool isUnderlined() const { return (styleFlags_ & kUnderlined) != 0; }
  bool isOverlined() const { return (styleFlags_ & kOverlined) != 0; }
  bool isShxFont() const { return (styleFlags_ & kShxFont) != 0; }
  bool fontsLoaded() const { return (styleFlags_ & kFontsLoaded) != 0; }
  bool isBackwards() const { return (styleFlags_ & kBackwards) != 0; }
  bool isShapeResolved() const { return (styleFlags_ & kShapeResolved) != 0; }
  bool isStrikeThrough() const { return (styleFlags_ & kStrikeThrough) != 0; }
  bool noHostFontMapping() const { return (styleFlags_ & kNoHostFontMapping) != 0; }
  bool hasCharacterSpacing() const { return (styleFlags_ & kCharacterSpacing) != 0; }
  bool spacingReplacesAdvance() const { return (styleFlags_ & kSpacingReplacesAdvance) != 0; }

  void assignTextHeight(double height) { textHeight_ = height; }
  // 0 and negative values store 1.0.
  void assignWidthFactor(double factor);
  // Kept in [0, 2pi); a slant steeper than 85 degrees either way (85 < angle < 275 degrees)
  // stores 0.
  void assignSlantAngle(double radians);
  // Clamped into [0.75, 4.0].
  void assignTracking(double factor);

  void assignMirroredX(bool on) { setFlag(kBackwards, on); }
  void assignMirroredY(bool on) { setFlag(kUpsideDown, on); }
  void assignVertical(bool on) { setFlag(kVertical, on); }
  void assignUnderline(bool on) { setFlag(kUnderlined, on); }
  void assignOverline(bool on) { setFlag(kOverlined, on); }
  void assignStrikeThrough(bool on) { setFlag(kStrikeThrough, on); }
  // Declares the fonts loaded (or not) without loading them.
  void assignFontsLoaded(bool on) { setFlag(kFontsLoaded, on); }
  void assignShxFontFlag(bool on) { setFlag(kShxFont, on); }
  void assignShapeResolved(bool on) { setFlag(kShapeResolved, on); }
  void assignShapeFile(bool on) { setFlag(kShapeFile, on); }
  void assignNoHostFontMapping(bool on) { setFlag(kNoHostFontMapping, on); }
  // The spacing between characters in lengths of the text direction; it applies only while
  // kCharacterSpacing is on.
  void assignCharacterSpacing(double spacing) { characterSpacing_ = spacing; }
  void assignCharacterSpacingOn(bool on) { setFlag(kCharacterSpacing, on); }
  void assignSpacingReplacesAdvance(bool on) { setFlag(kSpacingReplacesAdvance, on); }

  // Each of these names a font and so leaves the style unloaded.
  void assignFontFile(const KvString& fileName);
  void assignBigFontFile(const KvString& fileName);
  void assignTypeface(const KvString& typeface, bool bold, bool italic, int charset,
                      int pitchAndFamily);
  // The description of the font (bold, italic, character set, pitch and family) alone, leaving
  // the names: a font file may be asked for with a description as a typeface is.
  void assignFontDescription(bool bold, bool italic, int charset, int pitchAndFamily);
  void configure(const KvString& fontFile, const KvString& bigFontFile, double height,
                 double widthFactor, double slant, double tracking, bool backwards, bool upsideDown,
                 bool vertical, bool overline, bool underline);

  void typefaceData(KvString& typeface, bool& bold, bool& italic, int& charset,
                    int& pitchAndFamily) const;

  // What the font services store while they load the style's fonts.
  void assignFont(const KvSmartPtr<KvFont>& font) { font_ = font; }
  void assignBigFont(const KvSmartPtr<KvFont>& font) { bigFont_ = font; }
  void assignFontPath(const KvString& path) { fontPath_ = path; }
  void assignBigFontPath(const KvString& path) { bigFontPath_ = path; }

  // Makes the font members current through the font services, in the context of the database
  // (may be null); nothing when already loaded. Raises eNotInitializedYet when no font services
  // are registered, and passes on the services' errors, leaving the style unloaded.
  void loadFonts(KvDbDatabase* database);
  // The full path of the main font file: fontPath() when loaded, else asked of the font services
  // and kept in fontPath(). Raises as loadFonts does.
  KvString locateFontFile(KvDbDatabase* database);

  // The code page of 8-bit strings drawn with the style (the drawing's DWGCODEPAGE) and the name
  // of the style record it was filled from; their owners set them directly.
  int32_t codePage = 0;
  KvString styleName;

 private:
  void setFlag(uint16_t bit, bool on) {
    styleFlags_ = on ? uint16_t(styleFlags_ | bit) : uint16_t(styleFlags_ & ~bit);
  }

  uint32_t fontDescriptor_ = 0;
  KvString fontFileName_;
  KvString typefaceName_;
  KvSmartPtr<KvFont> font_;
  KvSmartPtr<KvFont> bigFont_;
  KvString fontPath_;
  KvString bigFontPath_;
  KvString bigFontFileName_;
  double textHeight_ = 0.2;
  double widthFactor_ = 1.0;
  double slantAngle_ = 0.0;
  double trackingFactor_ = 1.0;
  double characterSpacing_ = 0.0;
  uint16_t styleFlags_ = 0;
};

#endif  // KV_GI_TEXT_STYLE_H
