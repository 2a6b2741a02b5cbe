// One load or one save of a whole database: the base of every loader and writer, and of the
// passes that walk a database through its filers.
#ifndef KV_DB_FILER_CONTROLLER_H
#define KV_DB_FILER_CONTROLLER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbObjectId.h"
#include "KvDbReferenceQueue.h"
#include "KvRxClass.h"
#include "KvStreamBuf.h"

class DxfLoadResolver;
class KvDbAuditInfo;
class KvDbDatabase;
class KvDbDxfFiler;
class KvDbDxfLoader;
class KvDbHostAppProgressMeter;
class KvDbHostAppServices;
class KvDbObject;
class KvDbPreviewImage;
class KvDbRecordNameCache;

// A symbol table whose record names are kept in an order that depends on the code page; a
// controller has it rebuilt when the system code page is not the drawing's.
class KvDbCodePageNameIndex {
 public:
  virtual void rebuildNameOrder() = 0;

 protected:
  ~KvDbCodePageNameIndex() = default;
};

// Marks that a run leaves on the stubs of its database; both are cleared before and after a run.
// Whether an error raised while one object's record is written belongs to the file rather than
// the object (no memory, the file cannot be written, the run was interrupted): no object can be
// left out for it, and it ends the save.
bool kvdbFailsTheWholeFile(KvResult code);

namespace KvDbFilingMarks {
// An owner reference to the object was seen: it is queued (or deliberately not) and is never
// queued again during the run.
inline constexpr uint32_t kQueued = 0x20;
// A hard pointer refers to the object.
inline constexpr uint32_t kHardPointed = 0x40;
}  // namespace KvDbFilingMarks

// Whether a file written now names the object as a reactor: not when it, or an owner above it,
// is erased or left out by the save, since the file then holds no record of it.
bool kvdbReactorToFile(const KvDbObjectId& reactor);

// Marks the object hard-pointed until the next filing run ends, as an object that makes or first
// names a block it draws through does for that block (a null id is passed over).
void kvdbMarkHardPointed(const KvDbObjectId& id);


// Object type numbers of DWG records beyond the fixed numbers of the class map.
namespace KvDbDwgTypeNumbers {
inline constexpr uint16_t kProxyEntityInRecords = 498;
inline constexpr uint16_t kProxyObjectInRecords = 499;
inline constexpr uint16_t kFirstDrawingClass = 500;
// The classes that Release 2000 and later files list first, numbered 500, 501 and 502.
inline constexpr const char16_t* kLeadingClassNames[] = {u"AcDbDictionaryWithDefault",
                                                         u"AcDbPlaceHolder", u"AcDbLayout"};
}  // namespace KvDbDwgTypeNumbers

// A controller serves one run: it is created, given its stream, attached to its database, runs
// and is released. The database keeps its loader as its current filer controller while a load
// is incomplete; the controller only points back at the database, and the database clears that
// link when it goes first.
class KvDbFilerController : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbFilerController)

 public:
  KvDbFilerController();
  ~KvDbFilerController() override;
  KvDbFilerController(const KvDbFilerController&) = delete;
  KvDbFilerController& operator=(const KvDbFilerController&) = delete;

  // A class that a file's class section declares, at its number (negative: appended). An
  // unknown class whose record counts instances and whose host allows demand loading first
  // loads the module its application name names; only modules linked into the program are
  // found, a drawing never makes the program open a file of its choosing.
  virtual void registerFileClass(KvRxClass* fileClass, int32_t number, uint32_t instanceCount);
  // Turns a proxy read from the file back into an object of its class when that class is
  // registered; the result is the restoration's (eObjectToBeDeleted: the proxy was dropped).
  // eNotImplementedYet raised here: only the DWG reading controllers restore proxies.
  virtual KvResult restoreProxy(KvDbObject* proxy);
  virtual KvDb::DwgVersion version(int32_t* maintenanceRelease = nullptr) const;
  // The result eUnsupportedMethod: only the DWG loader loads on worker threads.
  virtual KvResult loadObjectOnThread(KvDbObjectId id, int64_t offset, int32_t thread);
  // Loads the object stored at a position of the controller's file.
  virtual void loadObjectAt(int64_t offset) = 0;
  // Takes a reference to the new stream and lets go of the old one.
  virtual void setStream(KvStreamBuf* stream);
  // As setStream; the preview holder (the database's, saving only) is not owned.
  virtual void setStreamAndPreview(KvStreamBuf* stream, KvDbPreviewImage* preview);
  virtual void readThumbnailAt(KvDbPreviewImage* holder);
  virtual void readThumbnail();
  // Stores the database (making this controller its current filer controller) and the meter.
  virtual void attachDatabase(KvDbDatabase* database, KvDbHostAppProgressMeter* meter);
  virtual void loadObjects();
  // Takes the database's version, clears the filing marks and starts the progress meter, which
  // shows the name of the stream saved to, else the file name set below.
  virtual void startSave(KvDbDatabase* database);
  // The file a save without a stream of its own stands for: a walk that another writer turns
  // into that file.
  void setSavedFileName(const KvString& name) { savedFileName_ = name; }
  virtual void finishSave();
  // Without a meter, asks the database's host services for one; its limit is the database's
  // object count.
  virtual void startProgress(KvDbDatabase* database, const KvString& message);
  // Stops the meter and hands it back to the host services.
  virtual void stopProgress();
  virtual bool supportsPartialLoad() const;
  // The audit information is the caller's; it must outlive the run.
  virtual void setAuditInfo(KvDbAuditInfo* info);
  virtual KvDbAuditInfo* auditInfo() const;
  // Whether the load reads objects on several threads: readers then open no other object.
  bool isMultiThreaded() const { return multiThreaded_; }
  int32_t threadCount() const { return threadCount_; }
  // Set by the reading entry when the host grants more than one loading thread and the loader
  // can read on several (supportsMultiThreadedLoad); threads below 2 switch it off. A loader
  // that learns the drawing's object count before its object pass keeps one thread for fewer
  // than minObjects objects, where the workers' start costs more than they save.
  void setMultiThreaded(int32_t threads, int64_t minObjects = 0) {
    multiThreaded_ = threads > 1;
    threadCount_ = multiThreaded_ ? threads : 0;
    threadedMinObjects_ = multiThreaded_ ? minObjects : 0;
  }
  int64_t threadedMinObjects() const { return threadedMinObjects_; }
  virtual bool supportsMultiThreadedLoad() const { return false; }
  // Only the readers of protected files keep the password.
  virtual void setPassword(const KvString& password);
  virtual void endLoad();
  // Only the DWG loaders read a header alone; the base gives back no database.
  virtual void readHeaderOnly(KvSmartPtr<KvDbDatabase>& database, KvDbHostAppServices* host);
  // Runs the completion of an on-demand load for the database this controller is attached to
  // (see kvdbCompleteLoading).
  virtual void completeLoading();
  // True while the completion has this controller load the objects still on file.
  bool isLoadingObjects() const { return loadingObjects_; }
  // When the system code page is not the drawing's, opens the block, layer, text style,
  // linetype, view, UCS, viewport, registered application and dimension style tables for write,
  // one after another, and has each rebuild the order of its record names. False when nothing
  // had to be done.
  virtual bool reindexTablesForCodePage();
  // The DXF loader answers itself; every other controller none.
  virtual KvDbDxfLoader* asDxfLoader();
  // The class that reads records of a DXF name: the DXF loader's table, which the file's
  // CLASSES section extends; null for an unknown name and from every other controller.
  virtual KvRxClass* classForDxfName(const KvString& name) const;
  // A record the save leaves out because the file's version has no room for it: the DXF writer
  // counts it by name (and by the reason, when one is given) for its report and answers true;
  // every other controller answers false, and the caller names the record itself.
  virtual bool countLeftOut(const KvString& recordName, const KvString& reason = KvString());
  // An object whose record this save could not write: it is marked left out of the file
  // (kLeftOutOfFile) until the save ends, and named to the database's host with the reason.
  // A save that leaves one out writes its objects again without it, so that no record of the
  // file names it and no chain of entities runs through it. False when it was left out before.
  bool leaveOutObject(const KvDbObject& object, const KvString& reason);
  // How many objects this save has left out so far.
  size_t leftOutObjectCount() const { return leftOutObjects_.size(); }
  // Takes every left-out mark back; the controller's end and every start of a save do.
  void clearLeftOutObjects();
  // The stubs marked left out, in the order they were; markLeftOut marks one without a word
  // (the caller has named it), false when it was marked before.
  const std::vector<KvDbStub*>& leftOutStubs() const { return leftOutObjects_; }
  bool markLeftOut(KvDbStub* stub);
  // Reads the next object of a DXF file, from its group 0, makes it resident and returns it
  // open for write; the tables load their records through it. eNotApplicable for controllers
  // that do not read DXF.
  virtual KvSmartPtr<KvDbObject> loadDxfObject(KvDbDxfFiler& filer);
  // Writes one object that another object's DXF data carries (a table its records): the DXF
  // writer leaves one that fails out of the file as it does every entity and object; every
  // other controller writes it, and its failure is the caller's.
  virtual void writeDxfObject(KvDbDxfFiler& filer, KvDbObject& object);
  // The object whose fields the filers are reading, named in reports of repaired values; null
  // unless the controller follows the objects it reads.
  virtual KvDbObjectId objectBeingRead() const;
  // The number of records of the drawing class numbered so (500 and above) that the save
  // wrote, proxies counted for the class they stand for; false when this controller counts
  // none (then the class list's own counts stand).
  virtual bool writtenInstances(int32_t number, uint32_t& count) const;
  // Fills data with count bytes of the file's VBA project section: DWG files of version 24 and
  // later keep the project there and its object's record holds only the length. Controllers of
  // files without that section raise eNotApplicable; a count of 0 reads nothing.
  virtual void readVbaProject(uint32_t count, KvArray<uint8_t>& data);

  KvDbDatabase* database() const { return database_; }
  KvStreamBuf* stream() const { return stream_.get(); }
  void setVersion(KvDb::DwgVersion version, int32_t maintenanceRelease);
  KvDbHostAppProgressMeter* progressMeter() const { return meter_; }
  KvDbPreviewImage* preview() const { return preview_; }
  bool partialLoad() const { return partialLoad_; }
  void setPartialLoad(bool partial) { partialLoad_ = partial; }
  // Set for a read whose file leaves the block reference lists to the references (DWG files of
  // Release 14 and older carry none; the lists of DXF files are not read): a question asked of
  // a list while the file is read has them built at once (kvdbBuildBlockReferenceLists), which
  // clears it.
  bool referenceListsToBuild() const { return referenceListsToBuild_; }
  void setReferenceListsToBuild(bool toBuild) { referenceListsToBuild_ = toBuild; }

  // The class of a DWG object type number: 1 to 82 the built-in classes, 83 the colour object
  // only in AC1018 files of maintenance 0, 498 the proxy entity, 499 the proxy object, 500 on
  // the drawing's class list. eInvalidInput for 0, eDwgNeedsRecovery for every number that
  // names no class.
  KvRxClass* classForType(uint16_t type) const;
  // The class-list entry of a number from 500 on; null beyond the list.
  KvRxClass* classEntryForType(uint16_t type) const;
  // 500 + the class's place in the database's class list; KvError_InvalidKey when absent.
  int32_t classNumber(const KvRxClass* c) const;

  // Whether objects of a type may be read on a worker thread: below 500, bit 0x80 of the flag
  // word of the type's class (the errors of classForType for numbers without one); from 500 on,
  // the flag of that class of the drawing's list, false beyond the list. KvError_InvalidIndex
  // when a listed class has no flag.
  bool typeLoadsConcurrently(uint16_t type) const;
  // One flag per class of the drawing's list, in list order.
  void setConcurrentClassFlags(std::vector<uint8_t> flags) {
    concurrentClasses_ = std::move(flags);
  }

  // A reference that an object reports while it is filed. Owner references to live objects are
  // queued once each (the loaders load them next, the writers write them next); a hard pointer
  // only marks its target. Null ids, ids of other databases and soft pointers change nothing.
  void addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind);
  using KvRxObject::addReference;
  // The queued references not yet taken, oldest first.
  const KvDbReferenceQueue& queuedReferences() const { return queue_; }
  // The oldest queued reference, removed; false when the queue is empty.
  bool takeQueuedReference(KvDbTypedId& out);

  // Deferred DXF load actions, run once the whole file is read, newest first; running empties
  // the list, including the actions added by those that run.
  void addDxfLoadResolver(std::unique_ptr<DxfLoadResolver> resolver);
  void runDxfLoadResolvers();
  // While set, owner references are marked but not queued; setting it forgets deferred ids.
  void setDeferIds(bool defer);
  // While ids are deferred, the owner references that the calling thread's reads report are
  // appended to the list instead of being marked, to be reported again later, also those whose
  // target looks erased then (the report that follows decides); null stops it. Per thread.
  static void captureDeferredReferences(std::vector<KvDbTypedId>* list);
  bool deferIds() const { return deferIds_; }
  // While ids are deferred (the pass that reads objects on worker threads), a proxy is not
  // restored where it is read: its id is noted here, once, unless its object is erased. Safe
  // to call from several threads at once.
  void deferProxyRestoration(const KvDbObjectId& id);
  std::vector<KvDbObjectId> deferredIds() const;
  // The calling thread's step after such a pass: ends the deferral, then opens every noted id
  // for write (an id still unread loads now) and hands each proxy among them to restoreProxy.
  // The list is empty afterwards, also when an open or a restoration raises.
  void restoreDeferredProxies();
  // Removes both filing marks from every stub of the database.
  static void clearFilingMarks(KvDbDatabase* database);
  // Removes the flags from every stub of the database's handle tree.
  static void clearStubFlags(KvDbDatabase* database, uint32_t flags);

  // Set by the loader while recovering: a 64-bit value whose stored byte count is 7 holds 7
  // bytes, as damaged files of some writers have it, rather than 8.
  void setLegacyInt64Length(bool legacy) { legacyInt64Length_ = legacy; }
  bool legacyInt64Length() const { return legacyInt64Length_; }

  // For the database that goes before its controller.
  void forgetDatabase() {
    database_ = nullptr;
    leftOutObjects_.clear();
  }

  // The records this run found by name; made on first use.
  KvDbRecordNameCache& recordNameCache();

 protected:
  KvDbDatabase* database_ = nullptr;
  KvStreamBufPtr stream_;
  KvDb::DwgVersion version_ = KvDb::DwgVersion(33);
  int32_t maintenanceRelease_ = 55;
  bool partialLoad_ = false;
  bool referenceListsToBuild_ = false;
  // Set by kvdbCompleteLoading for the time it has the controller load the objects on file.
  bool loadingObjects_ = false;
  friend void kvdbCompleteLoading(KvDbDatabase* database);
  KvDbReferenceQueue queue_;
  std::vector<std::unique_ptr<DxfLoadResolver>> dxfResolvers_;
  std::vector<KvDbObjectId> deferred_;
  mutable std::mutex deferredLock_;
  KvDbAuditInfo* auditInfo_ = nullptr;
  KvDbHostAppProgressMeter* meter_ = nullptr;
  bool multiThreaded_ = false;
  bool deferIds_ = false;
  int32_t threadCount_ = 0;
  int64_t threadedMinObjects_ = 0;
  bool legacyInt64Length_ = false;
  KvDbPreviewImage* preview_ = nullptr;
  std::vector<uint8_t> concurrentClasses_;
  std::vector<KvDbStub*> leftOutObjects_;
  std::unique_ptr<KvDbRecordNameCache> recordNames_;
  KvString savedFileName_;
};

// The completion of an on-demand load, which the database runs when its last objects are
// wanted: with undo recording suspended, the database's current filer controller loads every
// remaining object and is let go; a partial load also loses its record of decomposed data (the
// "AcDsDecomposeData" entry of the named objects dictionary). Nothing happens without a
// controller.
void kvdbCompleteLoading(KvDbDatabase* database);

// The module name of a class's application name: leading quotation marks removed, cut before
// the first vertical bar, trailing quotation marks and then surrounding white space removed.
KvString kvdbApplicationModuleName(const KvString& applicationName);

// The application information record that writers of Release 2007 and later store.
struct KvDbAppInfo {
  int32_t classVersion = 2;
  KvString listName;
  int32_t listVersion = 3;
  uint8_t versionChecksum[16] = {};
  KvString kitVersion;
  uint8_t kitChecksum[16] = {};
  KvString comment;
  uint8_t commentChecksum[16] = {};
  KvString productInformation;

  // The record made for a save. Empty names are taken from the engine's library information.
  static KvDbAppInfo forSave(const KvString& productName, const KvString& companyName);
};

#endif  // KV_DB_FILER_CONTROLLER_H
