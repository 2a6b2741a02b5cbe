// One group code with its value, linked to the next pair of its chain: the engine's neutral form
// of tagged data (extended data, xrecords, system-variable values).
#ifndef KV_RES_BUF_H
#define KV_RES_BUF_H

#include <cstdint>
#include <variant>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbHandle.h"
#include "KvDbObjectId.h"
#include "KvGePoint3d.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbSelectionSet;
class KvGePoint2d;
class KvResBuf;
using KvResBufPtr = KvSmartPtr<KvResBuf>;

// Group codes of the result-type range that carry engine values rather than DXF values.
namespace KvResBufCode {
inline constexpr int32_t kNone = 5000;
inline constexpr int32_t kReal = 5001;
inline constexpr int32_t kPoint = 5002;
inline constexpr int32_t kInt16 = 5003;
inline constexpr int32_t kAngle = 5004;
inline constexpr int32_t kString = 5005;
inline constexpr int32_t kObjectId = 5006;
inline constexpr int32_t kSelectionSet = 5007;
inline constexpr int32_t kInt32 = 5010;
inline constexpr int32_t kColor = 5011;
inline constexpr int32_t kNestedChain = 5023;
}  // namespace KvResBufCode

// The group code decides what a buffer holds: its value kind (kvdbGroupCodeKind), except codes
// -1, -2 and 5006, which hold object ids, 5011, which holds a colour, and 5007 and 5023, which
// hold runtime objects.
// Changing the code keeps the value's bytes when the storage stays the same; no conversion ever
// takes place. Getters and setters of a kind the code does not carry raise KvError
// eInvalidResBuf and leave the buffer unchanged.
//
// A chain has no lock: one thread at a time builds or changes it. Destroying the head of a
// chain destroys the rest with constant stack depth; a buffer another pointer still holds
// survives with the rest of its chain.
class KvResBuf : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvResBuf)

 public:
  ~KvResBuf() override;

  // The class's pseudo-constructor: a buffer of code 5000 with no value and no next.
  static KvRxObjectPtr newInstance();
  // A new buffer of the code; eNotInitializedYet while the class is not registered.
  static KvResBufPtr create(int32_t code);

  int32_t groupCode() const { return code_; }
  // Sets the code; a code of another storage discards the value and starts a fresh one (empty
  // text, origin point, empty bytes, null id or object, zero bits).
  void changeTypeCode(int32_t code);

  KvString stringValue() const;
  bool boolValue() const;
  uint8_t int8Value() const;
  int16_t int16Value() const;
  int32_t intValue() const;
  int64_t int64Value() const;
  double doubleValue() const;
  // Codes of another kind raise a plain KvError eInvalidGroupCode.
  KvGePoint3d point3dValue() const;
  KvBinaryData byteArrayValue() const;
  // Handle text parsed (a malformed text gives the null handle), or the stored handle.
  KvDbHandle handleValue() const;
  // The stored id, or the database's id of handleValue; eNoDatabase when a handle needs a
  // database and none is given.
  KvDbObjectId objectIdValue(KvDbDatabase* database) const;
  // The selection set held by code 5007, or null; an object of another class held there raises
  // eNotThatKindOfClass.
  KvSmartPtr<KvDbSelectionSet> selectionSetValue() const;
  // The chain held by code 5023, or null.
  KvResBufPtr nestedChainValue() const;
  // The colour held by code 5011.
  KvCmColor colorValue() const;

  void storeString(const KvString& value);
  void storeBool(bool value);
  void storeInt8(int8_t value);
  void storeInt16(int16_t value);
  void storeInt32(int32_t value);
  void storeInt64(int64_t value);
  void storeDouble(double value);
  // Sets x and y; z keeps its value.
  void storePoint2d(const KvGePoint2d& value);
  void storePoint3d(const KvGePoint3d& value);
  // Shares the array's buffer.
  void storeByteArray(const KvBinaryData& value);
  // Hexadecimal text for the handle-text kinds, the number for the reference kinds.
  void storeHandle(KvDbHandle value);
  // The id itself for codes -1, -2 and 5006, else storeHandle with the id's handle.
  void storeObjectId(KvDbObjectId value);
  // Holds the object (code 5007 only); the object held before is let go.
  void storeSelectionSet(KvRxObject* set);
  void storeNestedChain(KvResBuf* chain);
  // Copies the colour with its colour and book names.
  void storeColor(const KvCmColor& value);

  // Each makes a buffer of the code and stores the value; a code of another kind raises from
  // the setter and the buffer is released.
  static KvResBufPtr createWithBool(int32_t code, bool value);
  static KvResBufPtr createWithInt8(int32_t code, int8_t value);
  static KvResBufPtr createWithInt16(int32_t code, int16_t value);
  static KvResBufPtr newWithInt32(int32_t code, int32_t value);
  static KvResBufPtr createWithInt64(int32_t code, int64_t value);
  static KvResBufPtr createWithReal(int32_t code, double value);
  static KvResBufPtr createWithString(int32_t code, const KvString& value);
  static KvResBufPtr createWithString(int32_t code, const KvChar* value);
  static KvResBufPtr createWithPoint2d(int32_t code, const KvGePoint2d& value);
  static KvResBufPtr createWithPoint3d(int32_t code, const KvGePoint3d& value);
  static KvResBufPtr createWithObjectId(int32_t code, KvDbObjectId value);

  KvResBufPtr nextInChain() const { return next_; }
  // Makes next (or null) this buffer's next; returns it.
  KvResBufPtr linkNext(KvResBuf* next);
  // The last buffer of the chain that starts at start; eNullObjectPointer for null.
  static KvResBufPtr lastInChain(KvResBuf* start);
  // Puts the chain between this buffer and its next; returns the chain's first buffer.
  KvResBufPtr insertChain(KvResBuf* chain);

  // Takes the other buffer's code and value; the next link stays. A code that carries no value
  // outside the engine codes raises eInvalidGroupCode and changes nothing.
  void assignFrom(const KvRxObject* source) override;

 protected:
  KvResBuf() = default;

 private:
  // Storage by strategy, in the order of the variant's alternatives.
  enum Storage : uint8_t { kBits, kText, kPoint, kBytes, kId, kObject, kColor };
  using Value = std::variant<uint64_t, KvString, KvGePoint3d, KvBinaryData, KvDbObjectId,
                             KvRxObjectPtr, KvCmColor>;
  static Storage storageFor(int32_t code);
  static Value freshValue(Storage storage);
  uint64_t bits() const { return std::get<uint64_t>(value_); }
  void setBits(uint64_t b) { std::get<uint64_t>(value_) = b; }

  int32_t code_ = KvResBufCode::kNone;
  Value value_{uint64_t(0)};
  KvResBufPtr next_;
};

// The DWG form of one buffer: the code as a 16-bit integer, then the value by its kind (code
// 5011: the colour's own DWG form). Handle
// texts of kind 12 travel as soft-pointer references, so they resolve through the filer's
// database on both sides; the reader stores what the filer's reference gives. Codes -6, -5 and
// -3 carry no value; any other code of no value kind makes the reader raise eInvalidGroupCode
// once it has read the code.
void kvdbWriteResBufToDwg(KvDbDwgFiler& filer, const KvResBuf& buffer);
KvResBufPtr kvdbReadResBufFromDwg(KvDbDwgFiler& filer);

#endif  // KV_RES_BUF_H
