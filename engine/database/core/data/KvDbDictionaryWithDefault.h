// A dictionary that also names one default entry.
#ifndef KV_DB_DICTIONARY_WITH_DEFAULT_H
#define KV_DB_DICTIONARY_WITH_DEFAULT_H

#include "KvDbDictionary.h"

// The default id is a plain pointer reference: nothing checks that it names an entry, and
// removing that entry leaves it as it is.
class KvDbDictionaryWithDefault : public KvDbDictionary {
 public:
  // Registered as "AcDbDictionaryWithDefault" below the dictionary's built-in class, which must
  // be registered first. eExtendedError when registered twice; eNotInitializedYet when removed
  // unregistered.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbDictionaryWithDefault> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbDictionaryWithDefault>::fromObject(object);
  }
  // An empty dictionary with a null default id, filed at least at its class's own version.
  static KvRxObjectPtr newInstance();

  KvDbDictionaryWithDefault();

  // The dictionary's fields, then the default id: a hard pointer in DWG (read back as a plain
  // reference) and group 340 after the subclass marker in DXF.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  // Neither checks the open state.
  KvDbObjectId defaultId() const;
  void setDefaultId(KvDbObjectId id);
};

#endif  // KV_DB_DICTIONARY_WITH_DEFAULT_H
