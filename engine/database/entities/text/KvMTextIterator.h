// The reader of MText contents: walks a wide string with inline format codes and cuts it into
// fragments (TextProps) and paragraph records (ParagraphProps). It is the only reader of the
// codes; single-line text uses it in plain mode, where codes are not interpreted.
#ifndef KV_MTEXT_ITERATOR_H
#define KV_MTEXT_ITERATOR_H

#include <cstdint>
#include <string>

#include "KvArray.h"
#include "KvMTextRecords.h"
#include "KvRuntimeTypes.h"
#include "KvString.h"
#include "KvTextIterator.h"

class KvDbDatabase;
class KvFont;
class KvGiContext;
struct KvMTextRendererData;

// The contents must outlive the iterator and the fragments it makes: fragments point into them.
// The base's own walk is not used: the parser reads characters two ways (escape-aware and raw)
// and puts one back by returning to lastCharStart, which needs a cursor of its own.
class KvMTextIterator : public KvTextIterator {
 public:
  // length -1: up to the terminating zero. With a length, a zero unit before it is a separator
  // (the end of one text of several) rather than the end. The percent switch starts on.
  KvMTextIterator(const KvChar* contents, int32_t length, KvDbDatabase* context,
                  const KvFont* font, const KvFont* bigFont, KvCodePage codePage);
  ~KvMTextIterator() override;

  // Switches and state the owner sets before a parse.
  uint8_t spanThroughCode = 0;
  uint8_t parseFields = 0;
  uint8_t splitCjk = 1;
  double currentHeight = 0.0;
  KvDbDatabase* context = nullptr;
  const KvChar* lastCharStart = nullptr;

  void setPercentSwitch(bool on) { percent_ = on; }
  void setEscapeSwitch(bool on) { escape_ = on; }

  // The next code unit, undecoded; 0 at the end.
  virtual KvChar nextRawChar();
  // The next character with "\U+", "\M+" and (percent switch on) "%%" codes decoded.
  KvChar nextDecodedChar();
  // Where the next character begins.
  const KvChar* currentPosition() const { return text_ + pos_; }
  // Reads the character that began at lastCharStart again.
  void putBack() { pos_ = int32_t(lastCharStart - text_); }
  // The last character read was a zero inside the given length.
  bool atSeparator() const { return separator_; }
  const KvFont* currentFont() const { return font_; }
  const KvFont* currentBigFont() const { return bigFont_; }

  // Appends the fragments and paragraph records of the contents; true when a separator was met.
  bool parseFragments(TextPropsList& fragments, TextPropsStack& stack,
                      KvArray<ParagraphProps>& paragraphs, bool plain);

  // Measures the fragments for layout, in order, through the drawing context (the fallback font
  // answers where it has no metrics). A horizontal fragment whose font lacks one of its
  // characters is first split by the font fallback: the characters go to pieces in the typeface
  // that the host substitutes and to copies of the fragment, each marked as a fallback piece
  // (256) and measured, and the pieces take the fragment's place. Returns the pieces made.
  int32_t measureFragments(TextPropsList& fragments, KvGiContext& drawing, bool exact);

  // The contents with every absolute height code "\Hn;" made relative to the reference height
  // ("\H" n / reference "x;"); relative codes and escaped backslashes stay as they are.
  static KvString makeHeightsRelative(const KvString& contents, double referenceHeight);

  // Each "%%c", "%%d" and "%%p" (either case) replaced by its sign in the font (may be null).
  static KvString replaceSymbolCodes(const KvChar* text, int32_t length, const KvFont* font);

  // The parts of a parse; public for the composer and the tests of the codes.
  void appendFragment(TextPropsList& fragments, TextProps& current, bool endFlag);
  void appendLineBreak(TextPropsList& fragments, TextProps& current);
  void appendTab(TextPropsList& fragments, TextProps& current);
  void appendParagraphBreak(TextPropsList& fragments, TextProps& current,
                            KvArray<ParagraphProps>& paragraphs);
  void appendColumnBreak(TextPropsList& fragments, TextProps& current,
                         KvArray<ParagraphProps>& paragraphs);
  // The ASCII of a code number (see the reader's rules); a ";" is consumed.
  std::string readCodeNumber();
  std::string readParagraphNumber();
  int32_t readCodeInteger(bool minusAnywhere = false);
  double readCodeValue(bool& relative);
  KvChar skipNumberCode();
  void applyHeightCode(TextProps& current);
  void applyWidthCode(TextProps& current);
  void applyAlignmentCode(TextProps& current);
  void applyFontCode(TextProps& current, bool fileCode);
  KvChar applyStackCode(TextPropsList& fragments, TextProps& current);
  void applyParagraphCode(TextPropsList& fragments, TextProps& current,
                          KvArray<ParagraphProps>& paragraphs);
  void parseParagraphItems(ParagraphProps& paragraph);

 private:
  KvChar readAt(bool decode);
  void takePendingRun(TextProps& current, const KvChar* end);
  void appendStructural(TextPropsList& fragments, TextProps& current, const KvChar* spanEnd);
  KvChar readPercentCode(KvChar first, bool& produced);

  const KvChar* text_;
  int32_t length_;
  int32_t pos_ = 0;
  bool percent_ = true;
  bool escape_ = true;
  bool separator_ = false;
  const KvFont* font_;
  const KvFont* bigFont_;
  // While the pending text is held in textStore: where its next run in the contents began.
  const KvChar* storeRun_ = nullptr;
  bool inStore_ = false;
};

// The contents as the layout parses them: "\~" becomes U+00A0, an escaped backslash before "~"
// stays as it is.
KvString kvMTextPrepareContents(const KvString& contents);

// The contents without format codes: paragraph and line breaks as CR LF, tabs as TAB, stacks as
// upper "/" lower.
KvString plainText(const KvMTextRendererData& data, KvDbDatabase* database,
                   const KvGiTextStyle& baseStyle, bool parseFields);

#endif  // KV_MTEXT_ITERATOR_H
