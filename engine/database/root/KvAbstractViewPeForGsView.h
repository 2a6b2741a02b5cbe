// The view protocol over graphics-system views: a Gs view can be set from a viewport record or
// entity and back, and zoomed to its extents, like any other view. Gs views keep their camera
// position rather than a direction, have no view offset, no UCS and no elevation; the visual
// style, background, default lighting and extents come from views that keep them
// (KvGsViewRenderSettings).
#ifndef KV_ABSTRACT_VIEW_PE_FOR_GS_VIEW_H
#define KV_ABSTRACT_VIEW_PE_FOR_GS_VIEW_H

#include "KvAbstractViewPE.h"

class KvGsView;

class KvAbstractViewPeForGsView : public KvAbstractViewPE {
  KV_RX_DECLARE_MEMBERS(KvAbstractViewPeForGsView)
 public:
  KvGePoint2d fetchLowerLeftCorner(const KvRxObject* view) const override;
  KvGePoint2d fetchUpperRightCorner(const KvRxObject* view) const override;
  void putViewportCorners(KvRxObject* view, const KvGePoint2d& lowerLeft,
                          const KvGePoint2d& upperRight) const override;
  bool hasViewportCorners(const KvRxObject* view) const override;
  KvGePoint3d fetchViewTarget(const KvRxObject* view) const override;
  KvGeVector3d fetchViewDirection(const KvRxObject* view) const override;
  KvGeVector3d fetchViewUpVector(const KvRxObject* view) const override;
  double fetchFieldWidth(const KvRxObject* view) const override;
  double fetchFieldHeight(const KvRxObject* view) const override;
  bool fetchPerspective(const KvRxObject* view) const override;
  KvGeVector2d fetchViewOffset(const KvRxObject* view) const override;
  bool hasViewOffset(const KvRxObject* view) const override;
  double fetchViewTwist(const KvRxObject* view) const override;
  // The copy of every view; a source clipping in front at its eye clips this view at the
  // camera, the length of the source's direction away.
  void putViewFrom(KvRxObject* view, const KvRxObject* source) const override;
  // The offset is not kept. A direction too short for the target's distance from the origin to
  // be told apart from it is lengthened to 1e-7 of that distance.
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
  // Modes 0 to 6; any other value changes nothing and a view in another mode reads 0.
  void putRenderMode(KvRxObject* view, int32_t mode) const override;
  int32_t fetchRenderMode(const KvRxObject* view) const override;
  void putVisualStyle(KvRxObject* view, KvDbObjectId id) const override;
  KvDbObjectId fetchVisualStyle(const KvRxObject* view) const override;
  void putBackground(KvRxObject* view, KvDbObjectId id) const override;
  KvDbObjectId fetchBackground(const KvRxObject* view) const override;
  bool fetchDefaultLightingOn(const KvRxObject* view) const override;
  void putDefaultLightingOn(KvRxObject* view, bool on) const override;
  // Types 0, 1 and 2; any other value stores 1.
  int32_t fetchDefaultLightingType(const KvRxObject* view) const override;
  void putDefaultLightingType(KvRxObject* view, int32_t type) const override;
  // The view does not list its frozen layers; setting them thaws all and freezes those given.
  void fetchFrozenLayers(const KvRxObject* view, KvArray<KvDbObjectId>& ids) const override;
  void putFrozenLayers(KvRxObject* view, const KvArray<KvDbObjectId>& ids) const override;
  bool hasUcs(const KvRxObject* view) const override;
  int32_t fetchOrthoUcsType(const KvRxObject* view, KvDbDatabase* database) const override;
  void putUcsFrom(KvRxObject* view, const KvRxObject* source) const override;
  void putUcs(KvRxObject* view, const KvGePoint3d& origin, const KvGeVector3d& xAxis,
              const KvGeVector3d& yAxis) const override;
  bool putUcsByName(KvRxObject* view, KvDbObjectId ucsId) const override;
  bool putOrthoUcs(KvRxObject* view, int32_t type, KvDbDatabase* database) const override;
  KvDbObjectId fetchUcsName(const KvRxObject* view) const override;
  void fetchUcs(const KvRxObject* view, KvGePoint3d& origin, KvGeVector3d& xAxis,
                KvGeVector3d& yAxis) const override;
  double fetchElevation(const KvRxObject* view) const override;
  void putElevation(KvRxObject* view, double elevation) const override;
  bool fetchViewExtents(const KvRxObject* view, KvGeExtents3d& extents) const override;
  // The view's extents (or the given ones), then what the object behind the view's viewport
  // adds, measured with this view's world-to-eye matrix.
  bool extendViewExtents(const KvRxObject* view, KvGeExtents3d& extents, bool additionsOnly,
                         bool valid, const KvGeMatrix3d* worldToEye) const override;
  KvGeMatrix3d fetchWorldToEye(const KvRxObject* view) const override;
  // The plot flag of the view's drawing context.
  bool rendersForPlot(const KvRxObject* view) const override;
  KvRxObjectPtr fetchPlotSettingsObject(const KvRxObject* view, bool forWrite) const override;
  // A Gs view takes the shade plot of a source of another kind: the source's protocol decides.
  bool applyShadePlotToView(KvRxObject* gsView, const KvRxObject* view) const override;
  KvDbObjectId fetchAnnotationScale(const KvRxObject* view) const override;
  // The object behind the view's viewport translates the id; without one the id stands when it
  // belongs to the database of the view's drawing context, else none.
  KvDbObjectId translateVisualStyleId(const KvRxObject* view, KvDbObjectId id) const override;
};

// The root module's extension object for KvGsView (static).
KvAbstractViewPeForGsView* kvdbAbstractViewForGsView();
// Registers the class and attaches the extension to KvGsView (true), or takes both back (false);
// attaching needs the view protocol registered, and either does nothing when already done.
void kvdbAttachAbstractViewForGsView(bool attach);

#endif  // KV_ABSTRACT_VIEW_PE_FOR_GS_VIEW_H
