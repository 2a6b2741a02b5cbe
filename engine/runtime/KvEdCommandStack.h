#ifndef KV_ED_COMMAND_STACK_H
#define KV_ED_COMMAND_STACK_H

// The registered-commands stack and the editor interfaces around it. The runtime keeps one stack
// in its root dictionary under "KVRX_REGISTERED_COMMANDS"; the converter registers no commands,
// the stack serves any component that does.

#include <cstdint>

#include "KvArray.h"
#include "KvError.h"
#include "KvRuntimeInterfaces.h"

class KvRxIterator;

// What a caller hands to runCommand or runByName; the stack passes it on and never reads it.
KV_RX_DECLARE_INTERFACE(KvEdCommandContext, KvRxObject)

using KvEdCommandFunction = void (*)(KvEdCommandContext* context);

// A named command of a group. Commands are found by their global or their local (translated)
// name, compared without regard to case.
class KvEdCommand : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvEdCommand)
 public:
  // The flag bits the stack reads; every other bit is kept as given.
  enum Flags : uint32_t {
    Inactive = 0x200,  // hidden from lookups with SkipInactive
    Fallback = 0x800,  // loses a search over all groups to any group's command without it
  };
  virtual KvString fetchGroupName() const = 0;
  virtual KvString fetchGlobalName() const = 0;
  virtual KvString fetchLocalName() const = 0;
  // Calls the command's function; a command without one raises eNotApplicable.
  virtual void run(KvEdCommandContext* context) = 0;
  // The module the command came with; the command holds no reference on it.
  virtual KvRxModule* owningModule() const = 0;
  virtual void setInactive(bool inactive) = 0;
  virtual uint32_t fetchFlags() const = 0;
};

// Observes a stack. Every notification does nothing unless overridden.
class KvEdCommandStackReactor : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvEdCommandStackReactor)
 public:
  virtual void onCommandRegistered(KvEdCommand* command);
  virtual void onCommandUnregistering(KvEdCommand* command);
  virtual void onCommandStarting(KvEdCommand* command, KvEdCommandContext* context);
  // The command's function returned.
  virtual void onCommandFinished(KvEdCommand* command, KvEdCommandContext* context);
  // The command ended with KvEdCancel.
  virtual void onCommandCancelled(KvEdCommand* command, KvEdCommandContext* context);
  // The command ended with any other exception.
  virtual void onCommandFailed(KvEdCommand* command, KvEdCommandContext* context);
  // A command for a name no group knows, or null to decline.
  virtual KvSmartPtr<KvEdCommand> resolveUnknownCommand(const KvString& name,
                                                        KvEdCommandContext* context);
};

using KvEdCommandStackReactorArray = KvArray<KvSmartPtr<KvEdCommandStackReactor>>;

// One group of commands; its object is the group's dictionary of commands by global name.
KV_RX_DECLARE_INTERFACE(GroupHolder, KvRxObject)

// Groups of commands in a search list: a search over all groups takes the first group of the
// list that has the name. Group names compare exactly, command names without regard to case.
// Every operation is serialised by the stack's re-entrant lock, except the run of a command's
// function, so a command or a reactor may use the stack itself.
class KvEdCommandStack : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvEdCommandStack)
 public:
  // Lookup options of findCommand and runByName.
  enum Options : uint32_t {
    MatchGlobal = 0x1,
    MatchLocal = 0x2,  // searched before the global names
    SkipInactive = 0x8,
    ReportUnknown = 0x10,  // runByName throws KvEdUnknownCommand when nothing is found
  };

  // Attaches once; a reactor attached already is not added again.
  virtual void attachReactor(KvEdCommandStackReactor* reactor) = 0;
  // An unknown reactor is ignored.
  virtual void detachReactor(KvEdCommandStackReactor* reactor) = 0;
  // The reactors in attachment order.
  virtual KvEdCommandStackReactorArray reactorList() const = 0;

  // A new command in the group (created when missing; it becomes the head of the search list).
  // A null module stands for the module being loaded. The stack keeps the command alive; the
  // caller gets no reference. Raises eDuplicateKey, and keeps nothing of the command, when its
  // group has the global or local name already.
  virtual KvEdCommand* registerFunction(const KvString& groupName, const KvString& globalName,
                                        const KvString& localName, uint32_t flags,
                                        KvEdCommandFunction function,
                                        KvRxModule* module = nullptr) = 0;
  virtual void registerCommand(KvEdCommand* command) = 0;

  // The commands of one group by global name; eInvalidKey for an unknown group.
  virtual KvSmartPtr<KvRxIterator> groupCommandIterator(const KvString& groupName) = 0;
  // Every command of every group.
  virtual KvSmartPtr<KvRxIterator> commandIterator() = 0;
  // The groups in search order; each object is a group's dictionary of commands by global name.
  virtual KvSmartPtr<KvRxIterator> groupIterator() = 0;

  // An empty group name searches every group in search order; else only that group. Null when
  // nothing is found (options without MatchGlobal or MatchLocal find nothing).
  virtual KvSmartPtr<KvEdCommand> findCommand(const KvString& name, uint32_t options,
                                              const KvString& groupName = KvString()) = 0;
  // Finds the command (asking the reactors' resolveUnknownCommand when no group has it) and runs
  // it; nothing found does nothing unless ReportUnknown is set.
  virtual void runByName(const KvString& name, KvEdCommandContext* context, uint32_t options,
                         const KvString& groupName = KvString()) = 0;
  // Runs the command between the starting and the finished notification. A KvEdCancel is
  // reported to the reactors as a cancellation and thrown again; any other KvError reaches the
  // caller as a plain KvError with the same context; a thrown text becomes a KvError with that
  // text; when a reactor's failure notification itself raises a KvError, that one is thrown with
  // the command's error as its previous error.
  virtual void runCommand(KvEdCommand* command, KvEdCommandContext* context) = 0;

  virtual void unregisterCommand(KvEdCommand* command) = 0;
  // Removes the command; its group goes with its last command. eInvalidInput when the group or
  // the command is unknown.
  virtual void unregisterByName(const KvString& groupName, const KvString& globalName) = 0;
  // Removes the group and its commands; an unknown name does nothing.
  virtual void dropGroup(const KvString& groupName) = 0;
  // eKeyNotFound for an unknown group, else eOk.
  virtual KvResult moveGroupToFront(const KvString& groupName) = 0;
};

// The editor's errors carry nothing but their error context.
class KvEdException : public KvError {
 public:
  explicit KvEdException(KvResult code = eExtendedError) : KvError(code) {}
  explicit KvEdException(KvSmartPtr<KvErrorContext> context) : KvError(std::move(context)) {}
};

// Thrown by a command the user cancelled.
class KvEdCancel : public KvEdException {
 public:
  KvEdCancel() : KvEdException(eUserBreak) {}
  explicit KvEdCancel(KvSmartPtr<KvErrorContext> context) : KvEdException(std::move(context)) {}
};

// runByName with ReportUnknown found no command of the name.
struct KvEdUnknownCommand {};

KV_RX_DECLARE_INTERFACE(KvEdUserIO, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdBaseUserIO, KvEdUserIO)
KV_RX_DECLARE_INTERFACE(KvEdInputTracker, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdIntegerTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvEdRealTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvEdStringTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvEdPointTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvEdPointDefTracker, KvEdPointTracker)
KV_RX_DECLARE_INTERFACE(KvEdColorTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvSSetTracker, KvEdInputTracker)
KV_RX_DECLARE_INTERFACE(KvEdLispEngineReactor, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdLispEngine, KvRxObject)
KV_RX_DECLARE_INTERFACE(KvEdLispModule, KvRxModule)

#endif  // KV_ED_COMMAND_STACK_H
