// The data every database object has in common, and its open states.
#ifndef KV_DB_OBJECT_IMPL_H
#define KV_DB_OBJECT_IMPL_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvDbDwgVersion.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvDbObjectReactor.h"
#include "KvInterlockedCounter.h"
#include "KvRuntimeHeap.h"
#include "KvXDataStore.h"

class KvAuditInfo;
class KvDbDwgFiler;
class KvDbDictionary;
class KvDbDxfFiler;
class KvDbIdMapping;
class KvDbFiler;
class KvDbObject;
class KvDbObjectContextDataManager;
class KvResBuf;
class KvDbUndoFiler;
class KvGsCache;
class KvObjectContainer;

// What nearly every object of a drawing lacks: reactors, a graphics node, fields set before it
// had an id, an extension dictionary, a differential-undo step. An object keeps them in a block
// of their own, made when one is first given, so that one without them carries a single null
// pointer.
struct KvDbObjectRareFields {
  KvDbObjectRareFields();
  ~KvDbObjectRareFields();
  KvDbObjectRareFields(const KvDbObjectRareFields&) = delete;
  KvDbObjectRareFields& operator=(const KvDbObjectRareFields&) = delete;

  KvArray<KvDbObjectId> persistentReactors;
  KvArray<KvSmartPtr<KvDbObjectReactor>> transientReactors;
  KvGsCache* graphicsNode = nullptr;
  // Fields set while the object has no id: a runtime dictionary whose "ACAD_FIELD" entry maps
  // each key to the field's holder. Null otherwise.
  KvSmartPtr<KvRxObject> pendingFields;
  KvDbObjectId extensionDictionary;
  // Differential undo: the step of the object's newest snapshot record; -1 for none.
  int32_t lastRecordedStep = -1;
};

// Bits of the state word.
namespace KvDbObjectState {
// Set by the constructors of proxy entities and proxy objects; format-neutral code asks for it.
inline constexpr uint32_t kProxy = 0x1;
inline constexpr uint32_t kUndoOff = 0x2;
inline constexpr uint32_t kUndoRecorder8 = 0x8;
// Differential undo: the object keeps snapshots (set from creation), and its newest undo record
// is a difference record.
inline constexpr uint32_t kKeepsSnapshots = kUndoRecorder8;
inline constexpr uint32_t kDifferenceRecordNewest = 0x10;
// Written into the common fields of files from the 2013 format on: the object's data stand in the
// file's data-storage section.
inline constexpr uint32_t kDataStorage = 0x20;
inline constexpr uint32_t kFileAtClassVersion = 0x40;
inline constexpr uint32_t kGraphicsModified = 0x80;
inline constexpr uint32_t kXDataModified = 0x100;
inline constexpr uint32_t kNew = 0x200;
inline constexpr uint32_t kOpenForNotify = 0x400;
inline constexpr uint32_t kNotifying = 0x800;
inline constexpr uint32_t kOpen = 0x1000;
inline constexpr uint32_t kBeingUndone = 0x2000;
inline constexpr uint32_t kOpenForWrite = 0x4000;
inline constexpr uint32_t kErasedAtOpen = 0x8000;
inline constexpr uint32_t kOnTransactionList = 0x10000;
inline constexpr uint32_t kModified = 0x20000;
inline constexpr uint32_t kAdditionUndo = 0x40000;
// Cut loose from its database by an erase without undo; cleared when a database adds it again.
// Lets a copy tell such an object from one that was never resident.
inline constexpr uint32_t kErasedForever = 0x80000;

inline constexpr uint32_t kInitial = 0x25208;
// Cleared by closing.
inline constexpr uint32_t kCloseMask = 0x7FF80;
// Cleared by a permanent erase, before kInitial is set again.
inline constexpr uint32_t kPermanentEraseMask = 0x5ADF7;
}  // namespace KvDbObjectState

class KvDbObjectImpl {
 public:
  KvDbObjectImpl() = default;
  KvDbObjectImpl(const KvDbObjectImpl&) = delete;
  KvDbObjectImpl& operator=(const KvDbObjectImpl&) = delete;
  virtual ~KvDbObjectImpl();

  // True sets the modified bit; false clears it and the extended-data bit.
  virtual void setModified(bool modified);
  virtual bool mayEraseForever() const { return true; }
  // The owned-entity list of block-like classes, which mix it into their implementation; null
  // for every other object.
  virtual KvObjectContainer* ownedEntities();
  virtual void ownedObjectModified(KvDbObject* owned);

  // Adds the bits of a mode (-1 closes) and returns mode + 1.
  // Every open and close passes here: kept where the compiler sees it.
  int32_t applyOpenMode(int32_t mode) {
    namespace S = KvDbObjectState;
    switch (mode) {
      case KvDb::openForReading:
        setState(S::kOpen);
        break;
      case KvDb::openForWriting:
        setState(S::kOpen | S::kOpenForWrite);
        break;
      case KvDb::openForNotifying:
        setState(S::kOpen | S::kOpenForWrite | S::kOpenForNotify);
        break;
      case KvDb::kNotOpen:
        clearState(S::kCloseMask);
        undoMark_ = -1;
        transactionMark_ = -1;
        undoSuspension_.set(0);
        break;
      default:
        break;
    }
    return mode + 1;
  }
  // 1 when open for write (notifying included), 0 for read, 2 for notify alone, -1 closed.
  int32_t currentOpenMode() const {
    if (hasState(KvDbObjectState::kOpenForWrite)) return 1;
    if (hasState(KvDbObjectState::kOpen)) return 0;
    if (hasState(KvDbObjectState::kOpenForNotify)) return 2;
    return -1;
  }
  bool isUndoOff() const;
  void setBeingUndone(bool undoing);
  KvDbObjectId ownerId() const;
  // The extension dictionary behind KvDbObject::ensureExtensionDictionary.
  void makeExtensionDictionary(KvDbObject* self);

  bool hasState(uint32_t bits) const { return (state_ & bits) != 0; }
  // Bits already set are not written again: an object open before its database went into
  // shared reading is opened again by several threads at once, each setting the open bit the
  // others read.
  void setState(uint32_t bits) {
    if ((state_ & bits) != bits) state_ |= bits;
  }
  void clearState(uint32_t bits) { state_ &= ~bits; }

  // Notification senders (one notification each to the transient and persistent reactors).
  void notifyEraseChanged(KvDbObject* self, bool erased);
  void notifyFirstChange(KvDbObject* self);
  void notifyChanged(KvDbObject* self);
  void notifyGraphicsChanged(KvDbObject* self);
  void notifyChangeUndone(KvDbObject* self);
  void notifyXDataChanged(KvDbObject* self);
  void notifySubObjectModified(KvDbObject* self, const KvDbObject* subObject);
  void notifyRemovedByUndo(KvDbObject* self);
  void notifyRestoredByRedo(KvDbObject* self);
  void notifyClosed(KvDbObject* self);
  void notifyDeleted(KvDbObject* self);

  // Asked on every open and close: kept where the compiler sees it.
  static KvDbObjectImpl* of(const KvDbObject* object) { return object->impl(); }

  // Conversion before a save for an older version: once per save (stub bit 0x20), the extension
  // dictionary with it; extended data goes to the narrow layout for versions up to "AC1014".
  virtual void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version);
  // Conversion after loading an older version, run through KvDbObject::upgradeOnce: an
  // extension dictionary that is no dictionary is dropped.
  virtual void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version);
  // The whole after-load conversion, run once per object by KvDbObject::finishLoading; audit is
  // the audit information of a recovering read, null otherwise. The default is
  // upgradeAfterLoad; classes that put more in order after a read (annotative composition)
  // replace it.
  virtual void composeForLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version,
                              KvAuditInfo* audit);
  // The per-context representations of an annotative object; null for objects without them.
  virtual KvDbObjectContextDataManager* contextDataManager() const { return nullptr; }
  // A DXF group of the object base's section that the common groups do not know; classes with
  // groups of their own there read them and answer true. The default leaves the value unread.
  virtual bool readUnknownDxfGroup(KvDbDxfFiler& filer, int32_t code);
  // Run by KvDbObject::writeDxf after the checks of a file save and before group 0, so that a
  // class can settle what it derives before any of its groups are written.
  virtual void beforeWriteDxf(const KvDbObject* self, KvDbDxfFiler& filer) const;
  // The groups of the object base's section (its handle under the code given, its reactors, its
  // extension dictionary, its owner), for KvDbObject::writeDxfFields and for the entity base,
  // which knows its handle's code without asking its class.
  void writeDxfBaseFields(KvDbDxfFiler& filer, int32_t handleCode) const;
  // Whether writeDxf files the extended data for the version: only when there is some and the
  // version is above 13.
  virtual bool filesXDataFor(KvDb::DwgVersion version) const;
  // The query the common object layer asks an implementation; the common answer is true for an
  // object with an extension dictionary when the first value is above 13.
  virtual bool answersImplementationQuery(int32_t first, int32_t second) const;

  // The checks of an object's audit, run by KvDbObject::auditObject with the object open (for
  // write when the audit is fixing). Each finding is printed to the audit information and counted
  // as found, and as fixed when repaired. Overrides run their base class's checks first.
  virtual void audit(KvDbObject* self, KvAuditInfo& info);
  // The extended-data part of the base audit, run last by audit (KvDbXDataAudit.cpp).
  void auditXData(KvDbObject* self, KvAuditInfo& info);
  // The extension dictionary open for write, its owner made this object again when it names
  // another: reported to the audit information when given (counted found and fixed), else as a
  // host warning eInvalidOwnerObject. Null without an extension dictionary or when it does not
  // open as a dictionary. For the after-load conversions of derived classes.
  KvSmartPtr<KvDbDictionary> openXDictRepairingOwner(KvDbObject* self, KvAuditInfo* info);

  // Extended data (KvDbObjectXData.cpp). The object given to the filing operations names the
  // object in reports (null: no name); it must be open.
  KvXDataApplications* xDataApplications() const;
  // The byte position of the application's block, or the end of the store (0 without one).
  int32_t findXDataApp(const KvString& name) const;
  bool hasXDataApp(const KvString& name) const;
  // Replaces the application's block by the items, or removes it when there are none.
  void setXDataBlock(const KvString& application, const KvArray<uint8_t>& items);
  // The items of the application's block in the store's layout; empty when it has none.
  KvArray<uint8_t> xDataBlock(const KvString& application) const;
  void convertXDataLayout(bool narrow, KvDbDatabase* database);
  // The three below are what callers and DXF filers see of the extended data; a kind that
  // shows some of its own fields as extended data (a viewport's view block for older readers)
  // overrides them, and the store itself stays as it is.
  // The chain of one application (every application for an empty name), null without data.
  virtual KvSmartPtr<KvResBuf> xDataForApp(const KvString& application) const;
  // Applications start at 1001 items (at 5006 items with their record ids when byId); an
  // application whose items reach the limit is dropped with a warning.
  virtual void setXDataChain(const KvResBuf* chain, bool byId, int32_t limit);
  // Puts back the extended data an undo record of code 12 holds (recording the present data
  // for redo first); the filer stands after the code.
  void replayXDataUndo(KvDbObject* self, KvDbUndoFiler* filer);
  bool isAnnotativeByXData() const;
  // The object's common DWG fields after the owner reference (reactors, extension dictionary,
  // data-storage flag); entities whose mode names their owner file only these.
  void writeDwgFieldsWithoutOwner(KvDbDwgFiler& filer) const;
  void readDwgFieldsWithoutOwner(KvDbDwgFiler& filer);
  void writeXDataDwg(KvDbDwgFiler& filer) const;
  void readXDataDwg(KvDbDwgFiler& filer, const KvDbObject* self = nullptr);
  virtual void writeXDataDxf(KvDbDxfFiler& filer) const;
  void readXDataDxf(KvDbDxfFiler& filer, bool replace, const KvDbObject* self = nullptr);
  // After a copy through the map: applications follow their translated records, and handle
  // items (1005) the handles of the translated objects; a handle naming nothing, or an object
  // of the source left behind when the copy goes into another database, becomes zero.
  void translateXDataIds(const KvDbIdMapping& map);

  // Fields held while the object has no id go into its extension dictionary's field dictionary
  // (KvDbObjectFields.cpp). Called once the object has an id in a database.
  void moveFieldsToDatabase(KvDbObject* self);

  // The exchange behind KvDbObject::passIdentityTo (KvDbObjectIdentity.cpp): the new object
  // takes this one's id, database, owner, reactors, undo marks and, when asked, its extended
  // data and extension dictionary; with updateOwners the owned objects follow. Records undo
  // code 4 so that a replay gives the identity back to a copy of this object.
  void handOverIdentity(KvDbObject* self, KvDbObject* newObject, bool takeXData,
                        bool takeExtensionDictionary, bool updateOwners);

  KV_HEAP_OPERATORS()

  // The fields come in pairs of four-byte ones between the eight-byte ones, so that no hole is
  // left: a drawing holds hundreds of thousands of these and eight bytes more would cost a size
  // class of the heap.
  mutable KvInterlockedCounter refs_{1};
  uint32_t state_ = KvDbObjectState::kInitial;
  uint64_t filePosition_ = 0;
  KvDbObjectId id_;
  KvDbDatabase* database_ = nullptr;
  int32_t undoMark_ = 0;
  int32_t transactionMark_ = 0;
  KvInterlockedCounter undoSuspension_{0};
  // Bounded by the 32-bit size field of a record in the file.
  uint32_t fileRecordSize_ = 0;
  // Null while the object has no extended data.
  std::unique_ptr<KvXDataStore> xData_;

  // Where the object's record lies in the file last read or written.
  void setFileRecord(uint64_t position, uint64_t size) {
    filePosition_ = position;
    fileRecordSize_ = size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
  }

  // The fields of the rare block. Reads of a field never given answer its default (an empty
  // list, null) and make no block; the ...ToChange forms make it.
  const KvArray<KvDbObjectId>& persistentReactors() const;
  KvArray<KvDbObjectId>& persistentReactorsToChange() { return rareFields().persistentReactors; }
  const KvArray<KvSmartPtr<KvDbObjectReactor>>& transientReactors() const;
  KvArray<KvSmartPtr<KvDbObjectReactor>>& transientReactorsToChange() {
    return rareFields().transientReactors;
  }
  KvGsCache* graphicsNode() const { return rare_ ? rare_->graphicsNode : nullptr; }
  void putGraphicsNode(KvGsCache* node) {
    if (rare_ || node) rareFields().graphicsNode = node;
  }
  bool hasPendingFields() const { return rare_ && rare_->pendingFields; }
  KvRxObject* pendingFields() const { return rare_ ? rare_->pendingFields.get() : nullptr; }
  void putPendingFields(KvSmartPtr<KvRxObject> fields) {
    if (rare_ || fields) rareFields().pendingFields = std::move(fields);
  }
  // Gives the fields and leaves none.
  KvSmartPtr<KvRxObject> takePendingFields();
  KvDbObjectId extensionDictionary() const {
    return rare_ ? rare_->extensionDictionary : KvDbObjectId();
  }
  void setExtensionDictionary(KvDbObjectId dictionary) {
    if (rare_ || !dictionary.isNull()) rareFields().extensionDictionary = dictionary;
  }
  int32_t lastRecordedStep() const { return rare_ ? rare_->lastRecordedStep : -1; }
  void setLastRecordedStep(int32_t step) {
    if (rare_ || step != -1) rareFields().lastRecordedStep = step;
  }
  // The block itself; null when the object has none.
  const KvDbObjectRareFields* objectRareFieldsIfAny() const { return rare_.get(); }
  bool hasReactors() const {
    return rare_ && (!rare_->transientReactors.isEmpty() || !rare_->persistentReactors.isEmpty());
  }
  // Moves both reactor lists to taker, leaving this object none.
  void handReactorsTo(KvDbObjectImpl& taker);

 private:
  KvDbObjectRareFields& rareFields();

  std::unique_ptr<KvDbObjectRareFields> rare_;

  template <class Transient, class Persistent>
  void broadcast(KvDbObject* self, Transient&& transient, Persistent&& persistent);
  template <class Transient, class Persistent>
  void broadcastToReactors(Transient&& transient, Persistent&& persistent);
};

static_assert(sizeof(void*) != 8 || sizeof(KvDbObjectImpl) <= 72,
              "the common object data grew past the heap's size class");

// Refuses, and reports, an application's data read from a file that reaches 32,768 bytes: to
// the filer's audit information, or else as a host warning naming the object by class (that of
// self, the object being read, when given) and handle.
bool kvdbCheckXDataSize(int32_t size, KvDbFiler& filer, KvDbObjectId id,
                        const KvDbObject* self = nullptr);
// Whether `setXData` would store every application of the chain whole on the object: a caller
// making a stand-in for another object names that object when the data would be cut.
bool kvdbXDataFits(const KvDbObject* object, const KvResBuf* chain);
// Writes undo code 12 with the object's present extended data into the recorder.
void kvdbRecordXDataUndo(KvDbUndoFiler* recorder, const KvDbObject* object);
// Opens the object for a change of its extended data and records the data it has now, so that
// an undo, and the rollback of a save that converted the data, gives that data back.
void kvdbRecordXDataChange(KvDbObject* object);
// Replays of the identity codes of the object base; the filer stands after the code.
void kvdbReplayHandOverUndo(KvDbObject* object, KvDbUndoFiler* filer);
void kvdbReplaySwapUndo(KvDbObject* object, KvDbUndoFiler* filer, int16_t code);

#endif  // KV_DB_OBJECT_IMPL_H
