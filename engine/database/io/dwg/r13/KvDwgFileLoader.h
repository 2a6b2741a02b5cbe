// The loader of DWG files of Release 13, 14 and 2000: it checks the file header, makes an id for
// every handle of the object map, reads the classes and the header variables, and then loads
// the objects, each from its record, through the split object stream.
#ifndef KV_DWG_FILE_LOADER_H
#define KV_DWG_FILE_LOADER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "KvArray.h"
#include "KvDbDate.h"
#include "KvDbFilerController.h"
#include "KvDbLoadMTProc.h"
#include "KvDwgFileController.h"
#include "KvDbProxyTypeMemo.h"
#include "KvDwgHandleIndex.h"
#include "KvDwgObjectMap.h"
#include "KvError.h"

class KvDbObject;
class KvDwgFileSplitStream;
class KvDwgR18PagedStream;
class KvObjMTLoadResolver;
class KvStreamWithCrc16;
struct KvDwgLoaderLink;
struct KvDwgAppInfoRecord;
struct KvDwgSummaryInfoRecord;

// Created by class for one read. Attaching the database reads the file's structure: after that
// every id of the file exists and loads its object from its record when first opened; the
// database's load completion (loadObjects) then loads every object reachable by ownership from
// the header. The loader must outlive neither the stream nor the database; ids left unread when
// it goes give no object. Records no owner reaches (the remains of deleted blocks, say) are no
// part of the drawing: a full load names them by class in one warning.
//
// Errors are KvErrors naming the stream's file: eDwgCRCError for a CRC that does not match,
// eInvalidInput for a section that does not fit the file, eDwgNeedsRecovery for a damaged object
// map, a record that does not fit the file or an object type that names no class that can read
// it, eDwgObjectImproperlyRead (with the object) for a record whose class cannot read it.
class KvDwgFileLoader : public KvDwgInController {
  KV_RX_DECLARE_MEMBERS(KvDwgFileLoader)

 public:
  static KvSmartPtr<KvDwgFileLoader> createInstance();
  KvDwgFileLoader();
  ~KvDwgFileLoader() override;

  void setStream(KvStreamBuf* stream) override;
  // Attaches the database and reads the structure into it (readStructure).
  void attachDatabase(KvDbDatabase* database, KvDbHostAppProgressMeter* meter) override;
  // The object pass: every queued id that is still unread is opened, which loads it.
  void loadObjects() override;
  void loadObjectAt(int64_t offset) override;
  // A partial load reads each object when its id is first opened, for as long as the database
  // holds this loader; a damaged record met then is reported as a warning naming the file and
  // its id gives no object.
  bool supportsPartialLoad() const override { return true; }
  KvDbObjectId objectBeingRead() const override;

  // --- multi-threaded object pass (KvDwgFileLoaderMT.cpp) ---------------------------------------
 protected:
  struct RecordReader;

 public:
  // What one multi-threaded pass keeps: a stream per worker over the same data as the main
  // record stream (so that record reads never share a file position), the ids a worker takes at
  // once and the count of failures that stop every worker. The paged loaders derive their own.
  //
  // Who owns what while the workers run. The calling thread waits for the workers' queue and
  // touches nothing of the pass meanwhile; what the workers wrote is its own once the wait
  // returns, the queue's wait ordering their writes before its reads.
  // - streams[t], readers[t] and the paged loaders' page tools of thread t: worker t's alone.
  // - batchSize, the class flags (typeLoadsConcurrently) and the proc's ids: written before the
  //   workers start, then only read. The proc's share counters and failures: atomic.
  // - a worker resolver and what it keeps (prepared, references, the record's lengths): the
  //   worker that claimed it (KvObjMTLoadResolver::claimed), one per id however often the map
  //   lists it; after the pass the calling thread's.
  // - a stub's object field and flags: atomic; set by the worker reading its record, only tested
  //   by the others (erased, unread) while the records they read name it.
  // - the pages of a paged objects section: each loaded once under its own lock and read
  //   without it afterwards; the file itself under the file lock, with the crypt context.
  // - the progress meter under meterLock_, warnings under workerLock_ (a worker's read that
  //   would warn is given back to the calling thread instead), the counts of loads atomic.
  // - blocks of the size-class pool: each worker's thread cache its own, the classes locked.
  // Nothing else of the database is reached: a worker's read runs in a KvDbWorkerReadScope.
  struct MTContext {
    virtual ~MTContext();
    std::vector<KvStreamBufPtr> streams;
    int32_t batchSize = 1;
    std::atomic<int32_t> failures{0};
    // Each worker's record stream and buffers, kept from record to record as the main thread
    // keeps its own (RecordReader): made once for the pass, not for every record.
    std::vector<std::unique_ptr<RecordReader>> readers;
    // The work every worker runs; made by beginMultiThreadedLoad.
    std::shared_ptr<KvDbLoadMTProc> proc;
  };
  bool supportsMultiThreadedLoad() const override { return true; }
  // Makes the context with createThreadStream for each thread, then beginMultiThreadedLoad.
  virtual void startMultiThreadedLoading(int32_t threads);
  // An independent read-only stream over the records for one worker; null stops the pass from
  // using threads. Release 13 to 2000: a second view of the file through a CRC-16 stream.
  virtual KvStreamBufPtr createThreadStream(int32_t thread);
  // Needs a context (eInvalidInput); batch size = objects / threads, 1 to 100; sets the
  // deferred-ids flag. ids: the ids to load, empty for every id of the object map; loaded: told
  // of the objects the workers read (see KvDbLoadMTProc); shouldStop: asked before each id.
  void beginMultiThreadedLoad(int32_t threads, std::vector<KvDbObjectId> ids = {},
                              KvDbLoadMTProc::LoadedObjectCallback loaded = {},
                              std::function<bool()> shouldStop = {});
  // Advances the progress meter once for each of the ids, under the meter's lock, and counts
  // them as objects the workers loaded: the workers count their batches through it.
  void meterWorkerProgress(int32_t ids);
  // Gives a worker's object to the callback, open for read for the time of the call: no other
  // thread reaches it before its id is opened on the main thread. An error the callback raises
  // is its own; the load goes on.
  void showReadObject(KvDbObject* object, const std::function<void(KvDbObject*)>& call);
  // The callback of the multi-threaded passes that begin without one of their own; none by
  // default.
  void setLoadedObjectCallback(KvDbLoadedObjectCallback loaded) { loaded_ = std::move(loaded); }
  // Clears the deferred-ids flag and drops the context; eDwgNeedsRecovery naming the file when a
  // worker recorded a failure.
  void endLoad() override;
  // One flag per class of the drawing's list: whether its registered class may load on a worker
  // (bit 0x80 of its custom bits); 0 for classes not registered.
  void fillThreadSafeFlags();
  MTContext* mtContext() const { return mt_.get(); }
  // Batch size of a pass: objects / threads, clamped to 1..100.
  static int32_t batchSizeFor(int64_t objects, int32_t threads);
  // The resumable record reader: see KvObjMTLoadResolver. thread < 0 reads through the main
  // record stream. Results: eOk with the object bound to its id; eWrongObjectType when the
  // object's class may not load on a worker (the resolver keeps what it read); eInvalidInput for
  // an address outside the records; eNullObjectId when the record names no object; errors of the
  // record (eDwgNeedsRecovery, eDwgCRCError) are raised naming the file.
  KvResult readObjectRecord(KvObjMTLoadResolver& record, KvSmartPtr<KvDbObject>& object,
                            int32_t thread);
  // How many records were read up to their type on a worker and finished on the main thread
  // without reading their length fields again (for tests and the benchmark).
  int64_t resumedRecordReads() const { return resumedReads_.load(); }
  int64_t workerLoadedObjects() const { return workerLoads_.load(); }
  // A record read when its id was opened during a partial load failed: the host is warned with
  // the error, which names the file and the object, and the id gives no object.
  void reportOnDemandFailure(KvDbStub* stub, const KvError& error);
  // The object a worker read for the resolver, bound to its id and finished now: the proxy
  // restoration, the conversion after the load and the owner references its record made.
  KvSmartPtr<KvDbObject> takePreparedObject(KvObjMTLoadResolver& resolver);
  // A worker's read that failed or was refused leaves the id on file again: the resolver back
  // in the stub, unread, and what was read of the object dropped without closing. Other
  // workers may test the stub at the same time.
  void putBackOnFile(KvObjMTLoadResolver& resolver);

  // File header, object map, classes, header variables, template, preview.
  virtual void readStructure();
  // A new database without default contents, made by the host, holding the file's header
  // variables alone: no object record, nor the object map, is read, and the ids the header
  // names have no objects. The database keeps no link to this loader. Errors name the file, as
  // readStructure's do.
  void readHeaderOnly(KvSmartPtr<KvDbDatabase>& database, KvDbHostAppServices* host) override;
  // Queries of a loader that was only given the stream: each reads what precedes the sections
  // and then the one named section it needs, nothing else of the drawing. Formats without named
  // sections (Release 13 to 2000) answer as for a missing section. The container's errors name
  // the file.
  // The date of the drawing's last update in its summary information; the empty date without
  // one.
  KvDbDate fileDate();
  // The application that saved the drawing; the record's defaults without "AcDb:AppInfo".
  KvDwgAppInfoRecord readAppInfo();
  // The leading words of "AcDb:RevHistory" (three in 2004 files, four from 2007 on); empty
  // without the section.
  std::vector<int32_t> readRevHistory();
  // The object of the record at a file address, made resident under the record's handle;
  // null when the record names no object (an unknown handle, or a class that makes no
  // instances for types 54 and 55).
  virtual KvSmartPtr<KvDbObject> readObjectRecordEagerly(uint64_t offset);
  // Warnings passed to the host while loading (data left unread, objects skipped).
  int32_t warningCount() const { return warnings_; }

  // The map's stubs by handle while the objects are read (loadObjects); empty before and after.
  const KvDwgHandleIndex& handleIndex() const { return handleIndex_; }

 protected:
  // The host's CRC-check setting (KvDbHostAppServices::checksSectionCrc), taken when the
  // database is attached, yes without a host: without it the header, the sections and the
  // records are read as they are, and no CRC is compared.
  bool checksSectionCrc() const { return crcChecks_; }
  // Gives every handle of the map an id that loads its object from the record at the entry's
  // address when first opened.
  void attachMapEntries(const KvDwgMapEntries& entries);
  // Reads the header variables from the stream into the database and resolves what the header
  // names only as filed.
  void readHeaderVariables(KvDwgFileSplitStream& stream);
  // Loads the object from a record opened on the stream; the record lies at the offset.
  KvSmartPtr<KvDbObject> loadObject(KvDwgFileSplitStream& stream, uint64_t offset,
                                    uint64_t recordLength);
  // The data of a framed section (sentinel, length, data, CRC) at the address of the stream,
  // which holds limit bytes: eInvalidInput when it does not fit, eDwgCRCError for a CRC that
  // does not match when checkCrc and the stream is a CRC-16 stream.
  KvArray<uint8_t> readFramedAt(KvStreamBuf& stream, uint64_t address, uint64_t limit,
                                bool checkCrc);
  // The data of the object record at the offset of the stream, which holds limit bytes; for
  // 2010 and later records also the length of its handle stream in bits. A record that does not
  // fit raises eDwgNeedsRecovery, a CRC that does not match (on a CRC-16 stream) eDwgCRCError.
  KvArray<uint8_t> readRecordData(KvStreamBuf& stream, uint64_t offset, uint64_t limit,
                                  uint64_t& handleBits);
  // The same into data, whose buffer is reused when it is the array's own.
  void readRecordData(KvStreamBuf& stream, uint64_t offset, uint64_t limit, uint64_t& handleBits,
                      KvArray<uint8_t>& data);
  // The stream the records are read through and the paged section under it (the stream itself
  // or the CRC-16 stream over it): a record that lies within one loaded page of it is taken
  // from the page's bytes, not through the streams' reads byte group by byte group. Both must
  // outlive the reading or be reset to null first.
  void setRecordPages(KvStreamBuf* stream, KvDwgR18PagedStream* pages) {
    recordStreamOverPages_ = stream;
    recordPages_ = pages;
  }
  // The readers of the named sections of the paged formats (2004 and later), each given the
  // section's stream (through a CRC-16 stream where the format checks it) and its length. From
  // 2007 on the classes and header variables keep their texts in a string part. The map's
  // reader calls `read` once the map is read, before its stubs are made: the section's pages,
  // dropped there, leave their memory to the stubs and the tree.
  void readObjectMapFrom(KvStreamBuf& section, uint64_t length, const std::function<void()>& read);
  void readClassesFrom(KvStreamBuf& section, uint64_t length);
  void readHeaderFrom(KvStreamBuf& section, uint64_t length);
  // What the marker behind the header section's closing sentinel says of the engine that saved
  // the file, into the database; the section stands just behind the CRC of its framed data.
  void readSavedByMarker(KvStreamBuf& section);
  // The marker behind the header variables of a Release 13 to 2000 file, which ends at the
  // given address; none found keeps the empty marker. Both readers only keep the marker: no
  // release of this engine wrote a kept value to clear or 64-bit values of seven bytes, so no
  // marker clears the kept auxiliary value or sets the legacy-length flag.
  void readSavedByMarkerBefore(uint64_t end);
  void readTemplateFrom(KvStreamBuf& section);
  void readSummaryInfoFrom(KvStreamBuf& section, uint32_t codePage);
  // The preview record from its section's stream, the images found by the file addresses the
  // record names less the base address the plain header gives. False, with the holder as it
  // was, when the record does not read whole (a preview is no part of the drawing).
  bool readPreviewFrom(KvStreamBuf& section, uint32_t baseAddress, KvDbPreviewImage& holder);
  // The list of the files the drawing depends on, taken into the database's list as stored.
  void readFileDepListFrom(KvStreamBuf& section, uint32_t codePage);
  // Returns the count of object-record bytes the record says no object uses.
  uint64_t readObjFreeSpaceFrom(KvStreamBuf& section);
  // The auxiliary header: the drawing keeps its save count and the host's value.
  void readAuxHeaderFrom(KvStreamBuf& section);
  // The first count project bytes of "AcDb:VBAProject"; eDwgNeedsRecovery naming the file when
  // the section holds fewer.
  KvArray<uint8_t> readVbaProjectFrom(KvStreamBuf& section, uint32_t count);
  // The object of the record at the offset of an objects section of the length, read through
  // the record stream of the version (newRecordStream), which prepareRecordStream is given with
  // the record's data and handle lengths in bits before the object reads it. An offset outside
  // the section is warned about and gives null.
  KvSmartPtr<KvDbObject> loadSectionRecord(KvStreamBuf* objects, uint64_t length,
                                           uint64_t offset);
  // What one level of nested record reads keeps from record to record: the record stream of
  // the version (with its data, handle and string parts) and the buffers the records' bytes are
  // read into. A load reads hundreds of thousands of records; making these for each of them
  // was a good part of a record's cost. The stream's parts share the buffer of the record they
  // read, so records take the two buffers in turn: the one filled is then shared by no stream
  // and is overwritten in place.
  struct RecordReader {
    std::unique_ptr<KvDwgFileSplitStream> stream;
    KvArray<uint8_t> buffers[2];
    int next = 0;
    KvArray<uint8_t>& takeBuffer() {
      KvArray<uint8_t>& buffer = buffers[next];
      next ^= 1;
      // One record far larger than the rest (the block record listing a million entities, 4 MB)
      // would keep its buffer that size to the load's end, where the drawing peaks.
      if (buffer.physicalLength() > kKeptBufferBytes) buffer = KvArray<uint8_t>();
      return buffer;
    }
    static constexpr int32_t kKeptBufferBytes = int32_t(1) << 18;
  };
  // The reader of the current nesting level, made the first time that level is reached.
  RecordReader& recordReader();
  // The pages of a paged objects section, for the object pass: each page's first offset,
  // ascending. None (the base) for a file without pages.
  virtual std::vector<uint64_t> objectsPageStarts() const;
  // Drops the loaded data of one page of the objects section; it loads again when read.
  virtual void dropObjectsPage(size_t page);
  void warn(const KvString& text);
  // One step of the meter for a record read eagerly: the load's own pass on the main thread
  // counts its records so (the workers of a threaded pass count theirs); a partial load leaves
  // the meter alone.
  void meterRecordRead();
  // The error names the file; its place, when given, follows its text.
  [[noreturn]] void raiseForFile(KvResult code, const KvString& text,
                                 const KvString& place = KvString()) const;
  // Runs a step, turning its errors into errors that name the file.
  template <class Step>
  void namingFile(Step&& step) {
    namedFile_ = false;
    try {
      step();
    } catch (const KvError& e) {
      if (namedFile_) throw;
      raiseForFile(e.resultCode(), e.context()->messageText(), e.context()->place());
    }
  }
  // The header-only read of the format: the file's own header and the header variables into
  // the attached database, with headerOnly_ set.
  virtual void readHeaderStructure();
  // For the queries: the named section of the file, its container read once, when it exists
  // and holds data, else null; codePage gets the code page of the file's texts.
  virtual KvStreamBuf* querySection(const char* name, uint32_t& codePage);
  KvStreamBuf* plainStream() const { return plainStream_.get(); }
  // Every id of the object map with its record's address, in map order (empty during and after
  // the object pass of a full load on one thread, see mapEntries_).
  const KvDwgMapIds& mapEntries() const { return mapEntries_; }
  KvStreamBuf* thumbnailStream() const override { return plainStream_.get(); }
  // Nested on-demand loads: raises eDwgNeedsRecovery when a file makes them nest too deeply.
  struct LoadDepth {
    explicit LoadDepth(KvDwgFileLoader& loader);
    ~LoadDepth();
    KvDwgFileLoader& loader;
  };
  // The record reading of the version, for the resumable reader: the object stream of its
  // record layout, its preparation once the record's lengths are known, the stream the main
  // thread reads records through (a CRC-16 stream) and how many bytes it holds for records.
  virtual std::unique_ptr<KvDwgFileSplitStream> newRecordStream() const;
  virtual void prepareRecordStream(KvDwgFileSplitStream& stream, uint64_t dataBits,
                                   uint64_t handleBits) const;
  virtual KvStreamBuf* recordStream() const;
  virtual uint64_t recordLimit() const;
  // Records start below this address (the object map follows them in Release 13 to 2000 files).
  virtual uint64_t recordAddressLimit() const;
  // The stream records are addressed in, without a CRC stream: what the thread streams view.
  virtual KvStreamBuf* recordSource() const;
  // The multi-threaded object pass; false when it could not run (no pool, no thread streams),
  // leaving every object to the single-threaded loop.
  bool runMultiThreadedPass();
  // Ids still unread whose resolver has no room for a worker's partial read get one that has:
  // the map gives the small kind unless the loader was multi-threaded when it was read.
  void giveWorkersTheirResolvers();
  void setMTContext(std::unique_ptr<MTContext> context);
  // What follows the reading of an object's fields: the proxy restoration, the file position,
  // the conversion after the load and the end of its loading state. The object that holds the
  // id afterwards, null when a proxy was dropped.
  KvSmartPtr<KvDbObject> finishLoadedObject(KvSmartPtr<KvDbObject> object, const KvDbObjectId& id,
                                            uint64_t offset, uint64_t recordLength,
                                            bool restorable, uint16_t type);
  // An entity of a class the drawing lists may have been a proxy in an application without the
  // class, which kept what it did to the entity beside it ("ACAD_PROXY_DATA" in its extension
  // dictionary): the entity does that now, once. A kept record that cannot be applied is named
  // to the host and the entity left as it was read.
  void applyKeptProxyMove(KvDbObject* object, const KvDbObjectId& id);

 private:
  void readFileHeader();
  void readObjectMap();
  void loadClasses();
  void loadHeader();
  void readTemplate();
  // The data of a framed section at its locator's address: eInvalidInput when it does not fit.
  KvArray<uint8_t> readFramedSection(int locator, bool checkCrc);
  void readObjectBody(KvDwgFileSplitStream& stream, KvDbObject* object);
  // The object that holds the id after the proxy just read was given to restoreProxy: the
  // restored object, the proxy itself, or null when the proxy was dropped.
  KvSmartPtr<KvDbObject> restoreLoadedProxy(const KvSmartPtr<KvDbObject>& proxy,
                                            const KvDbObjectId& id);
  void endLoading(KvDbObject* object);
  // Whether every handle of the map's list is above the one before it.
  bool handlesStrictlyRise() const;
  // Warns of the records of the map that the object pass did not reach, counted by class.
  void warnOfUnreachedRecords();
  // The format check (KvDbHostAppServices::checksDwgFormat): raises eDwgObjectImproperlyRead
  // naming the file, the object and the rule its record breaks.
  [[noreturn]] void raiseFormatBreach(const KvDbObjectId& id, const KvDbObject* object,
                                      const KvString& rule) const;
  // The record parts that reading them does not check: a record left partly unread, the items
  // of a proxy that holds DXF items. The record's place is noted for checkRecordPlaces.
  void checkRecordFormat(KvDwgFileSplitStream& stream, KvDbObject* object,
                         const KvDbObjectId& id, uint16_t type, uint64_t offset,
                         uint64_t recordLength, bool fullyRead);
  // After the object pass: the map lists its handles in ascending order, and no two records
  // read overlap (nor, in Release 13 to 2000 files, reach into the object map).
  void checkRecordPlaces();

  KvStreamBufPtr plainStream_;
  uint64_t fileSize_ = 0;
  // Set from the host when the database is attached: see checkRecordFormat.
  bool checksFormat_ = false;
  // Under the format check, the place (offset, length) of every record read.
  std::vector<std::pair<uint64_t, uint64_t>> recordPlaces_;
  bool crcChecks_ = true;
  std::shared_ptr<KvDwgLoaderLink> link_;
  KvDbObjectId current_;
  int32_t warnings_ = 0;
  int32_t depth_ = 0;
  // One per nesting level reached; a nested read never moves the reader of the level below.
  std::vector<std::unique_ptr<RecordReader>> recordReaders_;
  // Every id of the map with its record's address; emptied when a full pass on one thread
  // begins over a map whose handles strictly rise (the handle index serves it then).
  KvDwgMapIds mapEntries_;
  // The resolvers of the small kind the map gave (giveWorkersTheirResolvers has none to replace
  // without them).
  size_t plainResolvers_ = 0;
  // During the object pass of a full load on one thread, per page of a paged objects section
  // (pageStarts_): the records of the map that start on it and are not read yet. Empty otherwise.
  std::vector<uint64_t> pageStarts_;
  std::vector<uint32_t> unreadStarts_;
  // The page of pageStarts_ the offset lies on, -1 before the first; pageHint_ is the page found
  // last.
  ptrdiff_t pageOf(uint64_t offset) const;
  mutable size_t pageHint_ = 0;
  KvDwgHandleIndex handleIndex_;
  // Which records' objects are proxies, asked on the main thread only.
  KvDbProxyTypeMemo proxyTypes_;
  // Whether the record at the position of the paged section lay in one page and was read
  // whole from it, its checks passed; false leaves everything as it was, for the reads through
  // the stream that raise what the record breaks.
  bool readRecordInPage(uint64_t offset, uint64_t limit, KvStreamWithCrc16* crc,
                        uint64_t& handleBits, KvArray<uint8_t>& data);
  // Room in a record's buffer for its length and the slack its streams' reads can use.
  static void reserveRecordBuffer(KvArray<uint8_t>& data, uint64_t length);

  KvStreamBuf* recordStreamOverPages_ = nullptr;
  KvDwgR18PagedStream* recordPages_ = nullptr;
  // The stream types readRecordData met on the main thread, with and without a running CRC.
  const std::type_info* crcStreamType_ = nullptr;
  const std::type_info* plainStreamType_ = nullptr;
  // While set, reading a record only counts its class here and binds no object.
  std::map<KvString, int32_t>* unreachedByClass_ = nullptr;
  // Set while a header-only read runs: references the header makes get ids without objects.
  bool headerOnly_ = false;
  // Set by raiseForFile: the error on its way out already names the file.
  mutable bool namedFile_ = false;
  // The multi-threaded pass.
  friend class KvDbLoadMTProc;
  std::unique_ptr<MTContext> mt_;
  // Set on a worker thread while it reads a record: the object's finish is left to the main
  // thread, and the object being read is the worker's own.
  struct WorkerRead {
    KvDbObjectId current;
    bool restorable = false;
  };
  static thread_local WorkerRead* workerRead_;
  // Guards warnings.
  std::mutex workerLock_;
  // Guards the progress meter while workers count.
  std::mutex meterLock_;
  KvDbLoadedObjectCallback loaded_;
  // Drops the objects workers read that no open reached: they stay out, as on one thread.
  void dropPreparedObjects();
  // After a pass on several threads, at each step of the walk that finishes the workers'
  // objects: asks the memory for the stubs, resolvers and objects of the ids queued next.
  void prefetchPreparedAhead() const;
  void countRecordStarts();
  // After a pass on several threads: drops the pages of the objects section that no record
  // left to this thread runs on, and counts those records' starts as countRecordStarts does.
  void keepPagesLeftToThisThread();
  // Counts the record of the objects section from offset to end as read and drops the pages it
  // ran over, and the one after, that no unread record of the map starts on (nor on the page
  // before, which a record may run on from).
  void noteRecordRead(uint64_t offset, uint64_t end);
  // Drops the objects page unless an unread record starts on it or on the page before.
  void dropPageIfUnneeded(size_t page);
  // A record's data from the objects stream, page by page while the pass counts records: each
  // page left behind goes as soon as it is passed, where no unread record needs it.
  void readRecordBytes(KvStreamBuf& stream, uint8_t* to, uint64_t length);
  // The lock of the thread streams over recordSource.
  std::shared_ptr<std::mutex> sourceLock_;
  std::atomic<int64_t> resumedReads_{0};
  std::atomic<int64_t> workerLoads_{0};
};

#endif  // KV_DWG_FILE_LOADER_H
