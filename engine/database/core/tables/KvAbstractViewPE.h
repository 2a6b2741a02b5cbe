// The view protocol: how graphics code and the system-variable layer read and change the view of
// any object that shows one (a paper-space viewport, a VIEW or VPORT record, a graphics-system
// view) without knowing its class. Implementations are stateless static objects registered as
// protocol extensions of the classes they serve; every operation takes the object whose view it
// reads or changes as its first argument and raises KvError_NotThatKindOfClass for an object of
// another class.
#ifndef KV_ABSTRACT_VIEW_PE_H
#define KV_ABSTRACT_VIEW_PE_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvRxClass.h"

class KvDbDatabase;

class KvAbstractViewPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvAbstractViewPE)

 public:
  // The screen rectangle, normalised 0..1; objects without one report (0,0) and (1,1).
  virtual KvGePoint2d fetchLowerLeftCorner(const KvRxObject* view) const = 0;
  virtual KvGePoint2d fetchUpperRightCorner(const KvRxObject* view) const = 0;
  virtual void putViewportCorners(KvRxObject* view, const KvGePoint2d& lowerLeft,
                                  const KvGePoint2d& upperRight) const = 0;
  virtual bool hasViewportCorners(const KvRxObject* view) const = 0;

  // The world point seen at the view's centre: the stored target moved by the view offset.
  virtual KvGePoint3d fetchViewTarget(const KvRxObject* view) const = 0;
  // From the target towards the eye; never of zero length.
  virtual KvGeVector3d fetchViewDirection(const KvRxObject* view) const = 0;
  virtual KvGeVector3d fetchViewUpVector(const KvRxObject* view) const = 0;
  virtual double fetchFieldWidth(const KvRxObject* view) const = 0;
  virtual double fetchFieldHeight(const KvRxObject* view) const = 0;
  virtual bool fetchPerspective(const KvRxObject* view) const = 0;
  // The view centre in the view plane relative to the stored target.
  virtual KvGeVector2d fetchViewOffset(const KvRxObject* view) const = 0;
  // False for views whose target is the view centre.
  virtual bool hasViewOffset(const KvRxObject* view) const = 0;
  virtual double fetchViewTwist(const KvRxObject* view) const = 0;
  // Copies the whole view of another object through the source's own extension.
  virtual void putViewFrom(KvRxObject* view, const KvRxObject* source) const = 0;
  // The target is the point seen at the view centre, the offset the part of it kept as offset.
  virtual void putView(KvRxObject* view, const KvGePoint3d& target, const KvGeVector3d& direction,
                       const KvGeVector3d& upVector, double fieldWidth, double fieldHeight,
                       bool perspective, const KvGeVector2d& viewOffset) const = 0;
  virtual void putLensLength(KvRxObject* view, double length) const = 0;
  virtual double fetchLensLength(const KvRxObject* view) const = 0;
  virtual bool fetchFrontClipOn(const KvRxObject* view) const = 0;
  virtual void putFrontClipOn(KvRxObject* view, bool on) const = 0;
  virtual bool fetchBackClipOn(const KvRxObject* view) const = 0;
  virtual void putBackClipOn(KvRxObject* view, bool on) const = 0;
  virtual bool fetchFrontClipAtEye(const KvRxObject* view) const = 0;
  virtual void putFrontClipAtEye(KvRxObject* view, bool atEye) const = 0;
  virtual double fetchFrontClipDistance(const KvRxObject* view) const = 0;
  virtual void putFrontClipDistance(KvRxObject* view, double distance) const = 0;
  virtual double fetchBackClipDistance(const KvRxObject* view) const = 0;
  virtual void putBackClipDistance(KvRxObject* view, double distance) const = 0;
  // Render modes 0 to 6 as DXF numbers them.
  virtual void putRenderMode(KvRxObject* view, int32_t mode) const = 0;
  virtual int32_t fetchRenderMode(const KvRxObject* view) const = 0;
  virtual void putVisualStyle(KvRxObject* view, KvDbObjectId id) const = 0;
  virtual KvDbObjectId fetchVisualStyle(const KvRxObject* view) const = 0;
  virtual void putBackground(KvRxObject* view, KvDbObjectId id) const = 0;
  virtual KvDbObjectId fetchBackground(const KvRxObject* view) const = 0;
  virtual bool fetchDefaultLightingOn(const KvRxObject* view) const = 0;
  virtual void putDefaultLightingOn(KvRxObject* view, bool on) const = 0;
  virtual int32_t fetchDefaultLightingType(const KvRxObject* view) const = 0;
  virtual void putDefaultLightingType(KvRxObject* view, int32_t type) const = 0;
  // Replaces the caller's array.
  virtual void fetchFrozenLayers(const KvRxObject* view, KvArray<KvDbObjectId>& ids) const = 0;
  virtual void putFrozenLayers(KvRxObject* view, const KvArray<KvDbObjectId>& ids) const = 0;
  virtual bool hasUcs(const KvRxObject* view) const = 0;
  // 1 to 6 while the view's UCS is one of the database's orthographic UCSs, else 0.
  virtual int32_t fetchOrthoUcsType(const KvRxObject* view, KvDbDatabase* database) const = 0;
  virtual void putUcsFrom(KvRxObject* view, const KvRxObject* source) const = 0;
  virtual void putUcs(KvRxObject* view, const KvGePoint3d& origin, const KvGeVector3d& xAxis,
                      const KvGeVector3d& yAxis) const = 0;
  virtual bool putUcsByName(KvRxObject* view, KvDbObjectId ucsId) const = 0;
  virtual bool putOrthoUcs(KvRxObject* view, int32_t type, KvDbDatabase* database) const = 0;
  virtual KvDbObjectId fetchUcsName(const KvRxObject* view) const = 0;
  virtual void fetchUcs(const KvRxObject* view, KvGePoint3d& origin, KvGeVector3d& xAxis,
                        KvGeVector3d& yAxis) const = 0;
  virtual double fetchElevation(const KvRxObject* view) const = 0;
  virtual void putElevation(KvRxObject* view, double elevation) const = 0;
  // Extents in the view's eye coordinates; false when none could be determined.
  virtual bool fetchViewExtents(const KvRxObject* view, KvGeExtents3d& extents) const = 0;
  // With additionsOnly, only what the object adds of its own goes into the extents (valid says
  // whether they hold any yet) and the result says whether they hold any afterwards; otherwise
  // as fetchViewExtents plus those additions. A null matrix means the view's world-to-eye one.
  virtual bool extendViewExtents(const KvRxObject* view, KvGeExtents3d& extents,
                                 bool additionsOnly, bool valid,
                                 const KvGeMatrix3d* worldToEye) const = 0;
  // Fits the view through putView to the extents (the view's own when none are given); a
  // parallel view's field is scaled by the factor. False when no extents could be had.
  virtual bool fitToExtents(KvRxObject* view, const KvGeExtents3d* extents, double factor) const;
  virtual KvGeMatrix3d fetchWorldToEye(const KvRxObject* view) const;
  // Origin the view target; axes unit(up x direction), unit(up), unit(direction).
  virtual KvGeMatrix3d fetchEyeToWorld(const KvRxObject* view) const;
  virtual bool rendersForPlot(const KvRxObject* view) const = 0;
  // The object whose plot data governs the view, carrying one reference; null when none.
  virtual KvRxObjectPtr fetchPlotSettingsObject(const KvRxObject* view, bool forWrite) const = 0;
  // True when it applied the second object's shade plot to the first, a view drawing for a plot.
  virtual bool applyShadePlotToView(KvRxObject* gsView, const KvRxObject* view) const = 0;
  virtual KvDbObjectId fetchAnnotationScale(const KvRxObject* view) const = 0;
  // The id when it belongs to the view's database; else the entry of the same name there, or null.
  virtual KvDbObjectId translateVisualStyleId(const KvRxObject* view, KvDbObjectId id) const = 0;

  // The view copy every implementation's putViewFrom runs, reaching both objects only through
  // the protocol: rendering options unless the target takes a shade plot instead, the view (an
  // offset recomputed when only the target keeps one), lens, corners, clipping and elevation.
  void copyViewFrom(KvRxObject* view, const KvRxObject* source) const;
};

using KvAbstractViewPEPtr = KvSmartPtr<KvAbstractViewPE>;

#endif  // KV_ABSTRACT_VIEW_PE_H
