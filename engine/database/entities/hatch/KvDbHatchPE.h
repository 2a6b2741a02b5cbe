// The protocol extension through which an application may take over a hatch's associative
// update and its area: when one is attached to the hatch class, the hatch leaves that work to
// it. This program attaches none; the entities module registers the class so that one can be.
#ifndef KV_DB_HATCH_PE_H
#define KV_DB_HATCH_PE_H

#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbHatch;
class KvDbObject;

class KvDbHatchPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbHatchPE)
 public:
  // The area of the hatch in place of the hatch's own measure; eNotImplementedYet unless the
  // application's class gives one.
  virtual KvResult computeArea(const KvDbHatch* hatch, double& area);
  // Called at the hatch's close in place of its own rebuild of the loops whose sources changed;
  // the hatch records no changed loops while an extension is attached.
  virtual void updateAssociativity(KvDbHatch* hatch);

  // The extension attached to the object's class; null when there is none. An attached object
  // of another class raises KvError_NotThatKindOfClass.
  static KvSmartPtr<KvDbHatchPE> queryFrom(const KvDbObject* object);
};

#endif  // KV_DB_HATCH_PE_H
