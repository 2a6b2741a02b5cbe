// The DIMASSOC object: where the definition points of one dimension were taken from, as up to
// four point references. The association names its dimension; the dimension's extension
// dictionary holds the association under "ACAD_DIMASSOC", and the association is a persistent
// reactor of the dimension and of the objects its references name. Conversions carry it
// unchanged: nothing here evaluates the references against the geometry.
#ifndef KV_DB_DIM_ASSOC_H
#define KV_DB_DIM_ASSOC_H

#include <array>
#include <cstdint>
#include <vector>

#include "KvDbObject.h"
#include "KvDbPointRef.h"

class KvDbDimAssoc : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  // eExtendedError when registered already; the removal eNotInitializedYet when it is not.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbDimAssoc> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbDimAssoc>::fromObject(object);
  }
  static KvSmartPtr<KvDbDimAssoc> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbDimAssoc>::queryFrom(object);
  }
  static KvRxObjectPtr createObject();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbDimAssoc> createInstance();

  static constexpr int32_t kSlotCount = 4;

  KvDbDimAssoc();

  KvDbObjectId dimensionId() const;
  void setDimensionId(KvDbObjectId dimension);
  uint8_t rotatedDimensionType() const;
  void setRotatedDimensionType(uint8_t type);
  bool transSpaceFlag() const;
  void setTransSpaceFlag(bool flag);
  // Null for an empty slot; KvError_InvalidIndex outside 0 to 3.
  KvSmartPtr<KvDbOsnapPointRef> pointRef(int32_t slot) const;
  void setPointRef(int32_t slot, KvDbOsnapPointRef* ref);

  // Empties the slot; the objects of its paths that no other slot names stop watching the
  // association; with all slots empty the association lets go of its dimension as well.
  // eInvalidIndex, nothing changed, outside 0 to 3.
  KvResult dropPointRef(int32_t slot);
  // Removes the association from the reactors of every object it names and, unless it is a copy,
  // from its dimension (reactor and the "ACAD_DIMASSOC" entry).
  void detachFromGeometry();
  // The non-null ids of the main and intersection paths of the four slots, sorted, each once.
  std::vector<KvDbObjectId> collectReferencedIds() const;

  KvSmartPtr<KvDbObject> copyDeep(KvDbObject* owner, KvDbIdMapping& map, bool primary) override;
  KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                              bool primary) override;

  // What the objects the association watches report goes to the association's watcher extension
  // (none is attached in this program): not while the drawing loads or converts, an erase or a
  // change not while it is being undone, a first change not while the association itself is.
  void reactToCopied(const KvDbObject* object, const KvDbObject* copy) override;
  void reactToEraseChanged(const KvDbObject* object, bool erased) override;
  void reactToFirstChange(const KvDbObject* object) override;
  void reactToChanged(const KvDbObject* object) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // eInvalidInput for a reference group before the first reference, a reference the presence
  // flags leave no slot for, or a reference of another kind; the slots filled so far stay.
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using KvDbDimAssocPtr = KvSmartPtr<KvDbDimAssoc>;

// The association that the extension dictionary of `from` holds becomes the one of `to`, a
// dimension standing for the same one (a copy a save makes in its place, or the dimension a
// read puts back from that copy): the entry moves with the association's own object, which
// names `to` and watches it instead; the references to the measured geometry stay as they are.
// An association `to` had is erased. Both are open for write; without an association in `from`
// nothing happens.
void kvdbPassDimAssocTo(KvDbObject* from, KvDbObject* to);

#endif  // KV_DB_DIM_ASSOC_H
