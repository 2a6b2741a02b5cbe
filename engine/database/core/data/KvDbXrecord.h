// The database object that carries arbitrary tagged data: round-trip data of older versions,
// extended dictionary keys and the private data of many objects, usually under a key of an
// extension dictionary.
#ifndef KV_DB_XRECORD_H
#define KV_DB_XRECORD_H

#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvDbObject.h"
#include "KvResBuf.h"

class KvDbDictionary;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbXrecordIteratorImpl;

// A cursor over the items of one xrecord's data, positioned at the first item when made. It
// works on a snapshot of the data: later changes of the xrecord do not reach it.
class KvDbXrecordIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbXrecordIterator)

 public:
  ~KvDbXrecordIterator() override;
  bool done() const;
  // Moves past the current item; true while an item remains.
  bool next();
  // eInvalidIndex at the end of the data.
  int32_t groupCode() const;
  // The current item as a result buffer; references resolve through the database when one is
  // given. Null for a code that carries no value.
  KvResBufPtr currentAsResBuf(KvDbDatabase* database = nullptr) const;

 protected:
  explicit KvDbXrecordIterator(KvDbXrecordIteratorImpl* impl);

 private:
  friend class KvDbXrecord;
  KvDbXrecordIteratorImpl* impl_;
};

// The data is one byte stream of items in one of two layouts: the R15 layout of files up to the
// 2004 format (narrow texts with their code page) and the R21 layout of later files (UTF-16
// texts). Items are handed in and out as result-buffer chains. An item is a 16-bit group code
// and its value; group codes outside 1..4999 do not belong in an xrecord.
class KvDbXrecord : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbXrecord> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbXrecord>::fromObject(object);
  }

  // The pseudo-constructor of the built-in class: cloning mode 1, references translated, the
  // R21 layout and no data.
  static KvRxObjectPtr newInstance();
  // A new xrecord through the registered class; KvError "KvDbKvDbXrecordis not loaded" without
  // one.
  static KvSmartPtr<KvDbXrecord> createInstance();

  KvDbXrecord();

  // The items decoded in order. A decoding error ends the chain: its code goes to *status when
  // given (the chain decoded so far is returned), else it is raised. Empty data: null.
  KvResBufPtr dataChain(KvDbDatabase* database, KvResult* status = nullptr) const;
  // Replaces the data by the chain. Buffers of code 5000 leave no item; an item of a code outside
  // 1..4999 makes the result eInvalidGroupCode, a text the layout cannot hold eStringTooLong, a
  // binary chunk over 255 bytes eInvalidInput; the other items are stored all the same. The
  // result is that of the last refused item.
  KvResult storeResBufChain(const KvResBuf* chain, KvDbDatabase* database = nullptr);
  KvResult appendResBufChain(const KvResBuf* chain, KvDbDatabase* database = nullptr);
  KvSmartPtr<KvDbXrecordIterator> newIterator() const;

  // Duplicate-record cloning mode, 0 to 5.
  int32_t cloningMode() const;
  void setCloningMode(int32_t mode);
  bool translatesReferences() const;
  void setTranslatesReferences(bool translate);

  // The xrecord's own fields; the object base's common fields come before them.
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // Tells a file filer about every owning reference of the data.
  void reportOwnedReferences(KvDbDwgFiler& filer) const;
};

// The object's extension dictionary open in the mode; null when there is none or the id names an
// object of another class (a damaged file), which is then left for the audit. With make, a
// missing one is made, and one of another class gives way to a new one with a warning to the
// host; the object the id named stays as it is.
KvSmartPtr<KvDbDictionary> kvdbOpenExtensionDictionary(KvDbObject* object, KvDb::OpenMode mode,
                                                       bool make);

// The entry under the key when it is there and is not an xrecord (a damaged file, or one written
// from such a file, may hold a dictionary or a proxy object there); null otherwise, and null when
// the extension dictionary is missing or of another class. Never throws for a wrong class, so a
// load can take such an entry as absent and an audit can find it.
KvDbObjectPtr kvdbExtensionEntryNotXrecord(const KvDbObject* object, const KvString& key);

// The key under which an object's extension dictionary keeps, in an xrecord, what an older
// version cannot hold of the object.
inline constexpr const KvChar* kvdbRoundTripEntryKey = u"ACAD_XREC_ROUNDTRIP";
// When the object's round-trip entry is of another class than an xrecord, names the object, the
// key and the entry's class on the host's warning channel and answers the entry: every owner's
// load takes the entry as absent, its save parks nothing there, and the audit removes it. Null,
// without a word, otherwise.
KvDbObjectPtr kvdbWarnOfRoundTripEntryNotXrecord(const KvDbObject* object);
// The round-trip xrecord a save for an older version parks data in, open for write with the merge
// style (made when missing, as KvDbObject::openExtensionXrecord); null when the entry is of
// another class, which the save leaves for the audit.
KvSmartPtr<KvDbXrecord> kvdbRoundTripRecordForSave(KvDbObject* object, int32_t mergeStyle);
// Removes the entry under the key, whatever its class, and erases the extension dictionary when
// it is left empty. The object the entry names is erased only when the extension dictionary owns
// it; one owned elsewhere stays where it is. True when the object was erased. Nothing happens
// without a dictionary or entry.
bool kvdbRemoveExtensionEntry(KvDbObject* object, const KvString& key);
// True when the object's extension dictionary is the entry's owner.
bool kvdbExtensionEntryIsOwned(const KvDbObject* object, const KvDbObject* entry);

// The xrecord at a path of keys below the object's extension dictionary. With create, the
// extension dictionary, missing intermediate dictionaries and a missing xrecord (given the
// cloning mode) are made, everything on the way reopened for write, and the xrecord comes open
// for write; without, a missing step gives null and the xrecord comes open for read. An entry
// of the wrong class raises eNotThatKindOfClass, an empty path eInvalidIndex.
KvSmartPtr<KvDbXrecord> kvdbXrecordAtKeyPath(KvDbObject* object, const KvArray<KvString>& keys,
                                             bool create, int32_t cloningMode = 1);
KvSmartPtr<KvDbXrecord> kvdbXrecordAtKey(KvDbObject* object, const KvString& key, bool create,
                                         int32_t cloningMode = 1);

#endif  // KV_DB_XRECORD_H
