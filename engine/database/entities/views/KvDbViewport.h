// The paper-space viewport entity (built-in DWG type 34, DXF "VIEWPORT"): a rectangle on a
// layout's sheet through which model space is seen. It keeps the rectangle, the view it shows
// with its own UCS, snap and grid settings, the layers frozen in it, an optional clip entity and
// a status word. The first viewport of a layout's viewport list is the layout's overall viewport.
#ifndef KV_DB_VIEWPORT_H
#define KV_DB_VIEWPORT_H

#include <cstdint>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbEntity.h"
#include "KvDbLayout.h"
#include "KvDbSheetViewport.h"
#include "KvGeExtents3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

class KvGeMatrix3d;
class KvDbViewportImpl;
class KvDbAnnotationScale;
class KvDbAnnotScaleObjectContextData;
class KvGiCommonDraw;
class KvDbObjectContext;
class KvGsViewVisibility;
class KvGiToneOperatorParameters;

class KvDbViewport : public KvDbEntity,
                     public KvDbLayoutViewport,
                     public KvDbPaperViewport,
                     public KvDbSheetViewport {
 public:
  static constexpr uint16_t kBuiltinNumber = KvDbBuiltinType::kViewport;

  // Bits of the status word (DXF 90). Bits not named here are kept and filed as they stand.
  enum StatusFlag : uint32_t {
    kPerspectiveView = 0x1,
    kFrontClipOn = 0x2,
    kBackClipOn = 0x4,
    kUcsFollow = 0x8,
    kFrontClipNotAtEye = 0x10,
    kUcsIconVisible = 0x20,
    kUcsIconAtOrigin = 0x40,
    kFastZoom = 0x80,
    kSnapOn = 0x100,
    kGridOn = 0x200,
    kIsometricSnap = 0x400,
    kHiddenLinePlot = 0x800,
    kDisplayLocked = 0x4000,
    kNewViewControl = 0x8000,
    kNonRectClipOn = 0x10000,
    kViewportOff = 0x20000,
    kGridBeyondLimits = 0x40000,
    kAdaptiveGrid = 0x80000,
    kGridSubdivision = 0x100000,
    kGridFollowsWorkplane = 0x200000,
  };
  static constexpr uint32_t kDefaultStatus = 0x88060;

  enum ShadePlotType : int16_t { kAsDisplayed = 0, kWireframe = 1, kHidden = 2, kRendered = 3 };
  // 0 scale to fit, 1 custom; 2 to 34 fixed ratios of paper to model units.
  enum StandardScaleType : int16_t { kScaleToFit = 0, kCustomScale = 1, kOneToOne = 2 };

  // The class of type 34 ("AcDbViewport"); null while none is registered.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbViewport> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbViewport>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // A new viewport through the registered class.
  static KvSmartPtr<KvDbViewport> createInstance();

  KvDbViewport();
  ~KvDbViewport() override;

  KvDbViewportImpl* viewportImpl() const;

  // Getters need the viewport open for read, setters open for write (recording undo). Range
  // checks come before the write check, so a rejected value records nothing.
  KvGePoint3d fetchCenterPoint() const override;
  void putCenterPoint(const KvGePoint3d& point) override;
  double fetchWidth() const override;
  // eInvalidInput (raised) below 1e-50.
  void putWidth(double width) override;
  double fetchHeight() const override;
  void putHeight(double height) override;
  KvGePoint2d fetchViewCenter() const;
  void putViewCenter(const KvGePoint2d& point) override;
  KvGePoint3d fetchViewTarget() const override;
  void putViewTarget(const KvGePoint3d& point);
  KvGeVector3d fetchViewDirection() const;
  // Stored as given, not normalised.
  void putViewDirection(const KvGeVector3d& direction);
  double fetchViewHeight() const;
  // eInvalidInput (raised) below 1e-50.
  void putViewHeight(double height) override;
  double fetchTwistAngle() const;
  void putTwistAngle(double angle);
  double fetchLensLength() const;
  void putLensLength(double length);
  double fetchFrontClipDistance() const;
  void putFrontClipDistance(double distance);
  double fetchBackClipDistance() const;
  void putBackClipDistance(double distance);
  KvGePoint2d fetchSnapBase() const;
  void putSnapBase(const KvGePoint2d& point);
  KvGeVector2d fetchSnapSpacing() const;
  // A component below 1e-13 makes the call change nothing, without error.
  void putSnapSpacing(const KvGeVector2d& spacing);
  KvGeVector2d fetchGridSpacing() const;
  void putGridSpacing(const KvGeVector2d& spacing);
  double fetchSnapAngle() const;
  void putSnapAngle(double angle);
  int16_t fetchSnapIsoPair() const;
  void putSnapIsoPair(int16_t pair);
  int16_t fetchCircleZoomPercent() const;
  void putCircleZoomPercent(int16_t percent);
  int16_t fetchGridMajor() const;
  void putGridMajor(int16_t count);
  uint8_t fetchRenderMode() const;
  // A mode above 6 is stored as 0.
  void putRenderMode(uint8_t mode);
  KvDbObjectId fetchVisualStyleId() const override;
  void putVisualStyleId(KvDbObjectId id);
  KvDbObjectId fetchBackgroundId() const;
  void putBackgroundId(KvDbObjectId id);
  KvDbObjectId fetchShadePlotId() const;
  int16_t fetchShadePlotMode() const;
  // Both keep kHiddenLinePlot set exactly when the mode is kHidden.
  void putShadePlotMode(int16_t mode);
  void putShadePlot(int16_t mode, KvDbObjectId id);
  bool fetchDefaultLightingOn() const;
  void putDefaultLightingOn(bool on);
  uint8_t fetchDefaultLightingType() const;
  void putDefaultLightingType(uint8_t type);
  double fetchBrightness() const;
  void putBrightness(double brightness);
  double fetchContrast() const;
  void putContrast(double contrast);
  KvCmColor fetchAmbientLightColor() const;
  void putAmbientLightColor(const KvCmColor& color);
  KvDbObjectId fetchSun() const;
  // Makes the sun resident in the viewport's database (eNoDatabase without one), owned by the
  // viewport, and keeps its id; the caller checks the sun's class.
  KvDbObjectId putSun(KvDbObject* sun);
  // Kept in the extension dictionary as the view records keep theirs; the fetch copies the
  // stored parameters by kind, or the defaults when none are stored. The put needs write access.
  void fetchToneOperatorParameters(KvGiToneOperatorParameters& parameters) const;
  void putToneOperatorParameters(const KvGiToneOperatorParameters& parameters);
  KvString fetchPlotStyleSheet() const;
  void putPlotStyleSheet(const KvString& name);
  bool fetchUcsSavedWithViewport() const;
  void putUcsSavedWithViewport(bool saved);
  KvDbObjectId fetchNamedUcsId() const;
  // The UCS of a UCS table record (KvError_NotThatKindOfClass for another object), which
  // becomes the named UCS; the base UCS is cleared.
  void putUcsByName(KvDbObjectId ucsId);
  void fetchUcs(KvGePoint3d& origin, KvGeVector3d& xAxis, KvGeVector3d& yAxis) const;
  // The axes are made unit; eInvalidAxis (raised) when they are not perpendicular. Clears the
  // orthographic type and both UCS ids.
  void putUcs(const KvGePoint3d& origin, const KvGeVector3d& xAxis, const KvGeVector3d& yAxis);
  uint32_t fetchStatusFlags() const;

  // Status bits with their pairs of setters.
  bool fetchPerspective() const;
  void enablePerspective();
  void disablePerspective();
  bool fetchFrontClipOn() const;
  void enableFrontClip();
  void disableFrontClip();
  bool fetchBackClipOn() const;
  void enableBackClip();
  void disableBackClip();
  // Inverted: true while kFrontClipNotAtEye is clear.
  bool fetchFrontClipAtEye() const;
  void enableFrontClipAtEye();
  void disableFrontClipAtEye();
  bool fetchUcsFollow() const;
  void enableUcsFollow();
  void disableUcsFollow();
  bool fetchUcsIconVisible() const;
  void showUcsIcon();
  void hideUcsIcon();
  bool fetchUcsIconAtOrigin() const;
  void enableUcsIconAtOrigin();
  void disableUcsIconAtOrigin();
  bool fetchFastZoom() const;
  void enableFastZoom();
  void disableFastZoom();
  bool fetchSnapOn() const;
  void enableSnap();
  void disableSnap();
  bool fetchSnapIsometric() const;
  void enableIsometricSnap();
  void disableIsometricSnap();
  bool fetchGridOn() const;
  void enableGrid();
  void disableGrid();
  // Leaves the shade plot mode alone.
  bool fetchHiddenLinePlot() const;
  void enableHiddenLinePlot();
  void disableHiddenLinePlot();
  bool fetchLocked() const;
  void enableLocked();
  void disableLocked();
  // Inverted: true while kGridBeyondLimits is clear.
  bool fetchGridBoundToLimits() const;
  void putGridBoundToLimits(bool bound);
  bool fetchGridAdaptive() const;
  void putGridAdaptive(bool adaptive);
  // Inverted: true while kGridSubdivision is clear.
  bool fetchGridSubdivisionRestricted() const;
  void putGridSubdivisionRestricted(bool restricted);
  bool fetchGridFollow() const;
  void putGridFollow(bool follow);
  bool fetchNonRectClipOn() const override;
  bool isOff() const;

  // height / viewHeight; 0 when the height is 0.
  double fetchCustomScale() const;
  // eInvalidInput (raised) for a scale not above 1e-10; viewHeight becomes height / scale.
  void putCustomScale(double scale);
  // The first standard ratio (codes 2 to 28, then 30) within 1e-10 of the custom scale, else 1.
  int16_t fetchStandardScale() const;
  // Code 0 fits the view to its extents (factor 1.02), 1 changes nothing, 2 to 34 set viewHeight
  // from height; another code raises eInvalidInput. The write check comes first.
  void putStandardScale(int16_t code);

  // Orthographic UCS of type 1..6 over the base UCS of paper space (overall viewport) or model
  // space, of the viewport's database (the given one for a viewport without id). Then the type
  // and the base UCS are kept.
  void putOrthoUcs(int32_t type, KvDbDatabase* database);
  // The kept type goes to type; true while it is 1..6 and its base is still the database's
  // PUCSBASE (viewport number -1, 0 or 1) or UCSBASE. The database is chosen as by putOrthoUcs.
  bool isUcsOrthographic(int32_t& type, KvDbDatabase* database) const;

  // What the overall viewport shows other than a plain plan view; 0 for every other viewport.
  enum OverallViewState : uint32_t { kNotPlanView = 0x1, kNotWireframe = 0x2, kPerspective = 0x4 };
  uint32_t overallViewStateFlags() const;
  // Back to the plan view (direction (0,0,1), no twist), render mode 0, parallel projection, for
  // the bits given.
  void resetOverallViewState(uint32_t flags);
  // Shows the overall viewport's view on the graphics-system view as a parallel plan view in
  // 2D wireframe before display; nothing for any other viewport. The viewport is not changed.
  static void applyPlanViewToGsView(KvRxObject* gsView, const KvDbViewport* viewport);

  // Frozen layers: fetch appends the ids whose objects are not erased; add skips ids present.
  bool isLayerFrozen(KvDbObjectId layerId) const;
  void fetchFrozenLayers(KvArray<KvDbObjectId>& ids) const;
  void addFrozenLayers(const KvArray<KvDbObjectId>& ids);
  void thawAllLayers();

  KvDbObjectId fetchClipEntityId() const override;
  // Moves the viewport's persistent reactor from the old clip entity to the new one and keeps
  // kNonRectClipOn set exactly when the id is not null. An object that is not an entity raises
  // KvError_NotThatKindOfClass.
  void putClipEntityId(KvDbObjectId id);

  // The graphics-system view that shows the viewport; setting it needs read access only, as the
  // link is no part of the viewport's data.
  KvGsViewVisibility* fetchGsView() const;
  void putGsView(KvGsViewVisibility* view);

  // Without a loadable shade plot object: render mode 0 or 1. A render settings object plots
  // shaded; a visual style plots as wireframe when its type is 4 or 5, or its faces are unlit
  // (lighting model 0) and its edges isolines (edge model 1). Another object raises
  // KvError_NotThatKindOfClass.
  bool plotsAsWireframe() const;
  bool plotsShaded() const { return !plotsAsWireframe(); }

  // The annotation scale recorded in the extension dictionary's "ASDK_XREC_ANNOTATION_SCALE_INFO"
  // entry (kvdbAnnotationScaleFromXrecord); needs read access.
  KvSmartPtr<KvDbObjectContext> annotationScaleFromXrecord() const;
  // Records the scale list's SCALE object of the scale's name (compared exactly) in that entry
  // and tells the annotation-scale reactors; needs write access. The scale already recorded
  // changes nothing; a name the list does not hold (or a null scale) gives eInvalidInput and
  // stores nothing. A list entry that is no SCALE object raises KvError_NotThatKindOfClass.
  KvResult putAnnotationScale(const KvDbObjectContext* scale) override;

  // The annotation scale an annotative object is drawn at: in a layout's viewport drawing (regen
  // kind up to 5, TILEMODE off) the one recorded for the viewport drawn through, else the current
  // scale of "ACDB_ANNOTATIONSCALES"; null when neither names one. A context that is no
  // KvDbAnnotationScale raises KvError_NotThatKindOfClass.
  static KvSmartPtr<KvDbAnnotationScale> annotationScaleForDraw(const KvGiCommonDraw* draw,
                                                                const KvDbObject* object);
  // The object's representation for that scale; without one, its default representation when
  // it is drawn anyway (regen kind above 4, all annotations shown, or an annotative object).
  // False when there is nothing to draw (an object that keeps no representations, no drawing
  // context). ratio, when given, receives the default representation's scale over the found
  // one's: 1 for the default representation itself (unless ignoreDefault) or a zero scale.
  static bool annotationContextForDraw(const KvGiCommonDraw* draw, const KvDbObject* object,
                                       KvSmartPtr<KvDbAnnotScaleObjectContextData>& data,
                                       double* ratio, bool ignoreDefault);

  // The VX record that stands for the viewport in R13 to R2000 DWG files.
  KvDbObjectId fetchVXRecordId() const override;
  void putVXRecordId(KvDbObjectId id) override;

  // Switching on a viewport its layout does not list yet marks it for registration on close.
  // A linked graphics-system view is shown or hidden with the viewport.
  void setOn() override;
  void setOff() override;

  // The layout of the block record that owns the viewport; null when there is none.
  KvDbObjectId layoutId() const;
  // True for the first viewport of its layout's viewport list.
  bool isOverallPaperViewport() const;
  // 1-based position in the layout's viewport list, or -1. Without skipping, erased entries are
  // counted and an erased viewport gives -1.
  int16_t positionInLayout(bool skipErased) const;
  // Off: false; otherwise whether the layout lists it (erased entries skipped).
  bool isDisplayed() const override;
  // DXF 69: the position counting every entry; -1 for a switched-off viewport other than the
  // first.
  int16_t viewportNumber() const override;
  // DXF 68: 0 when not displayed, the position among displayed viewports in activation order
  // up to MAXACTVP, -1 beyond it or when not found.
  int16_t activeNumber() const;

  // The rectangle's box at the centre's height; eNullExtents for a degenerate rectangle.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;
  // Moves the centre and scales the two sides by the matrix; the view is not touched.
  // eInvalidInput (nothing changed) when a side would collapse.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // Appends the model space as the viewport shows it: transformed onto paper, clipped by the
  // viewport's contours, without the layers frozen in it. eCannotExplodeEntity for the overall
  // viewport, eNoDatabase for one without a database.
  KvResult explode(KvArray<KvSmartPtr<KvDbEntity>>& entities) const;

  // KvDbLayoutViewport: the numbers DXF 69 and 68 gave, -1 when none was read.
  int16_t fileViewportId() const override;
  int16_t fileStatus() const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  // The overall viewport's saved UCS becomes the paper-space UCS (PUCS..., PELEVATION) and,
  // when that changed it, the layout's UCS. A null viewport does nothing. Both give the viewport
  // a sun when it has none (kvdbEnsureViewportSun).
  static void applyOverallViewportToDatabase(KvDbViewport* viewport);
  // The active floating viewport's saved UCS becomes model space's current UCS (UCS...,
  // ELEVATION). When that changed it and skipFollow is false, the layout's other floating
  // viewports that follow the UCS and are not locked turn to the plan view of the new UCS.
  static void applyViewportUcsToDatabase(KvDbViewport* viewport, bool skipFollow);
  // KvDbSheetViewport: the two above for this viewport.
  void applyPlanViewTo(KvRxObject* gsView) const override { applyPlanViewToGsView(gsView, this); }
  void applyAsOverallViewport() override;
  void applyAsActiveViewport(bool skipFollow) override;

  // First close: registration in the layout's viewport lists and the default visual style. A
  // changed active viewport of the current paper space gives the drawing its UCS.
  void beforeClose() override;
  // Erasing or restoring takes this viewport's per-viewport overrides off every layer; a layer
  // extension dictionary left empty goes with them (KvDbViewportErase.cpp). Then the entity's
  // own answer, whose non-zero result stops the erase.
  KvResult onErase(bool erasing);
  // Erasing the clip entity erases the viewport, restoring it restores the viewport; nothing
  // while undo replays.
  void onOtherErased(const KvDbObject* object, bool erasing);
  // A changed clip entity gives the viewport its extents as frame; the model keeps its place and
  // scale on the sheet. Never raises: a frame that cannot be followed leaves the viewport as it is.
  void onOtherModified(const KvDbObject* object);
  // Snap and grid spacing for the database's measurement system (the given database, else the
  // viewport's; eNoDatabase with neither), the "2dWireframe" style.
  void onApplyDatabaseDefaults(KvDbDatabase* database);

  // The object model's hooks, each the entity's own step and then the one above.
  KvResult eraseHook(bool erasing) override { return onErase(erasing); }
  void reactToEraseChanged(const KvDbObject* object, bool erased) override;
  void reactToChanged(const KvDbObject* object) override;
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;

 private:
  static void applyOverallUcsToDatabase(KvDbViewport* viewport);
  static void applyModelUcsToDatabase(KvDbViewport* viewport, bool skipFollow);

 protected:
  // The entity's traits, then the viewport's look to viewport traits (kvdbApplyViewLookToTraits)
  // with the shade-plot object as render settings when it is one.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  // The frame: nothing for the overall viewport or one clipped by a loadable entity.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

using KvDbViewportPtr = KvSmartPtr<KvDbViewport>;

#endif  // KV_DB_VIEWPORT_H
