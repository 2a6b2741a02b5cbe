// The undo filer of a database: records of the state objects had before they changed, kept in a
// paged memory stream and played back newest first.
#ifndef KV_DB_UNDO_FILER_H
#define KV_DB_UNDO_FILER_H

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "KvDbDwgFiler.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbUndoController;
class KvStreamBuf;
class KvDbHostAppProgressMeter;
class KvDbObject;
class KvDbObjectImpl;
class KvDbUndoObjFiler;
class KvRxClass;

// Records lie back to back in the stream. Each names its object and holds either the object's
// complete state, filed by the object's own DWG filing with this filer as an undo-kind DWG filer,
// or a partial record: a class tag, an operation code and values, written by the object model
// and read back by the class's applyUndoRecord. Steps group the records: step 0 is a top-level
// undoable operation, step n the start of a transaction at depth n.
//
// Every value goes into the stream with a one-byte kind before it, so that a replay reading a
// value of another kind raises eInvalidInput, and one reading past its record eEndOfFile,
// rather than taking bytes for something else. Object ids travel as 8-byte tokens that only this
// process can read, and a token is accepted back only when this filer wrote it; class tags are
// indexes into the filer's own class table. The stream never leaves the process.
//
// Every step begins with a step-start record of the database (its class tag, operation 0 and
// the step number), which the replay applies after the step's own records: the database's
// handler hands the number back through setStepNumber. The host may give the stream
// (newUndoStream) and a controller (newUndoController); with a controller every older top-level
// step goes to it as a page when the next one starts, and comes back when an undo reaches past
// what is in memory. Without one, every top-level step stays in memory until it is undone.
//
// The filer is used on the thread that changes its database and takes no locks.
class KvDbUndoFiler : public KvDbDwgFiler {
 public:
  // Operands of a partial record as decoded for inspection: integers of every width, booleans
  // and handles give int64_t.
  using Value = std::variant<int64_t, double, KvString, KvDbObjectId, const KvRxClass*>;
  struct Record {
    KvDbObjectId id;
    // True for a record of the object's complete state; its fields are not decoded.
    bool automatic = false;
    std::vector<Value> data;
  };
  // Step kinds given by undo groups and marks.
  enum StepKind : int32_t { kPlainStep = 0, kGroupBegin = 1, kGroupEnd = 2, kUndoMark = 3 };

  // The database is not counted: it owns the filer.
  explicit KvDbUndoFiler(KvDbDatabase* database);
  ~KvDbUndoFiler() override;
  // Both the reference count's and the filer's reference report stay callable.
  using KvDbDwgFiler::addReference;
  using KvRxObject::addReference;
  static KvSmartPtr<KvDbUndoFiler> create(KvDbDatabase* database);

  // Status and controllers do not apply to an undo filer: these raise eNotApplicable.
  KvResult status() const override;
  void clearStatus() override;
  void setController(KvDbFilerController* controller) override;
  KvDb::FilerKind filerKind() const override { return KvDb::kUndoFiler; }
  KvDbDatabase* database() const override { return database_; }
  // The newest format, maintenance release 55: records carry the working form of objects.
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;

  // Steps. Starting step 0 ends the redo history.
  void startUndoStep(int32_t number);
  void setStepKind(int32_t kind);
  // Whether the page in memory holds a step.
  bool hasData() const { return !steps_.empty(); }
  // Whether anything can be undone: a step in memory, or a page the controller holds.
  bool hasUndoData() const;
  // The number of the step being recorded, or the one the replay reached; 0xFFFFFFFF while a
  // replay has applied no step-start record yet.
  uint32_t stepNumber() const { return stepNumber_; }
  // Called by the database's replay of a step-start record.
  void setStepNumber(uint32_t number);
  // Undo marks outside undo groups, over the controller's pages and the page in memory.
  int32_t undoMarkCount() const;
  KvDbUndoController* undoController() const;

  // Begins a record of the object, which must be database-resident and open. A full record
  // files the object's complete state now through writeToDwgFiler; a partial record is
  // followed by the caller's class tag, operation code and values. A full record whose filing
  // throws is taken back before the error goes on.
  void writeObjectRecord(const KvDbObject* object, bool full);
  // Partial-record operands besides the DWG filer's own.
  void writeClassTag(const KvRxClass* tag);
  void writeObjectId(KvDbObjectId id) { writeSoftPointerRef(id); }
  const KvRxClass* readClassTag();
  // The class tag the next read gives, without taking it; null when the next operand is not
  // one. Lets a class hand a record of another class's tag on to that class's replay.
  const KvRxClass* peekClassTag() const;
  KvDbObjectId readObjectId();
  // Another database named by a record (an external reference's): the filer keeps a counted
  // reference to it until its records are gone, so a replay never meets a freed database. The
  // stream holds only an index into the filer's own list.
  void writeDatabase(KvDbDatabase* database);
  KvDbDatabase* readDatabase();
  // Any other runtime object a record names without an id (an active long transaction): kept
  // counted the same way; null is written as none. A database is read back only as one.
  void writeHeldObject(KvRxObject* object);
  KvRxObject* readHeldObject();

  // Replays and removes the records of the newest step numbered at most mark and of every step
  // after it, newest record first: full records through the object's readFromDwgFiler, partial
  // ones through its applyUndoRecord. Objects that can no longer be opened keep their records
  // unapplied. An error raised by a replay goes on after the steps are removed and after what
  // the replay changed is taken back through the database's current undo filer (the redo filer
  // of an undo). Nothing may be recorded into this filer while it replays (eInvalidOpenState).
  void undoToMark(int32_t mark);
  // The meter undoToMark drives: its limit is the database's handle count, it starts with the
  // host's "Undoing conversion" text, steps once per record met and stops when the replay ends,
  // also when a replay fails. Not owned; null for none.
  void setProgressMeter(KvDbHostAppProgressMeter* meter) { meter_ = meter; }
  KvDbHostAppProgressMeter* progressMeter() const { return meter_; }

  // Differential recording (kvdbIsDiffUndoEnabled as it stood when the filer was made). A full
  // record then carries a kind after its full flag: 0 the complete state; 1 a snapshot record,
  // whose state stays in memory as a value list under the object and its step; 2 a difference
  // record, which turns the object's newer state back into that snapshot. An object keeps
  // snapshots while its state bit kKeepsSnapshots is set.
  bool isDifferential() const { return differential_; }
  // Called by the write check of an object open for write at that step (the transaction
  // depth): a snapshot of the same step is committed as a difference record followed by the
  // complete state; an object whose newest record is a difference record gets its complete
  // state recorded.
  void onOpenForWrite(int32_t step, KvDbObject* object);
  // Commits the object's newest snapshot as a difference record when it is the one of the
  // object's last recorded step (on downgrade to read and at the end of a transaction).
  void flushObjectSnapshot(KvDbObject* object);
  // Commits every held snapshot, newest first per object, and empties the map.
  void flushAllSnapshots();
  // Two objects exchanged identities: their newest snapshots change places.
  void swapSnapshots(KvDbObjectId first, KvDbObjectId second);
  // The same in every differential filer of the database that may hold snapshots of the two:
  // its undo filer (recording or not) and the filer replaying on this thread.
  static void swapSnapshotsOf(KvDbDatabase* database, KvDbObjectId first, KvDbObjectId second);
  // Whether this thread replays undo records of the database: what the replay closes must not
  // make objects of its own, which no record would take back.
  static bool replaysOnThisThread(const KvDbDatabase* database);
  // The snapshots held for an object (inspection).
  size_t snapshotCount(KvDbObjectId id) const;

  KvSmartPtr<KvDbUndoFiler> redoFiler() const { return redo_; }
  // The redo filer field itself. With create set and the field empty, a filer for the same
  // database is made, but only while the database records undo and this filer has undo data.
  KvSmartPtr<KvDbUndoFiler>& redoFiler(bool create);
  void setRedoFiler(KvSmartPtr<KvDbUndoFiler> redo) { redo_ = std::move(redo); }

  // Inspection, for diagnostics and tests.
  size_t stepCount() const { return steps_.size(); }
  size_t recordCount() const { return records_.size(); }
  Record record(size_t i) const;
  // The step-start record of step i.
  Record stepRecord(size_t i) const;
  uint64_t streamSize() const;

  // Positions are byte offsets in the stream; seeking is allowed only inside the record being
  // replayed.
  void seek(int64_t offset, KvDb::FilerSeekOrigin origin) override;
  int64_t tell() const override;

  bool readBool() override;
  KvString readString() override;
  void readBytes(void* buffer, uint32_t count) override;
  int8_t readInt8() override;
  uint8_t readUInt8() override;
  int16_t readInt16() override;
  int32_t readInt32() override;
  int64_t readInt64() override;
  int32_t readRawInt32() override;
  double readDouble() override;
  KvDbHandle readHandle() override;
  void readSoftOwnerRef(KvDbObjectId& id) override { id = readId(); }
  void readHardOwnerRef(KvDbObjectId& id) override { id = readId(); }
  void readSoftPointerRef(KvDbObjectId& id) override { id = readId(); }
  void readHardPointerRef(KvDbObjectId& id) override { id = readId(); }
  KvGePoint2d readPoint2d() override;
  KvGePoint3d readPoint3d() override;
  KvGeVector2d readVector2d() override;
  KvGeVector3d readVector3d() override;
  KvGeScale3d readScale3d() override;
  double readThickness() override { return readDouble(); }
  KvGeVector3d readExtrusion() override { return readVector3d(); }

  void writeBool(bool value) override;
  void writeString(const KvString& value) override;
  void writeBytes(const void* buffer, uint32_t count) override;
  void writeInt8(int8_t value) override;
  void writeUInt8(uint8_t value) override;
  void writeInt16(int16_t value) override;
  void writeInt32(int32_t value) override;
  void writeInt64(int64_t value) override;
  void writeRawInt32(int32_t value) override;
  void writeDouble(double value) override;
  void writeHandle(KvDbHandle value) override;
  void writeSoftOwnerRef(const KvDbObjectId& id) override { writeId(id); }
  void writeHardOwnerRef(const KvDbObjectId& id) override { writeId(id); }
  void writeSoftPointerRef(const KvDbObjectId& id) override { writeId(id); }
  void writeHardPointerRef(const KvDbObjectId& id) override { writeId(id); }
  void writePoint2d(const KvGePoint2d& value) override;
  void writePoint3d(const KvGePoint3d& value) override;
  void writeVector2d(const KvGeVector2d& value) override;
  void writeVector3d(const KvGeVector3d& value) override;
  void writeScale3d(const KvGeScale3d& value) override;
  void writeThickness(double value) override { writeDouble(value); }
  void writeExtrusion(const KvGeVector3d& value) override { writeVector3d(value); }

 private:
  struct Step {
    int32_t number;
    int32_t kind;
    size_t firstRecord;  // index into records_
    uint64_t start;      // stream position of the step-start record
  };
  void put(uint8_t kind, const void* payload, uint32_t size);
  void take(uint8_t kind, void* payload, uint32_t size) const;
  uint8_t takeKind() const;
  void require(uint64_t size) const;
  int64_t takeInteger(int64_t low, int64_t high) const;
  void writeId(const KvDbObjectId& id);
  KvDbObjectId readId() const;
  KvString takeString() const;
  const KvRxClass* classAt(uint32_t index) const;
  void decodeOperands(uint64_t end, std::vector<Value>& out) const;
  Record decodeRecord(uint64_t start, uint64_t end) const;
  void removeFrom(size_t firstStep);
  void rollBackFailedReplay();
  bool onlyMarksOfClosedObject(const KvDbStub* stub) const;
  uint64_t recordEnd(size_t record, uint64_t streamEnd) const;
  uint64_t stepStartEnd(size_t step, uint64_t streamEnd) const;
  void applyStepStart(size_t step, uint64_t streamEnd);
  void writeStepStart(int32_t number);
  bool ensureController();
  void pushPage();
  bool popPage();
  void beginRecord(const KvDbObjectImpl* object, bool full);
  void abandonRecord(uint64_t start);
  void writeFullState(const KvDbObject* object);
  void writeCompleteStateOnly(KvDbObject* object);
  void storeSnapshot(const KvDbStub* stub, int32_t step, KvSmartPtr<KvDbUndoObjFiler> list);
  void writeDifferenceRecord(KvDbObject* object, int32_t step, const KvDbUndoObjFiler& snapshot);
  void readFullState(KvDbObject* object);
  void replayDifferentialRecord(KvDbObject* object, bool difference);

  KvDbDatabase* database_;
  // Inspection decodes records through the stream and restores the position it found.
  KvSmartPtr<KvStreamBuf> stream_;
  KvSmartPtr<KvDbUndoController> controller_;
  bool askedForController_ = false;
  uint32_t stepNumber_ = 0;
  std::vector<uint64_t> records_;  // stream position of each record's start, oldest first
  std::vector<Step> steps_;
  // Ids written by this filer, the only tokens a replay accepts.
  std::unordered_set<const KvDbStub*> knownIds_;
  std::vector<const KvRxClass*> classes_;
  std::unordered_map<const KvRxClass*, uint32_t> classIndex_;
  std::vector<KvRxObjectPtr> held_;
  KvSmartPtr<KvDbUndoFiler> redo_;
  // The bounds of the record being replayed; reads outside a replay raise eInvalidInput.
  mutable bool reading_ = false;
  uint64_t readStart_ = 0;
  mutable uint64_t readEnd_ = 0;
  bool replaying_ = false;
  bool writingStepStart_ = false;
  KvDbHostAppProgressMeter* meter_ = nullptr;
  const bool differential_;
  // Per object, its snapshots with their steps, the steps increasing.
  using Snapshots = std::vector<std::pair<int32_t, KvSmartPtr<KvDbUndoObjFiler>>>;
  std::unordered_map<const KvDbStub*, Snapshots> snapshots_;
};

#endif  // KV_DB_UNDO_FILER_H
