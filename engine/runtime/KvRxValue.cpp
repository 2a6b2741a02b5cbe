#include "KvRxValue.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "KvRuntimeHeap.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

// --- value types ------------------------------------------------------------------------------

namespace {
// A version number that no file format uses: value types are never written to a drawing.
constexpr uint16_t kUnrecognisedVersion = 32766;
}  // namespace

KvRxValueType::KvRxValueType(const KvChar* name, uint32_t size,
                             KvRxMemberCollectionConstructor memberConstructor,
                             void* memberUserData)
    : size_(size) {
  KvRxClassDescription d;
  d.parent = KvRxValueType::staticClass();
  d.constructor = nullptr;
  if (name) d.name = KvString(name);
  d.dwgVersion = kUnrecognisedVersion;
  d.memberConstructor = memberConstructor;
  d.memberUserData = memberUserData;
  kvrxInitializeClass(*this, d);
  // Not through class registration: a type of the same name replaces the entry silently.
  if (name) {
    if (KvRxDictionaryPtr classes = kvrxClassDictionary()) classes->store(d.name, this);
  }
}

KvRxValueType::~KvRxValueType() {
  const KvString name = className();
  if (name.isEmpty()) return;
  if (KvRxDictionaryPtr classes = kvrxClassDictionary())
    if (classes->lookup(name).get() == this) classes->removeByKey(name);
}

KvRxObjectPtr KvRxValueType::newInstance() const {
  return KvRxObjectPtr(KvRxBoxedValue::createFrom(defaultValue()));
}

KvRxValue KvRxValueType::defaultValue() const { return kvrxEmptyValue(); }

KvRxValueTypeVoid::KvRxValueTypeVoid() : KvRxValueType(u"void", 0) {}

KvString KvRxValueTypeVoid::toStringBody(const void*, int32_t) const { return KvString(); }

bool KvRxValueTypeVoid::isEqualBody(const void* a, const void* b) const {
  return std::memcmp(a, b, sizeof(uint64_t)) == 0;
}

// --- values -----------------------------------------------------------------------------------

namespace {

// A heap datum follows its byte count; the header is 8 bytes so the datum stays 8-aligned.
struct HeapBlock {
  uint32_t byteCount;
  uint32_t unused;
  void* datum() { return this + 1; }
};
static_assert(sizeof(HeapBlock) == 8);

HeapBlock*& blockOf(unsigned char* inlineArea) {
  return *reinterpret_cast<HeapBlock**>(inlineArea);
}
HeapBlock* blockOf(const unsigned char* inlineArea) {
  return *reinterpret_cast<HeapBlock* const*>(inlineArea);
}

HeapBlock* allocateBlock(uint32_t size) {
  auto* b = static_cast<HeapBlock*>(kvrxAlloc(sizeof(HeapBlock) + size));
  if (!b) throw KvBadAllocation();
  b->byteCount = size;
  b->unused = 0;
  return b;
}

}  // namespace

KvRxValue::KvRxValue() : type_(kvrxVoidValueType()) { std::memset(inline_, 0, sizeof inline_); }

KvRxValue::KvRxValue(const KvRxValueType* type, const void* datum) : type_(type) {
  std::memset(inline_, 0, sizeof inline_);
  copyDatum(datum, false);
}

KvRxValue::KvRxValue(const KvRxValue& other) : type_(other.type_) {
  std::memset(inline_, 0, sizeof inline_);
  copyDatum(other, false);
}

KvRxValue::~KvRxValue() {
  destroyDatum();
  freeBlock();
}

void* KvRxValue::datum() { return onHeap() ? blockOf(inline_)->datum() : inline_; }

const void* KvRxValue::datum() const {
  return onHeap() ? blockOf(inline_)->datum() : static_cast<const void*>(inline_);
}

void KvRxValue::destroyDatum() {
  if (const KvRxDatumOps* ops = type_->datumOps()) ops->destroy(datum());
}

void KvRxValue::freeBlock() {
  if (!onHeap()) return;
  kvrxFree(blockOf(inline_));
  blockOf(inline_) = nullptr;
}

void KvRxValue::copyDatum(const KvRxValue& source, bool reuse) {
  if (type_->size() <= kInlineSize && !type_->datumOps()) {
    std::memcpy(inline_, source.inline_, kInlineSize);
    return;
  }
  copyDatum(source.datum(), reuse);
}

void KvRxValue::copyDatum(const void* source, bool reuse) {
  const uint32_t size = type_->size();
  const KvRxDatumOps* ops = type_->datumOps();
  void* target = inline_;
  if (size > kInlineSize) {
    HeapBlock*& block = blockOf(inline_);
    if (reuse && block) {
      if (block->byteCount != size) {
        void* grown =
            kvrxRealloc(block, sizeof(HeapBlock) + size, sizeof(HeapBlock) + block->byteCount);
        if (!grown) throw KvBadAllocation();
        block = static_cast<HeapBlock*>(grown);
        block->byteCount = size;
      }
    } else {
      block = allocateBlock(size);
    }
    target = block->datum();
  }
  if (ops)
    ops->construct(target, source);
  else if (size)
    std::memcpy(target, source, size);
}

KvRxValue& KvRxValue::operator=(const KvRxValue& other) {
  if (this == &other) return *this;
  const uint32_t size = type_->size();
  if (type_ == other.type_) {
    const KvRxDatumOps* ops = type_->datumOps();
    if (size <= kInlineSize) {
      if (ops)
        ops->assign(inline_, other.inline_);
      else
        std::memcpy(inline_, other.inline_, kInlineSize);
      return *this;
    }
    // One type has one size, so the block already fits.
    HeapBlock* block = blockOf(inline_);
    if (ops)
      ops->assign(block->datum(), other.datum());
    else
      std::memcpy(block->datum(), other.datum(), size);
    return *this;
  }
  destroyDatum();
  const bool ownOnHeap = onHeap();
  const bool sourceOnHeap = other.onHeap();
  if (ownOnHeap && !sourceOnHeap) freeBlock();
  type_ = other.type_;
  if (!ownOnHeap) std::memset(inline_, 0, sizeof inline_);
  try {
    copyDatum(other, ownOnHeap && sourceOnHeap);
  } catch (...) {
    // The old datum is gone already: fall back to a void value so the destructor stays sound.
    if (onHeap() && blockOf(inline_)) kvrxFree(blockOf(inline_));
    type_ = kvrxVoidValueType();
    std::memset(inline_, 0, sizeof inline_);
    throw;
  }
  return *this;
}

bool KvRxValue::isEqualTo(const KvRxValue& other) const {
  if (type_ != other.type_) return false;
  const void* a = datum();
  const void* b = other.datum();
  return a && b && type_->isEqualBody(a, b);
}

KvString KvRxValue::toString(int32_t format) const { return type_->toString(datum(), format); }

// --- boxed values -----------------------------------------------------------------------------

namespace {

// The one kind of boxed value: it owns its value.
class KvRxBoxedValueOnHeap : public KvRxBoxedValue {
 public:
  KvRxValue& value() override { return value_; }
  const KvRxValue& value() const override { return value_; }

  KvRxObjectPtr duplicate() const override {
    return KvRxObjectPtr(KvRxBoxedValue::createFrom(value_));
  }
  void assignFrom(const KvRxObject* source) override {
    if (const KvRxBoxedValue* other = boxedValueOf(source)) value_ = other->value();
  }
  bool isEqualTo(const KvRxObject* other) const override {
    const KvRxBoxedValue* boxed = boxedValueOf(other);
    return boxed && value_.isEqualTo(boxed->value());
  }

 private:
  static const KvRxBoxedValue* boxedValueOf(const KvRxObject* o) {
    if (!o || !o->dynamicClass() || !o->dynamicClass()->derivesFrom(KvRxBoxedValue::staticClass()))
      return nullptr;
    return dynamic_cast<const KvRxBoxedValue*>(o);
  }

  KvRxValue value_;
};

}  // namespace

KvSmartPtr<KvRxBoxedValue> KvRxBoxedValue::createFrom(const KvRxValue& value) {
  KvSmartPtr<KvRxBoxedValue> made = KvRxObjectImpl<KvRxBoxedValueOnHeap>::createObject();
  KvSmartPtr<KvRxBoxedValue> boxed = KvRxBoxedValue::cast(made.get());
  boxed->value() = value;
  return boxed;
}

// --- the void type, the empty value and the built-in slots ------------------------------------

namespace {

const KvChar* const kBuiltInNames[kvrxBuiltInValueTypeCount] = {
    u"void",
    u"KvArray<KvRxValue>",
    u"char",
    u"signed char",
    u"unsigned char",
    u"bool",
    u"short",
    u"unsigned short",
    u"int",
    u"unsigned int",
    u"long",
    u"unsigned long",
    u"long long",
    u"unsigned long long",
    u"float",
    u"double",
    u"const KvChar*",
    u"KvArray<bool>",
    u"KvArray<double>",
    u"KvArray<float>",
    u"KvArray<signed char>",
    u"KvArray<char>",
    u"KvArray<short>",
    u"KvArray<int>",
    u"KvArray<long>",
    u"KvArray<unsigned char>",
    u"KvArray<unsigned short>",
    u"KvArray<unsigned int>",
    u"KvArray<unsigned long>",
    u"KvArray<long long>",
    u"KvArray<unsigned long long>",
    u"const char*",
    u"KvArray<KvArray<double> >",
    u"KvArray<KvArray<int> >",
    u"KvRxClass*",
    u"KvAnsiString",
    u"KvString",
    u"KvCmTransparency",
    u"KvRxObjectPtr",
    u"KvDbHandle",
    u"KvArray<KvAnsiString>",
    u"KvArray<KvString>",
};

KvRxValueType* gBuiltInSlots[kvrxBuiltInValueTypeCount] = {};
constexpr int kVoidSlot = 0;

KvRxValue* gEmptyValue = nullptr;

std::mutex& voidTypeLock() {
  static std::mutex m;
  return m;
}
std::mutex& emptyValueLock() {
  static std::mutex m;
  return m;
}

}  // namespace

// Every default value asks for the void type, so the made object is read without the lock.
KvRxValueType* kvrxVoidValueType() {
  std::atomic_ref<KvRxValueType*> slot(gBuiltInSlots[kVoidSlot]);
  if (KvRxValueType* made = slot.load(std::memory_order_acquire)) return made;
  std::lock_guard<std::mutex> hold(voidTypeLock());
  if (!slot.load(std::memory_order_relaxed))
    slot.store(new KvRxValueTypeVoid(), std::memory_order_release);
  return slot.load(std::memory_order_relaxed);
}

const KvRxValue& kvrxEmptyValue() {
  std::atomic_ref<KvRxValue*> value(gEmptyValue);
  if (KvRxValue* made = value.load(std::memory_order_acquire)) return *made;
  std::lock_guard<std::mutex> hold(emptyValueLock());
  if (!value.load(std::memory_order_relaxed))
    value.store(new KvRxValue(), std::memory_order_release);
  return *value.load(std::memory_order_relaxed);
}

const KvChar* kvrxBuiltInValueTypeName(int index) {
  if (index < 0 || index >= kvrxBuiltInValueTypeCount) kvrxThrowInvalidIndex();
  return kBuiltInNames[index];
}

std::atomic_ref<KvRxValueType*> kvrxBuiltInValueTypeSlot(int index) {
  if (index < 0 || index >= kvrxBuiltInValueTypeCount) kvrxThrowInvalidIndex();
  return std::atomic_ref<KvRxValueType*>(gBuiltInSlots[index]);
}

void kvrxRemoveValueType(KvRxValueType*& slot, const KvChar* name, bool removeNameWhenEmpty) {
  if (!slot && !removeNameWhenEmpty) return;
  if (KvRxDictionaryPtr classes = kvrxClassDictionary()) {
    // Only the type itself leaves: another class may have taken the name since.
    const KvString key(name);
    KvRxObjectPtr entry = classes->lookup(key);
    if (entry && (!slot || entry.get() == slot)) {
      if (!slot && entry->dynamicClass() != KvRxValueType::staticClass() &&
          !KvSmartPtr<KvRxValueType>::queryFrom(entry.get()))
        entry = nullptr;
      if (entry) classes->removeByKey(key);
    }
  }
  delete slot;
  slot = nullptr;
}

void kvrxReleaseValueTypes() {
  {
    std::lock_guard<std::mutex> hold(emptyValueLock());
    delete std::atomic_ref<KvRxValue*>(gEmptyValue).exchange(nullptr);
  }
  std::lock_guard<std::mutex> hold(voidTypeLock());
  for (int i = 0; i < kvrxBuiltInValueTypeCount; ++i) {
    KvRxValueType* type = std::atomic_ref<KvRxValueType*>(gBuiltInSlots[i]).exchange(nullptr);
    kvrxRemoveValueType(type, kBuiltInNames[i], i == kVoidSlot);
  }
}
