// The TrueType font of this system: a face found through fontconfig (or named by its file) and
// read through FreeType, scaled so that the top of the reference capital lies 1000 units above
// the baseline. Glyphs are read once per code and kept with their outline, their polygons at
// the last deviation asked and their faces (outer contours with their holes).
#ifndef KV_TRUE_TYPE_FONT_WIN_H
#define KV_TRUE_TYPE_FONT_WIN_H

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvMutex.h"
#include "KvTrueTypeFont.h"

// One glyph of a font, in font units.
struct KvTrueTypeGlyph {
  // The deviation the polygons were flattened with; 0 while none were.
  double deviation = 0.0;
  // The outline as read: contours of points where curve segments are marked by their kind.
  struct OutlinePoint {
    KvGePoint2d point;
    uint8_t kind;  // 0 on the outline, 1 quadratic control, 2 cubic control
  };
  std::vector<std::vector<OutlinePoint>> outline;
  // Closed contours (the first point repeated at the end) and their point counts.
  std::vector<KvGePoint3d> points;
  std::vector<int32_t> counts;
  // Per face its count and point indices; each hole follows its face with a negated count.
  std::vector<int32_t> faces;
  KvGePoint2d boundsMin;
  KvGePoint2d boundsMax;
  KvGePoint2d advance;
  bool hasOutline = false;
  // The faces as triangles (3 and three point indices each) with one visibility byte per
  // triangle edge, 1 for an edge along a contour; made on the first request for triangles.
  std::vector<int32_t> triangles;
  std::vector<uint8_t> edgeVisibility;
  // The outline for PolyDraw output: per contour a move, lines and cubic Bezier points, and the
  // start again closing the figure, with GDI's point types; faces as for the polygons. Made on
  // the first request for PolyDraw output.
  struct PolyDraw {
    std::vector<KvGePoint3d> points;
    std::vector<int32_t> counts;
    std::vector<int32_t> faces;
    std::vector<uint8_t> types;
    std::vector<KvGeVector3d> normals;  // one per contour
    bool made = false;
  } polyDraw;
};

// GDI's PolyDraw point types.
namespace KvPolyDrawType {
inline constexpr uint8_t kCloseFigure = 0x1;
inline constexpr uint8_t kLineTo = 0x2;
inline constexpr uint8_t kBezierTo = 0x4;
inline constexpr uint8_t kMoveTo = 0x6;
}  // namespace KvPolyDrawType

class KvTrueTypeFontWin : public KvTrueTypeFont {
  KV_RX_DECLARE_MEMBERS(KvTrueTypeFontWin)
 public:
  KvTrueTypeFontWin();
  ~KvTrueTypeFontWin() override;
  KvTrueTypeFontWin(const KvTrueTypeFontWin&) = delete;
  KvTrueTypeFontWin& operator=(const KvTrueTypeFontWin&) = delete;

  KvResult initialize(const KvString& name, const KvFontDescriptor& descriptor) override;
  // The character set byte of the flags; sets the code page of the double-byte sets.
  uint8_t setDescriptorFlags(uint32_t flags);

  uint32_t kindFlags() const override { return kind_; }
  KvString fontName() const override;
  KvString fileName() const override;
  KvResult loadFromStream(KvStreamBuf*) override { return eOk; }
  KvResult drawCharacter(uint32_t code, KvGePoint2d& advance, KvGiConveyorGeometry* geometry,
                         const KvCharacterParams& params) override;
  KvResult drawCharacterInDraw(uint32_t code, KvGePoint2d& advance, KvGiCommonDraw* draw,
                               const KvCharacterParams& params) override;
  double above() const override { return capHeight_; }
  double below() const override { return below_; }
  // The cell height (ascent and descent), not the cap height and descent of other fonts.
  double height() const override { return height_; }
  double internalLeading() const override { return internalLeading_; }
  double underlinePosition(double h) const override;
  double overlinePosition(double h) const override;
  double averageWidth() const override { return averageWidth_; }
  void characterDecorations(uint32_t code, KvGePoint2d& advance, KvGePoint3d* overline,
                            KvGePoint3d* underline, const KvCharacterParams& params) override;
  int32_t characterCodes(KvArray<uint16_t>& codes) const override;
  bool hasCharacter(uint32_t code) const override;
  // Raw bytes of the sfnt table with the tag (0: the whole file) from the offset; with a null
  // buffer the table's length from the offset. -1 when the face has no such table.
  int64_t fontData(uint32_t table, uint32_t offset, void* buffer, uint32_t size) const override;
  void fontDescriptor(KvFontDescriptor& descriptor) const override;
  // The chosen face in the 92-byte layout of the system's logical font record: height (the cell
  // at the 1000-unit cap height), width 0, escapement and orientation 0, weight, italic,
  // underline and strike-out bytes, character set, precisions and quality 0, the face's pitch,
  // and the face name in at most 31 UTF-16 units with its terminating zero. Copied into the
  // buffer when it has the room; returns 92, -1 before the face is chosen.
  int32_t logFont(void* buffer, uint32_t size) const override;

  void shapeText(const KvChar* text, int32_t length, KvArray<uint16_t>& glyphs,
                 KvArray<int32_t>* clusters, KvArray<KvGePoint2d>* offsets,
                 KvArray<uint8_t>* attributes) override;

  // The glyph into the geometry: its faces as one shell, as triangles with the visibility of
  // their edges (kTriangles), or as PolyDraw outlines with cubic curves (kPolyDraw); without
  // kPlainShells the faces of shells and PolyDraw outlines carry their normals.
  void emitGlyph(KvTrueTypeGlyph& glyph, KvGiConveyorGeometry& geometry,
                 const KvCharacterParams& params);

  // The box of a character's outline and its advance at the default quality; false when the
  // font has no glyph for it. A glyph without outline has an empty box.
  bool glyphBox(uint32_t code, KvGePoint2d& low, KvGePoint2d& high, KvGePoint2d& advance);
  // The face's names as its file gives them ("DejaVu Sans", "Book").
  KvString familyName() const;
  KvString styleName() const;
  double ascent() const { return ascent_; }
  double cellHeight() const { return height_; }
  bool isDoubleByte() const { return doubleByte_; }
  int32_t codePage() const { return codePage_; }

  // The family of the face that draws a character this face lacks: the first face fontconfig
  // sorts for this family that holds the character; empty when the face has the character or
  // no face holds it.
  KvString linkedFontDescription(uint32_t code);

  // The glyph of a character code (or a glyph index), flattened with the deviation of the
  // quality and grouped into faces; null when the font cannot give one. The entry stays the
  // font's; the caller holds the font's lock (kept by the drawing operations).
  const KvTrueTypeGlyph* prepareGlyph(uint32_t code, bool glyphIndex, int32_t quality);

 private:
  struct Face;
  // Reads the glyph of the face (the font's own, or a linked one scaled to the same em size).
  bool readOutline(uint32_t glyphIndex, KvTrueTypeGlyph& glyph);
  bool readOutlineOf(Face& face, double scale, uint32_t glyphIndex, KvTrueTypeGlyph& glyph);
  // The linked face that holds the character, opened once; null when none does.
  Face* linkedFace(uint32_t code);
  void measureCapHeight(int32_t referenceGlyph);

  mutable KvMutex lock_;
  std::unique_ptr<Face> face_;
  uint32_t kind_ = 0;
  double scale_ = 1.0;
  double capHeight_ = 0.0;
  double below_ = 0.0;
  double averageWidth_ = 0.0;
  double ascent_ = 0.0;
  double height_ = 0.0;
  double internalLeading_ = 0.0;
  double underlineSize_ = 0.0;
  bool doubleByte_ = false;
  int32_t codePage_ = 0;
  uint32_t descriptorFlags_ = 0;
  bool syntheticBold_ = false;
  bool syntheticItalic_ = false;
  KvString fileName_;
  KvString faceName_;
  std::map<uint32_t, std::unique_ptr<KvTrueTypeGlyph>> byCode_;
  std::map<uint32_t, std::unique_ptr<KvTrueTypeGlyph>> byIndex_;
  // Faces linked for characters this face lacks, by file and index, and the face found for each
  // character asked (null: none holds it).
  std::map<std::pair<std::string, int32_t>, std::unique_ptr<Face>> linkedFaces_;
  std::map<uint32_t, Face*> linkedFor_;
};

class KvTrueTypeEngineWin : public KvTrueTypeEngine {
  KV_RX_DECLARE_MEMBERS(KvTrueTypeEngineWin)
 public:
  KvSmartPtr<KvFont> createFont(const KvString& name, const KvFontDescriptor& descriptor) override;
};

// Where fontconfig finds the face of a family with the style; false when no face of that family
// exists. The path and the face index within a collection are returned.
bool kvFindFontFace(const KvString& family, bool bold, bool italic, KvString& path,
                    int32_t& faceIndex);

#endif  // KV_TRUE_TYPE_FONT_WIN_H
