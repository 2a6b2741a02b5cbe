// The MText layout: fragments grouped into words (TextRun), words broken into lines
// (KvMTextLine) of paragraphs (MTextParagraph), the lines spaced and the block measured, and the
// runs placed as fragments in the world. One pass owns all of these records; only the placed
// fragments and the sizes written into the parameter block survive it.
#ifndef KV_MTEXT_LAYOUT_H
#define KV_MTEXT_LAYOUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGiTextStyle.h"
#include "KvDbMTextImpl.h"
#include "KvMTextRecords.h"

class KvGiContext;
class KvDbDatabase;

// One word while lines are broken; one run of fragments in one font inside a finished line.
// The run points into the pass's fragment list and owns nothing.
struct TextRun {
  double width = 0.0;
  double fitWidth = 0.0;
  double leadingOffset = 0.0;
  double height = 0.0;
  double bearingShift = 0.0;
  int32_t verticalAlignment = 0;
  std::vector<TextProps*> fragments;
  uint8_t isVertical = 0;

  bool isEmpty() const { return fragments.empty(); }
  TextProps* first() const { return fragments.empty() ? nullptr : fragments.front(); }
  TextProps* last() const { return fragments.empty() ? nullptr : fragments.back(); }
  void measure(bool withBearing);
  // Joins the fragment to the run's last one when both are plain text of one word, else
  // appends it.
  void appendFragment(TextProps* fragment, KvGiContext& context);
  // Characters of the joined text (trailing white space dropped with trimTrailing) and, in
  // blanks, the blanks among them.
  int32_t countCharacters(int32_t& blanks, bool trimTrailing) const;
  // The advance of the run's text before the first ch (decimal tabs).
  double widthBeforeChar(KvChar ch, KvGiContext& context) const;
  // The pen position that aligns the run at the tab stop; never left of position.
  double alignAtTab(double position, double tabPosition, double width, int32_t kind,
                    KvGiContext& context) const;
};

// The statistics of one line.
class LineStats {
 public:
  virtual ~LineStats() = default;
  // At-least spacing (1): the greatest of text height, stack height and top; else text height.
  virtual double lineHeight(int32_t style) const;
  // The extra space under the line in at-least spacing for the line spacing factor.
  virtual double gapBelow(double factor) const;

  double baselineAdvance = 0.0;
  double penAdvance = 0.0;
  double lowestBottom = 0.0;
  double highestTop = 0.0;
  double leadingBearing = 0.0;
  double inkRight = 0.0;
  double topFragmentHeight = 0.0;
  double maxTextHeight = 0.0;
  double maxStackHeight = 0.0;
  double lastTextHeight = 0.0;
};

class KvMTextLine : public LineStats {
 public:
  double lineHeight(int32_t style) const override;
  double gapBelow(double factor) const override;

  // Empties the runs and the statistics of the line for the next line; the spacing results
  // and flags that describe the paragraph stay.
  void reset();
  void addFragmentMetrics(const TextProps& fragment);
  void appendWord(const TextRun& word);
  void computeSpacing(bool isFirstLine, const KvMTextRendererData& params,
                      const KvMTextLine* previousLine, bool trimBearings);
  void computeParagraphSpacing(const KvMTextRendererData& params, bool isFirstLine,
                               const KvMTextLine* previousLine, const ParagraphProps& paragraph,
                               bool trimBearings);
  // The width of the ink of runs fromRun on: trailing blanks and the last glyph's right bearing
  // do not count.
  double visibleWidth(size_t fromRun) const;
  bool isEmpty() const { return runs.empty(); }
  size_t fragmentCount() const;

  std::vector<TextRun> runs;
  // Blanks the wrap gave up at the start of this line: not drawn, but written back with the
  // contents, so that the words on either side of the wrap stay apart.
  std::vector<const TextProps*> givenUpBlanks;
  int16_t spacingStyle = 0;
  double startX = 0.0;
  double trailingBearing = 0.0;
  double inkWidth = 0.0;
  double gapBelowValue = 0.0;
  double verticalAdvance = 0.0;
  double verticalRight = 0.0;
  double verticalLeftGap = 0.0;
  int32_t paragraphSpacingKind = 0;
  int16_t lastCharset = 0;
  uint8_t endsColumn = 0;
  uint8_t lastInParagraph = 0;
  uint8_t isVertical = 0;

 private:
  void trimBearing(bool trimBearings);
};

struct MTextParagraph {
  ParagraphProps props;
  std::vector<KvMTextLine> lines;
};

// The placed fragments of one layout, in reading order; the last fragment of each line but the
// text's last carries isLineBreak.
using KvMTextPlacedFragments = std::vector<TextProps>;

// One laid-out MText as its entity keeps it: the parameter block with the layout's sizes, the
// placed fragments, and a key of everything the layout started from, so that any change of the
// data or the text style is noticed.
struct KvMTextLayoutCache {
  KvMTextRendererData data;
  KvMTextPlacedFragments fragments;
  std::u16string styleKey;
  // The style and colour the contents started in: a drawing shows fragments of that colour in
  // its own.
  KvGiTextStyle baseStyle;
  KvCmEntityColor baseColor;
};

// The whole pass for horizontal text without columns: params gives the contents and the frame
// and receives actualWidth, actualHeight, topHeight, bottomDepth and lastColumnIndex 1. initial
// is the style the contents start in (the MText's text style at its text height). plain reads
// the contents as single-line text without codes. database may be null.
void layoutHorizontal(KvGiContext& context, KvDbDatabase* database, KvMTextRendererData& params,
                      const TextProps& initialStyle, bool plain, KvMTextPlacedFragments& output);

// The pass for vertical text: each line is a column read downwards, the columns side by side
// to the right; params receives isVertical 1 and the block's sizes (width across the columns,
// height the longest column). The initial style is made vertical.
void layoutVertical(KvGiContext& context, KvDbDatabase* database, KvMTextRendererData& params,
                    const TextProps& initialStyle, bool plain, KvMTextPlacedFragments& output);

// The paragraphs of the contents, broken into lines at the reference width, with their spacing
// and the block size in params (the stages before placement, for callers that need the lines).
// The fragments point into prepared, which must outlive them.
void layoutParagraphs(KvGiContext& context, KvDbDatabase* database, KvMTextRendererData& params,
                      const TextProps& initialStyle, bool plain, KvString& prepared,
                      TextPropsList& fragments, std::vector<MTextParagraph>& paragraphs);

// The pass for text in columns: one flow of lines at the column width, distributed over the
// columns from top to bottom (a column ends at its height, at a column break, or never for the
// last one allowed) and placed column beside column. columns receives each column's measured
// width and height, the last column's height and, unless static, the count of columns used;
// params receives the block's sizes and the last column index. The MText's own text height and
// spacing style give the last column's height.
void layoutInColumns(KvGiContext& context, KvDbDatabase* database, KvMTextRendererData& params,
                     MTextColumnData& columns, const TextProps& initialStyle,
                     double ownTextHeight, int32_t ownSpacingStyle,
                     KvMTextPlacedFragments& output);

// Contents for each column of the column layout, as separate texts would hold them (older
// files keep columns as one MText each): columns.columnTexts receives them, and for dynamic
// columns of manual height columnCount drops to the columns used. The texts joined in order are
// the whole text again: a paragraph that ends where a column ends keeps its break at the end of
// that column, and a column that starts inside a paragraph starts with that paragraph's codes
// again, so that as a text of its own it keeps the paragraph's settings.
// Paragraph codes are written for versions above 23, in their short form up to 27. Returns the
// last column's text. Column texts already held are kept, and the first returned, while
// params.contentsChecksum is the checksum of the contents (kvrxTextChecksum): the caller decides
// whether they were cut under the same settings.
KvString columnContents(KvGiContext& context, KvDbDatabase* database, KvMTextRendererData& params,
                        MTextColumnData& columns, const TextProps& initialStyle,
                        int32_t targetVersion);

// Contents that lay out as the laid-out text does: each fragment's properties as format codes
// against the initial style, each line's real start as an indent code, and in form 0 the
// paragraph codes of each paragraph (form 1 leaves them out). params gives the contents and the
// frame and receives the sizes; the initial style is the MText's at its text height.
KvString contentsFromLayout(KvMTextRendererData& params, KvGiContext& context,
                            const TextProps& initialStyle, int32_t form);
// One laid-out line as contents, codes written against the previous properties: tabs as TAB (or
// blanks filling their width), a break inside the paragraph as a line feed, a column break as
// "\N"; the line ends at a break.
KvString lineToContents(const KvMTextLine& line, const TextProps& previous, KvGiContext& context,
                        bool tabsAsBlanks);

#endif  // KV_MTEXT_LAYOUT_H
