#include "KvEdCommandStack.h"

#include <utility>

#include "KvMutex.h"
#include "KvRxDictionary.h"

KV_RX_DEFINE_MEMBERS(KvEdCommandContext, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdCommand, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdCommandStackReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(GroupHolder, KvRxObject, nullptr)

void KvEdCommandStackReactor::onCommandRegistered(KvEdCommand*) {}
void KvEdCommandStackReactor::onCommandUnregistering(KvEdCommand*) {}
void KvEdCommandStackReactor::onCommandStarting(KvEdCommand*, KvEdCommandContext*) {}
void KvEdCommandStackReactor::onCommandFinished(KvEdCommand*, KvEdCommandContext*) {}
void KvEdCommandStackReactor::onCommandCancelled(KvEdCommand*, KvEdCommandContext*) {}
void KvEdCommandStackReactor::onCommandFailed(KvEdCommand*, KvEdCommandContext*) {}
KvSmartPtr<KvEdCommand> KvEdCommandStackReactor::resolveUnknownCommand(const KvString&,
                                                                       KvEdCommandContext*) {
  return KvSmartPtr<KvEdCommand>();
}

namespace {

using CommandPtr = KvSmartPtr<KvEdCommand>;
using ReactorPtr = KvSmartPtr<KvEdCommandStackReactor>;

class KvEdCommandImpl : public KvEdCommand {
 public:
  KvEdCommandImpl(const KvString& group, const KvString& global, const KvString& local,
                  uint32_t flags, KvEdCommandFunction function, KvRxModule* module)
      : group_(group),
        global_(global),
        local_(local),
        flags_(flags),
        function_(function),
        module_(module) {}

  KvString fetchGroupName() const override { return group_; }
  KvString fetchGlobalName() const override { return global_; }
  KvString fetchLocalName() const override { return local_; }
  void run(KvEdCommandContext* context) override {
    if (!function_) throw KvError(eNotApplicable);
    function_(context);
  }
  KvRxModule* owningModule() const override { return module_; }
  void setInactive(bool inactive) override {
    flags_ = inactive ? flags_ | Inactive : flags_ & ~uint32_t(Inactive);
  }
  uint32_t fetchFlags() const override { return flags_; }

 private:
  KvString group_;
  KvString global_;
  KvString local_;
  uint32_t flags_;
  KvEdCommandFunction function_;
  KvRxModule* module_;
};

// A group: its commands under both names, and its place in the stack's search list. The stack's
// group dictionary holds the only reference; the list links hold none.
class GroupHolderImpl : public GroupHolder {
 public:
  KvRxDictionaryPtr globals = kvrxCreateCaseInsensitiveLazyDictionary();
  KvRxDictionaryPtr locals = kvrxCreateCaseInsensitiveLazyDictionary();
  GroupHolderImpl* previous = nullptr;
  GroupHolderImpl* next = nullptr;
};
using GroupPtr = KvSmartPtr<GroupHolderImpl>;

// Every object of a group dictionary is made here, so the class check is all the cast needs.
GroupPtr asGroup(const KvRxObjectPtr& object) {
  KvSmartPtr<GroupHolder> group = GroupHolder::cast(object.get());
  return GroupPtr(static_cast<GroupHolderImpl*>(group.get()));
}

// The groups in search order, starting at the head.
class CmdGroupIterator : public KvRxIterator {
 public:
  explicit CmdGroupIterator(GroupHolderImpl* first) : current_(first) {}
  bool finished() const override { return !current_; }
  bool advance() override {
    if (current_) current_ = GroupPtr(current_->next);
    return !finished();
  }
  KvRxObjectPtr currentObject() const override {
    if (!current_) throw KvError_InvalidIndex();
    return current_->globals;
  }

 private:
  GroupPtr current_;
};

// Every command of every group: the groups in id order, each group's commands in id order.
// Groups without commands are passed over.
class CmdRxIterator : public KvRxIterator {
 public:
  explicit CmdRxIterator(KvRxDictionary& groups)
      : groups_(groups.createIterator(KvRxDictionary::kIdOrder)) {
    openNextGroup();
  }
  bool finished() const override { return !commands_ || commands_->finished(); }
  bool advance() override {
    if (finished()) return false;
    commands_->advance();
    if (commands_->finished()) openNextGroup();
    return !finished();
  }
  KvRxObjectPtr currentObject() const override {
    if (finished()) throw KvError_InvalidIndex();
    return commands_->currentObject();
  }

 private:
  void openNextGroup() {
    commands_ = nullptr;
    for (; !groups_->finished(); groups_->advance()) {
      KvRxDictionaryIteratorPtr commands =
          asGroup(groups_->currentObject())->globals->createIterator(KvRxDictionary::kIdOrder);
      if (!commands->finished()) {
        commands_ = std::move(commands);
        groups_->advance();
        return;
      }
    }
  }

  KvRxDictionaryIteratorPtr groups_;  // one group ahead of the commands
  KvRxDictionaryIteratorPtr commands_;
};

class KvEdCommandStackImpl : public KvEdCommandStack {
 public:
  void attachReactor(KvEdCommandStackReactor* reactor) override {
    if (!reactor) return;
    KvMutexGuard hold(lock_);
    if (indexOf(reactor) < 0) reactors_.pushBack(ReactorPtr(reactor));
  }

  void detachReactor(KvEdCommandStackReactor* reactor) override {
    KvMutexGuard hold(lock_);
    const int32_t at = indexOf(reactor);
    if (at >= 0) reactors_.removeAt(at);
  }

  KvEdCommandStackReactorArray reactorList() const override {
    KvMutexGuard hold(lock_);
    return reactors_;
  }

  KvEdCommand* registerFunction(const KvString& groupName, const KvString& globalName,
                                const KvString& localName, uint32_t flags,
                                KvEdCommandFunction function, KvRxModule* module) override {
    CommandPtr command = KvRxObjectImpl<KvEdCommandImpl>::createObject(
        groupName, globalName, localName, flags, function,
        module ? module : kvrxModuleBeingLoaded());
    registerCommand(command.get());
    // The group's dictionaries hold it now.
    return command.get();
  }

  void registerCommand(KvEdCommand* command) override {
    if (!command) throw KvError(eInvalidInput);
    KvMutexGuard hold(lock_);
    const KvString groupName = command->fetchGroupName();
    GroupPtr group;
    if (KvRxObjectPtr entry = groups_->lookup(groupName)) {
      group = asGroup(entry);
    } else {
      group = GroupPtr(new KvRxObjectImpl<GroupHolderImpl>(), kvAdopt);
      groups_->store(groupName, group.get());
      linkAtHead(group.get());
    }
    const KvString globalName = command->fetchGlobalName();
    if (KvRxObjectPtr replaced = group->globals->store(globalName, command)) {
      group->globals->store(globalName, replaced.get());
      throw KvError(eDuplicateKey);
    }
    const KvString localName = command->fetchLocalName();
    if (KvRxObjectPtr replaced = group->locals->store(localName, command)) {
      group->locals->store(localName, replaced.get());
      group->globals->removeByKey(globalName);
      throw KvError(eDuplicateKey);
    }
    notify([&](KvEdCommandStackReactor& r) { r.onCommandRegistered(command); });
  }

  KvSmartPtr<KvRxIterator> groupCommandIterator(const KvString& groupName) override {
    KvMutexGuard hold(lock_);
    KvRxObjectPtr entry = groups_->lookup(groupName);
    if (!entry) throw KvError_InvalidKey();
    return asGroup(entry)->globals->createIterator(KvRxDictionary::kIdOrder);
  }

  KvSmartPtr<KvRxIterator> commandIterator() override {
    KvMutexGuard hold(lock_);
    return KvRxObjectImpl<CmdRxIterator>::createObject(*groups_);
  }

  KvSmartPtr<KvRxIterator> groupIterator() override {
    KvMutexGuard hold(lock_);
    return KvRxObjectImpl<CmdGroupIterator>::createObject(head_);
  }

  CommandPtr findCommand(const KvString& name, uint32_t options,
                         const KvString& groupName) override {
    KvMutexGuard hold(lock_);
    if (!groupName.isEmpty()) {
      KvRxObjectPtr entry = groups_->lookup(groupName);
      return entry ? searchGroup(*asGroup(entry), name, options) : CommandPtr();
    }
    CommandPtr fallback;
    for (GroupHolderImpl* g = head_; g; g = g->next) {
      CommandPtr found = searchGroup(*g, name, options);
      if (!found) continue;
      if (!(found->fetchFlags() & KvEdCommand::Fallback)) return found;
      if (!fallback) fallback = std::move(found);
    }
    return fallback;
  }

  void runByName(const KvString& name, KvEdCommandContext* context, uint32_t options,
                 const KvString& groupName) override {
    CommandPtr command = findCommand(name, options, groupName);
    for (int32_t i = 0; !command; ++i) {
      ReactorPtr reactor;
      {
        KvMutexGuard hold(lock_);
        if (i >= reactors_.length()) break;
        reactor = reactors_[i];
        command = reactor->resolveUnknownCommand(name, context);
      }
    }
    if (!command) {
      if (options & ReportUnknown) throw KvEdUnknownCommand();
      return;
    }
    runCommand(command.get(), context);
  }

  void runCommand(KvEdCommand* command, KvEdCommandContext* context) override {
    // The caller's pointer may be the stack's only holder of the command; a command that
    // unregisters itself must outlive its own run.
    const CommandPtr keep(command);
    notify([&](KvEdCommandStackReactor& r) { r.onCommandStarting(command, context); });
    try {
      command->run(context);
      notify([&](KvEdCommandStackReactor& r) { r.onCommandFinished(command, context); });
    } catch (const KvEdCancel& cancel) {
      const KvEdCancel copy(cancel);
      reportEnd(copy, [&](KvEdCommandStackReactor& r) { r.onCommandCancelled(command, context); });
      throw copy;
    } catch (const KvError& error) {
      failWith(KvError(error.context()), command, context);
    } catch (const KvChar* text) {
      failWith(KvError(KvString(text)), command, context);
    } catch (const char* text) {
      failWith(KvError(KvString(text, kvCodePageSystem)), command, context);
    } catch (...) {
      try {
        notify([&](KvEdCommandStackReactor& r) { r.onCommandFailed(command, context); });
      } catch (const KvError&) {
        // The command's own exception is what the caller must see.
      }
      throw;
    }
  }

  void unregisterCommand(KvEdCommand* command) override {
    if (!command) throw KvError(eInvalidInput);
    unregisterByName(command->fetchGroupName(), command->fetchGlobalName());
  }

  void unregisterByName(const KvString& groupName, const KvString& globalName) override {
    KvMutexGuard hold(lock_);
    const uint32_t groupId = groups_->idOfKey(groupName);
    if (groupId == KvRxDictionary::kNoId) throw KvError(eInvalidInput);
    GroupPtr group = asGroup(groups_->lookupById(groupId));
    const uint32_t globalId = group->globals->idOfKey(globalName);
    if (globalId == KvRxDictionary::kNoId) throw KvError(eInvalidInput);
    CommandPtr command = KvEdCommand::cast(group->globals->lookupById(globalId).get());
    const uint32_t localId = group->locals->idOfKey(command->fetchLocalName());
    if (localId == KvRxDictionary::kNoId) throw KvError(eInvalidInput);
    notify([&](KvEdCommandStackReactor& r) { r.onCommandUnregistering(command.get()); });
    group->globals->removeById(globalId);
    group->locals->removeById(localId);
    // A reactor may have dropped the group meanwhile; only a group still listed is removed.
    if (group->globals->entryCount() == 0 && groups_->lookupById(groupId).get() == group.get())
      removeGroupAt(groupId);
  }

  void dropGroup(const KvString& groupName) override {
    KvMutexGuard hold(lock_);
    removeGroupAt(groups_->idOfKey(groupName));
  }

  KvResult moveGroupToFront(const KvString& groupName) override {
    KvMutexGuard hold(lock_);
    KvRxObjectPtr entry = groups_->lookup(groupName);
    if (!entry) return eKeyNotFound;
    GroupHolderImpl* group = asGroup(entry).get();
    if (group != head_) {
      unlink(group);
      linkAtHead(group);
    }
    return eOk;
  }

 private:
  int32_t indexOf(const KvEdCommandStackReactor* reactor) const {
    for (int32_t i = 0; i < reactors_.length(); ++i) {
      if (reactors_[i].get() == reactor) return i;
    }
    return -1;
  }

  // One notification pass over the reactors attached when it starts; a reactor that an earlier
  // one detaches is skipped, one attached meanwhile waits for the next pass.
  template <class Send>
  void notify(Send&& send) {
    KvMutexGuard hold(lock_);
    const KvEdCommandStackReactorArray snapshot = reactors_;
    for (const ReactorPtr& reactor : snapshot) {
      if (indexOf(reactor.get()) >= 0) send(*reactor);
    }
  }

  // Tells the reactors how the command ended. A KvError they raise replaces the command's error,
  // which is kept as its previous error (unless that would close a loop, which the error refuses).
  template <class Send>
  void reportEnd(const KvError& handled, Send&& send) {
    try {
      notify(send);
    } catch (KvError& raised) {
      raised.setPrevious(handled);
      throw;
    }
  }

  [[noreturn]] void failWith(const KvError& error, KvEdCommand* command,
                             KvEdCommandContext* context) {
    reportEnd(error, [&](KvEdCommandStackReactor& r) { r.onCommandFailed(command, context); });
    throw error;
  }

  CommandPtr searchGroup(GroupHolderImpl& group, const KvString& name, uint32_t options) const {
    KvRxObjectPtr entry;
    if (options & MatchLocal) entry = group.locals->lookup(name);
    if (!entry && (options & MatchGlobal)) entry = group.globals->lookup(name);
    CommandPtr command = KvEdCommand::cast(entry.get());
    if (command && (options & SkipInactive) && (command->fetchFlags() & KvEdCommand::Inactive))
      return CommandPtr();
    return command;
  }

  void removeGroupAt(uint32_t id) {
    if (id == KvRxDictionary::kNoId) return;
    KvMutexGuard hold(lock_);
    GroupPtr group = asGroup(groups_->lookupById(id));
    if (!group) return;
    if (!reactors_.isEmpty() && group->globals->entryCount() > 0) {
      // Walked live rather than over a copy: the iterator steps over entries a reactor removes
      // meanwhile, so a command the reactor unregisters here is not announced a second time.
      for (KvRxDictionaryIteratorPtr it = group->globals->createIterator(KvRxDictionary::kIdOrder);
           !it->finished(); it->advance()) {
        CommandPtr command = KvEdCommand::cast(it->currentObject().get());
        notify([&](KvEdCommandStackReactor& r) { r.onCommandUnregistering(command.get()); });
      }
    }
    // A reactor may have removed it already.
    if (groups_->lookupById(id).get() != group.get()) return;
    groups_->removeById(id);
    unlink(group.get());
  }

  void linkAtHead(GroupHolderImpl* group) {
    group->previous = nullptr;
    group->next = head_;
    if (head_) head_->previous = group;
    head_ = group;
  }

  // The group's own links are cleared too, so an iterator standing on a removed group ends
  // rather than following a link into groups that may be gone.
  void unlink(GroupHolderImpl* group) {
    if (group->next) group->next->previous = group->previous;
    if (group->previous)
      group->previous->next = group->next;
    else
      head_ = group->next;
    group->previous = group->next = nullptr;
  }

  mutable KvMutex lock_;
  // Group names compare exactly; the dictionary holds the only reference to each group.
  KvRxDictionaryPtr groups_ = KvRxDictionary::createInstance();
  KvEdCommandStackReactorArray reactors_;
  GroupHolderImpl* head_ = nullptr;
};

KvRxObjectPtr constructStack() { return KvRxObjectImpl<KvEdCommandStackImpl>::createObject(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvEdCommandStack, KvRxObject, constructStack)
KV_RX_DEFINE_MEMBERS(KvEdUserIO, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdBaseUserIO, KvEdUserIO, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdInputTracker, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdIntegerTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdRealTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdStringTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdPointTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdPointDefTracker, KvEdPointTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdColorTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvSSetTracker, KvEdInputTracker, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdLispEngineReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdLispEngine, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvEdLispModule, KvRxModule, nullptr)
