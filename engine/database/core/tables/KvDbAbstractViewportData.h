// The viewport protocol: the view protocol plus the settings only viewports carry (UCS per
// viewport, snap, grid, UCS icon, lighting, sun, the linked graphics-system view, the view cube).
// Three stateless implementations serve the paper-space viewport entity and the VIEW and VPORT
// records; the operations that only combine others, or touch what every database object has,
// have their one body here.
#ifndef KV_DB_ABSTRACT_VIEWPORT_DATA_H
#define KV_DB_ABSTRACT_VIEWPORT_DATA_H

#include <cstdint>

#include "KvAbstractViewPE.h"
#include "KvCmColor.h"
#include "KvResult.h"
#include "KvString.h"

class KvDbObject;
class KvGiToneOperatorParameters;
class KvGsViewVisibility;

class KvDbAbstractViewportData : public KvAbstractViewPE {
  KV_RX_DECLARE_MEMBERS(KvDbAbstractViewportData)

 public:
  // Shared bodies. putViewFrom copies inside a write-upgrade scope on the target.
  void putViewFrom(KvRxObject* view, const KvRxObject* source) const override;
  // Orthographic type, else named UCS, else origin and axes; then the elevation. Nothing when the
  // source carries no UCS.
  void putUcsFrom(KvRxObject* view, const KvRxObject* source) const override;
  // When the first object is a graphics-system view drawing for a plot: the shade plot of the
  // object that governs the second's plotting (its fetchPlotSettingsObject) set on the view, and
  // true; false when there is none, or it plots as displayed.
  bool applyShadePlotToView(KvRxObject* gsView, const KvRxObject* view) const override;
  KvDbObjectId translateVisualStyleId(const KvRxObject* view, KvDbObjectId id) const override;

  // Copies every setting from fetchUcsSavedWithViewport to fetchAmbientLightColor, getter to
  // setter through the source's own extension; what the target does not keep is dropped.
  virtual void putViewportSettingsFrom(KvRxObject* view, const KvRxObject* source) const;
  virtual bool fetchUcsSavedWithViewport(const KvRxObject* view) const = 0;
  virtual void putUcsSavedWithViewport(KvRxObject* view, bool saved) const = 0;
  virtual bool fetchUcsFollow(const KvRxObject* view) const = 0;
  virtual void putUcsFollow(KvRxObject* view, bool on) const = 0;
  virtual uint16_t fetchCircleSides(const KvRxObject* view) const = 0;
  virtual void putCircleSides(KvRxObject* view, uint16_t sides) const = 0;
  virtual bool fetchGridOn(const KvRxObject* view) const = 0;
  virtual void putGridOn(KvRxObject* view, bool on) const = 0;
  virtual KvGeVector2d fetchGridIncrement(const KvRxObject* view) const = 0;
  virtual void putGridIncrement(KvRxObject* view, const KvGeVector2d& increment) const = 0;
  virtual bool fetchGridBoundToLimits(const KvRxObject* view) const = 0;
  virtual void putGridBoundToLimits(KvRxObject* view, bool bound) const = 0;
  virtual bool fetchGridAdaptive(const KvRxObject* view) const = 0;
  virtual void putGridAdaptive(KvRxObject* view, bool adaptive) const = 0;
  virtual bool fetchGridSubdivisionRestricted(const KvRxObject* view) const = 0;
  virtual void putGridSubdivisionRestricted(KvRxObject* view, bool restricted) const = 0;
  virtual bool fetchGridFollow(const KvRxObject* view) const = 0;
  virtual void putGridFollow(KvRxObject* view, bool follow) const = 0;
  virtual uint16_t fetchGridMajor(const KvRxObject* view) const = 0;
  virtual void putGridMajor(KvRxObject* view, uint16_t major) const = 0;
  virtual bool fetchUcsIconVisible(const KvRxObject* view) const = 0;
  virtual void putUcsIconVisible(KvRxObject* view, bool visible) const = 0;
  virtual bool fetchUcsIconAtOrigin(const KvRxObject* view) const = 0;
  virtual void putUcsIconAtOrigin(KvRxObject* view, bool atOrigin) const = 0;
  virtual bool fetchSnapOn(const KvRxObject* view) const = 0;
  virtual void putSnapOn(KvRxObject* view, bool on) const = 0;
  virtual bool fetchSnapIsometric(const KvRxObject* view) const = 0;
  virtual void putSnapIsometric(KvRxObject* view, bool isometric) const = 0;
  virtual double fetchSnapAngle(const KvRxObject* view) const = 0;
  virtual void putSnapAngle(KvRxObject* view, double angle) const = 0;
  virtual KvGePoint2d fetchSnapBase(const KvRxObject* view) const = 0;
  virtual void putSnapBase(KvRxObject* view, const KvGePoint2d& base) const = 0;
  virtual KvGeVector2d fetchSnapIncrement(const KvRxObject* view) const = 0;
  virtual void putSnapIncrement(KvRxObject* view, const KvGeVector2d& increment) const = 0;
  virtual uint16_t fetchSnapIsoPair(const KvRxObject* view) const = 0;
  virtual void putSnapIsoPair(KvRxObject* view, uint16_t pair) const = 0;
  virtual double fetchBrightness(const KvRxObject* view) const = 0;
  virtual void putBrightness(KvRxObject* view, double brightness) const = 0;
  virtual double fetchContrast(const KvRxObject* view) const = 0;
  virtual void putContrast(KvRxObject* view, double contrast) const = 0;
  virtual KvCmColor fetchAmbientLightColor(const KvRxObject* view) const = 0;
  virtual void putAmbientLightColor(KvRxObject* view, const KvCmColor& color) const = 0;
  virtual KvDbObjectId fetchSun(const KvRxObject* view) const = 0;
  // Makes the sun (an object of the class registered as "AcDbSun") resident in the view's
  // database, owned by the view, and returns its id; another object gives and stores null.
  virtual KvDbObjectId putSun(KvRxObject* view, KvDbObject* sun) const = 0;
  // The exposure and white balance kept with the view; default parameters when none are kept.
  virtual void fetchToneOperatorParameters(const KvRxObject* view,
                                           KvGiToneOperatorParameters& parameters) const = 0;
  virtual void putToneOperatorParameters(KvRxObject* view,
                                         const KvGiToneOperatorParameters& parameters) const = 0;
  // A transient, non-owning link; setting it needs read access only.
  virtual KvGsViewVisibility* fetchGsView(const KvRxObject* view) const = 0;
  virtual void putGsView(KvRxObject* view, KvGsViewVisibility* gsView) const = 0;
  // NAVVCUBEDISPLAY, kept as extended data of "ACAD_NAV_VCDISPLAY"; 3 when absent.
  virtual int16_t fetchViewCubeDisplay(const KvRxObject* view) const;
  // eOutOfRange, nothing changed, for a value above 3 taken unsigned; needs write access.
  virtual KvResult putViewCubeDisplay(KvRxObject* view, int16_t value) const;
};

using KvDbAbstractViewportDataPtr = KvSmartPtr<KvDbAbstractViewportData>;

// Fits the object's view to its extents with the factor 1.02; an object without the viewport
// protocol raises KvError_NotThatKindOfClass.
void kvdbFitViewToExtents(KvRxObject* object);
// The fit of a view that a close turns to the plan view of a new UCS. A close must not fail, so
// a model that cannot be measured (its block missing or open elsewhere) leaves the view unfitted.
void kvdbFitTurnedViewToExtents(KvRxObject* object);

// The sun when its class derives from the class registered as "AcDbSun", else null; KvError
// "AcDbSun class not registered" when there is no such class.
KvDbObject* kvdbSunOfRegisteredClass(KvDbObject* sun);

// The entry of that name in the visual style dictionary of the object's database, created when
// the database has none; null when the entry is missing. The object must be a database object
// (else KvError_NotThatKindOfClass) of a database (else eNoDatabase).
KvDbObjectId kvdbVisualStyleIdByName(const KvRxObject* object, const KvString& name);
// The render mode that plots like the visual style: Flat 3, FlatWithEdges 5, Gouraud 4,
// 2dWireframe 0, Wireframe 1, Hidden 2, every other type 6; 0 for a null id or another object.
int32_t kvdbRenderModeOfVisualStyle(KvDbObjectId id);

// The view geometry every database implementation derives alike from its stored fields.
// The up vector: the Y axis of the direction's arbitrary-axis frame turned by the twist about
// minus the direction.
KvGeVector3d kvdbViewUpVector(const KvGeVector3d& direction, double twist);
// The twist that gives back the part of up perpendicular to the direction: the angle, counter-
// clockwise about the direction in [0, 2pi), from up x direction to the frame's X axis.
double kvdbViewTwist(const KvGeVector3d& upVector, const KvGeVector3d& direction);
// The point seen at the view centre: the stored target moved by the view centre within the view
// plane of the up vector and direction.
KvGePoint3d kvdbViewCentre(const KvGePoint3d& target, const KvGePoint2d& viewCenter,
                           const KvGeVector3d& upVector, const KvGeVector3d& direction);

#endif  // KV_DB_ABSTRACT_VIEWPORT_DATA_H
