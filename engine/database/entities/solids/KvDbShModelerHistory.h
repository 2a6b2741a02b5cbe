// The solid-history service: what a plug-in attaches to the 3D solid's class (as the extension
// of this class) to keep a history of the modelling operations that built a solid. None is part
// of the program; every solid operation has a direct path without it. A history object is an
// object of the drawing that the solid owns through its history id; the service knows what it
// holds.
#ifndef KV_DB_SH_MODELER_HISTORY_H
#define KV_DB_SH_MODELER_HISTORY_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvRxObject.h"

class KvCmColor;
class KvDb3dSolid;
class KvDbEntity;
struct KvDbLoftOptions;
struct KvDbRevolveOptions;
struct KvDbSubentId;
class KvDbSweepOptions;
class KvGeMatrix3d;
class KvGePoint3d;
class KvGeVector3d;
class KvGiWorldDraw;

class KvDbShModelerHistory : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbShModelerHistory)

 public:
  // A new history object for the solid, left in cached (the solid keeps it until its next
  // close); id receives its id, null while the solid has no drawing.
  virtual KvResult createHistory(KvDbObjectId& id, KvDb3dSolid* solid,
                                 KvSmartPtr<KvDbObject>& cached) = 0;
  // The two flags a history keeps: whether it is shown, whether it records.
  virtual KvResult historyFlags(KvDbObject* history, bool& shown, bool& recording) = 0;
  virtual KvResult setShown(KvDbObject* history, bool shown) = 0;
  virtual KvResult setRecording(KvDbObject* history, bool recording) = 0;
  // Told before a subentity edit or boolean changes the solid outside the history.
  virtual void noteDirectChange(KvDbObject* history) = 0;
  // The operations a recording history takes over from the solid: each builds or edits the
  // solid as its direct way would and records the step. A service that records no such step
  // answers eNotImplementedYet, which the solid hands back.
  virtual KvResult makeBox(KvDb3dSolid* solid, double x, double y, double z);
  virtual KvResult makeFrustum(KvDb3dSolid* solid, double height, double xRadius, double yRadius,
                               double topXRadius);
  virtual KvResult makeWedge(KvDb3dSolid* solid, double x, double y, double z);
  virtual KvResult makePyramid(KvDb3dSolid* solid, double height, int32_t sides, double radius,
                               double topRadius);
  virtual KvResult makeSphere(KvDb3dSolid* solid, double radius);
  virtual KvResult makeTorus(KvDb3dSolid* solid, double majorRadius, double minorRadius);
  virtual KvResult setSubentColor(KvDb3dSolid* solid, const KvDbSubentId& id,
                                  const KvCmColor& color);
  virtual KvResult setSubentMaterial(KvDb3dSolid* solid, const KvDbSubentId& id,
                                     const KvDbObjectId& material);
  virtual KvResult makeLoftedSolid(KvDb3dSolid* solid,
                                   const KvArray<KvSmartPtr<KvDbEntity>>& crossSections,
                                   const KvArray<KvSmartPtr<KvDbEntity>>& guides,
                                   const KvDbEntity* path, const KvDbLoftOptions& options);
  virtual KvResult makeRevolvedSolid(KvDb3dSolid* solid, const KvDbEntity* profile,
                                     const KvGePoint3d& axisPoint,
                                     const KvGeVector3d& axisDirection, double revolveAngle,
                                     double startAngle, const KvDbRevolveOptions& options);
  // An extrusion comes with a null path, a sweep with the zero direction.
  virtual KvResult makeSweptOrExtrudedSolid(KvDb3dSolid* solid, const KvDbEntity* profile,
                                            const KvDbEntity* path,
                                            const KvGeVector3d& direction,
                                            const KvDbSweepOptions& options);
  virtual KvResult applyBoolean(KvDb3dSolid* solid, int32_t operation, KvDb3dSolid* other);
  // Binds a history made while the solid had no id to the id it has now.
  virtual void attach(const KvDbObjectId& solid) = 0;
  // Moves solid and history together.
  virtual KvResult transform(KvDb3dSolid* solid, const KvGeMatrix3d& matrix) = 0;
  // The two edits of the solid that a history records.
  virtual KvResult solidEditM(KvDb3dSolid* solid, void* value1, void* value2, void* value3,
                              void* value4);
  virtual KvResult solidEditL(KvDb3dSolid* solid, void* value1, void* value2, double value3,
                              double value4);
  // Draws the solid with its history.
  virtual bool draw(KvGiWorldDraw* worldDraw, const KvDb3dSolid* solid) = 0;
};

// The service attached to the 3D solid's class, or null. An attached object of another class
// raises eNotThatKindOfClass.
KvSmartPtr<KvDbShModelerHistory> kvdbSolidHistoryService();

#endif  // KV_DB_SH_MODELER_HISTORY_H
