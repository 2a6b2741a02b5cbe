// The loader of damaged DWG files of Release 13, 14 and 2000. It reads the same container as
// KvDwgFileLoader but trusts nothing in it: sections are looked for through the file header, the
// second header and a search for their sentinels; the object map is rebuilt from the object
// records when it cannot be read; every object loads on its own and a damaged one is kept,
// replaced or left out; afterwards the tables, dictionaries and records every drawing must have
// are repaired or made. Every problem goes to the audit information.
#ifndef KV_DWG_RECOVER_H
#define KV_DWG_RECOVER_H

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KvArray.h"
#include "KvDbFilerController.h"
#include "KvDbObjectId.h"
#include "KvDwgFileController.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbEntity;
class KvDbHostAppServices;
class KvDbObject;
class KvDbSymbolTable;
class KvDbSymbolTableRecord;
class KvDwgFileSplitStream;

// One object found in the object map or in the object records. The error flag marks an entry
// not to be used (a handle found twice, a record that cannot be classified, an object that could
// not be loaded); an entry both loaded and flagged holds an object kept with damaged data.
struct KvDwgRecoverEntry {
  KvDbObjectId id;
  uint64_t address = 0;
  uint8_t loaded = 0;
  uint8_t error = 0;
  // The record's type number names a class the file did not list but the recovery assumed.
  uint8_t assumedClass = 0;
  KvRxClass* objectClass = nullptr;
};

// What every recovering loader shares, whatever its container: the report channel with its error
// count, the entry table and the whole-file search for sentinels. Reports go to the audit
// information as four texts (entry name, value, validation, default); without one the count
// still grows.
class KvDbRecover {
 public:
  KvDbRecover() = default;
  virtual ~KvDbRecover();
  KvDbRecover(const KvDbRecover&) = delete;
  KvDbRecover& operator=(const KvDbRecover&) = delete;

  // Takes the database's host services, turns fixing on and reports the start of the recovery.
  virtual void start(KvDbDatabase* database);
  // The summary: entries found, loaded (with errors), invalid, and the error count.
  virtual void finish();

  // One problem, counted once; the entry name is ".dwg file" unless given.
  void reportError(const KvString& value, const KvString& defaultValue,
                   const KvString& validation = KvString(),
                   const KvString& name = KvString(u".dwg file"));
  // One problem of an object, reported with the object's description; counted once.
  void reportObjectError(KvDbObjectId id, const KvString& value, const KvString& validation,
                         const KvString& defaultValue);
  // An information line, not counted.
  void reportInfo(const KvString& text);
  int32_t errorCount() const { return errors_; }
  const std::vector<KvDwgRecoverEntry>& entries() const { return entries_; }
  // What a recovery that gives up says of the error that stopped it and of what it had tried:
  // the error's own text (of a file error, what it says beyond its code and file, which the
  // failure raised from this text names), or for a bare eRecoveryFailed the last problem
  // reported (each step that gives up reports what failed before it raises), the step under way
  // when one is given, then "after" the problems met before it and what was done about each:
  // "File section "AcDb:Header" has invalid data (Failed) while reading the file's structure,
  // after 2 problems: Page map has invalid data (Reconstruct); ObjectMap has errors
  // (Reconstruct)". The first few are named, the rest counted. Every recovering loader, of
  // whatever release, gives up in these words.
  KvString failureText(const KvError& error, const KvString& step = KvString()) const;

  // Seeks the recovery stream to a section's address; address 0 or a seek that fails is reported
  // as "%ls address %08X" and leaves the stream where it was (at 0 when that was past the end).
  bool seekSection(uint64_t address, const KvString& name);
  // Reports a running CRC-16 that is not 0 after a section's stored CRC was read.
  void checkSectionCrc(const KvString& name);
  // The offset of the first occurrence of the bytes in the whole file, searched a window at a
  // time, 0 when absent; the stream's position is kept. An empty file is reported as "File too
  // short" and raises eRecoveryFailed.
  uint64_t findInFile(const uint8_t* bytes, size_t length);

 protected:
  // The stream the sections are read from.
  virtual KvStreamBuf* recoveryStream() const = 0;
  void setRecoveryAuditInfo(KvDbAuditInfo* info) { recoverInfo_ = info; }
  KvDbAuditInfo* recoveryAuditInfo() const { return recoverInfo_; }

  std::vector<uint8_t> searchWindow_;
  std::vector<KvDwgRecoverEntry> entries_;
  KvDbHostAppServices* host_ = nullptr;

 private:
  KvDbAuditInfo* recoverInfo_ = nullptr;
  int32_t errors_ = 0;
  // The first problems reported and the last one, as failureText names them.
  std::vector<KvString> firstProblems_;
  KvString lastProblem_;
};

// Created by class ("KvDwgRecover") for recovering reads of file versions 17 to 23. Attaching the
// database runs the whole recovery; the load completion then loads every entry not yet loaded.
// Fatal errors are KvErrors naming the file: eRecoveryFailed for an empty file, a file without
// any object record, or a root table that can be neither opened nor made; eNullObjectPointer
// when no audit information is given. Everything else is reported and skipped.
class KvDwgRecover : public KvDwgInController, public KvDbRecover {
  KV_RX_DECLARE_MEMBERS(KvDwgRecover)

 public:
  static KvSmartPtr<KvDwgRecover> createInstance();
  KvDwgRecover();
  ~KvDwgRecover() override;

  void setStream(KvStreamBuf* stream) override;
  // startLoading, then loadDatabase.
  void attachDatabase(KvDbDatabase* database, KvDbHostAppProgressMeter* meter) override;
  // Every entry that is neither loaded nor flagged is opened, each under its own catch.
  void loadObjects() override;
  void loadObjectAt(int64_t offset) override;
  bool supportsPartialLoad() const override { return false; }
  // Null raises eNullObjectPointer.
  void setAuditInfo(KvDbAuditInfo* info) override;
  KvDbObjectId objectBeingRead() const override { return current_; }

  void startLoading(KvDbDatabase* database, KvDbHostAppProgressMeter* meter);
  void loadDatabase();

  // The object of an entry, loaded from its record; null when it could not be made or was left
  // out. Called by the entry's resolver when its id is first opened.
  KvSmartPtr<KvDbObject> loadEntryObject(int32_t index);
  // eInvalidIndex beyond the table.
  const KvDwgRecoverEntry& entryAt(int32_t index) const;
  bool mapWasRebuilt() const { return mapRebuilt_; }
  // A reference to a handle that no entry holds: after a rebuilt map, handles below the next
  // free one get an id (marked erased at the end when nothing loads it); otherwise null.
  KvDbObjectId idForUnknownHandle(KvDbHandle handle);

  // The catalogue of the ten symbol tables: table and record DWG types, the database's id.
  static constexpr int kTableRows = 10;

 protected:
  KvStreamBuf* recoveryStream() const override { return stream_.get(); }
  KvStreamBuf* thumbnailStream() const override { return plainStream_.get(); }

  // The container's steps: sections, classes, the object map (classified) and the header. The
  // object records are then read from stream_ (a CRC-16 stream), at offsets below fileSize_.
  virtual void recoverFileStructure();
  // The length that opens an object record at the stream's position; records of 2010 and later
  // files follow it with the length in bits of their handle part.
  virtual uint64_t readRecordLength(KvStreamBuf& s, uint64_t& handleBits);
  // The stream one record's data is read through, with this loader as its controller.
  virtual std::unique_ptr<KvDwgFileSplitStream> openRecordStream(const KvArray<uint8_t>& data,
                                                                  uint64_t handleBits,
                                                                  KvDbObjectId id);
  // Where the walk over the object records starts when no map entry gives an address.
  virtual uint64_t firstRecordAddress();

  // The framed data (sentinel, length, data, CRC) at the stream's position; a CRC that does not
  // match is reported under the name.
  void readFramed(std::vector<uint8_t>& data, bool checkCrc, const KvString& name);
  // The stream a section's data is read through (the split stream of the version).
  std::unique_ptr<KvDwgFileSplitStream> openSectionData(const KvArray<uint8_t>& data);
  // The header variables from a header section's data.
  void readHeaderData(const std::vector<uint8_t>& bytes);
  void readObjectMapPages(uint64_t end);
  void rebuildObjectMapFromObjects();
  void classifyEntries();
  void ensureClassRegistered(const KvString& className);
  [[noreturn]] void raiseForFile(KvResult code, const KvString& text) const;
  // The host's meter started with a message of its table and a number of steps.
  void startMeter(int32_t message, uint64_t limit);
  // Steps the meter once for every page's worth of bytes counted towards it.
  void meterBytes(uint64_t& counted, uint64_t bytes);

  KvStreamBufPtr plainStream_;
  uint64_t fileSize_ = 0;

 private:
  struct TableSlot {
    int32_t entry = -1;
    std::vector<KvDbObjectId> records;
  };

  // File structure.
  void readLocators();
  uint64_t readObjFreeSpace();
  void recoverSecondHeader(uint64_t freeSpaceEnd);
  void readSecondHeaderAt(uint64_t address);
  void recoverHeader();
  void readTemplate();
  // The preview at the image seeker, into the database as the normal loader reads it.
  void readPreview();
  // The auxiliary header's count of saves.
  void readAuxHeader();
  // Seeks to a section: the file header's locator, the second header's, then its sentinel.
  bool findSection(int locator, int sentinel, const KvString& name);

  // Classes and the object map.
  void recoverClasses();
  void recoverObjectMap();
  void noteTableObject(int32_t index);
  int32_t appendEntry(KvDbObjectId id, uint64_t address, bool withResolver);
  void releaseResolver(KvDbObjectId id);

  // Objects.
  KvSmartPtr<KvDbObject> readEntryRecord(int32_t index, KvSmartPtr<KvDbObject>& made,
                                         bool& madeNone);
  void joinTable(KvDbObject* record);
  // A symbol table record kept with damaged data gets the audit's made-up name when it has none.
  void nameDamagedRecord(KvDbObject* object);
  void loadPendingObjects();
  void loadRemainingEntries();
  // The ids each block lists, by block, as far as loadRemainingEntries needed them.
  using BlockListings =
      std::unordered_map<const KvDbStub*, std::unordered_set<const KvDbStub*>>;
  // An entity its block does not list is appended to it.
  void appendToOwnerBlock(KvDbEntity* entity, BlockListings& listed);
  void resolveDanglingReferences();
  void dropQueuedReferences();

  // Repairs.
  void recoverRootTables(int first, int last);
  KvDbObjectId createRootObject(KvDbObjectId id, KvRxClass* c);
  void checkRecordClasses(int row);
  void repairTables();
  void repairRegApps();
  void repairLinetypes();
  void repairLayers();
  void repairBlocks();
  // A paper-space block of a Release 2000 file other than the drawing's own, whose layout is gone,
  // gets a layout named with the first free number from the drawing's count of layouts.
  void repairPaperSpaceLayouts();
  void repairBlockMarkers();
  // The plot style name dictionary with a default that opens and is one of its entries (a
  // placeholder "Normal" made when it does not open).
  void repairPlotStyleNames(KvDbObject* named, bool newer);
  void repairDictionaries();
  KvDbObjectId ensureDictionaryEntry(KvDbObject* named, const KvString& key, KvDbObjectId& cached,
                                     const KvString& className);
  KvDbObjectId& tableIdOf(int row);
  KvRxClass* tableClassOf(int row) const;
  KvRxClass* recordClassOf(int row) const;
  int rowOfRecordClass(const KvRxClass* c) const;

  KvString describe(KvDbObjectId id, const KvDbObject* object) const;

  TableSlot slots_[kTableRows];
  uint32_t secondAddress_[KvDwgFileFormat::kLocatorCount] = {};
  uint32_t secondSize_[KvDwgFileFormat::kLocatorCount] = {};
  bool mapRebuilt_ = false;
  std::vector<KvDbObjectId> dangling_;
  std::vector<KvDbObjectId> paperSpaceBlocks_;
  bool loadingRootTable_ = false;
  // Positions in the drawing's class list of the classes the recovery added, not the file.
  std::vector<int32_t> assumedClasses_;
  KvDbObjectId current_;
  int32_t depth_ = 0;
  // Shared with the resolvers, which outlive the loader on the ids of the database.
  struct Link;
  std::shared_ptr<Link> link_;
};

#endif  // KV_DWG_RECOVER_H
