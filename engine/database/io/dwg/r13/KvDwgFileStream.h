// The object stream of a DWG file: the bit stream whose references are handles of the
// controller's database rather than in-memory ids.
#ifndef KV_DWG_FILE_STREAM_H
#define KV_DWG_FILE_STREAM_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "KvDbObjectId.h"
#include "KvDwgStream.h"

class KvDwgHandleIndex;

// Handle reference codes of DWG files: the high nibble of a stored handle.
namespace KvDwgReferenceCodes {
inline constexpr uint8_t kSoftOwner = 2;
inline constexpr uint8_t kHardOwner = 3;
inline constexpr uint8_t kSoftPointer = 4;
inline constexpr uint8_t kHardPointer = 5;
// Soft pointers relative to the handle of the object being read.
inline constexpr uint8_t kNextHandle = 6;
inline constexpr uint8_t kPreviousHandle = 8;
inline constexpr uint8_t kHandlePlusOffset = 10;
inline constexpr uint8_t kHandleMinusOffset = 12;
}  // namespace KvDwgReferenceCodes

// References are stored inline as handles with their reference code. Reading turns a handle
// into the id the database holds for it; a handle the database does not know gives the null id
// (the object map creates every id of a file before objects are read, so such a reference
// dangles). Owner and soft-pointer reads and owner writes report to the controller, which
// queues the owned objects for loading or writing.
// What a writer of object records knows of the records it has written, so that no reference in
// its file names an object the file does not hold: the stubs of the objects written (each marked
// kRecordWritten, a mark the writer clears again), and the references met before their target's
// record (the object's stub, the target's). Once every record is written (final), a reference to
// an object without a record is written null.
struct KvDwgWrittenRecords {
  bool final = false;
  // Marks the stub's object as written.
  void noteWritten(KvDbStub* stub);
  // Notes a reference to an object not written yet. Nearly every such object is written soon
  // after (the next entity of a chain, a table written after the entities that use it), so the
  // notes whose target has been written since are dropped whenever the list has doubled, and
  // whenever a quarter as many records as it holds notes have been written since it was last
  // looked at:
  // the list stays small and each note is looked at a few times at most.
  void noteForward(KvDbStub* object, KvDbStub* target);
  // The objects (not null) of the notes whose target has no record, in the order noted; an
  // object may come more than once.
  std::vector<KvDbStub*> objectsNamingUnwritten() const;
  // Clears the marks of the database's stubs and lets go of the lists' memory, which a large
  // drawing's save would otherwise hold to its end.
  void clear(KvDbDatabase* database);
  // The bytes the notes hold, for tests.
  size_t heldBytes() const {
    return targets_.capacity() * sizeof(targets_[0]) + runs_.capacity() * sizeof(runs_[0]);
  }

 private:
  void dropWrittenTargets();
  // Adds the target to the words of the run that starts at runStart, the last of the words.
  static void appendTarget(std::vector<uintptr_t>& words, size_t runStart, KvDbStub* target);

  // The targets noted, in runs of one object each: a record noting many (a block's list of its
  // entities, every one written after it) names its object once. A run's targets are words:
  // a stub, or the count of the stubs after the one before that lie side by side with it, which
  // the targets of a block's list nearly all do (8 MB of a million entities, one word each).
  std::vector<uintptr_t> targets_;
  // The targets the words stand for.
  size_t noted_ = 0;
  // Each run's object and the index of its first target; runs are never empty.
  std::vector<std::pair<KvDbStub*, size_t>> runs_;
  size_t compactAt_ = 4096;
  // Records marked since the notes were last looked at, and whether any stub is marked at all:
  // a list of the stubs marked, one word per record, held through the whole objects pass only to
  // clear them, was 8 MB of a million objects' save.
  size_t writtenSinceDrop_ = 0;
  bool marked_ = false;
};

class KvDwgFileStream : public KvDwgStream {
  KV_RX_DECLARE_MEMBERS(KvDwgFileStream)

 public:
  KvDwgFileStream() = default;

  KvDb::FilerKind filerKind() const override;
  // The controller's version; 33 with maintenance release 55 without one.
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;
  void setController(KvDbFilerController* controller) override;
  KvDbFilerController* controller() const override;
  KvDbDatabase* database() const override;

  void readSoftOwnerRef(KvDbObjectId& id) override;
  void readHardOwnerRef(KvDbObjectId& id) override;
  void readSoftPointerRef(KvDbObjectId& id) override;
  void readHardPointerRef(KvDbObjectId& id) override;
  void writeSoftOwnerRef(const KvDbObjectId& id) override;
  void writeHardOwnerRef(const KvDbObjectId& id) override;
  void writeSoftPointerRef(const KvDbObjectId& id) override;
  void writeHardPointerRef(const KvDbObjectId& id) override;
  // The handle reference and the kind of reference its code stands for. Codes other than 2 to
  // 6, 8, 10 and 12 raise eDwgNeedsRecovery.
  KvDb::ReferenceKind readIdRef(KvDbObjectId& id) override;

  // The object being read or written: relative references count from its handle.
  void setCurrentObject(KvDbObjectId id) { current_ = id; }
  KvDbObjectId currentObject() const { return current_; }

  // The null handle gives the null id, any other the database's id for it, null when there is
  // none. Without a database: eNoDatabase. The recovering loader's stream answers for handles
  // that no object record holds.
  virtual KvDbObjectId handleToId(KvDbHandle handle) const;
  // While set, a handle the database does not know gets a new id without an object, as the
  // header of a drawing read without its objects names them.
  void setMakesMissingIds(bool makes) { makesMissingIds_ = makes; }
  // The first handle that a reference read since the last clearDanglingHandle named and that no
  // object of the file or the database holds (0 for none): the loaders' format check asks after
  // each record.
  uint64_t danglingHandle() const { return dangling_; }
  void clearDanglingHandle() { dangling_ = 0; }
  // Writing object records: the writer's notes of what its file holds, or none (references go
  // out as they are). They must outlive the stream's writing.
  void setWrittenRecords(KvDwgWrittenRecords* records) { written_ = records; }

 protected:
  // Where references are read from and written to: the stream itself here; the split streams
  // keep them in a handle part of their own.
  virtual KvDwgStream& referenceSource() { return *this; }
  virtual KvDwgStream& referenceTarget() { return *this; }
  // Writes the reference; false when it went out null although the id was not (an object
  // without a record of the file, see KvDwgWrittenRecords).
  bool writeReference(uint8_t code, const KvDbObjectId& id);
  // The handle a reference to the id is written with: the null handle for a null id and for an
  // object the file holds no record of (kept false then).
  KvDbHandle handleToWrite(const KvDbObjectId& id, bool& kept);
  // The reference read, the code it was stored with and the kind reported for it.
  KvDbObjectId readReference(KvDb::ReferenceKind& kind, uint8_t* storedCode = nullptr);
  void report(const KvDbObjectId& id, KvDb::ReferenceKind kind);

 private:
  KvDbObjectId current_;
  bool makesMissingIds_ = false;
  uint64_t dangling_ = 0;
  KvDwgWrittenRecords* written_ = nullptr;
  // The loader's stubs by handle, asked before the database while it holds any.
  const KvDwgHandleIndex* handles_ = nullptr;
};

#endif  // KV_DWG_FILE_STREAM_H
