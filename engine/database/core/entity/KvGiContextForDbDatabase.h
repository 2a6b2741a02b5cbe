// The drawing context of a database: ids are the database's objects, opened for read when a
// drawable asks for one; the settings come from the drawing's header variables and the host's
// settings, the plot styles from the table loaded for the current layout. Without a database
// every answer is the neutral one of KvGiDummyContext.
#ifndef KV_GI_CONTEXT_FOR_DB_DATABASE_H
#define KV_GI_CONTEXT_FOR_DB_DATABASE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGiContext.h"
#include "KvRxObject.h"

class KvDbDatabase;
class KvGiContextualColors;
class KvGsView;
struct KvGsClientViewInfo;
class KvPsPlotStyleTable;
class KvStreamBuf;

// A context lives on the stack of one drawing job, or counted
// (KvRxObjectImpl<KvGiContextForDbDatabase>, what its runtime class makes) when it is handed out
// and may outlive its database.
class KvGiContextForDbDatabase : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
  KV_RX_DECLARE_MEMBERS(KvGiContextForDbDatabase)
 public:
  // Bits the owner of the context sets before drawing; no operation here sets them.
  enum OptionFlags : uint32_t {
    kPlotGeneration = 0x1,
    kGsModelEnabled = 0x2,
    kOptionBit2 = 0x4,
    kChangeTrackingDisabled = 0x8,
    kOptionBit4 = 0x10,
    kContextualColours = 0x40,
    kPaperOverlayViewKept = 0x80,
    kPaperOverlayDuringUpdate = 0x100,
    kLineweightsScaledByPlot = 0x200,
    kSilhouettesAsInPlots = 0x400,
    kOptionBit11 = 0x800,
    kOptionBit12 = 0x1000,
  };

  KvGiContextForDbDatabase();
  ~KvGiContextForDbDatabase() override;
  KvGiContextForDbDatabase(const KvGiContextForDbDatabase&) = delete;
  KvGiContextForDbDatabase& operator=(const KvGiContextForDbDatabase&) = delete;

  // Null detaches. With watch set the context listens to the database and forgets it when the
  // database goes away, so that it may outlive it; without, the database must outlive the
  // context (or the next attachDatabase).
  void attachDatabase(KvDbDatabase* database, bool watch);
  bool hasReactor() const { return (flags_ & kWatching) != 0; }

  // Sets or clears option bits (the watch bit is attachDatabase's own).
  void setOptionFlags(uint32_t bits, bool on);
  uint32_t optionFlags() const { return flags_; }

  // The settings keep the names of the drawing-context interface they override (linetypeScale
  // for the global linetype scale, contextFlags for the silhouette flags, idOfHandle, ...).
  KvDbDatabase* database() const override { return database_; }
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override;
  KvDbDatabase* databaseOf(KvGiObjectId id) const override;

  // The host's LWDEFAULT, the drawing's LTSCALE, the first text style of the drawing.
  int32_t defaultLineWeight() const override;
  double linetypeScale() const override;
  void defaultTextStyle(KvGiTextStyle& style) const override;
  // Text and shapes drawn with the glyphs of their fonts by the renderer the font library
  // provides (kvgiTextRenderer), with this context's database and settings; nothing while no
  // renderer is provided.
  void drawText(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                const KvGeVector3d& direction, const KvGeVector3d& upVector,
                const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* extrusion) override;
  void drawShape(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                 const KvGeVector3d& direction, const KvGeVector3d& upVector, int32_t shapeNumber,
                 const KvGiTextStyle* style, const KvGeVector3d* extrusion) override;
  void drawTextLocal(KvGiCommonDraw* draw, KvGePoint3d& endPosition, const KvChar* characters,
                     int32_t length, const KvGiTextStyle* style, uint32_t options) override;
  void shapeExtentsBox(const KvGiTextStyle& style, int32_t shapeNumber, KvGePoint3d& minCorner,
                       KvGePoint3d& maxCorner) override;
  // The host's TEXTFILL; the drawing's ISOLINES, FILLMODE, QTEXTMODE, TEXTQLTY.
  bool textFillMode() const override;
  uint16_t isolineCount() const override;
  bool solidFillEnabled() const override;
  bool quickTextEnabled() const override;
  int32_t textQuality() const override;
  KvGiObjectId idOfHandle(uint32_t low, uint32_t high) const override;
  // 0x2 when DISPSILH is on, with 0x1 when plotting or kSilhouettesAsInPlots is set.
  uint32_t contextFlags() const override;
  bool xrefOverride() const override;

  // Whether the drawing is made for plotting rather than for the screen.
  bool isPlotOutput() const override { return plotGenerationMode(); }
  bool plotGenerationMode() const { return (flags_ & kPlotGeneration) != 0; }
  void setPlotGenerationMode(bool on) { setOptionFlags(kPlotGeneration, on); }
  // The background the drawing is made on, packed with red in the low byte.
  uint32_t backgroundColour() const { return background_; }
  void setBackgroundColour(uint32_t colour) { background_ = colour; }
  uint32_t paletteBackground() const override { return background_; }

  // False only when the drawing's raster variables exist and ask for draft quality; asking
  // never makes them.
  bool highImageQuality() const override;
  int32_t imageHighlightSetting() const override;
  // Kind 0 LAYLOCKFADECTL, 1 XDWGFADECTL, 2 XFADECTL; negative settings and other kinds 0.
  int32_t fadingPercent(int32_t kind) const override;
  // With a database and the host's SELECTIONEFFECT on: the highlight of selected (entries 0 and
  // 2) and hovered (1 and 3) geometry, in SELECTIONEFFECTCOLOR where that is set.
  bool fillSelectionStyle(int32_t styleNumber, KvGiSelectionStyle& style) const override;
  // 0 without a loaded table, else 1 for colour-dependent and 2 for named plot styles.
  int32_t plotStyleKind() const override;
  void plotStyleByNameId(KvGiObjectId plotStyleNameId, KvPsPlotStyleData& data) const override;
  void plotStyleByColourIndex(int32_t colourIndex, KvPsPlotStyleData& data) const override;
  int16_t viewportCircleZoomPercent(KvGiObjectId viewportId) const override;
  bool lineSmoothingEnabled() const override;
  bool hasSynergyData(KvGiObjectId id) const override;
  KvGiObjectId materialIdByName(const KvDbDatabase* database,
                                const KvString& name) const override;
  KvGiObjectId materialIdByHandle(const KvDbDatabase* database, uint64_t handle) const override;
  // A new instance of the class registered as "KvGiSectionGeometryManagerImpl"; null when none
  // is.
  KvRxObjectPtr createSectionGeometryManager() const override;

  // Loads the plot style table from the stream through the "PlotStyleServices" module, in
  // place of the one loaded before (also by null when the module reads nothing). Without the
  // module nothing changes.
  void loadPlotStyleTable(KvStreamBuf* stream);
  const KvPsPlotStyleTable* plotStyleTable() const { return plotStyleTable_.get(); }

  bool gsModelEnabled() const { return (flags_ & kGsModelEnabled) != 0; }
  void setGsModelEnabled(bool on) { setOptionFlags(kGsModelEnabled, on); }
  bool changeTrackingDisabled() const { return (flags_ & kChangeTrackingDisabled) != 0; }
  bool contextualColoursEnabled() const { return (flags_ & kContextualColours) != 0; }
  bool paperOverlayViewKept() const { return (flags_ & kPaperOverlayViewKept) != 0; }
  bool paperOverlayDuringUpdate() const { return (flags_ & kPaperOverlayDuringUpdate) != 0; }
  bool lineweightsScaledByPlot() const { return (flags_ & kLineweightsScaledByPlot) != 0; }
  bool optionBit2() const { return (flags_ & kOptionBit2) != 0; }
  bool optionBit4() const { return (flags_ & kOptionBit4) != 0; }
  bool optionBit11() const { return (flags_ & kOptionBit11) != 0; }
  // Null while kOptionBit12 is set, else the value.
  const void* filterThroughBit12(const void* value) const {
    return (flags_ & kOptionBit12) != 0 ? nullptr : value;
  }
  // 1 or 2 as set; 0 when neither.
  int32_t twoBitMode() const;
  void setTwoBitMode(int32_t mode);
  // The hatches' fill mode is the two-bit mode: 0 draw the fill, 1 the boundary as polygons
  // only, 2 the polygons and the fill.
  int32_t hatchFillMode() const { return twoBitMode(); }
  void setHatchFillMode(int32_t mode) { setTwoBitMode(mode); }
  // Whether a drawable may stay resident: mode bit 0 set, flag bit 24 clear, a stored id, and a
  // class other than "AcModelDocObj".
  bool acceptsResidentDrawable(uint8_t mode, const KvGiDrawable* drawable, uint32_t flags) const;

  // A new view's information for the viewport object: its id, a cleared mode word and, while
  // kContextualColours is set, contextual colours of their own (which the context keeps alive
  // as long as itself; otherwise the colours are left as they are).
  void prepareViewInfo(KvGiObjectId viewportId, KvGsClientViewInfo& info);
  // Gives the view's contextual colours the context of what it shows (1 paper space, 2 a 2D
  // wireframe model view, 3 any other model view) and refreshes them when that changed.
  void updateContextualColours(KvGsView* view);
  void refreshContextualColours(KvGiContextualColors* colours);

 private:
  class DatabaseHolder;
  static constexpr uint32_t kWatching = 0x20;
  static constexpr uint32_t kTwoBitMask = 0x6000;

  KvDbDatabase* database_ = nullptr;
  uint32_t flags_ = 0;
  uint32_t background_ = 0;
  KvSmartPtr<DatabaseHolder> holder_;
  KvSmartPtr<KvPsPlotStyleTable> plotStyleTable_;
  KvArray<KvSmartPtr<KvGiContextualColors>> viewColours_;
};

// The context's runtime class, and its KvGiRasterImageLoaderPE: one static
// KvGiRasterImageLoaderForDbDatabase that searches the name through the database's host
// services with the hint, then reads the file through the "RxRasterServices" module (null when
// either fails). Registered and removed by the database core module.
void kvdbRegisterGiContextClasses();
void kvdbUnregisterGiContextClasses();

#endif  // KV_GI_CONTEXT_FOR_DB_DATABASE_H
