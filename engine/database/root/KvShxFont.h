// Compiled SHX fonts: shape files, Unicode fonts and big fonts, read whole into memory with a map
// from character code to the position of that character's shape bytes and the font information
// (height above and below the baseline, modes).
#ifndef KV_SHX_FONT_H
#define KV_SHX_FONT_H

#include <cstdint>
#include <map>
#include <vector>

#include "KvArray.h"
#include "KvMutex.h"
#include "KvResult.h"
#include "KvRuntimeInterfaces.h"
#include "KvShxGlyph.h"
#include "KvString.h"

class KvStreamBuf;
class KvShxInterpreter;

// A shape file or Unicode font (and the base of big fonts). Created empty, loaded once, then only
// read; the name and the companion font may be set later under their own lock. Font files are
// outside input: every count and position read from one is checked against the file's size.
class KvShxFont : public KvFont {
  KV_RX_DECLARE_MEMBERS(KvShxFont)
 public:
  // The kind bits the signature at the stream's start announces (KvFontKind), 0 when it is not
  // an SHX font; the stream is left after the signature. A stream too short for a signature
  // raises eEndOfFile.
  static uint32_t readSignature(KvStreamBuf* stream);
  // A new font of the class the signature names (a big font or this class), loaded from the
  // stream; null for an unknown signature and for a file whose load fails or raises.
  static KvSmartPtr<KvShxFont> createFromStream(KvStreamBuf* stream);

  // Reads the whole stream. eOk, or eFileInternalErr for an unknown signature or an index that
  // the file cannot hold; font information beyond the data raises eInvalidIndex.
  KvResult loadFromStream(KvStreamBuf* stream) override;
  // The fonts built into the program: the stream holds `entries` pairs of (uint16 code, uint32
  // position in the data block) and then `dataSize` bytes of data. An index or data block
  // beyond the stream raises eEndOfFile.
  KvResult loadCompiledData(KvStreamBuf* stream, uint32_t entries, uint32_t dataSize, double above,
                            double below, uint8_t modes, uint32_t kind);

  bool isShxFont() const override { return true; }
  uint32_t kindFlags() const override { return kind_; }
  bool hasCharacter(uint32_t code) const override;
  // The name the font services gave the font (its file's path); empty until then.
  KvString fileName() const override;
  KvString fontName() const override { return fileName(); }
  void setFontName(const KvString& name);

  double above() const override { return above_; }
  double below() const override { return below_; }
  uint8_t modes() const { return modes_; }
  // Modes bit 2: the font has the vertical forms of its characters.
  bool supportsVertical() const override { return (modes_ & 2) != 0; }
  void fontDescriptor(KvFontDescriptor& descriptor) const override;
  // The shape numbers a shape file declares; 0 for the other kinds.
  uint16_t firstShapeNumber() const { return firstShape_; }
  uint16_t lastShapeNumber() const { return lastShape_; }
  // Replaces the array's contents by the codes in ascending order; returns their number.
  int32_t characterCodes(KvArray<uint16_t>& codes) const override;

  // The glyph of a code (160 falls back to the space, any other missing code to '?'); null for
  // code 0 (which resets the state), for a code without fallback and for a shape that fails:
  // a missing subshape, nesting deeper than four shapes, byte code beyond the font's data or
  // more commands than a glyph may run. Cached glyphs are shared; the cache is bypassed while
  // measuring outside an extents pass and while the state's scale is not (1, 1). With a state,
  // its scale and position stack carry over from the text's previous character.
  KvShxGlyphPtr glyphFor(uint32_t code, const KvCharacterParams& params, bool extentsPass,
                         KvShxTextState* state) const;
  // Interprets the shape into the glyph (cleared first); false when the shape fails.
  bool interpretGlyph(const KvCharacterParams& params, KvShxGlyph& glyph, uint16_t code,
                      KvShxTextState& state) const;

  // The character drawing operations, and their bodies with the state of the text being drawn
  // (null: a fresh state per character).
  KvResult drawCharacter(uint32_t code, KvGePoint2d& advance, KvGiConveyorGeometry* geometry,
                         const KvCharacterParams& params) override;
  KvResult drawCharacterInDraw(uint32_t code, KvGePoint2d& advance, KvGiCommonDraw* draw,
                               const KvCharacterParams& params) override;
  KvResult drawCharacterWithState(uint32_t code, KvGePoint2d& advance,
                                  KvGiConveyorGeometry* geometry, const KvCharacterParams& params,
                                  KvShxTextState* state);
  KvResult drawCharacterInDrawWithState(uint32_t code, KvGePoint2d& advance, KvGiCommonDraw* draw,
                                        const KvCharacterParams& params,
                                        KvShxTextState* state);
  void characterDecorations(uint32_t code, KvGePoint2d& advance, KvGePoint3d* overline,
                            KvGePoint3d* underline, const KvCharacterParams& params) override;

  // The shape's name as the file stores it (narrow text in the system code page); empty for a
  // code the font lacks or whose position lies outside the data. A name that the data ends
  // before its zero byte ends with the data.
  KvString shapeName(uint16_t code) const;
  // The smallest code whose shape's name equals the text ignoring case; 0 when none does.
  uint16_t codeOfShapeName(const KvString& name) const;

  // The main font of the big font's text style, which lends the big font the subshapes it
  // lacks; null unless the font services link them.
  KvSmartPtr<KvFont> companionFont() const;
  void setCompanionFont(const KvSmartPtr<KvFont>& font);

 protected:
  // A character: where its shape bytes start in data_ (the shape's name, then its byte code),
  // and its glyphs once interpreted, one slot per (vertical, measuring) request.
  struct ShapeEntry {
    explicit ShapeEntry(int32_t at) : position(at) {}
    int32_t position;
    mutable KvShxGlyphPtr glyphs[4];
  };
  std::map<uint16_t, ShapeEntry> shapes_;
  std::vector<uint8_t> data_;
  uint32_t kind_ = 0;
  double above_ = 0.0;
  double below_ = 0.0;
  uint8_t modes_ = 0;

 private:
  // Fills the map from a shape file's or Unicode font's index, which starts at `index`.
  KvResult readShapeIndex(size_t index);
  KvResult readUnicodeIndex(size_t index);
  // Font information of 0 height: 1 above, 0 below, or the rounded-up top of 'A'.
  void measureHeightFromA(bool hadInformation);
  friend class KvShxInterpreter;

  uint16_t firstShape_ = 0;
  uint16_t lastShape_ = 0;
  // The index held the shape of the font information (shape 0; a Unicode font's first record).
  bool hasInformation_ = false;
  // Guards every entry's glyph slots.
  mutable KvMutex cacheLock_;
  mutable KvMutex nameLock_;
  KvString name_;
  KvSmartPtr<KvFont> companion_;
};

// A big font: two-byte codes for the code pages of East Asian scripts. Its data block follows the
// index; the escape ranges tell which bytes start a two-byte code.
class KvShxBigFont : public KvShxFont {
  KV_RX_DECLARE_MEMBERS(KvShxBigFont)
 public:
  // eOk; an index or escape table beyond the file, or font information beyond the data, raises
  // eInvalidIndex. Index entries may point outside the data block: such shapes have no name.
  KvResult loadFromStream(KvStreamBuf* stream) override;
  bool isEscapeCode(uint8_t byte) const override;
  uint8_t bigFontHeight() const { return height_; }
  uint8_t bigFontWidth() const { return width_; }
  virtual int32_t kindCode() const { return 3; }

 private:
  struct EscapeRange {
    uint16_t first;
    uint16_t last;
  };
  std::vector<EscapeRange> escapes_;
  uint16_t headerCount_ = 0;
  uint16_t indexEntries_ = 0;
  uint64_t indexStart_ = 0;
  uint64_t dataStart_ = 0;
  uint8_t height_ = 0;
  uint8_t width_ = 0;
};

using KvShxFontPtr = KvSmartPtr<KvShxFont>;

#endif  // KV_SHX_FONT_H
