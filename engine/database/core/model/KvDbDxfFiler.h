// The filer through which every database object reads and writes its DXF groups.
#ifndef KV_DB_DXF_FILER_H
#define KV_DB_DXF_FILER_H

#include <cstdint>
#include <string_view>

#include "KvArray.h"
#include "KvDbFiler.h"
#include "KvDbHandle.h"
#include "KvString.h"

class KvDbObjectId;
class KvGePoint2d;
class KvGePoint3d;
class KvGeScale3d;
class KvGeVector2d;
class KvGeVector3d;
class KvResBuf;

// A DXF representation is a flat sequence of items: a group code and one value whose type
// follows from the code alone (kvdbGroupCodeKind). A filer hides how items are stored: text
// lines, bytes, result-buffer chains or a proxy's data. Angles are radians in memory and
// degrees in files; the filers convert.
//
// Reading alternates nextGroupCode with one value read of the item's kind. Position tests
// (atSubclassDataEnd and the like) look at the next item without consuming it, unless they say
// otherwise. Operations a filer does not implement raise KvError eNotApplicable.
class KvDbDxfFiler : public KvDbFiler {
  KV_RX_DECLARE_MEMBERS(KvDbDxfFiler)

 public:
  // Moves to a position obtained from tell; origin 0 start, 1 current, 2 end.
  virtual void seek(int64_t offset, int32_t origin);
  virtual int64_t tell();
  // Decimal places of reals in text filers; -1 where it means nothing.
  virtual int32_t precision() const;
  virtual void setPrecision(int32_t decimalPlaces);
  // Marks where extended data begins; most filers need no mark.
  virtual void writeXDataStart();
  // Whether the IfNotDefault helpers write values equal to their defaults.
  virtual bool includesDefaults() const;

  // The next item's code is 0, 100, 101 or 1001.
  virtual bool atSubclassDataEnd() = 0;
  // The next item's code is 0.
  virtual bool atEndOfObject();
  // The next item's code is 1001.
  virtual bool atExtendedData();
  // The next item is code 100 with exactly this class name: it is consumed and the answer is
  // true. Otherwise it is left for the next read.
  virtual bool atSubclassMarker(const KvString& className);
  // The same for code 101 "Embedded Object".
  virtual bool atEmbeddedObjectStart();
  // Advances to the next item (or takes the pushed-back one) and returns its code.
  virtual int nextGroupCode() = 0;
  // The next item as a result buffer of its code: references hold the handle of the id that
  // readObjectId gives, a code without a value kind only the code.
  virtual KvSmartPtr<KvResBuf> readResBuf();
  // One result buffer as one item by its value kind; a code without a value kind writes nothing.
  // References are written as the buffer's id in the filer's database.
  virtual void writeResBuf(const KvResBuf& value);
  // The next nextGroupCode returns the current item again.
  virtual void pushBackItem() = 0;

  virtual void readString(KvString& value) = 0;
  // The current item's value as its bytes when it is ASCII text that readString gives unit for
  // unit (nothing escaped, nothing to decode): names can then be looked up without a string
  // built. False otherwise, for items that hold no text, and in filers that do not tell.
  virtual bool plainTextValue(std::string_view& bytes) const;
  virtual bool readBool() = 0;
  virtual int8_t readInt8() = 0;
  virtual int16_t readInt16() = 0;
  virtual int32_t readInt32() = 0;
  virtual int64_t readInt64() = 0;
  virtual uint8_t readUInt8() = 0;
  virtual uint16_t readUInt16() = 0;
  virtual uint32_t readUInt32() = 0;
  virtual uint64_t readUInt64() = 0;
  virtual KvDbHandle readHandle() = 0;
  // The handle turned into an id of the filer's database; eNotApplicable in a filer that keeps
  // no ids.
  virtual void readObjectId(KvDbObjectId& id);
  // Radians from a value stored in degrees.
  virtual double readAngle() = 0;
  // A real; a code of kind kAngle is converted from degrees.
  virtual double readDouble() = 0;
  // X from the current item, Y from code + 10 (and Z from code + 20).
  virtual void readPoint2d(KvGePoint2d& point) = 0;
  virtual void readPoint3d(KvGePoint3d& point) = 0;
  virtual void readVector2d(KvGeVector2d& vector) = 0;
  virtual void readVector3d(KvGeVector3d& vector) = 0;
  // A missing Y or Z factor stays 1.
  virtual void readScale3d(KvGeScale3d& scale) = 0;
  virtual void readBinaryChunk(KvBinaryData& data) = 0;
  // Reads the next item of other and writes it here; a code of kind kNone writes nothing.
  virtual void copyItemFrom(KvDbDxfFiler& other);

  virtual void writeString(int code, const KvString& value) = 0;
  // Codes 0 and 100 are record and class names: written plain, without escaping.
  virtual void writeTagString(int code, const KvString& value) = 0;
  virtual void writeBool(int code, bool value) = 0;
  virtual void writeInt8(int code, int8_t value) = 0;
  virtual void writeUInt8(int code, uint8_t value) = 0;
  virtual void writeInt16(int code, int16_t value) = 0;
  virtual void writeUInt16(int code, uint16_t value) = 0;
  virtual void writeInt32(int code, int32_t value) = 0;
  virtual void writeUInt32(int code, uint32_t value) = 0;
  virtual void writeInt64(int code, int64_t value) = 0;
  virtual void writeUInt64(int code, uint64_t value) = 0;
  virtual void writeHandle(int code, KvDbHandle value) = 0;
  // The id's handle; ownership codes queue the owned object for writing. eNotApplicable in a
  // filer that keeps no ids.
  virtual void writeObjectId(int code, const KvDbObjectId& id);
  // Precision -1 means the filer's own.
  virtual void writeAngle(int code, double radians, int precision = -1) = 0;
  virtual void writeDouble(int code, double value, int precision = -1) = 0;
  virtual void writePoint2d(int code, const KvGePoint2d& point, int precision = -1) = 0;
  virtual void writePoint3d(int code, const KvGePoint3d& point, int precision = -1) = 0;
  virtual void writeVector2d(int code, const KvGeVector2d& vector, int precision = -1) = 0;
  virtual void writeVector3d(int code, const KvGeVector3d& vector, int precision = -1) = 0;
  virtual void writeScale3d(int code, const KvGeScale3d& scale, int precision = -1) = 0;
  virtual void writeBinaryChunk(int code, const uint8_t* data, uint32_t length) = 0;

  // Helpers over the operations above.
  void writeSubclassMarker(const KvString& className);
  void writeEmbeddedObjectStart();
  KvString readStringValue();
  void writeBinaryChunk(int code, const KvBinaryData& data);

  // Each writes the group unless the value equals the default and includesDefaults is false.
  void writeBoolIfNotDefault(int code, bool value, bool defaultValue);
  void writeInt8IfNotDefault(int code, int8_t value, int8_t defaultValue);
  void writeUInt8IfNotDefault(int code, uint8_t value, uint8_t defaultValue);
  void writeInt16IfNotDefault(int code, int16_t value, int16_t defaultValue);
  void writeUInt16IfNotDefault(int code, uint16_t value, uint16_t defaultValue);
  void writeInt32IfNotDefault(int code, int32_t value, int32_t defaultValue);
  // Doubles compare exactly.
  void writeAngleIfNotDefault(int code, double value, double defaultValue, int precision = -1);
  void writeDoubleIfNotDefault(int code, double value, double defaultValue, int precision = -1);
  // Points and vectors compare within the default point tolerance (1e-10).
  void writePoint2dIfNotDefault(int code, const KvGePoint2d& value, const KvGePoint2d& defaultValue,
                                int precision = -1);
  void writePoint3dIfNotDefault(int code, const KvGePoint3d& value, const KvGePoint3d& defaultValue,
                                int precision = -1);
  void writeVector3dIfNotDefault(int code, const KvGeVector3d& value,
                                 const KvGeVector3d& defaultValue, int precision = -1);
  // Writes with writeTagString unless the text is empty.
  void writeStringIfNotEmpty(int code, const KvString& value);
  void writeObjectIdIfNotNull(int code, const KvDbObjectId& id);
};

using KvDbDxfFilerPtr = KvSmartPtr<KvDbDxfFiler>;

#endif  // KV_DB_DXF_FILER_H
