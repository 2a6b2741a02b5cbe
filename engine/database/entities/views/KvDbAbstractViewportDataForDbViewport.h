// The viewport protocol for the paper-space viewport entity: most operations read or write one
// field or status bit of the viewport; the others derive what the viewport does not store (the
// target seen at the view centre, the up vector, the field width), fit a view into the
// viewport's paper shape, treat the layout's overall viewport apart and fall back to the
// database's UCS when the viewport does not keep its own. Setters reopen a viewport open for
// read for write for the change (putViewCubeDisplay and putGsView excepted).
#ifndef KV_DB_ABSTRACT_VIEWPORT_DATA_FOR_DB_VIEWPORT_H
#define KV_DB_ABSTRACT_VIEWPORT_DATA_FOR_DB_VIEWPORT_H

#include "KvDbAbstractViewportData.h"

class KvDbViewport;

class KvDbAbstractViewportDataForDbViewport : public KvDbAbstractViewportData {
  KV_RX_DECLARE_MEMBERS(KvDbAbstractViewportDataForDbViewport)

 public:
  KvGePoint3d fetchViewTarget(const KvRxObject* view) const override;
  KvGeVector3d fetchViewDirection(const KvRxObject* view) const override;
  KvGeVector3d fetchViewUpVector(const KvRxObject* view) const override;
  double fetchFieldWidth(const KvRxObject* view) const override;
  double fetchFieldHeight(const KvRxObject* view) const override;
  bool fetchPerspective(const KvRxObject* view) const override;
  KvGeVector2d fetchViewOffset(const KvRxObject* view) const override;
  bool hasViewOffset(const KvRxObject* view) const override;
  double fetchViewTwist(const KvRxObject* view) const override;
  void putView(KvRxObject* view, const KvGePoint3d& target, const KvGeVector3d& direction,
               const KvGeVector3d& upVector, double fieldWidth, double fieldHeight,
               bool perspective, const KvGeVector2d& viewOffset) const override;
  void putLensLength(KvRxObject* view, double length) const override;
  double fetchLensLength(const KvRxObject* view) const override;
  bool fetchFrontClipOn(const KvRxObject* view) const override;
  void putFrontClipOn(KvRxObject* view, bool on) const override;
  bool fetchBackClipOn(const KvRxObject* view) const override;
  void putBackClipOn(KvRxObject* view, bool on) const override;
  bool fetchFrontClipAtEye(const KvRxObject* view) const override;
  void putFrontClipAtEye(KvRxObject* view, bool atEye) const override;
  double fetchFrontClipDistance(const KvRxObject* view) const override;
  void putFrontClipDistance(KvRxObject* view, double distance) const override;
  double fetchBackClipDistance(const KvRxObject* view) const override;
  void putBackClipDistance(KvRxObject* view, double distance) const override;
  void putRenderMode(KvRxObject* view, int32_t mode) const override;
  int32_t fetchRenderMode(const KvRxObject* view) const override;
  void putVisualStyle(KvRxObject* view, KvDbObjectId id) const override;
  KvDbObjectId fetchVisualStyle(const KvRxObject* view) const override;
  void putBackground(KvRxObject* view, KvDbObjectId id) const override;
  KvDbObjectId fetchBackground(const KvRxObject* view) const override;
  bool fetchDefaultLightingOn(const KvRxObject* view) const override;
  void putDefaultLightingOn(KvRxObject* view, bool on) const override;
  int32_t fetchDefaultLightingType(const KvRxObject* view) const override;
  void putDefaultLightingType(KvRxObject* view, int32_t type) const override;
  void fetchFrozenLayers(const KvRxObject* view, KvArray<KvDbObjectId>& ids) const override;
  void putFrozenLayers(KvRxObject* view, const KvArray<KvDbObjectId>& ids) const override;
  int32_t fetchOrthoUcsType(const KvRxObject* view, KvDbDatabase* database) const override;
  void putUcs(KvRxObject* view, const KvGePoint3d& origin, const KvGeVector3d& xAxis,
              const KvGeVector3d& yAxis) const override;
  bool putUcsByName(KvRxObject* view, KvDbObjectId ucsId) const override;
  bool putOrthoUcs(KvRxObject* view, int32_t type, KvDbDatabase* database) const override;
  void putElevation(KvRxObject* view, double elevation) const override;
  bool extendViewExtents(const KvRxObject* view, KvGeExtents3d& extents, bool additionsOnly,
                         bool valid, const KvGeMatrix3d* worldToEye) const override;
  bool rendersForPlot(const KvRxObject* view) const override;
  KvDbObjectId fetchAnnotationScale(const KvRxObject* view) const override;
  double fetchBrightness(const KvRxObject* view) const override;
  void putBrightness(KvRxObject* view, double brightness) const override;
  double fetchContrast(const KvRxObject* view) const override;
  void putContrast(KvRxObject* view, double contrast) const override;
  KvCmColor fetchAmbientLightColor(const KvRxObject* view) const override;
  void putAmbientLightColor(KvRxObject* view, const KvCmColor& color) const override;
  KvDbObjectId fetchSun(const KvRxObject* view) const override;
  KvDbObjectId putSun(KvRxObject* view, KvDbObject* sun) const override;
  void fetchToneOperatorParameters(const KvRxObject* view,
                                   KvGiToneOperatorParameters& parameters) const override;
  void putToneOperatorParameters(KvRxObject* view,
                                 const KvGiToneOperatorParameters& parameters) const override;
  KvGePoint2d fetchLowerLeftCorner(const KvRxObject* view) const override;
  KvGePoint2d fetchUpperRightCorner(const KvRxObject* view) const override;
  void putViewportCorners(KvRxObject* view, const KvGePoint2d& lowerLeft,
                          const KvGePoint2d& upperRight) const override;
  bool hasViewportCorners(const KvRxObject* view) const override;
  bool hasUcs(const KvRxObject* view) const override;
  KvDbObjectId fetchUcsName(const KvRxObject* view) const override;
  void fetchUcs(const KvRxObject* view, KvGePoint3d& origin, KvGeVector3d& xAxis,
                KvGeVector3d& yAxis) const override;
  double fetchElevation(const KvRxObject* view) const override;
  bool fetchViewExtents(const KvRxObject* view, KvGeExtents3d& extents) const override;
  KvRxObjectPtr fetchPlotSettingsObject(const KvRxObject* view, bool forWrite) const override;
  bool fetchUcsSavedWithViewport(const KvRxObject* view) const override;
  void putUcsSavedWithViewport(KvRxObject* view, bool saved) const override;
  bool fetchUcsFollow(const KvRxObject* view) const override;
  void putUcsFollow(KvRxObject* view, bool on) const override;
  uint16_t fetchCircleSides(const KvRxObject* view) const override;
  void putCircleSides(KvRxObject* view, uint16_t sides) const override;
  bool fetchGridOn(const KvRxObject* view) const override;
  void putGridOn(KvRxObject* view, bool on) const override;
  KvGeVector2d fetchGridIncrement(const KvRxObject* view) const override;
  void putGridIncrement(KvRxObject* view, const KvGeVector2d& increment) const override;
  bool fetchGridBoundToLimits(const KvRxObject* view) const override;
  void putGridBoundToLimits(KvRxObject* view, bool bound) const override;
  bool fetchGridAdaptive(const KvRxObject* view) const override;
  void putGridAdaptive(KvRxObject* view, bool adaptive) const override;
  bool fetchGridSubdivisionRestricted(const KvRxObject* view) const override;
  void putGridSubdivisionRestricted(KvRxObject* view, bool restricted) const override;
  bool fetchGridFollow(const KvRxObject* view) const override;
  void putGridFollow(KvRxObject* view, bool follow) const override;
  uint16_t fetchGridMajor(const KvRxObject* view) const override;
  void putGridMajor(KvRxObject* view, uint16_t major) const override;
  bool fetchUcsIconVisible(const KvRxObject* view) const override;
  void putUcsIconVisible(KvRxObject* view, bool visible) const override;
  bool fetchUcsIconAtOrigin(const KvRxObject* view) const override;
  void putUcsIconAtOrigin(KvRxObject* view, bool atOrigin) const override;
  bool fetchSnapOn(const KvRxObject* view) const override;
  void putSnapOn(KvRxObject* view, bool on) const override;
  bool fetchSnapIsometric(const KvRxObject* view) const override;
  void putSnapIsometric(KvRxObject* view, bool isometric) const override;
  double fetchSnapAngle(const KvRxObject* view) const override;
  void putSnapAngle(KvRxObject* view, double angle) const override;
  KvGePoint2d fetchSnapBase(const KvRxObject* view) const override;
  void putSnapBase(KvRxObject* view, const KvGePoint2d& base) const override;
  KvGeVector2d fetchSnapIncrement(const KvRxObject* view) const override;
  void putSnapIncrement(KvRxObject* view, const KvGeVector2d& increment) const override;
  uint16_t fetchSnapIsoPair(const KvRxObject* view) const override;
  void putSnapIsoPair(KvRxObject* view, uint16_t pair) const override;
  KvGsViewVisibility* fetchGsView(const KvRxObject* view) const override;
  void putGsView(KvRxObject* view, KvGsViewVisibility* gsView) const override;
};

// Registers the class and installs its one instance on the viewport class for both protocols;
// the removal undoes both.
void kvdbRegisterViewportViewportData();
void kvdbUnregisterViewportViewportData();

// The paper-space viewport's extents (the overall viewport's over the paper space, every other's
// over the model space) as its view sees them; worldToEye gets the view's matrix.
bool kvdbViewportViewExtents(const KvRxObject* view, KvGeExtents3d& extents,
                             KvGeMatrix3d& worldToEye);
// The stored extents of the layout the viewport shows, taken into eye coordinates; the extents
// stay as they were when the layout has none.
void kvdbLayoutExtentsFallback(const KvRxObject* view, KvGeExtents3d& extents,
                               const KvGeMatrix3d& worldToEye);
// For the layout's overall viewport: the frames of the layout's other shown viewports, through
// the matrix (the view's world-to-eye one when null). started says whether the extents hold
// anything yet and is set once they do.
void kvdbAddPaperViewportFrames(const KvAbstractViewPE* extension, const KvRxObject* view,
                                KvGeExtents3d& extents, bool& started,
                                const KvGeMatrix3d* worldToEye);

#endif  // KV_DB_ABSTRACT_VIEWPORT_DATA_FOR_DB_VIEWPORT_H
