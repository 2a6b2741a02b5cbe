#ifndef KV_GI_CONTEXT_H
#define KV_GI_CONTEXT_H

#include <cstdint>

#include "KvGiDrawable.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextMeasurer.h"
#include "KvRuntimeTypes.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbDatabase;
class KvGePoint3d;
class KvGeVector3d;
class KvGiCommonDraw;
class KvGiConveyorGeometry;
class KvGiTextStyle;
class KvString;
struct KvGiSelectionStyle;
struct KvPsPlotStyleData;

// The drawing context: what a drawable learns about its surroundings (the database, the objects
// that ids stand for, text and shape metrics, drawing settings).
class KvGiContext : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiContext)
 public:
  virtual KvDbDatabase* database() const = 0;
  // Null when the id cannot be opened.
  virtual KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const = 0;
  // The lineweight that replaces -3.
  virtual int32_t defaultLineWeight() const = 0;
  virtual double linetypeScale() const = 0;
  virtual void defaultTextStyle(KvGiTextStyle& style) const = 0;
  virtual void drawShape(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                         const KvGeVector3d& u, const KvGeVector3d& v, int32_t shapeNumber,
                         const KvGiTextStyle* style, const KvGeVector3d* extrusion) = 0;
  virtual void drawText(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                        const KvGeVector3d& direction, const KvGeVector3d& upVector,
                        const KvChar* characters, int32_t length, bool raw,
                        const KvGiTextStyle* style, const KvGeVector3d* extrusion) = 0;
  // Draws the text through the draw's geometry and writes where it ends.
  virtual void drawTextLocal(KvGiCommonDraw* draw, KvGePoint3d& endPosition,
                             const KvChar* characters, int32_t length, const KvGiTextStyle* style,
                             uint32_t flags) = 0;
  // A string in a default style of the given height, unmodified by the style's codes, at the
  // position in the XY plane; the two further doubles are accepted for callers that pass a width
  // factor and slant, and ignored.
  virtual void drawPlainText(KvGiCommonDraw* draw, const KvGePoint3d& position, double height,
                             double widthFactor, double obliqueAngle, const KvString& text);
  // The box of a text in its own units.
  virtual void textBox(const KvGiTextStyle& style, const KvChar* characters, int32_t length,
                       uint32_t flags, KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
                       KvGePoint3d* endPosition) = 0;
  virtual void shapeExtentsBox(const KvGiTextStyle& style, int32_t shapeNumber,
                               KvGePoint3d& minCorner, KvGePoint3d& maxCorner) = 0;
  virtual bool isPlotOutput() const = 0;
  virtual uint32_t rasterConversionValue() const = 0;
  // Whether TrueType text is drawn filled.
  virtual bool textFillMode() const = 0;
  virtual uint16_t isolineCount() const = 0;
  virtual bool solidFillEnabled() const = 0;
  virtual bool quickTextEnabled() const = 0;
  virtual int32_t textQuality() const = 0;
  // How TrueType characters come out of the fonts; all off draws them as shells with their faces
  // and holes. Plain shells leave out the per-contour face data; triangles send the triangulated
  // faces with the visibility of their contour edges; PolyDraw sends the outlines with cubic
  // curves as they are.
  virtual bool plainTextShells() const { return false; }
  virtual bool textAsTriangles() const { return false; }
  virtual bool textAsPolyDraw() const { return false; }
  // The output stage of a space code: 1 eye, 2 device.
  virtual int32_t mapCoordinateSpace(int32_t spaceCode) const = 0;
  virtual bool regenAborted() const = 0;
  virtual KvGiObjectId idOfHandle(uint32_t low, uint32_t high) const = 0;
  virtual uint64_t handleOfId(KvGiObjectId id) const = 0;
  // The database that owns the id; null for the null id.
  virtual KvDbDatabase* databaseOf(KvGiObjectId id) const = 0;
  // 0x1 silhouettes are to be drawn, 0x2 the drawing's DISPSILH.
  virtual uint32_t contextFlags() const = 0;
  virtual bool xrefOverride() const = 0;
  // The background colour of the view being drawn as 0x00BBGGRR (what wipeouts fill with);
  // black unless the context knows better.
  virtual uint32_t paletteBackground() const { return 0; }

  // Settings that the drawing of a database decides; the bodies here answer as without one.
  // False when images are to be drawn in draft quality.
  virtual bool highImageQuality() const { return true; }
  // Bit 0x2: images take part in selection through their outline.
  virtual int32_t imageHighlightSetting() const { return 0; }
  // The percent by which locked layers (kind 0), external references (1) and in-place edited
  // references (2) fade; without a drawing 70 for kind 2 and 50 for the others.
  virtual int32_t fadingPercent(int32_t kind) const;
  // Fills the style of the style number and answers true; false leaves it unchanged. Without a
  // drawing every style number gets the plain highlight (kvgiDefaultSelectionStyle).
  virtual bool fillSelectionStyle(int32_t styleNumber, KvGiSelectionStyle& style) const;
  // 0 without a plot style table; 1 colour-dependent, 2 named plot styles.
  virtual int32_t plotStyleKind() const { return 0; }
  // The plot style data of a plot style name object or of a colour index (1 to 255); the
  // defaults where there is no such style.
  virtual void plotStyleByNameId(KvGiObjectId plotStyleNameId, KvPsPlotStyleData& data) const;
  virtual void plotStyleByColourIndex(int32_t colourIndex, KvPsPlotStyleData& data) const;
  // The zoom percent of circles in a viewport; 100 when unknown.
  virtual int16_t viewportCircleZoomPercent(KvGiObjectId viewportId) const;
  virtual bool lineSmoothingEnabled() const { return false; }
  // While set, a view asked for render mode 1 draws in mode 0 unless it is in wireframe, and
  // a flat, edge-only visual style shows no background. The contexts made here never set it.
  virtual bool flatWireframeOutput() const { return false; }
  // The line-style settings of raster output by index: 0 points as round dots (1 on), 1 the
  // default cap style, 2 the default join style (2 round); any other index answers 2 as well.
  virtual int32_t lineStyleConfig(int32_t index) const { return index != 0 ? 2 : 1; }
  // Code 1: the size of camera and light glyphs, in percent of the default; 0 for other codes.
  virtual int32_t glyphSizeSetting(int32_t code) const { return code == 1 ? 50 : 0; }
  // Whether the object carries extended data of the application "AcSynergy".
  virtual bool hasSynergyData(KvGiObjectId) const { return false; }
  // The material under the name, or of the handle; null when there is none.
  virtual KvGiObjectId materialIdByName(const KvDbDatabase* database, const KvString& name) const;
  virtual KvGiObjectId materialIdByHandle(const KvDbDatabase* database, uint64_t handle) const;
  // A new section geometry manager; null when no class provides one. A context without a
  // drawing provides none.
  virtual KvRxObjectPtr createSectionGeometryManager() const;
};

// Every operation of a drawing context with a neutral answer: no database, nothing opens, text
// measured by the provided measurer (kvgiMeasureTextBox), lineweight 0, linetype scale 1, isolines
// 4, fills and TrueType fills on, quick text off, text quality 50, space codes unchanged, and
// false, 0 or null for the rest.
template <class T>
class KvGiDummyContext : public T {
 public:
  KvDbDatabase* database() const override { return nullptr; }
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId) const override { return {}; }
  int32_t defaultLineWeight() const override { return 0; }
  double linetypeScale() const override { return 1.0; }
  void defaultTextStyle(KvGiTextStyle&) const override {}
  void drawShape(KvGiConveyorGeometry*, const KvGePoint3d&, const KvGeVector3d&,
                 const KvGeVector3d&, int32_t, const KvGiTextStyle*, const KvGeVector3d*) override {
  }
  void drawText(KvGiConveyorGeometry*, const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                const KvChar*, int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*) override {}
  void drawTextLocal(KvGiCommonDraw*, KvGePoint3d&, const KvChar*, int32_t, const KvGiTextStyle*,
                     uint32_t) override {}
  // Without font metrics of its own: what the provided measurer answers (kvgiMeasureTextBox).
  void textBox(const KvGiTextStyle& style, const KvChar* characters, int32_t length, uint32_t flags,
               KvGePoint3d& minCorner, KvGePoint3d& maxCorner, KvGePoint3d* endPosition) override {
    kvgiMeasureTextBox(style, characters, length, flags, minCorner, maxCorner, endPosition);
  }
  void shapeExtentsBox(const KvGiTextStyle&, int32_t, KvGePoint3d&, KvGePoint3d&) override {}
  bool isPlotOutput() const override { return false; }
  uint32_t rasterConversionValue() const override { return 0; }
  bool textFillMode() const override { return true; }
  uint16_t isolineCount() const override { return 4; }
  bool solidFillEnabled() const override { return true; }
  bool quickTextEnabled() const override { return false; }
  int32_t textQuality() const override { return 50; }
  int32_t mapCoordinateSpace(int32_t spaceCode) const override { return spaceCode; }
  bool regenAborted() const override { return false; }
  KvGiObjectId idOfHandle(uint32_t, uint32_t) const override { return nullptr; }
  uint64_t handleOfId(KvGiObjectId) const override { return 0; }
  KvDbDatabase* databaseOf(KvGiObjectId) const override { return nullptr; }
  uint32_t contextFlags() const override { return 0; }
  bool xrefOverride() const override { return false; }
};

// The selection style of a context without a drawing: entries 0 and 2 with flags 3, entries 1
// and 3 with flags 0, every colour true-colour black and every value 255 (middle words 0); entry
// 3 keeps bit 0x8 of its own two flag words.
void kvgiDefaultSelectionStyle(KvGiSelectionStyle& style);

// The shared context of static lifetime that drawing uses when no context is bound.
KvGiContext& kvgiDummyContext();

#endif  // KV_GI_CONTEXT_H
