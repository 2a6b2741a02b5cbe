// The representation of an annotative object at one annotation scale: context data tied to the
// scale through the id of its SCALE object, which is also the unique identifier of the
// annotation-scale context, so representations and contexts are matched through it. The classes
// of the annotative kinds derive from it and append their own fields to its records.
#ifndef KV_DB_ANNOT_SCALE_OBJECT_CONTEXT_DATA_H
#define KV_DB_ANNOT_SCALE_OBJECT_CONTEXT_DATA_H

#include <cstdint>

#include "KvDbObjectContextData.h"
#include "KvDbObjectId.h"

class KvDbDxfFiler;

class KvDbAnnotScaleObjectContextDataImpl : public KvDbObjectContextDataImpl {
 public:
  // Resolved on first use; never filed.
  mutable KvDbObjectContextPtr cachedContext;
  KvDbObjectId scaleId;

  // The collection the context is looked up in after a drawing was read.
  virtual const KvChar* loadCollectionName() const;
  // The fields of the class after the common ones, from another implementation of the same
  // class; the common ones and the scale are copied by the caller.
  virtual void copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from);
  // Resolves the context from the scale id in the named collection; an id that does not open or
  // names no scale leaves the cached context as it was.
  void resolveContext(const KvChar* collectionName) const;

  // Version 21 and below: erased, or a proxy when SAVEROUNDTRIP is on.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

class KvDbAnnotScaleObjectContextData : public KvDbObjectContextData {
 public:
  static KvRxClass* staticClass();
  // eExtendedError when registered already; the removal eNotInitializedYet when it is not.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbAnnotScaleObjectContextData> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbAnnotScaleObjectContextData>::fromObject(object);
  }
  static KvSmartPtr<KvDbAnnotScaleObjectContextData> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbAnnotScaleObjectContextData>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();

  KvDbAnnotScaleObjectContextData();

  // From an object of the same class: every field, the scale and the cached context with it.
  // Subclasses also take the geometry of the entity they represent.
  void assignFrom(const KvRxObject* source) override;

  // The version, the default flag, the transient flag (in-memory filers only) and the scale; the
  // subclasses append their fields.
  KvResult readDwgData(KvDbDwgFiler& filer) override;
  void writeDwgData(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  // "AcDbObjectContextData" 70/290, then "AcDbAnnotScaleObjectContextData" 340. The reading of a
  // subclass without a marker of its own goes on in the same section right after the 340.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // The groups from the "AcDbObjectContextData" marker on, without the common object groups:
  // what an embedded record holds.
  void writeContextDxfGroups(KvDbDxfFiler& filer) const;

  KvDbObjectContext* context() const override;
  void setContext(KvDbObjectContext* context) override;
  void releaseContext() override;
  // eNullObjectPointer when the scale does not open; KvError_NotThatKindOfClass for another
  // object.
  KvResult getScale(double& scale) const override;
  KvDbObjectId scaleId() const;

  KvDbAnnotScaleObjectContextDataImpl* annotScaleImpl() const {
    return static_cast<KvDbAnnotScaleObjectContextDataImpl*>(impl());
  }

 protected:
  explicit KvDbAnnotScaleObjectContextData(KvDbAnnotScaleObjectContextDataImpl* impl);
  // Whether the source is an object of this object's own class (the common copy then applies).
  bool copiesSameClass(const KvRxObject* source);
};
using KvDbAnnotScaleObjectContextDataPtr = KvSmartPtr<KvDbAnnotScaleObjectContextData>;

// Registers a class of the context data family with the values of its row in the entities class
// table (version 27, proxy flags 1153, "ObjectDBX Classes", class flags 384).
void kvdbRegisterContextDataClass(KvRxClass*& slot, const KvChar* className, KvRxClass* parent,
                                  KvPseudoConstructor constructor);

#endif  // KV_DB_ANNOT_SCALE_OBJECT_CONTEXT_DATA_H
