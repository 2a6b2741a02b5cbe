#include "KvEdCommandStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvedcommandstacktest {

namespace {

// A context that carries what the command does, so one plain command function serves all tests.
class ScriptContext : public KvStaticRxObject<KvEdCommandContext> {
 public:
  std::function<void()> body;
};

void runScript(KvEdCommandContext* context) {
  if (auto* script = static_cast<ScriptContext*>(context); script && script->body) script->body();
}

using Log = std::vector<std::string>;

std::string ansi(const KvString& s) { return s.toAnsi(); }

std::string nameOf(const KvEdCommand* command) {
  return ansi(command->fetchGroupName()) + "/" + ansi(command->fetchGlobalName());
}

// Writes every notification it receives into a shared log, tagged with its own name.
class RecordingReactor : public KvEdCommandStackReactor {
 public:
  RecordingReactor(std::string tag, Log& log) : tag_(std::move(tag)), log_(log) {}
  void onCommandRegistered(KvEdCommand* c) override { add("registered", c); }
  void onCommandUnregistering(KvEdCommand* c) override { add("unregistering", c); }
  void onCommandStarting(KvEdCommand* c, KvEdCommandContext*) override { add("starting", c); }
  void onCommandFinished(KvEdCommand* c, KvEdCommandContext*) override { add("finished", c); }
  void onCommandCancelled(KvEdCommand* c, KvEdCommandContext*) override {
    add("cancelled", c);
    if (onEnd) onEnd();
  }
  void onCommandFailed(KvEdCommand* c, KvEdCommandContext*) override {
    add("failed", c);
    if (onEnd) onEnd();
  }
  KvSmartPtr<KvEdCommand> resolveUnknownCommand(const KvString& name,
                                                KvEdCommandContext*) override {
    log_.push_back(tag_ + " resolve " + ansi(name));
    return resolution;
  }

  std::function<void()> onEnd;  // run after a cancelled or failed notification is logged
  std::function<void()> onRegistered;
  KvSmartPtr<KvEdCommand> resolution;

 private:
  void add(const char* what, const KvEdCommand* c) {
    log_.push_back(tag_ + " " + what + " " + nameOf(c));
    if (std::string(what) == "registered" && onRegistered) onRegistered();
  }
  std::string tag_;
  Log& log_;
};

KvSmartPtr<RecordingReactor> newReactor(const char* tag, Log& log) {
  return KvRxObjectImpl<RecordingReactor>::createObject(tag, log);
}

KvString w(const char* text) { return KvString(std::u16string(text, text + strlen(text))); }

class CommandStack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    stack = KvEdCommandStack::cast(KvEdCommandStack::staticClass()->newInstance().get());
    ASSERT_TRUE(stack);
  }
  void TearDown() override {
    stack = nullptr;
    kvrxStopRuntime();
  }

  KvEdCommand* add(const char* group, const char* global, const char* local, uint32_t flags = 0) {
    return stack->registerFunction(w(group), w(global), w(local), flags, runScript);
  }
  // The global names of a group's commands, in registration order.
  std::vector<std::string> commandsOf(const char* group) {
    std::vector<std::string> names;
    for (KvSmartPtr<KvRxIterator> it = stack->groupCommandIterator(w(group)); !it->finished();
         it->advance())
      names.push_back(ansi(KvEdCommand::cast(it->currentObject().get())->fetchGlobalName()));
    return names;
  }
  // The group names in search order.
  std::vector<std::string> searchOrder() {
    std::vector<std::string> names;
    for (KvSmartPtr<KvRxIterator> it = stack->groupIterator(); !it->finished(); it->advance()) {
      KvRxDictionaryPtr commands = KvRxDictionary::cast(it->currentObject().get());
      KvRxDictionaryIteratorPtr first = commands->createIterator(KvRxDictionary::kIdOrder);
      names.push_back(ansi(KvEdCommand::cast(first->currentObject().get())->fetchGroupName()));
    }
    return names;
  }

  KvFakeSystemServices services_;
  KvSmartPtr<KvEdCommandStack> stack;
};

TEST_F(CommandStack, CommandNamesAreUniqueWithinAGroupIgnoringCaseGroupNamesExactly) {
  const struct {
    const char *group, *global, *local;
    KvResult expected;
  } cases[] = {
      {"g", "line", "line", eDuplicateKey},  // same global name in another case
      {"g", "CIRCLE", "_L", eDuplicateKey},  // the local name clashes
      {"G", "line", "line", eOk},            // a group name differing in case is another group
      {"h", "LINE", "_LINE", eOk},           // the same names in another group
      {"g", "CIRCLE", "_CIRCLE", eOk},
  };
  for (const auto& c : cases) {
    stack = KvEdCommandStack::cast(KvEdCommandStack::staticClass()->newInstance().get());
    KvEdCommand* line = add("g", "LINE", "_l");
    EXPECT_EQ(errorRaisedBy([&] { add(c.group, c.global, c.local); }), c.expected)
        << c.group << " " << c.global << " " << c.local;
    // The first command is untouched either way.
    EXPECT_EQ(stack->findCommand(w("line"), KvEdCommandStack::MatchGlobal, w("g")).get(), line);
    EXPECT_EQ(stack->findCommand(w("_L"), KvEdCommandStack::MatchLocal, w("g")).get(), line);
    if (c.expected != eOk) {
      // A refused command leaves no trace under either name.
      EXPECT_EQ(commandsOf("g"), std::vector<std::string>{"LINE"}) << c.global;
      for (const auto& [name, options] : {std::pair{c.global, KvEdCommandStack::MatchGlobal},
                                          std::pair{c.local, KvEdCommandStack::MatchLocal}}) {
        KvSmartPtr<KvEdCommand> found = stack->findCommand(w(name), options, w("g"));
        EXPECT_TRUE(!found || found.get() == line) << name;
      }
    } else {
      KvSmartPtr<KvEdCommand> added =
          stack->findCommand(w(c.global), KvEdCommandStack::MatchGlobal, w(c.group));
      ASSERT_TRUE(added);
      EXPECT_EQ(ansi(added->fetchGroupName()), c.group);
      EXPECT_EQ(ansi(added->fetchLocalName()), c.local);
    }
  }
}

TEST_F(CommandStack, TheHeadOfTheSearchListWinsAndMoveGroupToFrontChangesIt) {
  KvEdCommand* inA = add("A", "ZOOM", "ZOOM");
  KvEdCommand* inB = add("B", "ZOOM", "ZOOM");
  add("C", "PAN", "PAN");
  EXPECT_EQ(searchOrder(), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(stack->findCommand(w("zoom"), KvEdCommandStack::MatchGlobal).get(), inB);

  EXPECT_EQ(stack->moveGroupToFront(w("A")), eOk);
  EXPECT_EQ(searchOrder(), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(stack->findCommand(w("zoom"), KvEdCommandStack::MatchGlobal).get(), inA);

  EXPECT_EQ(stack->moveGroupToFront(w("A")), eOk);  // the head already
  EXPECT_EQ(stack->moveGroupToFront(w("B")), eOk);  // the tail
  EXPECT_EQ(searchOrder(), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(stack->moveGroupToFront(w("a")), eKeyNotFound);
  EXPECT_EQ(stack->moveGroupToFront(w("missing")), eKeyNotFound);
}

TEST_F(CommandStack, AFallbackCommandWinsOnlyWhenNoGroupHasAPlainOne) {
  const uint32_t F = KvEdCommand::Fallback;
  const struct {
    uint32_t flagsInOrder[3];  // groups registered X, Y, Z: Z is the head of the search list
    const char* winner;
  } cases[] = {
      {{0, 0, F}, "Y"},  // the head's fallback yields to the next plain command
      {{0, F, F}, "X"},
      {{F, F, F}, "Z"},  // all fallbacks: the first met
      {{0, 0, 0}, "Z"},
  };
  for (const auto& c : cases) {
    stack = KvEdCommandStack::cast(KvEdCommandStack::staticClass()->newInstance().get());
    const char* groups[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i)
      add(groups[i], "HATCH", "HATCH", c.flagsInOrder[i]);
    KvSmartPtr<KvEdCommand> found = stack->findCommand(w("hatch"), KvEdCommandStack::MatchGlobal);
    ASSERT_TRUE(found);
    EXPECT_EQ(ansi(found->fetchGroupName()), c.winner);
  }
}

TEST_F(CommandStack, LookupOptionsSelectTheNamesAndSkipInactiveCommands) {
  KvEdCommand* copy = add("g", "COPY", "KOPIEREN");
  using S = KvEdCommandStack;
  const struct {
    const char* name;
    uint32_t options;
    bool inactive;
    bool found;
  } cases[] = {
      {"COPY", 0, false, false},
      {"KOPIEREN", 0, false, false},
      {"copy", S::MatchGlobal, false, true},
      {"kopieren", S::MatchGlobal, false, false},
      {"kopieren", S::MatchLocal, false, true},
      {"COPY", S::MatchLocal, false, false},
      {"COPY", S::MatchLocal | S::MatchGlobal, false, true},
      {"COPY", S::MatchGlobal, true, true},
      {"COPY", S::MatchGlobal | S::SkipInactive, true, false},
      {"COPY", S::MatchGlobal | S::SkipInactive, false, true},
  };
  for (const auto& c : cases) {
    copy->setInactive(c.inactive);
    EXPECT_EQ((copy->fetchFlags() & KvEdCommand::Inactive) != 0, c.inactive);
    for (const char* group : {"", "g"}) {
      EXPECT_EQ(stack->findCommand(w(c.name), c.options, w(group)).get(), c.found ? copy : nullptr)
          << c.name << " options " << c.options << " group '" << group << "'";
    }
  }
  EXPECT_FALSE(stack->findCommand(w("COPY"), S::MatchGlobal, w("G")));
}

TEST_F(CommandStack, HowACommandEndsDecidesTheNotificationsAndWhatTheCallerCatches) {
  Log log;
  stack->attachReactor(newReactor("r", log).get());
  KvEdCommand* cmd = add("g", "RUN", "RUN");
  ScriptContext context;
  enum Caught { kNothing, kCancel, kPlainError, kDerivedError, kInt };
  const struct {
    const char* what;
    std::function<void()> body;
    const char* end;  // the notification after "starting"
    Caught caught;
    KvResult code;
    const char* description;
  } cases[] = {
      {"returns", [] {}, "finished", kNothing, eOk, ""},
      {"cancel", [] { throw KvEdCancel(); }, "cancelled", kCancel, eUserBreak, nullptr},
      {"derived error", [] { throw KvError_InvalidKey(); }, "failed", kPlainError, eInvalidKey,
       nullptr},
      {"wide text", [] { throw u"disk on fire"; }, "failed", kPlainError, eExtendedError,
       "disk on fire"},
      {"narrow text", [] { throw "out of ink"; }, "failed", kPlainError, eExtendedError,
       "out of ink"},
      {"other", [] { throw 7; }, "failed", kInt, eOk, nullptr},
  };
  for (const auto& c : cases) {
    log.clear();
    context.body = c.body;
    Caught caught = kNothing;
    KvResult code = eOk;
    std::string description;
    try {
      stack->runCommand(cmd, &context);
    } catch (const KvEdCancel& e) {
      caught = kCancel;
      code = e.resultCode();
    } catch (const KvError_InvalidKey&) {
      caught = kDerivedError;
    } catch (const KvError& e) {
      caught = kPlainError;
      code = e.resultCode();
      description = ansi(e.description());
    } catch (int) {
      caught = kInt;
    }
    EXPECT_EQ(log, (Log{"r starting g/RUN", std::string("r ") + c.end + " g/RUN"})) << c.what;
    EXPECT_EQ(caught, c.caught) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    if (c.description) {
      EXPECT_EQ(description, c.description) << c.what;
    }
  }
}

TEST_F(CommandStack, AReactorErrorOnFailureIsThrownWithTheCommandsErrorBehindIt) {
  Log log;
  KvSmartPtr<RecordingReactor> reactor = newReactor("r", log);
  stack->attachReactor(reactor.get());
  KvEdCommand* cmd = add("g", "RUN", "RUN");
  ScriptContext context;
  for (const bool cancel : {false, true}) {
    context.body = [cancel] {
      if (cancel) throw KvEdCancel();
      throw KvError(eFileNotFound);
    };
    reactor->onEnd = [] { throw KvError(eOutOfMemory); };
    try {
      stack->runCommand(cmd, &context);
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eOutOfMemory);
      ASSERT_TRUE(e.context()->previous());
      EXPECT_EQ(e.context()->previous()->resultCode(), cancel ? eUserBreak : eFileNotFound);
    }
  }
  // Rethrowing the very error it was told about must not chain an error behind itself.
  context.body = [] { throw KvError(eFileNotFound); };
  reactor->onEnd = [] { throw; };
  try {
    stack->runCommand(cmd, &context);
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eFileNotFound);
    EXPECT_FALSE(e.context()->previous());
  }
  // Behind an exception of a foreign kind the reactor's KvError is dropped.
  context.body = [] { throw 7; };
  reactor->onEnd = [] { throw KvError(eOutOfMemory); };
  EXPECT_THROW(stack->runCommand(cmd, &context), int);
}

TEST_F(CommandStack, AReactorDetachedDuringAPassMissesTheRestOfIt) {
  Log log;
  KvSmartPtr<RecordingReactor> first = newReactor("first", log);
  KvSmartPtr<RecordingReactor> second = newReactor("second", log);
  KvSmartPtr<RecordingReactor> late = newReactor("late", log);
  stack->attachReactor(first.get());
  stack->attachReactor(second.get());
  stack->attachReactor(first.get());  // once only
  first->onRegistered = [&] {
    stack->detachReactor(second.get());
    stack->attachReactor(late.get());
  };
  add("g", "A", "A");
  EXPECT_EQ(log, Log{"first registered g/A"});
  first->onRegistered = nullptr;
  add("g", "B", "B");
  EXPECT_EQ(log, (Log{"first registered g/A", "first registered g/B", "late registered g/B"}));
  KvEdCommandStackReactorArray list = stack->reactorList();
  ASSERT_EQ(list.length(), 2);
  EXPECT_EQ(list[0].get(), first.get());
  EXPECT_EQ(list[1].get(), late.get());
  stack->detachReactor(second.get());  // unknown now: ignored
  EXPECT_EQ(stack->reactorList().length(), 2);
}

TEST_F(CommandStack, RemovingTheLastCommandRemovesItsGroup) {
  Log log;
  stack->attachReactor(newReactor("r", log).get());
  add("g", "MOVE", "_MOVE");
  add("g", "ROTATE", "_ROTATE");
  add("h", "SCALE", "_SCALE");
  log.clear();

  EXPECT_EQ(errorRaisedBy([&] { stack->unregisterByName(w("G"), w("MOVE")); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { stack->unregisterByName(w("g"), w("_MOVE")); }), eInvalidInput);
  EXPECT_TRUE(log.empty());

  stack->unregisterByName(w("g"), w("move"));
  EXPECT_EQ(commandsOf("g"), std::vector<std::string>{"ROTATE"});
  EXPECT_FALSE(stack->findCommand(w("_MOVE"), KvEdCommandStack::MatchLocal));
  stack->unregisterCommand(stack->findCommand(w("ROTATE"), KvEdCommandStack::MatchGlobal).get());
  EXPECT_EQ(log, (Log{"r unregistering g/MOVE", "r unregistering g/ROTATE"}));
  EXPECT_EQ(searchOrder(), std::vector<std::string>{"h"});
  EXPECT_EQ(stack->moveGroupToFront(w("g")), eKeyNotFound);
  EXPECT_EQ(errorRaisedBy([&] { stack->groupCommandIterator(w("g")); }), eInvalidKey);

  // A command may come back into a group that went.
  add("g", "MOVE", "_MOVE");
  EXPECT_EQ(searchOrder(), (std::vector<std::string>{"g", "h"}));
}

TEST_F(CommandStack, DropGroupAnnouncesEveryCommandAndUnlinksTheGroup) {
  Log log;
  add("a", "ONE", "ONE");
  add("b", "TWO", "TWO");
  add("b", "THREE", "THREE");
  add("c", "FOUR", "FOUR");
  stack->attachReactor(newReactor("r", log).get());
  stack->dropGroup(w("B"));  // exact names only
  EXPECT_TRUE(log.empty());
  stack->dropGroup(w("b"));
  EXPECT_EQ(log, (Log{"r unregistering b/TWO", "r unregistering b/THREE"}));
  EXPECT_EQ(searchOrder(), (std::vector<std::string>{"c", "a"}));
  stack->dropGroup(w("c"));  // the head
  stack->dropGroup(w("a"));  // the last
  EXPECT_TRUE(searchOrder().empty());
  EXPECT_TRUE(stack->commandIterator()->finished());
}

TEST_F(CommandStack, IteratorsWalkEveryCommandAndStopAtARemovedGroup) {
  add("a", "ONE", "ONE");
  add("b", "TWO", "TWO");
  add("b", "THREE", "THREE");
  add("c", "FOUR", "FOUR");
  std::vector<std::string> all;
  for (KvSmartPtr<KvRxIterator> it = stack->commandIterator(); !it->finished(); it->advance())
    all.push_back(nameOf(KvEdCommand::cast(it->currentObject().get()).get()));
  EXPECT_EQ(all, (std::vector<std::string>{"a/ONE", "b/TWO", "b/THREE", "c/FOUR"}));

  KvSmartPtr<KvRxIterator> groups = stack->groupIterator();  // stands on c
  stack->dropGroup(w("c"));
  EXPECT_FALSE(groups->advance());
  EXPECT_TRUE(groups->finished());
  EXPECT_EQ(errorRaisedBy([&] { groups->currentObject(); }), eInvalidIndex);
}

TEST_F(CommandStack, RunByNameAsksTheReactorsForUnknownNames) {
  Log log;
  KvSmartPtr<RecordingReactor> declines = newReactor("declines", log);
  KvSmartPtr<RecordingReactor> offers = newReactor("offers", log);
  stack->attachReactor(declines.get());
  ScriptContext context;
  int runs = 0;
  context.body = [&] { ++runs; };

  EXPECT_THROW(stack->runByName(w("NOPE"), &context,
                                KvEdCommandStack::MatchGlobal | KvEdCommandStack::ReportUnknown),
               KvEdUnknownCommand);
  stack->runByName(w("NOPE"), &context, KvEdCommandStack::MatchGlobal);  // quietly nothing
  EXPECT_EQ(log, (Log{"declines resolve NOPE", "declines resolve NOPE"}));

  KvEdCommand* known = add("g", "KNOWN", "KNOWN");
  offers->resolution = known;
  stack->attachReactor(offers.get());
  log.clear();
  stack->runByName(w("NOPE"), &context, KvEdCommandStack::MatchGlobal);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(log, (Log{"declines resolve NOPE", "offers resolve NOPE", "declines starting g/KNOWN",
                      "offers starting g/KNOWN", "declines finished g/KNOWN",
                      "offers finished g/KNOWN"}));
  log.clear();
  stack->runByName(w("known"), &context, KvEdCommandStack::MatchGlobal, w("g"));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(log.front(), "declines starting g/KNOWN");
}

TEST_F(CommandStack, ACommandMayUnregisterItselfWhileItRuns) {
  Log log;
  stack->attachReactor(newReactor("r", log).get());
  ScriptContext context;
  KvEdCommand* self = add("g", "ONCE", "ONCE");
  context.body = [&] { stack->unregisterByName(w("g"), w("ONCE")); };
  // The stack held the only reference; the finished notification still names the command.
  stack->runCommand(self, &context);
  EXPECT_EQ(log, (Log{"r registered g/ONCE", "r starting g/ONCE", "r unregistering g/ONCE",
                      "r finished g/ONCE"}));
  EXPECT_FALSE(stack->findCommand(w("ONCE"), KvEdCommandStack::MatchGlobal));
  EXPECT_TRUE(searchOrder().empty());
}

TEST_F(CommandStack, ACommandWithoutFunctionIsNotApplicable) {
  KvEdCommand* empty = stack->registerFunction(w("g"), w("NIL"), w("NIL"), 0x1234, nullptr);
  EXPECT_EQ(empty->fetchFlags(), 0x1234u);
  EXPECT_EQ(empty->owningModule(), nullptr);
  EXPECT_EQ(errorRaisedBy([&] { empty->run(nullptr); }), eNotApplicable);
}

TEST_F(CommandStack, TheRuntimeKeepsOneStackInItsRoot) {
  KvRxObjectPtr entry = kvrxRootDictionary()->lookup(w("KVRX_REGISTERED_COMMANDS"));
  EXPECT_TRUE(KvEdCommandStack::query(entry.get()));
}

}  // namespace

}  // namespace kvedcommandstacktest
