// The DXF filer that serves the groups of a Release 12 DWG file's records from memory to the
// DXF reading path, which builds the drawing from them: values are handed over as they were read
// from the records, never printed or parsed.
#ifndef KV_DWG_R12_GROUP_FILER_H
#define KV_DWG_R12_GROUP_FILER_H

#include <cstddef>
#include <cstdint>

#include "KvDbCommonDxfFilerImpl.h"
#include "KvDwgR12Records.h"

// Where the groups after the filer's list come from: the records of a file, read one at a time
// while the drawing is built, so that only the records in hand are held.
class R12GroupSource {
 public:
  virtual ~R12GroupSource() = default;
  // Appends the groups of the next record or records to out; false when none remain.
  virtual bool more(R12GroupList& out) = 0;
};

// Reading only: writes raise eNotApplicable. Positions (tell, seek) count groups from the first
// one served. The end of the groups reads as eEndOfFile. Angles are radians in the list:
// readAngle and readDouble hand them on, readAngle brought into one turn as the Release 12 DXF
// reading does. The list and the source must outlive the filer's use.
//
// With a source, the list is a window: when the groups in it are used up the source appends the
// next records, and the groups before the object being read (before the last group 0 at or
// before the current group) are dropped. A seek may go back within that object, never further
// (eInvalidInput): the DXF reading never goes back further than the object it reads.
class KvDwgR12GroupFiler : public KvDbCommonDxfFilerImpl {
 public:
  explicit KvDwgR12GroupFiler(R12GroupList& list, R12GroupSource* source = nullptr)
      : list_(list), source_(source) {}

  // The file address of the record whose group was handed out last, for naming the record being
  // built; R12GroupList::kNoAddress for groups of no record of the file.
  uint64_t currentAddress() const;

  int64_t tell() override { return int64_t(next_); }
  // The groups come read already, so there are no file bytes here to bound a count by.
  uint64_t bytesLeft() override { return KvDbFiler::bytesLeft(); }
  // Origin 0 only: eInvalidInput otherwise or past the end.
  void seek(int64_t offset, int32_t origin) override;
  uint64_t lineCount() const override { return next_; }
  void setLineCount(uint64_t) override {}
  // "at address 0001A2F0", the record's file address; empty for groups of no record.
  KvString itemPlace() const override;
  int32_t precision() const override { return -1; }
  void setPrecision(int32_t) override {}

  bool atSubclassDataEnd() override;
  bool atEndOfObject() override;
  bool atExtendedData() override;
  bool atSubclassMarker(const KvString& className) override;
  bool atEmbeddedObjectStart() override;
  int nextGroupCode() override;
  void pushBackItem() override { next_ = current_; }

  void readString(KvString& value) override;
  bool readBool() override { return integerValue() != 0; }
  int8_t readInt8() override { return int8_t(integerValue()); }
  int16_t readInt16() override { return int16_t(integerValue()); }
  int32_t readInt32() override { return int32_t(integerValue()); }
  int64_t readInt64() override { return integerValue(); }
  uint8_t readUInt8() override { return uint8_t(integerValue()); }
  uint16_t readUInt16() override { return uint16_t(integerValue()); }
  uint32_t readUInt32() override { return uint32_t(integerValue()); }
  uint64_t readUInt64() override { return uint64_t(integerValue()); }
  KvDbHandle readHandle() override;
  double readAngle() override;
  double readDouble() override { return realValue(); }
  void readPoint2d(KvGePoint2d& point) override;
  void readPoint3d(KvGePoint3d& point) override;
  void readVector2d(KvGeVector2d& vector) override;
  void readVector3d(KvGeVector3d& vector) override;
  void readScale3d(KvGeScale3d& scale) override;
  void readBinaryChunk(KvBinaryData& data) override;

  void writeString(int, const KvString&) override { kvThrowError(eNotApplicable); }
  void writeTagString(int, const KvString&) override { kvThrowError(eNotApplicable); }
  void writeBool(int, bool) override { kvThrowError(eNotApplicable); }
  void writeInt8(int, int8_t) override { kvThrowError(eNotApplicable); }
  void writeUInt8(int, uint8_t) override { kvThrowError(eNotApplicable); }
  void writeInt16(int, int16_t) override { kvThrowError(eNotApplicable); }
  void writeUInt16(int, uint16_t) override { kvThrowError(eNotApplicable); }
  void writeInt32(int, int32_t) override { kvThrowError(eNotApplicable); }
  void writeUInt32(int, uint32_t) override { kvThrowError(eNotApplicable); }
  void writeInt64(int, int64_t) override { kvThrowError(eNotApplicable); }
  void writeUInt64(int, uint64_t) override { kvThrowError(eNotApplicable); }
  void writeHandle(int, KvDbHandle) override { kvThrowError(eNotApplicable); }
  void writeAngle(int, double, int) override { kvThrowError(eNotApplicable); }
  void writeDouble(int, double, int) override { kvThrowError(eNotApplicable); }
  void writePoint2d(int, const KvGePoint2d&, int) override { kvThrowError(eNotApplicable); }
  void writePoint3d(int, const KvGePoint3d&, int) override { kvThrowError(eNotApplicable); }
  void writeVector2d(int, const KvGeVector2d&, int) override { kvThrowError(eNotApplicable); }
  void writeVector3d(int, const KvGeVector3d&, int) override { kvThrowError(eNotApplicable); }
  void writeScale3d(int, const KvGeScale3d&, int) override { kvThrowError(eNotApplicable); }
  void writeBinaryChunk(int, const uint8_t*, uint32_t) override { kvThrowError(eNotApplicable); }
  using KvDbDxfFiler::writeBinaryChunk;

 protected:
  int currentCode() const override;
  KvDbHandle referenceValue() override { return readHandle(); }

 private:
  const R12Group& current() const;
  // The code of the group after the current one; -9999 at the end.
  int peekCode() const;
  // Takes the next group when it has the code.
  bool takeNext(int code);
  int64_t integerValue() const;
  double realValue() const;

  // Whether the group at the position is in the window, asking the source for more as needed.
  bool have(size_t position) const;
  const R12Group& at(size_t position) const { return list_.groups()[position - base_]; }

  R12GroupList& list_;
  R12GroupSource* source_;
  // The position of the list's first group; the groups before it were dropped.
  mutable size_t base_ = 0;
  mutable bool exhausted_ = false;
  size_t next_ = 0;
  size_t current_ = 0;
};

#endif  // KV_DWG_R12_GROUP_FILER_H
