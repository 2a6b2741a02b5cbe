// Object identifiers, the stubs they point to, and the stub factory of a database.
#ifndef KV_DB_OBJECT_ID_H
#define KV_DB_OBJECT_ID_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "KvDbHandle.h"
#include "KvError.h"
#include "KvResult.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbHostAppServices;
class KvDbObject;
class KvDbStub;
class KvRxClass;

namespace KvDb {
enum OpenMode : int32_t {
  kNotOpen = -1,
  openForReading = 0,
  openForWriting = 1,
  openForNotifying = 2,
};
}  // namespace KvDb

// Stub flag bits.
namespace KvDbStubFlags {
inline constexpr uint32_t kModifiedAnnounced = 0x1;
inline constexpr uint32_t kErased = 0x2;
// Set and cleared within one audit step, to find an id listed twice.
inline constexpr uint32_t kTemporaryMark = 0x4;
inline constexpr uint32_t kLoadable = 0x8;
// Set on the objects a DWG save has written a record of, and cleared when its objects are done.
inline constexpr uint32_t kRecordWritten = 0x10;
inline constexpr uint32_t kConvertedForSave = 0x20;
inline constexpr uint32_t kRedirected = 0x100;
inline constexpr uint32_t kUnlocked = 0x200;
inline constexpr uint32_t kPinned = 0x400;
inline constexpr uint32_t kConvertedAfterLoad = 0x800;
// Set on the objects a save leaves out because their record could not be written, for the rest
// of that save (see KvDbFilerController::leaveOutObject).
inline constexpr uint32_t kLeftOutOfFile = 0x1000;
inline constexpr uint32_t kRedirectTarget = 0x20000;  // attached-value kind
inline constexpr uint32_t kDatabaseOwnStub = 0x80000;
inline constexpr uint32_t kSingleAttachedValue = 0x800000;
inline constexpr uint32_t kGone = 0x10000000;
inline constexpr uint32_t kUnread = 0x20000000;
inline constexpr uint32_t kVisitedByFiler = 0x40000000;
inline constexpr uint32_t kPlaceholder = 0x80000000;
inline constexpr uint32_t kAttachedValueBits = 0x7F0000;
}  // namespace KvDbStubFlags

// Names a database-resident object whether or not it is in memory: one pointer to its stub.
// Holds no reference; ids stay valid as long as the database that made the stub.
class KvDbObjectId {
 public:
  constexpr KvDbObjectId() noexcept = default;
  constexpr KvDbObjectId(KvDbStub* stub) noexcept : stub_(stub) {}  // NOLINT: ids are stubs

  static const KvDbObjectId kNull;

  bool isNull() const noexcept { return stub_ == nullptr; }
  KvDbStub* stub() const noexcept { return stub_; }

  // The database of the stub, or of its redirection target.
  KvDbDatabase* owningDatabase() const;
  KvDbHandle handleValue() const;
  void resolveRedirection();
  bool canLoad() const;
  inline bool objectErased() const;
  bool isErasedOrOwnerErased() const;
  KvRxClass* objectClass() const;

  // On failure the output is null and the result says why: eNullObjectId, eWasErased,
  // ePermanentlyErased, eWasNotifying, eWasOpenForUndo, eWrongObjectType or the open hook's code.
  KvResult openCore(KvSmartPtr<KvDbObject>& object, KvDb::OpenMode mode,
                    bool openErased = false) const;
  KvSmartPtr<KvDbObject> open(KvDb::OpenMode mode = KvDb::openForReading,
                              bool openErased = false) const;
  // Throws KvError_WithId for any failure.
  KvSmartPtr<KvDbObject> openOrThrow(KvDb::OpenMode mode = KvDb::openForReading,
                                     bool openErased = false) const;

  KvString handleText() const;
  // Without resolving a redirection.
  inline KvDbDatabase* database() const;
  const KvDbHandle& handle() const;

  // Ids of different databases compare after resolving redirections; otherwise by stub.
  friend inline bool operator==(const KvDbObjectId& a, const KvDbObjectId& b);
  friend bool operator!=(const KvDbObjectId& a, const KvDbObjectId& b) { return !(a == b); }
  friend bool operator<(const KvDbObjectId& a, const KvDbObjectId& b);

  // Attaches a value of one kind to the stub besides its object, replacing the value that kind
  // had: 0x10000 free, 0x20000 the partner stub of a redirection or of a deep clone, 0x40000 the
  // page tracker's (never made: the host services offer no page controller, so the load and
  // close-time calls that would feed one do not exist). One value sits in the stub's data word (flag 0x800000 set); two or more form
  // a list, one node per kind in ascending order of the kind bits. A null stub raises
  // eNullObjectId, any other kind eInvalidInput.
  static void setStubExtensionData(KvDbStub* stub, uint32_t kind, void* value);

 private:
  // objectErased for a stub without an object in memory.
  bool erasedOutOfMemory() const;
  // The comparison of ids of two databases, through their redirections.
  static bool sameAcrossDatabases(KvDbObjectId a, KvDbObjectId b);

  KvDbStub* stub_ = nullptr;
};

// The record a database keeps for each handle. Flags are atomic: in the multi-threaded modes
// several readers test and pin the same stub. A drawing holds one per handle, hundreds of
// thousands at once, so the stub keeps to 32 bytes: its database and its attached values live in
// the block of stubs it was made in (see KvDbStubBlock), which the stub finds by its own offset.
// Stubs are made and freed by a KvDbStubExtFactory only.
class KvDbStub {
 public:
  KvDbStub(const KvDbStub&) = delete;
  KvDbStub& operator=(const KvDbStub&) = delete;
  ~KvDbStub();

  uint32_t flags() const noexcept { return flags_.load(std::memory_order_acquire); }
  bool hasFlag(uint32_t bits) const noexcept { return (flags() & bits) != 0; }
  void setFlags(uint32_t bits) noexcept { flags_.fetch_or(bits, std::memory_order_acq_rel); }
  void clearFlags(uint32_t bits) noexcept { flags_.fetch_and(~bits, std::memory_order_acq_rel); }
  // The same by plain stores where `alone` says: for a database on one thread (mode 0, where
  // nothing is locked; kvdbStubsOnOneThread). The filing and audit passes set and clear marks on
  // every object of a drawing, and each atomic change is a serializing step.
  void setFlags(uint32_t bits, bool alone) noexcept {
    if (!alone) return setFlags(bits);
    flags_.store(flags_.load(std::memory_order_relaxed) | bits, std::memory_order_relaxed);
  }
  void clearFlags(uint32_t bits, bool alone) noexcept {
    if (!alone) return clearFlags(bits);
    flags_.store(flags_.load(std::memory_order_relaxed) & ~bits, std::memory_order_relaxed);
  }

  const KvDbHandle& handle() const noexcept { return handle_; }
  inline KvDbDatabase* database() const noexcept;
  KvDbObjectId owner() const noexcept { return owner_.load(std::memory_order_relaxed); }
  void setOwner(KvDbObjectId owner) noexcept {
    owner_.store(owner.stub(), std::memory_order_relaxed);
  }
  // Sets the owner when there is none yet; answers the owner the stub has after the call.
  KvDbObjectId adoptOwner(KvDbObjectId owner) noexcept {
    KvDbStub* had = nullptr;
    if (owner_.compare_exchange_strong(had, owner.stub(), std::memory_order_relaxed)) return owner;
    return had;
  }

  // The object field as stored: a database object, or a placeholder while the unread or
  // placeholder bits are set.
  KvRxObject* objectField() const noexcept { return object_.load(std::memory_order_acquire); }
  // The database object while it is in memory (not through a placeholder), else null.
  KvDbObject* object() const noexcept;
  // Holds a reference to the object, clears the erased and gone bits and binds the object's
  // implementation to this stub and its database.
  void setObject(KvDbObject* object);
  // Stores a placeholder (with the unread or placeholder bit set by the caller).
  void setPlaceholder(KvRxObject* placeholder);
  // Stores a placeholder whose one reference the caller hands over, and sets `flags`, on a stub
  // no other thread can reach yet: with plain stores, where the atomic forms would be three
  // serializing steps for every object a file names.
  void adoptPlaceholderUnshared(KvRxObject* placeholder, uint32_t flags) noexcept;
  // Cuts a shared object loose from the database, then drops the stub's reference.
  void releaseObject();
  // Marks the object gone (permanent erase) and releases it.
  void detachObject();
  // Forgets the object without releasing it: for the database's own stub, whose object is the
  // database being destroyed.
  void forgetObject() noexcept { object_.store(nullptr, std::memory_order_release); }
  bool isUnread() const noexcept { return hasFlag(KvDbStubFlags::kUnread); }

  // Attached values by presence bit (0x10000 to 0x400000); null when absent.
  void* attachedValue(uint32_t kind) const noexcept;
  void setAttachedValue(uint32_t kind, void* value);
  void removeAttachedValue(uint32_t kind);
  void freeAttachedValues() noexcept;

 private:
  friend class KvDbStubExtFactory;
  friend struct KvDbStubBlock;
  KvDbStub(KvDbHandle handle, uint32_t blockOffset) noexcept
      : blockOffset_(blockOffset), handle_(handle) {}

  struct Node {
    void* value;
    Node* next;
  };
  // The stub's word of attached values in its block: one value while kSingleAttachedValue is
  // set, else the first node of a list, or null. The reading form answers null when no stub of
  // the block has had a value.
  void* attachedWord() const noexcept;
  void*& attachedWordToWrite();

  std::atomic<uint32_t> flags_{0};
  // Bytes from the start of the stub's block to the stub.
  const uint32_t blockOffset_;
  KvDbHandle handle_;
  // Atomic: the workers of a multithreaded load set the objects they read while others ask
  // whether the objects they refer to are there. An object is bound to its stub before it is
  // published here.
  std::atomic<KvRxObject*> object_{nullptr};
  // Atomic: while a multithreaded load reads an owner and the objects it owns on different
  // threads, both name the owner.
  std::atomic<KvDbStub*> owner_{nullptr};
};

static_assert(sizeof(KvDbStub) == 32, "a stub per handle: keep it to half a cache line");

// The start of a run of stubs made for one database: what its stubs share. The stubs follow it
// in the same allocation; the block lives as long as the factory that made it.
struct KvDbStubBlock {
  KvDbDatabase* database = nullptr;
  // One word per stub of the block for its attached values, made the first time one of them
  // gets a value (few ever do). Atomic: stubs of one block are read on several threads while
  // another of them gets its first value.
  std::atomic<void**> attached{nullptr};
  // Freed stubs of this block, to be made again: each free place holds the next one's address.
  void* freeStubs = nullptr;
  uint32_t used = 0;  // stubs cut from the block so far, freed ones included

  static KvDbStubBlock* of(const KvDbStub* stub) noexcept {
    return reinterpret_cast<KvDbStubBlock*>(
        const_cast<char*>(reinterpret_cast<const char*>(stub)) - stub->blockOffset_);
  }
  static constexpr size_t kBytes = size_t(1) << 16;
  // The stubs start on a cache line of their own, so no stub spans two.
  static constexpr size_t kFirstStub = 64;
  static constexpr uint32_t kCapacity = uint32_t((kBytes - kFirstStub) / sizeof(KvDbStub));
  static uint32_t indexOf(const KvDbStub* stub) noexcept {
    return uint32_t((stub->blockOffset_ - kFirstStub) / sizeof(KvDbStub));
  }
};

static_assert(sizeof(KvDbStubBlock) <= KvDbStubBlock::kFirstStub);

inline KvDbDatabase* KvDbStub::database() const noexcept {
  return KvDbStubBlock::of(this)->database;
}

// Every reference a save writes or an audit follows asks these, millions of times a drawing: an
// object in memory is answered from its stub's flags alone.
inline bool KvDbObjectId::objectErased() const {
  if (stub_ && stub_->objectField())
    return stub_->hasFlag(KvDbStubFlags::kErased | KvDbStubFlags::kGone);
  return erasedOutOfMemory();
}

inline KvDbDatabase* KvDbObjectId::database() const { return stub_ ? stub_->database() : nullptr; }

inline bool operator==(const KvDbObjectId& a, const KvDbObjectId& b) {
  const KvDbStub* sa = a.stub_;
  const KvDbStub* sb = b.stub_;
  if (sa == sb) return true;
  if (!sa || !sb || sa->database() == sb->database()) return false;
  return KvDbObjectId::sameAcrossDatabases(a, b);
}

// Marks the stub (on) so that opening its object while the database is drawn on several threads
// takes no per-object lock, or takes the mark back; the graphics cache marks a space it rebuilds
// on one thread while the others only read. A null stub is left alone. Answers the stub.
KvDbStub* kvdbStubSetNoOpenLock(KvDbStub* stub, bool on) noexcept;

// Makes and frees the stubs of one database.
class KvDbStubFactory : public KvRxObject {
 public:
  virtual KvDbStub* createStub(KvDbDatabase* database, KvDbHandle handle) = 0;
  // Drops the stub's object and attached values, then frees the stub.
  virtual void freeStub(KvDbStub* stub) = 0;
};

// Cuts stubs from blocks of its own, one block being filled per database. Called on one thread at
// a time, as the handle tree that asks it is. Stubs must be freed before the factory goes; its
// blocks go with it.
class KvDbStubExtFactory : public KvDbStubFactory {
 public:
  KvDbStubExtFactory() = default;
  KvDbStubExtFactory(const KvDbStubExtFactory&) = delete;
  KvDbStubExtFactory& operator=(const KvDbStubExtFactory&) = delete;
  ~KvDbStubExtFactory() override;
  KvDbStub* createStub(KvDbDatabase* database, KvDbHandle handle) override;
  void freeStub(KvDbStub* stub) override;

 private:
  KvDbStubBlock* newBlock(KvDbDatabase* database);
  std::vector<KvDbStubBlock*> blocks_;
  // The block being filled for each database asked for; nearly always one.
  std::vector<KvDbStubBlock*> filling_;
};

KvSmartPtr<KvDbStubFactory> kvdbNewStubExtFactory();

// An error about one database object: its code, stub, handle and class name.
class KvErrorContextWithId : public KvErrorContext {
 public:
  KvErrorContextWithId(KvResult code, KvDbStub* stub, const KvString& className);
  // "<message of the code>: <<class name or object>> (<hex handle>)"
  KvString messageText() const override;
  KvResult resultCode() const override { return code_; }
  KvDbStub* stub() const { return stub_; }

 private:
  KvResult code_;
  KvDbStub* stub_;
  KvDbHandle handle_;
  KvString className_;
};

class KvError_WithId : public KvError {
 public:
  KvError_WithId(KvResult code, KvDbObjectId id, const KvString& className = KvString());
};

// Whether the save in progress leaves the object of id out (kLeftOutOfFile): its record is not
// written, and the references to it go out null.
inline bool kvdbLeftOutOfFile(const KvDbObjectId& id) noexcept {
  const KvDbStub* stub = id.stub();
  return stub && stub->hasFlag(KvDbStubFlags::kLeftOutOfFile);
}

// Runs the write of one object of a save. An error that names no object is raised again naming
// this one by class and handle, so that a save that fails says which object stopped it; a file
// that fails the whole save (kvdbFailsTheWholeFile) is raised as it is, naming the file.
[[noreturn]] void kvdbRaiseNamingObject(const KvError& error, KvDbObjectId id,
                                        const KvString& className);
template <class Write>
void kvdbWriteNamingObject(KvDbObjectId id, const KvString& className, Write&& write) {
  try {
    write();
  } catch (const KvError& error) {
    kvdbRaiseNamingObject(error, id, className);
  }
}

// "(" + hexadecimal handle + ")"
KvString kvdbHandleInParentheses(KvDbHandle handle);
// "Null" for no object; else the class name directly followed by the handle text. The object
// must be open.
KvString kvdbObjectDescription(const KvDbObject* object);
KvString kvdbAuditGeneratedName(KvDbHostAppServices* host);
KvString kvdbAuditGeneratedNameForId(KvDbObjectId id, KvDbHostAppServices* host);
KvString kvdbAuditGeneratedNameNumbered(int32_t number, KvDbHostAppServices* host);

// Opens the object of a stub without locking; previousMode receives its open mode before.
KvResult kvdbOpenStubObject(KvDbStub* stub, KvSmartPtr<KvDbObject>& object, KvDb::OpenMode mode,
                            bool openErased, int32_t* previousMode = nullptr);

#endif  // KV_DB_OBJECT_ID_H
