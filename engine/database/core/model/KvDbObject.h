// The base of every object that lives in a drawing database.
#ifndef KV_DB_OBJECT_H
#define KV_DB_OBJECT_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbDwgVersion.h"
#include "KvDbObjectId.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbObjectImpl;
class KvRxValue;
class KvGeMatrix3d;
class KvResBuf;
class KvDbObjectReactor;
class KvDbUndoFiler;
class KvDbDwgFiler;
class KvDbFiler;
class KvDbDxfFiler;
class KvDbXrecord;
class KvDbIdMapping;
class KvDbDictionary;
struct KvDbCloneIdPair;

// A thin interface over one implementation object that holds the data and the reference count.
// Every method first checks the open state: reads need the object open, changes need it open for
// write (requireOpenForWrite, which also announces the first change and records undo).
class KvDbObject : public KvGiDrawable {
 public:
  // Registered as "AcDbObject".
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbObject> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbObject>::fromObject(object);
  }

  ~KvDbObject() override;

  // The count lives in the implementation. The release that leaves only the stub's reference
  // closes the object; the last release deletes it after the goodbye notification.
  void addReference() const final;
  void release() const override;
  int32_t referenceCount() const final;

  // Every database object is a table pointer and its implementation's address, made by the
  // hundred thousand in one load: the same size classes as the implementation spare each one
  // the C heap's chunk header.
  KV_HEAP_OPERATORS()

  // Access checks.
  KvDbObjectImpl* requireOpenForRead() const;
  void requireOpenForWrite(bool autoUndo = true, bool recordChange = true);
  void requireOpenForNotify() const;

  // Identity; all need the object open.
  KvDbObjectId id() const;
  bool hasId() const;
  KvDbDatabase* owningDatabase() const;
  KvDbHandle objectHandle() const;
  KvDbObjectId ownerObjectId() const;
  // The owner lives in the stub; bit 0x80 keeps its value. No id: eNotInDatabase.
  virtual void assignOwnerId(KvDbObjectId owner);
  bool isMarkedErased() const;
  bool eraseStateChangedSinceOpen() const;

  // State queries without checks.
  bool isChanged() const;
  bool testState0x200() const;
  bool isBeingUndone() const;
  bool isOpenForWrite() const;
  bool testState0x20000Or0x80() const;
  bool isUndoRecordingOff() const;

  // Open-mode changes. A failed reopen for write leaves the object open for reading.
  void upgradeToWrite();
  // Sends the collected notifications and gives up write access without closing.
  void downgradeToRead();

  void suspendUndoRecording(bool suspend);
  // The database's partial-record undo filer for this object, or null when it records nothing.
  // The object must be open for write.
  KvDbUndoFiler* undoRecorder();

  KvResult setErased(bool erasing = true);
  // Empties the object's owned-entity list (block-like classes), releasing what the list holds
  // once; write access first, as for any change. Nothing more for an object without a list.
  void clearOwnedEntities();

  // Hooks with their defaults.
  virtual KvResult openHook(KvDb::OpenMode mode);
  virtual void beforeClose();
  virtual KvResult eraseHook(bool erasing);
  // A named property of the object: a properties overrule registered on the object's class
  // answers it while overruling is on; otherwise the object's own answer, by default
  // eNotImplementedYet.
  virtual KvResult queryProperty(const KvString& name, KvRxValue& value) const;
  virtual KvResult queryPropertyDefault(const KvString& name, KvRxValue& value) const;
  // The duplicate-record cloning (merge) mode of the object's records; classes that keep one
  // answer it, the others answer 1.
  virtual int32_t duplicateRecordCloning() const;
  // Replays one partial undo record; the filer stands at its class tag.
  virtual void applyUndoRecord(KvDbUndoFiler* filer);
  virtual void ownedObjectModified(KvDbObject* owned);
  virtual void fireCloseNotifications();

  // Persistent reactors: other database objects told about this one's changes.
  virtual void attachPersistentReactor(KvDbObjectId reactor);
  virtual void detachPersistentReactor(KvDbObjectId reactor);
  bool hasPersistentReactor(KvDbObjectId reactor) const;
  KvArray<KvDbObjectId> persistentReactorIds() const;
  // Transient reactors live only in memory; no write access is needed.
  void addTransientReactor(KvDbObjectReactor* reactor);
  void removeTransientReactor(KvDbObjectReactor* reactor);
  KvArray<KvSmartPtr<KvDbObjectReactor>> transientReactors() const;
  KvDbObjectReactor* findTransientReactorOfClass(const KvRxClass* c) const;
  // Null without id, without dictionary or when the dictionary is erased.
  KvDbObjectId extensionDictionaryId() const;
  // Gives the object an extension dictionary that owns its entries hard: an erased one is
  // revived and emptied, else a new one is made. eNoDatabase without id; eNotOpenForWrite when a
  // new dictionary is needed and the object is not open for write.
  void ensureExtensionDictionary();
  // Erases the extension dictionary when it holds no entries. False when it holds some; true
  // when it was erased or there is none.
  bool dropEmptyExtensionDictionary();
  // The xrecord under the key of the extension dictionary (both made when missing), open for
  // write and given the merge (cloning) style. An entry of another class raises
  // eNotThatKindOfClass.
  KvSmartPtr<KvDbXrecord> openExtensionXrecord(const KvString& key, int32_t mergeStyle);

  // Notifications from objects this object is a persistent reactor of.
  virtual void reactToCopied(const KvDbObject* object, const KvDbObject* copy);
  virtual void reactToEraseChanged(const KvDbObject* object, bool erased);
  virtual void reactToDeleted(const KvDbObject* object);
  virtual void reactToFirstChange(const KvDbObject* object);
  virtual void reactToChanged(const KvDbObject* object);
  virtual void reactToSubObjectChanged(const KvDbObject* object, const KvDbObject* subObject);
  virtual void reactToChangeUndone(const KvDbObject* object);
  virtual void reactToXDataChanged(const KvDbObject* object);
  virtual void reactToRemovedByUndo(const KvDbObject* object);
  virtual void reactToRestoredByRedo(const KvDbObject* object);
  virtual void reactToClosed(KvDbObjectId id);
  virtual void reactToGraphicsChanged(const KvDbObject* object);

  // Extended data. xDataFor needs the object open: the chain of the application (1001 with
  // its name, then its items), of every application for an empty name, or null. setXData
  // replaces the data of each application the chain names; an application with no items is
  // removed, one whose items reach 16,384 bytes is dropped with a warning.
  KvSmartPtr<KvResBuf> xDataFor(const KvString& application = KvString()) const;
  void setXData(const KvResBuf* chain);
  // Moves, turns and scales the items that hold world positions, displacements, directions,
  // distances and scale factors.
  void transformXData(const KvGeMatrix3d& matrix);

  // Fields (KvDbObjectFields.cpp): database objects kept under keys, in the "ACAD_FIELD"
  // dictionary of the extension dictionary, or held in memory until the object gets an id.
  // setField needs write access; a null field raises eInvalidInput, one not open eNotOpenForRead.
  // In an object with a database and an id the field is made resident first and listed in the
  // database's field list. The field's id is the result (null while it has none). Text-like
  // objects and fields override it to show the field's text or to take children.
  virtual KvDbObjectId putField(const KvString& key, KvDbObject* field);
  // Takes the field out of the field dictionary (the dictionary goes when it empties) and out of
  // the field list; the field object itself stays. eInvalidInput for a null id, eKeyNotFound
  // when the object holds no such field.
  virtual KvResult removeField(KvDbObjectId fieldId);
  // The id of the field removed; null when the key holds none.
  KvDbObjectId removeFieldByKey(const KvString& key);
  // Null when the object has no field dictionary or it is erased.
  KvDbObjectId fieldDictionaryId() const;
  KvSmartPtr<KvDbDictionary> openFieldDictionary(KvDb::OpenMode mode) const;
  bool hasFields() const;
  // Null when the key holds no field with an id.
  KvDbObjectId fieldId(const KvString& key) const;
  // Null when the key holds no field.
  KvSmartPtr<KvDbObject> openField(const KvString& key, KvDb::OpenMode mode) const;

  // Filing. The common fields come first (owner, persistent reactors, extension dictionary),
  // then the fields of each class (overrides call their parent first), then the extended data.
  virtual void writeDwgFields(KvDbDwgFiler& filer) const;
  // Needs write access.
  virtual void readDwgFields(KvDbDwgFiler& filer);
  virtual void writeDxfFields(KvDbDxfFiler& filer) const;
  // Needs write access; reads until the end of the subclass data.
  virtual KvResult readDxfFields(KvDbDxfFiler& filer);
  // DXF files up to Release 12 carry only the handle of the common groups.
  virtual void writeR12DxfFields(KvDbDxfFiler& filer) const;
  virtual KvResult readR12DxfFields(KvDbDxfFiler& filer);
  // The class whose DXF name starts the object's DXF record.
  virtual KvRxClass* dxfNameClass() const;
  // A whole object: the fields, then what the filer's kind needs of the extended data.
  void writeToDwgFiler(KvDbDwgFiler& filer) const;
  void readFromDwgFiler(KvDbDwgFiler& filer);
  // File filers refuse an object still open for write with changes (eWasOpenForWrite) and
  // write each object once per save: a block begin, block end or sequence end reached again
  // raises eDwgNeedsRecovery, any other object is skipped with a host warning.
  virtual void writeDxf(KvDbDxfFiler& filer) const;
  virtual KvResult readDxf(KvDbDxfFiler& filer);
  // The version (and maintenance release) the object files itself at: the filer's, raised to
  // the class's own registered version for objects marked to file at least at that version,
  // whose records an older file still holds in the newer layout.
  virtual KvDb::DwgVersion filingVersion(const KvDbFiler& filer,
                                         int32_t* maintenanceRelease = nullptr) const;
  // Runs the implementation's after-load conversion once per load (stub bit 0x800): fileType 0
  // DWG, 1 ASCII DXF, 2 binary DXF; version the loaded file's. The audit information (null
  // outside a recovery) is for conversions that report what they repair.
  virtual void finishLoading(int32_t fileType, KvDb::DwgVersion version, KvAuditInfo* audit);
  // finishLoading for objects converted by their owner's conversion, with the audit information
  // of the database's recovering read in progress (null outside one).
  void upgradeOnce(int32_t fileType, KvDb::DwgVersion version);
  // Checks the object and, when the audit is fixing, repairs it. Without fixing the object must
  // be open (eNotOpenForRead) and nothing changes; with fixing write access is required and an
  // audit that finds nothing leaves the object marked as not modified.
  void auditObject(KvAuditInfo& info);
  // The object saved in this one's place for an older version; the default gives none.
  virtual void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                  KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                                  bool& keepData) const;

  // Copying (KvDbObjectCopy.cpp). assignFrom copies another object of the same class through a
  // DWG copy filer; this object keeps its id, owner, persistent reactors and extension
  // dictionary, and must be open for write. A null source raises eNullObjectPointer, another
  // class eWrongObjectType, another database eWrongDatabase.
  void assignFrom(const KvRxObject* other) override;
  // A copy through the id map: within the map's destination database (deep copy) or into another
  // database. The object must be open. Null when nothing was copied (the map already holds the
  // object, or the object is left out of the copy).
  virtual KvSmartPtr<KvDbObject> copyDeep(KvDbObject* owner, KvDbIdMapping& map, bool primary);
  virtual KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                                      bool primary);
  KvSmartPtr<KvDbObject> copyDeepDefault(KvDbObject* owner, KvDbIdMapping& map, bool primary);
  KvSmartPtr<KvDbObject> copyForOtherDatabaseDefault(KvDbObject* owner, KvDbIdMapping& map,
                                                     bool primary);
  // Puts this copy, made for another database, into its destination owner, which must be a
  // dictionary (eInvalidOwnerObject otherwise); pair is this copy's entry in the map.
  virtual void placeCopyInOwner(KvDbCloneIdPair& pair, KvDbObject* destinationOwner,
                                KvDbIdMapping& map);
  // Attaches this clone (open for write) to its destination owner during the owner translation
  // of a clone operation; pair is the clone's entry in the map. By default an entity joins the
  // entity list of a block record owner and any other object just takes the owner's id. True
  // when the clone was attached.
  virtual bool addCloneToOwner(KvDbCloneIdPair& pair, KvDbObject* owner, KvDbIdMapping& map);

  // Identity exchange (KvDbObjectIdentity.cpp). passIdentityTo gives this object's id, handle,
  // owner, reactors and undo state to a new object that takes its place: this object must be
  // open with an id, the new one open without (eIllegalReplacement). Afterwards this object has
  // no id and is marked new, and opening the id gives the new object.
  void passIdentityTo(KvDbObject* newObject, bool takeXData, bool takeExtensionDictionary);
  // This object, open for write and without id, takes over the identity of the other object,
  // which is opened for write (erased ones too) and passes it on.
  void handOverTo(KvDbObjectId other, bool takeXData = false,
                  bool takeExtensionDictionary = false);
  // Exchanges the ids (and, when asked, the extended data and extension dictionaries) of two
  // objects of one database; owned objects are pointed at their new owner. An other object that
  // cannot be opened raises eNoDatabase, one of another database eWrongDatabase.
  void swapIdentityWith(KvDbObjectId other, bool swapXData, bool swapExtensionDictionaries);
  // Hooks of the identity exchange, all doing nothing by default: the giver's before anything
  // moves (beforeIdentityPassed from passIdentityTo, handOverHook from the exchange itself), the
  // taker's before handOverTo takes over, and each side's before a swap.
  virtual void beforeIdentityPassed(KvDbObject* newObject);
  virtual void handOverHook(KvDbObject* newObject);
  virtual void beforeHandOver(KvDbObject* other);
  virtual void swapIdentityHook(KvDbObject* other);

  KvDbObjectImpl* impl() const { return impl_; }

  // Drawable identity and graphics node; all need the object open.
  bool isStored() const override;
  KvGiObjectId storedId() const override;
  KvRxObject* storedDatabase() const override;
  void attachGsNode(KvGsCache* node) override;
  KvGsCache* attachedGsNode() const override;
  uint32_t supportFlags(uintptr_t context = 0) const override;

 protected:
  // A database object draws nothing of its own: no traits, a complete world drawing.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;

  // Takes ownership of the implementation.
  explicit KvDbObject(KvDbObjectImpl* impl);

 private:
  KvDbObjectImpl* impl_;
};

using KvDbObjectPtr = KvSmartPtr<KvDbObject>;

// A smart pointer to an object opened for writing whose release first downgrades it to read.
class KvDbWritePtr {
 public:
  KvDbWritePtr() = default;
  explicit KvDbWritePtr(KvDbObjectPtr object) : object_(std::move(object)) {}
  KvDbWritePtr(const KvDbWritePtr&) = delete;
  KvDbWritePtr& operator=(const KvDbWritePtr&) = delete;
  // A failure to downgrade still releases the object.
  ~KvDbWritePtr();
  void release();
  KvDbObject* get() const { return object_.get(); }
  KvDbObject* operator->() const { return object_.get(); }

 private:
  KvDbObjectPtr object_;
};

// Writes the object through the filer from its start and reads it back from there: the filer's
// kind decides what the copy carries. The graphics-modified state keeps its value.
void kvdbCopyObjectThroughFiler(KvDbDwgFiler& filer, KvDbObject& object);

// Records that the object changed without saying how (undo code 11): undoing it only marks the
// object changed again, so that its reactors and the files hear of it.
void kvdbRecordTouchUndo(KvDbObject* object);

#endif  // KV_DB_OBJECT_H
