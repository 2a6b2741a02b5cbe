// Differential undo: an object's state as a list of the values its DWG writer writes, and the
// filer that records only how a newer state differs from such a list. The mode is governed by
// kvdbIsDiffUndoEnabled, which nothing in this system switches on; an embedding application that
// wants it calls kvdbSetDiffUndoEnabled before its drawings record undo.
#ifndef KV_DB_UNDO_OBJ_FILER_H
#define KV_DB_UNDO_OBJ_FILER_H

#include <cstdint>
#include <vector>

#include "KvDbDwgFiler.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvString.h"

class KvDbObject;

// The process-wide switch of differential undo recording; false at start. An undo filer takes
// the switch as it stands when the filer is made and keeps that mode for its life, so that its
// records are always read back in the form they were written.
bool kvdbIsDiffUndoEnabled();
void kvdbSetDiffUndoEnabled(bool enabled);

// The value kinds of a list, one per DWG filer write.
namespace KvDbUndoValueKind {
inline constexpr int32_t kBool = 1;
inline constexpr int32_t kInt8 = 2;
inline constexpr int32_t kUInt8 = 3;
inline constexpr int32_t kInt16 = 4;
inline constexpr int32_t kInt32 = 5;
inline constexpr int32_t kInt64 = 6;
inline constexpr int32_t kSoftOwner = 7;
inline constexpr int32_t kHardOwner = 8;
inline constexpr int32_t kSoftPointer = 9;
inline constexpr int32_t kHardPointer = 10;
inline constexpr int32_t kString = 11;
inline constexpr int32_t kBytes = 12;
inline constexpr int32_t kDouble = 13;
inline constexpr int32_t kHandle = 14;
inline constexpr int32_t kPoint2d = 15;
inline constexpr int32_t kPoint3d = 16;
inline constexpr int32_t kVector2d = 17;
inline constexpr int32_t kVector3d = 18;
inline constexpr int32_t kScale3d = 19;
}  // namespace KvDbUndoValueKind

// The operation codes of a difference record; positions are those of the newer state.
namespace KvDbUndoDiffCode {
inline constexpr uint8_t kInsertOne = 0;
inline constexpr uint8_t kInsertMany = 1;
inline constexpr uint8_t kRemoveOne = 2;
inline constexpr uint8_t kRemoveMany = 3;
inline constexpr uint8_t kEnd = 4;
}  // namespace KvDbUndoDiffCode

// A value list. Writes put an entry at the position (replacing what was there) and move on;
// reads give the entry at the position whatever its kind, and raise eInvalidIndex past the
// entries written. It lives in memory only: ids are kept as they are.
class KvDbUndoObjFiler : public KvDbDwgFiler {
 public:
  static KvSmartPtr<KvDbUndoObjFiler> createInstance(KvDbDatabase* database = nullptr);
  explicit KvDbUndoObjFiler(KvDbDatabase* database = nullptr);
  // Both the reference count's and the filer's reference report stay callable.
  using KvDbDwgFiler::addReference;
  using KvRxObject::addReference;

  KvResult status() const override { return eOk; }
  void clearStatus() override {}
  KvDb::FilerKind filerKind() const override { return KvDb::kUndoFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override;
  void seek(int64_t, KvDb::FilerSeekOrigin) override {}
  int64_t tell() const override { return 0; }

  void clear();
  int32_t entryCount() const { return count_; }
  int32_t position() const { return position_; }
  void setPosition(int32_t position) { position_ = position; }
  int32_t kindAt(int32_t index) const;
  // A reset entry of the kind at index; a position at or after index moves along.
  void insertEntry(int32_t index, int32_t kind);
  void removeEntries(int32_t start, int32_t count);
  // An entry as a difference record holds it: its kind (8 bits), then its value through the
  // filer operation of the kind. Reading inserts the entry at index.
  void writeEntryTo(int32_t index, KvDbDwgFiler& filer) const;
  void readEntryFrom(int32_t index, KvDbDwgFiler& filer);
  // Same kind and same value: ids alike, texts and bytes alike, doubles exactly (a NaN never),
  // points and vectors within 1e-10.
  bool entriesEqual(int32_t index, const KvDbUndoObjFiler& other, int32_t otherIndex) const;
  // Appends a copy of another list's entry, with its point, text or bytes, and moves the
  // position after it.
  void appendCopyOf(const KvDbUndoObjFiler& from, int32_t index);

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

  void writeBool(bool value) override { putInteger(KvDbUndoValueKind::kBool, value ? 1 : 0); }
  void writeString(const KvString& value) override;
  void writeBytes(const void* buffer, uint32_t count) override;
  void writeInt8(int8_t value) override { putInteger(KvDbUndoValueKind::kInt8, value); }
  void writeUInt8(uint8_t value) override { putInteger(KvDbUndoValueKind::kUInt8, value); }
  void writeInt16(int16_t value) override { putInteger(KvDbUndoValueKind::kInt16, value); }
  void writeInt32(int32_t value) override { putInteger(KvDbUndoValueKind::kInt32, value); }
  void writeInt64(int64_t value) override { putInteger(KvDbUndoValueKind::kInt64, value); }
  void writeRawInt32(int32_t value) override { writeBytes(&value, sizeof value); }
  void writeDouble(double value) override;
  void writeHandle(KvDbHandle value) override;
  void writeSoftOwnerRef(const KvDbObjectId& id) override;
  void writeHardOwnerRef(const KvDbObjectId& id) override;
  void writeSoftPointerRef(const KvDbObjectId& id) override;
  void writeHardPointerRef(const KvDbObjectId& id) override;
  void writePoint2d(const KvGePoint2d& value) override;
  void writePoint3d(const KvGePoint3d& value) override;
  void writeVector2d(const KvGeVector2d& value) override;
  void writeVector3d(const KvGeVector3d& value) override;
  void writeScale3d(const KvGeScale3d& value) override;
  void writeThickness(double value) override { writeDouble(value); }
  void writeExtrusion(const KvGeVector3d& value) override { writeVector3d(value); }

 private:
  // 16 bytes, so that a list of a few hundred values stays in a few cache lines: integers,
  // handles and the bits of a double are the value itself; points, texts and bytes live beside
  // the entries and the value is their index (offset for bytes); an id is its stub pointer.
  struct Entry {
    int32_t kind = 0;
    // The byte count of a bytes entry.
    uint32_t size = 0;
    uint64_t value = 0;
  };
  Entry& put(int32_t kind);
  const Entry& take();
  void putInteger(int32_t kind, int64_t value) { put(kind).value = uint64_t(value); }
  KvDbObjectId readId();
  void putId(int32_t kind, const KvDbObjectId& id);
  static KvDbObjectId idOf(const Entry& e);
  const Entry& at(int32_t index) const;
  void releaseText(const Entry& e);

  KvDbDatabase* database_;
  std::vector<Entry> entries_;
  std::vector<KvGePoint2d> points2d_;
  std::vector<KvGePoint3d> points3d_;
  std::vector<KvString> texts_;
  std::vector<uint8_t> bytes_;
  int32_t position_ = 0;
  int32_t count_ = 0;
};

// Writes to the output the operations that turn the object's current state (which it writes
// now) back into the recorded list, then the end code.
void kvdbWriteUndoDifferences(const KvDbUndoObjFiler& recorded, KvDbDwgFiler& output,
                              const KvDbObject& object);
// The same for a state already written as a list (what the object would write).
void kvdbWriteUndoDifferences(const KvDbUndoObjFiler& recorded, KvDbDwgFiler& output,
                              const KvDbUndoObjFiler& current);
// Applies the operations the filer holds, up to the end code, to the list of the newer state,
// which becomes the recorded one (with surplus values after it when the newer state was longer).
void kvdbReplayUndoDifferences(KvDbDwgFiler& operations, KvDbUndoObjFiler& list);

#endif  // KV_DB_UNDO_OBJ_FILER_H
