// Whether wipeout frames are shown (DXF "WIPEOUTVARIABLES", kept under "ACAD_WIPEOUT_VARS"): the
// object that holds the header variable WIPEOUTFRAME for files up to 2010.
#ifndef KV_DB_WIPEOUT_VARIABLES_H
#define KV_DB_WIPEOUT_VARIABLES_H

#include <cstdint>

#include "KvDbFrameVariableObjects.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

// The object behind the core's KvDbWipeoutVariables interface, registered by the wipeout module
// as "AcDbWipeoutVariables" (DXF "WIPEOUTVARIABLES", version 23).
class KvDbWipeoutVariablesObject : public KvDbWipeoutVariables {
 public:
  static KvRxClass* staticClass();
  // Registering twice raises eExtendedError, removing an absent class eNotInitializedYet.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbWipeoutVariablesObject> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbWipeoutVariablesObject>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbWipeoutVariablesObject> createInstance();

  // Display frame 1.
  KvDbWipeoutVariablesObject();
  ~KvDbWipeoutVariablesObject() override;

  // Read access: true when the display frame is 1.
  bool fetchShowFrame() const;
  // Write access: the display frame becomes 1 or 0; with updateHeader and a database, its
  // WIPEOUTFRAME takes the same value.
  void putShowFrame(bool show, bool updateHeader);

  bool displayFrame() const override { return fetchShowFrame(); }
  void setDisplayFrame(bool on, bool alsoDatabase) override { putShowFrame(on, alsoDatabase); }

  // DWG: the display frame (16 bits). DXF: 100 "AcDbWipeoutVariables", 70; without the marker
  // nothing more is read.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_WIPEOUT_VARIABLES_H
