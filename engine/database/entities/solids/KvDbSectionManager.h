// The SECTION_MANAGER object ("AcDbSectionManager"): the drawing's list of section entities,
// kept in the named objects dictionary under "ACAD_SECTION_MANAGER". A pending full update makes
// its next use rebuild the list by scanning every block.
#ifndef KV_DB_SECTION_MANAGER_H
#define KV_DB_SECTION_MANAGER_H

#include <vector>

#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvResult.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbSection;

class KvDbSectionManager : public KvDbObject {
 public:
  // Registered from the entities module's class table under "AcDbSectionManager"
  // (DXF "SECTION_MANAGER").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbSectionManager> createInstance();
  static KvSmartPtr<KvDbSectionManager> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbSectionManager>::queryFrom(object);
  }

  // A full update pending, no ids.
  KvDbSectionManager();

  bool requiresFullUpdate() const;
  const std::vector<KvDbObjectId>& fetchSectionIds() const;
  // When an update is pending: adds every section of every block that the list does not hold
  // yet (a section is listed once), and the update is done.
  void fullUpdate();
  // What a section's close hook asks: a section erased during its open leaves the list (unless a
  // full update is pending), a new or modified one joins it, and a live one switches every other
  // listed section off.
  static void updateSection(KvDbSectionManager* manager, KvDbSection* section);
  // The first listed section that is live, after a pending scan (read access); null when none
  // is.
  KvDbObjectId fetchLiveSection();

  // DWG: the pending flag (a bit) and the ids (soft pointers), after a full update; a file
  // receives only the ids of sections that are not erased.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: 100 "AcDbSectionManager", 70 the flag, 90 the count, 330 per id, as the list stands.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_SECTION_MANAGER_H
