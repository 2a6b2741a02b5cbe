// The interface through which every database object reads and writes its DWG fields, wherever
// they go: a file's object stream, an in-memory copy, an undo record or a reference collector.
#ifndef KV_DB_DWG_FILER_H
#define KV_DB_DWG_FILER_H

#include <cstdint>

#include "KvDbFiler.h"
#include "KvDbHandle.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvString.h"

class KvDbDwgCompactFields;
class KvDwgStream;
class KvDbObjectId;

namespace KvDb {

// The kind of a reference between objects: the DWG reference codes 4, 5, 2 and 3 modulo 4.
// The pointer kinds are named apart from the DXF value kinds of the same namespace.
enum ReferenceKind : int32_t {
  kSoftPointerReference = 0,
  kHardPointerReference = 1,
  kSoftOwnershipRef = 2,
  kHardOwnershipRef = 3,
};

// Origins of KvDbDwgFiler::seek.
enum FilerSeekOrigin : int32_t {
  kSeekFromStart = 0,
  kSeekFromCurrent = 1,
  kSeekFromEnd = 2,
};

}  // namespace KvDb

// Reads raise KvError (eDwgObjectImproperlyRead for data that ends early or is malformed); the
// operations come in pairs, and a write followed by the matching read gives the value back.
class KvDbDwgFiler : public KvDbFiler {
 public:
  KV_RX_DECLARE_MEMBERS(KvDbDwgFiler)

  // Positions are counted in the filer's own unit (bits for the bit-coded streams).
  virtual void seek(int64_t offset, KvDb::FilerSeekOrigin origin) = 0;
  virtual int64_t tell() const = 0;

  virtual bool readBool() = 0;
  virtual KvString readString() = 0;
  virtual void readBytes(void* buffer, uint32_t count) = 0;
  virtual int8_t readInt8() = 0;
  virtual uint8_t readUInt8() = 0;
  virtual int16_t readInt16() = 0;
  virtual int32_t readInt32() = 0;
  virtual int64_t readInt64() = 0;
  virtual int32_t readRawInt32() = 0;
  virtual double readDouble() = 0;
  virtual KvDbHandle readHandle() = 0;
  virtual void readSoftOwnerRef(KvDbObjectId& id) = 0;
  virtual void readHardOwnerRef(KvDbObjectId& id) = 0;
  virtual void readSoftPointerRef(KvDbObjectId& id) = 0;
  virtual void readHardPointerRef(KvDbObjectId& id) = 0;
  virtual KvGePoint2d readPoint2d() = 0;
  virtual KvGePoint3d readPoint3d() = 0;
  virtual KvGeVector2d readVector2d() = 0;
  virtual KvGeVector3d readVector3d() = 0;
  virtual KvGeScale3d readScale3d() = 0;
  virtual double readThickness() = 0;
  virtual KvGeVector3d readExtrusion() = 0;

  virtual void writeBool(bool value) = 0;
  virtual void writeString(const KvString& value) = 0;
  virtual void writeBytes(const void* buffer, uint32_t count) = 0;
  virtual void writeInt8(int8_t value) = 0;
  virtual void writeUInt8(uint8_t value) = 0;
  virtual void writeInt16(int16_t value) = 0;
  virtual void writeInt32(int32_t value) = 0;
  virtual void writeInt64(int64_t value) = 0;
  virtual void writeRawInt32(int32_t value) = 0;
  virtual void writeDouble(double value) = 0;
  virtual void writeHandle(KvDbHandle value) = 0;
  virtual void writeSoftOwnerRef(const KvDbObjectId& id) = 0;
  virtual void writeHardOwnerRef(const KvDbObjectId& id) = 0;
  virtual void writeSoftPointerRef(const KvDbObjectId& id) = 0;
  virtual void writeHardPointerRef(const KvDbObjectId& id) = 0;
  virtual void writePoint2d(const KvGePoint2d& value) = 0;
  virtual void writePoint3d(const KvGePoint3d& value) = 0;
  virtual void writeVector2d(const KvGeVector2d& value) = 0;
  virtual void writeVector3d(const KvGeVector3d& value) = 0;
  virtual void writeScale3d(const KvGeScale3d& value) = 0;
  virtual void writeThickness(double value) = 0;
  virtual void writeExtrusion(const KvGeVector3d& value) = 0;

  virtual bool isDwgFiler() const;
  // Tells the controller that the object being filed refers to id; without a controller there
  // is nobody to tell.
  virtual void addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind);
  // True for the file streams that keep strings and references apart from the other fields.
  virtual bool usesSplitStreams() const;
  // The compact field forms when the filer's encoding has them (the bit-coded streams); null
  // for every other filer.
  virtual KvDbDwgCompactFields* compactFields();
  // The filer itself when it is a bit-coded stream, else null: the entity fields of every record
  // are then read and written through the stream's own calls, not one virtual call per field.
  virtual KvDwgStream* bitStream();
  // True for a filer that keeps nothing of what it is given but owner references and the reals
  // written as doubles, points, vectors and scales (the audit's walk): an object may then write
  // only those of its fields, leaving out the counts, flags, strings and pointer references such
  // a filer would drop. Every owner reference and every such real it writes to any other filer
  // must still reach it, in the same order.
  virtual bool takesOwnersAndRealsOnly() const;
};

// Normal vectors as objects store them: three doubles, except that a vector along the z axis
// (x and y exactly 0) is always the unit vector (0, 0, 1) when z > 0 and (0, 0, -1) otherwise.
KvGeVector3d kvdbDwgReadNormal(KvDbDwgFiler& filer);
void kvdbDwgWriteNormal(KvDbDwgFiler& filer, const KvGeVector3d& normal);

#endif  // KV_DB_DWG_FILER_H
