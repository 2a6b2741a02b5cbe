#ifndef KV_RX_OBJECT_H
#define KV_RX_OBJECT_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "KvInterlockedCounter.h"
#include "KvRaise.h"
#include "KvRuntimeHeap.h"

class KvRxClass;
template <class T>
class KvSmartPtr;
class KvRxObject;
using KvRxObjectPtr = KvSmartPtr<KvRxObject>;

// Marks a pointer whose reference the smart pointer takes over without adding one.
struct KvAdoptReference {};
inline constexpr KvAdoptReference kvAdopt{};

// The root of the runtime's object model: reference counting, the runtime class, protocol
// extensions, duplication, assignment and comparison. Concrete classes get their count from
// KvRxObjectImpl or declare static lifetime through KvStaticRxObject.
class KvRxObject {
 public:
  virtual ~KvRxObject() = default;

  // This object or its protocol extension for the class, carrying a new reference; or null.
  virtual KvRxObject* extensionFor(const KvRxClass* requested) const;
  // As extensionFor, but raises eInvalidInput for a null class and NotThatKindOfClass when
  // the object has no extension for it.
  virtual KvRxObjectPtr requireExtension(const KvRxClass* requested) const;
  virtual KvRxClass* dynamicClass() const;
  virtual void addReference() const = 0;
  virtual void release() const = 0;
  virtual int32_t referenceCount() const = 0;
  // A new object of the same class holding a copy of this one.
  virtual KvRxObjectPtr duplicate() const;
  virtual void assignFrom(const KvRxObject* source);
  // Ordering of two objects; kvNotOrderable when they cannot be ordered.
  virtual int compareWith(const KvRxObject* other) const;
  virtual bool isEqualTo(const KvRxObject* other) const;

  // The class object of KvRxObject, alive from program start to exit.
  static KvRxClass* staticClass();

  // Whether this object is of class c or a class derived from it.
  bool isKindOf(const KvRxClass* c) const;

 protected:
  KvRxObject() = default;
  KvRxObject(const KvRxObject&) = default;
  KvRxObject& operator=(const KvRxObject&) = default;
};

inline constexpr int kvLessThan = -1;
inline constexpr int kvEqual = 0;
inline constexpr int kvGreaterThan = 1;
inline constexpr int kvNotOrderable = 2;

// Holds one reference to a runtime object, or null. One smart pointer is not assigned on two
// threads at once; the object it points to may be shared freely.
template <class T>
class KvSmartPtr {
 public:
  KvSmartPtr() noexcept = default;
  KvSmartPtr(std::nullptr_t) noexcept {}
  KvSmartPtr(T* object) noexcept : p_(object) {  // NOLINT: adds a reference like any copy
    if (p_) p_->addReference();
  }
  KvSmartPtr(T* object, KvAdoptReference) noexcept : p_(object) {}
  KvSmartPtr(const KvSmartPtr& other) noexcept : KvSmartPtr(other.p_) {}
  KvSmartPtr(KvSmartPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  KvSmartPtr(const KvSmartPtr<U>& other) noexcept : KvSmartPtr(other.get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  KvSmartPtr(KvSmartPtr<U>&& other) noexcept : p_(other.detach()) {}
  ~KvSmartPtr() {
    if (p_) p_->release();
  }

  KvSmartPtr& operator=(const KvSmartPtr& other) noexcept { return assign(other.p_); }
  KvSmartPtr& operator=(KvSmartPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(p_, std::exchange(other.p_, nullptr));
      if (old) old->release();
    }
    return *this;
  }
  KvSmartPtr& operator=(T* object) noexcept { return assign(object); }
  KvSmartPtr& operator=(std::nullptr_t) noexcept {
    release();
    return *this;
  }

  // Nothing when both hold the same object, so assigning a pointer its own sole object keeps
  // the object alive.
  KvSmartPtr& assign(T* object) noexcept {
    if (object == p_) return *this;
    if (object) object->addReference();
    T* old = std::exchange(p_, object);
    if (old) old->release();
    return *this;
  }
  // Holds object without adding a reference (from a pseudo-constructor).
  void attach(T* object) noexcept {
    T* old = std::exchange(p_, object);
    if (old) old->release();
  }
  void release() noexcept {
    if (T* old = std::exchange(p_, nullptr)) old->release();
  }
  // The caller takes the reference over.
  [[nodiscard]] T* detach() noexcept { return std::exchange(p_, nullptr); }

  // The object, or its protocol extension, as a T; raises NotThatKindOfClass on a mismatch.
  static KvSmartPtr fromObject(const KvRxObject* object) {
    if (!object) return KvSmartPtr();
    KvRxObject* ext = object->extensionFor(T::staticClass());
    if (!ext) kvrxThrowNotThatKindOfClass(object->dynamicClass(), T::staticClass());
    return KvSmartPtr(static_cast<T*>(ext), kvAdopt);
  }
  // As fromObject, but null on a mismatch.
  static KvSmartPtr queryFrom(const KvRxObject* object) {
    if (!object) return KvSmartPtr();
    return KvSmartPtr(static_cast<T*>(object->extensionFor(T::staticClass())), kvAdopt);
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  bool isNull() const noexcept { return p_ == nullptr; }
  friend bool operator==(const KvSmartPtr& a, const KvSmartPtr& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const KvSmartPtr& a, const T* b) noexcept { return a.p_ == b; }

 private:
  T* p_ = nullptr;
};

// A runtime class T with an interlocked reference count, 1 when construction ends; the release
// that brings it to 0 destroys the object on the releasing thread.
template <class T>
class KvRxObjectImpl : public T {
 public:
  template <class... Args>
  explicit KvRxObjectImpl(Args&&... args) : T(std::forward<Args>(args)...) {}

  // A new counted object, handed over in a smart pointer that takes its first reference.
  template <class... Args>
  static KvSmartPtr<T> createObject(Args&&... args) {
    return KvSmartPtr<T>(new KvRxObjectImpl(std::forward<Args>(args)...), kvAdopt);
  }

  void addReference() const override { refs_.increment(); }
  void release() const override {
    if (refs_.decrement() == 0) delete this;
  }
  int32_t referenceCount() const override { return refs_.read(); }

  KV_HEAP_OPERATORS()

 private:
  mutable KvInterlockedCounter refs_{1};
};

// A runtime class T whose lifetime is not counted: globals, members, objects on the stack.
// Releases never destroy it and its count always reads 1.
template <class T>
class KvStaticRxObject : public T {
 public:
  template <class... Args>
  explicit KvStaticRxObject(Args&&... args) : T(std::forward<Args>(args)...) {}
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
};

// A non-intrusive shared pointer with a plain counter, for objects that are not runtime objects.
// Its counter is not atomic: every copy stays on one thread.
template <class T>
class KvSharedPtr {
 public:
  KvSharedPtr() noexcept = default;
  explicit KvSharedPtr(T* object) : object_(object) {
    if (object_) {
      try {
        count_ = new int32_t(1);
      } catch (...) {
        delete object_;
        throw;
      }
    }
  }
  KvSharedPtr(const KvSharedPtr& other) noexcept : object_(other.object_), count_(other.count_) {
    if (count_) ++*count_;
  }
  KvSharedPtr(KvSharedPtr&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)),
        count_(std::exchange(other.count_, nullptr)) {}
  ~KvSharedPtr() { reset(); }
  KvSharedPtr& operator=(KvSharedPtr other) noexcept {
    std::swap(object_, other.object_);
    std::swap(count_, other.count_);
    return *this;
  }
  void reset() noexcept {
    if (count_ && --*count_ == 0) {
      delete object_;
      delete count_;
    }
    object_ = nullptr;
    count_ = nullptr;
  }
  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  int32_t useCount() const noexcept { return count_ ? *count_ : 0; }

 private:
  T* object_ = nullptr;
  int32_t* count_ = nullptr;
};

#endif  // KV_RX_OBJECT_H
