// The drawing context's text services without a database: the default text style, and text and
// shapes measured and drawn with the glyphs of their real fonts (SHX shapes and TrueType
// outlines). Contexts of a database derive from it for everything a database decides.
#ifndef KV_GI_DEFAULT_CONTEXT_H
#define KV_GI_DEFAULT_CONTEXT_H

#include <cstdint>

#include "KvDbDatabaseForId.h"
#include "KvGiContext.h"
#include "KvRuntimeTypes.h"

class KvGeVector3d;
class KvDbDatabase;
class KvDbObjectId;
class KvGePoint3d;
class KvGiCommonDraw;
class KvGiConveyorGeometry;
class KvGiTextStyle;

class KvGiDefaultContext : public KvGiContext {
  KV_RX_DECLARE_MEMBERS(KvGiDefaultContext)
 public:
  // "simplex.shx", no big font, size 1, width factor 1, oblique 0, tracking 0 (which the style
  // raises to its least, 0.75), and none of backward, upside down, vertical, overline, underline.
  void defaultTextStyle(KvGiTextStyle& style) const override;
  // The box of the text from its glyphs, in the style's units (height, width factor, oblique,
  // tracking); the end is where text drawn next would start. The style's fonts are loaded in a
  // copy when it has none loaded. An empty text gives the corners and the end (0, 0, 0).
  void textBox(const KvGiTextStyle& style, const KvChar* characters, int32_t length, uint32_t flags,
               KvGePoint3d& minCorner, KvGePoint3d& maxCorner, KvGePoint3d* endPosition) override;
  // The box of one shape of a shape-file style, unmirrored, as the fast extents calculator finds
  // it from the shape's drawing; (0, 0, 0) twice when it is empty.
  void shapeExtentsBox(const KvGiTextStyle& style, int32_t shapeNumber, KvGePoint3d& minCorner,
                       KvGePoint3d& maxCorner) override;

  // Text and shapes as the glyphs of their fonts: a glyph point (x, y, z) in font units lands
  // at position + (x direction + y up + z (direction x up)) / H, H the font's height above the
  // baseline. The extrusion reaches the strokes of SHX fonts only. Fonts not loaded yet are
  // loaded for this context's database.
  void drawText(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                const KvGeVector3d& direction, const KvGeVector3d& upVector,
                const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* extrusion) override;
  // One code as a text of one character (a shape number for a shape-file style).
  void drawShape(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                 const KvGeVector3d& direction, const KvGeVector3d& upVector, int32_t shapeNumber,
                 const KvGiTextStyle* style, const KvGeVector3d* extrusion) override;
  // Options of drawTextLocal.
  static constexpr uint32_t kRawText = 0x4;
  static constexpr uint32_t kMeasureOnly = 0x8;
  static constexpr uint32_t kShapeNumber = 0x10;
  static constexpr uint32_t kNoEscapes = 0x20;
  static constexpr uint32_t kAdvanceOnlyInExtents = 0x40;
  // The text in the style's size, width factor, oblique angle and mirroring, at the origin of
  // the draw's model space; the end is where text drawn next would start. The draw's linetype
  // is off and its thickness scaled to font units while the characters are drawn.
  void drawTextLocal(KvGiCommonDraw* draw, KvGePoint3d& endPosition, const KvChar* characters,
                     int32_t length, const KvGiTextStyle* style, uint32_t options) override;
  void drawShapeLocal(KvGiCommonDraw* draw, KvGePoint3d& endPosition, int32_t shapeNumber,
                      const KvGiTextStyle* style);

  // The id the context's database gives the handle through its base database protocol, never
  // made anew; null without a database or that protocol.
  KvGiObjectId idOfHandle(uint32_t low, uint32_t high) const override;
  // What the id's stub holds: its handle, database and owner; 0, null and null for the null id.
  uint64_t handleOfId(KvGiObjectId id) const override;
  KvDbDatabase* databaseOf(KvGiObjectId id) const override;
  KvGiObjectId ownerOfId(KvGiObjectId id) const;
};

// Measures as KvGiDefaultContext::textBox does. Raw text takes "%%" codes as they stand
// (flags bit 0x4). False when the style has no font to measure with (the outputs are then
// zero).
bool kvdbMeasureTextWithFonts(const KvGiTextStyle& style, const KvChar* text, int32_t length,
                              uint32_t flags, KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
                              KvGePoint3d* endPosition);


// KvGiDefaultContext's text and shape drawing for any context: its database loads the fonts, its
// text quality chooses the outlines' precision.
void kvdbDrawText(KvGiContext& context, KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                  const KvGeVector3d& direction, const KvGeVector3d& upVector,
                  const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                  const KvGeVector3d* extrusion);
void kvdbDrawTextLocal(KvGiContext& context, KvGiCommonDraw* draw, KvGePoint3d& endPosition,
                       const KvChar* characters, int32_t length, const KvGiTextStyle* style,
                       uint32_t options);
void kvdbShapeExtentsBox(KvGiContext& context, const KvGiTextStyle& style, int32_t shapeNumber,
                         KvGePoint3d& minCorner, KvGePoint3d& maxCorner);

// Drawing contexts without fonts of their own measure and draw text with the glyphs of the real
// fonts from the root module's load to its unload (kvdbWithdrawFontTextMeasurer); a style
// without a font to measure with is measured with the fallback font. Needs the runtime's
// service dictionary.
void kvdbProvideFontTextMeasurer();
void kvdbWithdrawFontTextMeasurer();

#endif  // KV_GI_DEFAULT_CONTEXT_H
