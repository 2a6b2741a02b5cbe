// The solid-history service: what a plug-in attaches to the 3D solid's class (as the extension
// of this class) to keep a history of the modelling operations that built a solid. None is part
// of the program; every solid operation has a direct path without it. A history object is an
// object of the drawing that the solid owns through its history id; the service knows what it
// holds.
#ifndef KV_DB_SH_MODELER_HISTORY_H
#define KV_DB_SH_MODELER_HISTORY_H

#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvRxObject.h"

class KvDb3dSolid;
class KvGeMatrix3d;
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
  // Binds a history made while the solid had no id to the id it has now.
  virtual void attach(const KvDbObjectId& solid) = 0;
  // Moves solid and history together.
  virtual KvResult transform(KvDb3dSolid* solid, const KvGeMatrix3d& matrix) = 0;
  // Draws the solid with its history.
  virtual bool draw(KvGiWorldDraw* worldDraw, const KvDb3dSolid* solid) = 0;
};

// The service attached to the 3D solid's class, or null. An attached object of another class
// raises eNotThatKindOfClass.
KvSmartPtr<KvDbShModelerHistory> kvdbSolidHistoryService();

#endif  // KV_DB_SH_MODELER_HISTORY_H
