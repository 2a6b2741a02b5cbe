#ifndef KV_RX_VALUE_H
#define KV_RX_VALUE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "KvAnsiString.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvRxValue;

// Copying and ending a datum that cannot be copied byte by byte.
class KvRxDatumOps {
 public:
  // Builds a copy of source in raw memory.
  virtual void construct(void* destination, const void* source) const = 0;
  // Assigns source to a destination that holds a datum.
  virtual void assign(void* destination, const void* source) const = 0;
  virtual void destroy(void* datum) const = 0;

 protected:
  ~KvRxDatumOps() = default;
};

// For a type whose datum refers to an object (an id, a handle): the object it refers to.
class KvRxReferenceAccess {
 public:
  virtual KvRxObjectPtr dereference(const KvRxValue& value, int32_t mode) const = 0;

 protected:
  ~KvRxReferenceAccess() = default;
};

// For a type whose datum holds an object pointer: that pointer, without a reference added.
class KvRxObjectAccess {
 public:
  virtual KvRxObject* objectOf(const KvRxValue& value) const = 0;

 protected:
  ~KvRxObjectAccess() = default;
};

// The type of the values of the property system: a class object that also knows how large one
// datum is and how a datum is copied, compared and shown as text. Value types live until the
// property system shuts down; counting references to them does nothing.
class KvRxValueType : public KvRxClass {
  KV_RX_DECLARE_MEMBERS(KvRxValueType)

 public:
  // Enters the type in the class dictionary under name (replacing an entry of that name) when
  // the dictionary exists and the name is given. The member constructor builds the members that
  // values of this type show.
  KvRxValueType(const KvChar* name, uint32_t size,
                KvRxMemberCollectionConstructor memberConstructor = nullptr,
                void* memberUserData = nullptr);
  // Leaves the class dictionary when it is still entered there, so no entry outlives the type.
  ~KvRxValueType() override;

  uint32_t size() const { return size_; }

  // A new boxed value holding defaultValue().
  KvRxObjectPtr newInstance() const override;

  virtual bool firstFlag() const { return false; }
  virtual bool secondFlag() const { return false; }
  // Null for a datum that is copied byte by byte.
  virtual const KvRxDatumOps* datumOps() const { return nullptr; }
  virtual const void* auxiliaryAccess() const { return nullptr; }
  virtual const KvRxReferenceAccess* referenceAccess() const { return nullptr; }
  virtual const KvRxObjectAccess* objectAccess() const { return nullptr; }
  // What new instances start from; a void value unless the type says otherwise.
  virtual KvRxValue defaultValue() const;
  bool firstTest(const void* a, const void* b, int32_t c) const { return firstTestBody(a, b, c); }
  bool secondTest(const void* a, const void* b) const { return secondTestBody(a, b); }
  KvAnsiString narrowText(const void* datum) const { return narrowTextBody(datum); }
  // Format 0 is the plain text of the datum.
  KvString toString(const void* datum, int32_t format) const { return toStringBody(datum, format); }

  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }

 protected:
  friend class KvRxValue;
  virtual KvString toStringBody(const void* datum, int32_t format) const = 0;
  virtual bool isEqualBody(const void* a, const void* b) const = 0;
  virtual bool firstTestBody(const void*, const void*, int32_t) const { return false; }
  virtual bool secondTestBody(const void*, const void*) const { return false; }
  virtual KvAnsiString narrowTextBody(const void*) const { return KvAnsiString(); }

 private:
  uint32_t size_;
};

// The type of "no value": size 0, empty text, every two void values equal.
class KvRxValueTypeVoid final : public KvRxValueType {
 public:
  KvRxValueTypeVoid();

 protected:
  KvString toStringBody(const void* datum, int32_t format) const override;
  bool isEqualBody(const void* a, const void* b) const override;
};

// One datum of any value type together with its type. A datum of up to kInlineSize bytes lives
// in the value itself; a larger one in a runtime-heap block that the value owns.
class KvRxValue {
 public:
  static constexpr uint32_t kInlineSize = 24;

  // A void value.
  KvRxValue();
  // A value of type holding a copy of datum (type->size() bytes, copied through the type's datum
  // operations when it has them); type must not be null.
  KvRxValue(const KvRxValueType* type, const void* datum);
  KvRxValue(const KvRxValue& other);
  KvRxValue& operator=(const KvRxValue& other);
  ~KvRxValue();

  const KvRxValueType* type() const { return type_; }
  void* datum();
  const void* datum() const;
  // Equal only under the same type object, whatever the datums hold.
  bool isEqualTo(const KvRxValue& other) const;
  bool operator==(const KvRxValue& other) const { return isEqualTo(other); }
  KvString toString(int32_t format = 0) const;

 private:
  bool onHeap() const { return type_->size() > kInlineSize; }
  // Fills the datum from source, whose type is already type_; reuse keeps a block owned already.
  void copyDatum(const KvRxValue& source, bool reuse);
  void copyDatum(const void* source, bool reuse);
  void destroyDatum();
  void freeBlock();

  const KvRxValueType* type_;
  alignas(8) unsigned char inline_[kInlineSize];
};

// A value in an object, so that a value can go where an object is expected; the member query
// engine searches a boxed value through the type of its value.
class KvRxBoxedValue : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxBoxedValue)

 public:
  virtual KvRxValue& value() = 0;
  virtual const KvRxValue& value() const = 0;

  // A new boxed value holding a copy of value. Raises NotThatKindOfClass while the class of boxed
  // values is not registered.
  static KvSmartPtr<KvRxBoxedValue> createFrom(const KvRxValue& value);
};

KV_RX_DECLARE_INTERFACE(KvRxBoxedValueOnStack, KvRxBoxedValue)

// The void type, created on first request.
KvRxValueType* kvrxVoidValueType();
// The one shared void value, created on first request.
const KvRxValue& kvrxEmptyValue();
// Both are made again by a request after kvrxReleaseValueTypes, so callers must make no value (a
// default KvRxValue included) between the property system's shutdown and its next start: a void
// type made then has no parent class (the class of value types is unregistered) and is entered
// in the class dictionary of the stopping runtime; a restart keeps that incomplete type until the
// next kvrxReleaseValueTypes. Nothing is lost: the slots keep both objects until that release
// deletes them, and the type leaves the class dictionary with it.

// The process-wide slots of the built-in value types, each named by the text under which its type
// is entered in the class dictionary. Only the void type's slot is filled by the runtime; code
// that adds one of the others enters it under the slot's name and fills the slot.
constexpr int kvrxBuiltInValueTypeCount = 42;
const KvChar* kvrxBuiltInValueTypeName(int index);
// The slot is read and written through the atomic reference only: the void type's slot is
// filled by a first request on any thread.
std::atomic_ref<KvRxValueType*> kvrxBuiltInValueTypeSlot(int index);
// Releases one slot: a set slot leaves the class dictionary under name, is deleted and cleared.
// removeNameWhenEmpty removes the name even when the slot is empty.
void kvrxRemoveValueType(KvRxValueType*& slot, const KvChar* name, bool removeNameWhenEmpty);

// The property system's shutdown: the shared empty value, then every built-in slot in order.
void kvrxReleaseValueTypes();

#endif  // KV_RX_VALUE_H
