// TrueType and OpenType fonts: the interface that text layout and the font services use beside
// the KvFont operations, and the engine that creates fonts by file name or face description.
#ifndef KV_TRUE_TYPE_FONT_H
#define KV_TRUE_TYPE_FONT_H

#include <cstdint>

#include "KvArray.h"
#include "KvFontDescriptor.h"
#include "KvResult.h"
#include "KvRuntimeInterfaces.h"
#include "KvString.h"

class KvGePoint2d;

// The name of the engine's service in the root dictionary.
inline constexpr const KvChar* kvTrueTypeEngineName = u"TT_FONT_ENGINE";

// Parameter flags that only TrueType fonts read (KvCharacterParams::flags).
namespace KvTrueTypeFlags {
inline constexpr uint16_t kPlainShells = 0x80;
inline constexpr uint16_t kPolyDraw = 0x100;
inline constexpr uint16_t kAdvanceOnlyInExtents = 0x400;
inline constexpr uint16_t kTriangles = 0x800;
inline constexpr uint16_t kGlyphIndex = 0x1000;
}  // namespace KvTrueTypeFlags

class KvTrueTypeFontBase : public KvFont {
  KV_RX_DECLARE_MEMBERS(KvTrueTypeFontBase)
};

class KvTrueTypeFont : public KvTrueTypeFontBase {
  KV_RX_DECLARE_MEMBERS(KvTrueTypeFont)
 public:
  bool isShxFont() const override { return false; }
  bool isShapeFont() const override { return false; }

  // The text as glyph indices of this font in visual order; clusters (one per character) give
  // each character's first glyph, offsets (one per glyph) the glyph's displacement in font units,
  // attributes (one per character) 1 for left-to-right and 0 for right-to-left characters.
  // Unshapeable runs give glyph 0 per character. Any output may be null.
  virtual void shapeText(const KvChar* text, int32_t length, KvArray<uint16_t>& glyphs,
                         KvArray<int32_t>* clusters, KvArray<KvGePoint2d>* offsets,
                         KvArray<uint8_t>* attributes) = 0;
  virtual bool usesShaping() const { return true; }
  // 1 when text in this font is to be shaped before drawing.
  virtual int32_t needsComplexLayout() const { return usesShaping() ? 1 : 0; }
  // Chooses and realises the face: `name` is a font file (its first face, or the descriptor's
  // typeface when the file is a collection) or a family; the descriptor asks bold, italic, the
  // character set and the reference glyph ('M' for 1, else 'A'). eOk or eInternalFreetypeError.
  virtual KvResult initialize(const KvString& name, const KvFontDescriptor& descriptor) = 0;
  // {flags 0, the file name, no typeface, reference glyph 0}.
  virtual KvFontDescriptor nameDescriptor() const {
    KvFontDescriptor descriptor;
    descriptor.fileName = fileName();
    return descriptor;
  }
};

class KvTrueTypeEngine : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvTrueTypeEngine)
 public:
  // A realised font, or null when no face answers the name and descriptor.
  virtual KvSmartPtr<KvFont> createFont(const KvString& name,
                                        const KvFontDescriptor& descriptor) = 0;
};

// The chord deviation, in font units, for a text quality: 2 up to 50, 4 - 0.04 q below 100,
// 0.02 from 100.
double kvTrueTypeDeviation(int32_t quality);

// The inverse of a cluster-style map: count entries, each the smallest i with map[i] equal to
// its position, -1 for none. An entry outside [0, count) raises eInvalidIndex.
void kvInvertIndexMap(const KvArray<int32_t>& map, int32_t count, KvArray<int32_t>& inverse);

// Even-odd containment of a point in a closed polygon of n points (the last repeating the
// first); a point on an edge is inside.
bool kvPointInPolygon(double x, double y, int32_t count, const class KvGePoint3d* points);

// The process's engine, a static object, for the root dictionary's "TT_FONT_ENGINE".
KvTrueTypeEngine* kvTrueTypeEngine();

#endif  // KV_TRUE_TYPE_FONT_H
