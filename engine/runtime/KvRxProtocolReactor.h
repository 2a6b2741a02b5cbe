#ifndef KV_RX_PROTOCOL_REACTOR_H
#define KV_RX_PROTOCOL_REACTOR_H

#include "KvRxClass.h"
#include "KvRxObject.h"

// Protocol reactors observe a runtime class rather than an object. Code that observes a class
// asks the factory (kept in the service dictionary under kvrxProtocolReactorManagerService) for
// the class's manager, asks the manager for the list of its reactor class and attaches its
// reactor there; notifiers walk the lists with the iterators.
//
// Lists keep plain pointers to their reactors and add no reference: a reactor is detached before
// it is destroyed. The reactor classes are likewise held by pointer and outlive their lists.

inline constexpr char16_t kvrxProtocolReactorManagerService[] = u"ProtocolReactorManager";

// The base of every protocol reactor; derived classes add the notifications.
class KvRxProtocolReactor : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxProtocolReactor)
};

// Walks the reactors of one list. It reads the list's live contents: reactors attached or
// detached meanwhile are seen at the index they occupy now.
class KvRxProtocolReactorIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxProtocolReactorIterator)
 public:
  virtual KvRxClass* listedClass() const = 0;
  virtual void rewind() = 0;
  // Moves to the next reactor; false when that moves past the last one.
  virtual bool advance() = 0;
  virtual bool atEnd() const = 0;
  // Null at the end.
  virtual KvRxProtocolReactor* currentReactor() const = 0;
};

// The reactors of one reactor class attached to one observed class, in the order attached.
class KvRxProtocolReactorList : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxProtocolReactorList)
 public:
  virtual KvRxClass* listedClass() const = 0;
  // Appends the reactor when its class derives from the listed class, else false and no change.
  // A reactor may be attached more than once.
  virtual bool attachReactor(KvRxProtocolReactor* reactor) = 0;
  // Removes the first occurrence; an absent reactor is ignored.
  virtual void detachReactor(KvRxProtocolReactor* reactor) = 0;
  // A new iterator, positioned at the first reactor.
  virtual KvSmartPtr<KvRxProtocolReactorIterator> createIterator() const = 0;
};

// Walks a manager's lists in address order of their reactor classes. Lists added behind the
// current position are seen.
class KvRxProtocolReactorListIterator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxProtocolReactorListIterator)
 public:
  virtual void rewind() = 0;
  // Moves to the next list unless at the end; false when at the end afterwards.
  virtual bool advance() = 0;
  virtual bool atEnd() const = 0;
  // Null at the end. The manager holds the list's reference.
  virtual KvRxProtocolReactorList* currentList() const = 0;
};

// The reactor lists of one observed class, one per reactor class.
class KvRxProtocolReactorManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxProtocolReactorManager)
 public:
  // The list of the reactor class, created on first request. The manager holds its reference,
  // so the list lives as long as the manager. Raises eNotThatKindOfClass when the reactor
  // classes are not registered.
  virtual KvRxProtocolReactorList* listFor(KvRxClass* reactorClass) = 0;
  // A new iterator, positioned at the first list.
  virtual KvSmartPtr<KvRxProtocolReactorListIterator> createListIterator() const = 0;
};

// Hands out the manager of a class.
class KvRxProtocolReactorManagerFactory : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRxProtocolReactorManagerFactory)
 public:
  // The manager of observedClass (not null), created on first request and kept as the class's
  // protocol extension for KvRxProtocolReactorManager: it carries no reference of the caller's
  // and goes away with the class's extensions. Raises eNotThatKindOfClass when that extension
  // is not a manager or the reactor classes are not registered.
  virtual KvRxProtocolReactorManager* managerFor(KvRxClass* observedClass) = 0;
};

// The factory the runtime start-up creates, with KvRxObjectImpl, and stores in the service
// dictionary. It has no state: every instance hands out the same managers.
class KvRxProtocolReactorManagerFactoryImpl : public KvRxProtocolReactorManagerFactory {
 public:
  KvRxProtocolReactorManager* managerFor(KvRxClass* observedClass) override;
};

// Registers the six classes above in the order the start-up needs them; raises eExtendedError
// at the first class already registered, leaving those before it registered.
void kvrxRegisterProtocolReactorClasses();
// Unregisters them in the same order; raises eNotInitializedYet at the first class that is not
// registered, leaving those after it registered.
void kvrxUnregisterProtocolReactorClasses();

#endif  // KV_RX_PROTOCOL_REACTOR_H
