// The records the MText engine shares: the fragment record (TextProps), the paragraph record
// (ParagraphProps with its TabStop array) and the stacked-fraction record (StackedText). The
// contents parser (KvMTextIterator) fills them; measuring, stacking and the code-page
// conversion read them.
#ifndef KV_MTEXT_RECORDS_H
#define KV_MTEXT_RECORDS_H

#include <cstdint>
#include <list>
#include <vector>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGePoint3d.h"
#include "KvGiTextStyle.h"
#include "KvRuntimeTypes.h"
#include "KvString.h"

class KvDbDatabase;
class KvGiContext;
struct TextProps;

// One explicit tab stop of a paragraph.
struct TabStop {
  double position = 0.0;  // from the left edge
  // 0 left, 1 centre, 2 right, 3 on the first ".", 4 on the first ",", 5 the word ends here
  int32_t kind = 0;
  uint8_t flag = 0;
};

// One paragraph's settings, from its "\p" codes.
struct ParagraphProps {
  double firstLineIndent = 0.0;  // relative to the left indent; negative: hanging
  double leftIndent = 0.0;
  double rightIndent = 0.0;
  // Four times the height in force when the paragraph began; a sixteenth of it is the default
  // paragraph spacing.
  double tabInterval = 0.0;
  KvArray<TabStop> tabStops;
  int32_t alignment = 0;  // 1 left, 2 centre, 3 right, 4 justified, 5 distributed
  double spaceBefore = 0.0;
  double spaceAfter = 0.0;
  int32_t lineSpacingKind = 0;  // 1 exactly, 2 at least, 3 multiple
  double lineSpacingValue = 0.0;
  uint8_t hasAlignment = 0;
  uint8_t hasSpaceBefore = 0;
  uint8_t hasSpaceAfter = 0;
  uint8_t hasLineSpacing = 0;
  uint8_t wraps = 1;
  // Set by "\px": later items of this and the inheriting paragraphs are scaled by the height.
  uint8_t extended = 0;
  uint8_t indentsSet = 0;

  // The spaces before and after: 0 unless set; a set value of about zero means a sixteenth of
  // the tab interval.
  double spaceBeforeValue() const;
  double spaceAfterValue() const;
  // Where the first and the later lines start: 0 when the paragraph does not wrap, never
  // below 0.
  double firstLineStart() const;
  double leftIndentStart() const;
  bool hasHangingIndent() const { return firstLineIndent < 0.0; }
  // The tab stop after x: an explicit one beyond lookupX, else the next multiple of the tab
  // interval (x + 1e-5 without one), kind 0.
  TabStop nextTabStop(double x, double lookupX, bool defaultOnly) const;
  // The "\p" code of the settings (extended "\px" form or the short one), lengths in text
  // heights (a quarter of the tab interval); empty when nothing is to be written.
  KvString paragraphCode(bool shortForm) const;
};

// A stacked fraction inside its fragment: the two texts point into the fragment's textStore.
struct StackedText {
  const KvChar* upperText = nullptr;
  int32_t upperLength = 0;
  const KvChar* lowerText = nullptr;
  int32_t lowerLength = 0;
  KvChar kind = 0;  // '/', '^' or '#'; 0 while the code is read
  double upperInkWidth = 0.0;
  double lowerInkWidth = 0.0;
  double upperAdvance = 0.0;
  double lowerAdvance = 0.0;
  double width = 0.0;
  double height = 0.0;
  double lowerHeight = 0.0;
  double upperHeight = 0.0;
  double upperLeft = 0.0;
  double lowerLeft = 0.0;
  double upperRight = 0.0;
  KvChar alignmentChar = 0;
  double alignmentShift = 0.0;

  // Fills the measures of the stack and of the stacked fragment (its own measures included).
  static void measure(TextProps& fragment, KvGiContext& context);
  // "\S", the upper text, the kind (or "~" and the alignment character), the lower text and
  // ";", written so that the contents parser reads back the same texts, kind and alignment.
  KvString stackCode() const;
};

// One fragment: the text style in force (layer 1), the placed fragment (layer 2) and the
// measures of the layout (layer 3). Copies share strings and fonts; a text held in the
// fragment's own textStore is re-pointed into the copy's.
struct TextProps {
  // The half-length of the "#" bar is the text height along this angle (55 degrees).
  static constexpr double kDiagonalBarAngle = 0.959931;

  TextProps();
  TextProps(const TextProps& other);
  TextProps& operator=(const TextProps& other);
  ~TextProps() = default;

  // Layer 1.
  KvGiTextStyle style;
  // Code page of the fragment's own character set ("\f...|c128;"), 0 when it has none.
  KvCodePage codePage = kvCodePageUndefined;

  // Layer 2.
  KvGePoint3d location;
  KvString textStore;
  KvCmEntityColor color{uint32_t(KvCmEntityColor::kByColor) << 24};
  double extentsSize[2] = {0.0, 0.0};
  KvGePoint3d extentsLowAbs;
  KvGePoint3d extentsHighAbs;
  double drawAdvance = 0.0;
  uint8_t underlineAsLine = 0;
  uint8_t overlineAsLine = 0;
  uint8_t hasUnderline = 0;
  uint8_t hasOverline = 0;
  uint8_t hasStrike = 0;
  KvGePoint3d underlineStart, underlineEnd;
  KvGePoint3d overlineStart, overlineEnd;
  KvGePoint3d strikeStart, strikeEnd;
  uint8_t drawPrepared = 0;
  uint8_t isLineBreak = 0;
  uint8_t isTab = 0;
  uint8_t isParagraphBreak = 0;
  uint8_t isColumnBreak = 0;
  uint8_t isFieldText = 0;
  KvArray<KvGePoint3d> fieldBackgroundBox;
  int32_t verticalAlignment = 0;

  // Layer 3.
  double advance = 0.0;
  double verticalExtent = 0.0;
  double inkAdvance = 0.0;
  double layoutHeight = 0.0;
  double trailingBlankWidth = 0.0;
  double extentsLow[3] = {0.0, 0.0, 0.0};
  double extentsHigh[3] = {0.0, 0.0, 0.0};
  double verticalReach = 0.0;
  double verticalOffset = 0.0;
  double rawAdvance = 0.0;
  StackedText stack;
  uint8_t isEndMarker = 0;
  uint8_t isStacked = 0;
  uint8_t followsCode = 0;
  uint8_t breakBefore = 0;
  int32_t fallbackMark = 0;
  int16_t charset = 0;
  const KvChar* text = nullptr;
  int32_t textLength = 0;
  const KvChar* sourceStart = nullptr;
  int32_t sourceLength = 0;
  double slantLeft = 0.0;
  double slantRight = 0.0;
  double underlineFrom = 0.0;
  double underlineTo = 0.0;
  double overlineFrom = 0.0;
  double overlineTo = 0.0;

  bool hasText() const;
  // Within 1e-10: advance minus the trailing blanks is zero.
  bool isAllBlanks() const;
  // The height a line takes from the fragment.
  double heightForLine() const;
  double lineHeightForMetrics() const;
  double leftBearing() const;
  double trailingRawGap() const;
  // Fragments are measured once their fonts are loaded, when the flag tells the font's kind.
  bool isShapeFont() const { return (style.styleFlags() & KvGiTextStyle::kShxFont) != 0; }
  // Offsets of the underline and the overline from the baseline: the font's for the text height,
  // -0.2 and 1.2 heights while the style has no font.
  double underlinePosition() const;
  double overlinePosition() const;

  // Format equality; compareStyleFlags compares the decoration switches of the style, otherwise
  // the decoration segments made from them.
  bool sameFormatting(const TextProps& other, bool compareStyleFlags) const;

  // The layout measures of the fragment through the context's text measuring.
  void measure(KvGiContext& context, bool exact);
  // Replaces the box with the one the text's strokes fill when drawn through the context; leaves
  // it as it is when the drawing gives no box.
  void obliqueInkBox(KvGiContext& context, uint32_t flags, KvGePoint3d& low,
                     KvGePoint3d& high) const;
  void decorationRanges();
  void updateAbsoluteExtents();
  // Places the two parts of a measured stacked fragment; the bar becomes a decoration segment.
  void splitStack(TextProps& upper, TextProps& lower) const;

  // The text of the fragment as a string.
  KvString fragmentText() const { return text ? KvString(text, textLength) : KvString(); }

  // Format codes written back (the composer). The font code: "\F" and the file name for a
  // shape font, else "\f" and the typeface (or file name) with its |b|i|c|p options.
  KvString fontCode() const;
  // The codes that turn the base's properties into this fragment's, in a fixed order.
  KvString codesAgainst(const TextProps& base) const;
  // Appends the fragment's escaped text, in a brace group with its codes against the base when
  // it formats unlike the base; openGroup is the fragment whose group is open, or null.
  void writeFragment(KvString& out, const TextProps*& openGroup, const TextProps& base) const;
  // Blanks of the fragment's style that fill the width (empty for none or a zero-width blank).
  KvString spacesForWidth(double width, KvDbDatabase* database) const;
  // An indent of the width: "\pi" and the width, or blanks widened to it (asSpaces).
  KvString indentCode(double width, bool asSpaces, KvDbDatabase* database) const;
};

// The number forms of the composer: five decimals ("1.50000"), and the shortest decimals
// followed by a comma ("2.5,", "3,").
KvString kvMTextFixedNumber(double value);
KvString kvMTextTrimmedNumber(double value);

// The fragments of one parse, in contents order. The list owns its records; pointers into it
// stay valid while it lives.
using TextPropsList = std::list<TextProps>;

// The properties in force: "{" pushes a copy, "}" pops it. The bottom entry is the caller's.
class TextPropsStack {
 public:
  // Braces nested deeper than this read as text, so that contents cannot make the parser copy
  // the properties without bound.
  static constexpr size_t kMaxDepth = 64;

  explicit TextPropsStack(const TextProps& base) { entries_.push_back(base); }
  TextProps& top() { return entries_.back(); }
  const TextProps& top() const { return entries_.back(); }
  size_t depth() const { return entries_.size(); }
  void push() {
    TextProps copy(entries_.back());
    entries_.push_back(copy);
  }
  void pop() {
    if (entries_.size() > 1) entries_.pop_back();
  }

 private:
  std::vector<TextProps> entries_;
};

#endif  // KV_MTEXT_RECORDS_H
