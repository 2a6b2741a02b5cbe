#include "KvDbAuditController.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAuditTestDrawing.h"
#include "KvDbEntitiesModule.h"
#include "KvRxDynamicLinker.h"

namespace kvdbauditcontrollertest {

namespace {

// An object with the values the audit filer checks, the objects it owns and, optionally, the
// block it inserts. Its class name begins with "AcDb", so its reals are checked.
class Probe : public KvDbObject, public KvDbAuditedBlockReference {
 public:
  Probe() : KvDbObject(new KvDbObjectImpl()) {}
  static KvSmartPtr<Probe> create() { return KvSmartPtr<Probe>(new Probe(), kvAdopt); }
  KvRxClass* dynamicClass() const override { return ownClass ? ownClass : probeClass; }

  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writePoint3d(point);
    filer.writeScale3d(scale);
    filer.writeDouble(real);
    filer.writeInt32(int32_t(owned.size()));
    for (const KvDbObjectId& id : owned)
      filer.writeHardOwnerRef(id);
    filer.writeHardPointerRef(inserts);
  }
  void readDwgFields(KvDbDwgFiler& filer) override {
    KvDbObject::readDwgFields(filer);
    point = filer.readPoint3d();
    scale = filer.readScale3d();
    real = filer.readDouble();
    owned.resize(size_t(filer.readInt32()));
    for (KvDbObjectId& id : owned)
      filer.readHardOwnerRef(id);
    filer.readHardPointerRef(inserts);
  }
  KvDbObjectId auditedBlockId() const override { return inserts; }
  KvResult openHook(KvDb::OpenMode mode) override {
    ++(mode == KvDb::openForWriting ? writeOpens : readOpens);
    return KvDbObject::openHook(mode);
  }

  static inline int readOpens = 0;
  static inline int writeOpens = 0;
  KvGePoint3d point{1, 2, 3};
  KvGeScale3d scale{2, 2, 2};
  double real = 4;
  std::vector<KvDbObjectId> owned;
  KvDbObjectId inserts;
  // A class of the test's own instead of the probe class.
  KvRxClass* ownClass = nullptr;
  static inline KvRxClass* probeClass = nullptr;
};

// Inserting objects of other layouts: the reference side before the object, and no side.
class SideFirst : public KvDbAuditedBlockReference, public KvDbObject {
 public:
  SideFirst() : KvDbObject(new KvDbObjectImpl()) {}
  KvRxClass* dynamicClass() const override { return Probe::probeClass; }
  KvDbObjectId auditedBlockId() const override { return inserts; }
  KvDbObjectId inserts;
};

class Plain : public KvDbObject {
 public:
  Plain() : KvDbObject(new KvDbObjectImpl()) {}
  KvRxClass* dynamicClass() const override { return Probe::probeClass; }
};

class AuditPass : public KvDbAuditTestDrawing {
 protected:
  void SetUp() override {
    KvDbAuditTestDrawing::SetUp();
    KvRxClassDescription d;
    d.name = KvString(u"AcDbAuditProbe");
    d.parent = KvDbObject::staticClass();
    Probe::probeClass = kvrxRegisterClass(d);
    // The probes hang under the block table's slot, one of the roots of the walk: the stand-in
    // block table is the one table the standard records do not check the class of.
    root = add(KvDbObjectId());
    ids().blockTable = root;
  }
  void TearDown() override {
    // The probes go with the database, before their class.
    dbImpl->xDataApplications_ = nullptr;
    dbImpl = nullptr;
    database = nullptr;
    kvrxUnregisterClass(Probe::probeClass);
    Probe::probeClass = nullptr;
    for (KvRxClass* c : extraClasses)
      kvrxUnregisterClass(c);
    KvDbAuditTestDrawing::TearDown();
  }
  // A new probe owned by owner (and listed by it, unless it is null).
  KvDbObjectId add(KvDbObjectId owner) {
    const KvDbObjectId id = database->addObject(Probe::create().get(), owner);
    if (!owner.isNull()) open(owner)->owned.push_back(id);
    return id;
  }
  static KvSmartPtr<Probe> open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForWriting) {
    KvDbObjectPtr o = id.openOrThrow(mode, true);
    return KvSmartPtr<Probe>(static_cast<Probe*>(o.get()));
  }
  static std::string describe(KvDbObjectId id) {
    return std::string(kvdbObjectDescription(open(id, KvDb::openForReading).get()).toAnsi());
  }
  // The lines of one pass that are not about the header.
  struct Pass {
    std::vector<std::string> lines;
    int32_t errors;
    int32_t fixes;
  };
  Pass run(bool fixing) {
    KvDbRecordingAudit info;
    info.setFixErrors(fixing);
    kvdbAuditDatabase(database.get(), info);
    Pass pass{{}, info.numErrors(), info.numFixes()};
    for (const std::string& line : info.errors)
      if (line.rfind("Database header|", 0) != 0) pass.lines.push_back(line);
    return pass;
  }
  // Errors and fixes of the same drawing before the case's faults are made.
  Pass baseline() {
    run(true);
    return run(true);
  }

  // Classes a case registers; they go after the database and its objects.
  KvRxClass* addClass(const std::string& name) {
    KvRxClassDescription d;
    d.name = KvString(name.c_str());
    d.parent = KvDbObject::staticClass();
    extraClasses.push_back(kvrxRegisterClass(d));
    return extraClasses.back();
  }

  KvDbObjectId root;
  std::vector<KvRxClass*> extraClasses;
};

TEST_F(AuditPass, WalksEveryOwnedObjectOnce) {
  KvDbRecordingAudit before;
  kvdbAuditDatabase(database.get(), before);
  const KvDbObjectId a = add(root);
  const KvDbObjectId b = add(a);
  add(b);
  KvDbRecordingAudit info;
  kvdbAuditDatabase(database.get(), info);
  EXPECT_EQ(info.numAudited(), before.numAudited() + 3);
  EXPECT_TRUE(run(false).lines.empty());
}

TEST_F(AuditPass, AnOwnedObjectWhoseOwnerIsRightIsOpenedOnlyForItsOwnAudit) {
  const KvDbObjectId a = add(root);
  const KvDbObjectId b = add(a);
  add(b);
  add(a);
  // Root and the four below it: each opened once, for write when fixing and for read otherwise.
  for (const bool fixing : {true, false}) {
    SCOPED_TRACE(fixing);
    Probe::readOpens = Probe::writeOpens = 0;
    EXPECT_TRUE(run(fixing).lines.empty());
    EXPECT_EQ(Probe::writeOpens, fixing ? 5 : 0);
    EXPECT_EQ(Probe::readOpens, fixing ? 0 : 5);
  }
}

TEST_F(AuditPass, HugeRealsAreReportedAndSetToZero) {
  const KvDbObjectId a = add(root);
  const Pass before = baseline();
  {
    KvSmartPtr<Probe> p = open(a);
    p->point = KvGePoint3d(1e101, 2, 3);
    p->scale = KvGeScale3d(0, 1, 1);
    p->real = -1e100;
  }
  const std::string lines[] = {describe(a) + "|X coordinate - 1e+101|Invalid|Set to 0",
                               describe(a) + "|Double - -1e+100|Invalid|Set to 0"};
  const Pass dry = run(false);
  EXPECT_EQ(dry.lines, std::vector<std::string>(std::begin(lines), std::end(lines)));
  EXPECT_EQ(dry.errors, before.errors + 2);
  EXPECT_EQ(dry.fixes, 0);
  EXPECT_EQ(open(a, KvDb::openForReading)->point.x, 1e101);

  const Pass fixed = run(true);
  EXPECT_EQ(fixed.lines, dry.lines);
  EXPECT_EQ(fixed.fixes, before.fixes + 2);
  const KvSmartPtr<Probe> p = open(a, KvDb::openForReading);
  EXPECT_EQ(p->point, KvGePoint3d(0, 2, 3));
  EXPECT_EQ(p->real, 0.0);
  // The refiling also mends the zero scale it meets, which alone is no finding.
  EXPECT_EQ(p->scale.sx, 1.0);
  EXPECT_EQ(p->owned, std::vector<KvDbObjectId>{});
  EXPECT_TRUE(run(true).lines.empty());
}

TEST_F(AuditPass, RealsAreCheckedByTheClassOfEachObjectWhenClassesInterleave) {
  // Only classes named "AcDb..." (in any case) have their reals checked. Forty classes, by turns
  // of either kind, more than the audit keeps answers for, their objects interleaved over three
  // rounds: each object is judged by its own class.
  const char* const prefixes[] = {"AcDbProbe", "PlainProbe", "acdbLowerProbe", "AcDProbe"};
  std::vector<KvRxClass*> classes;
  for (int c = 0; c < 40; ++c)
    classes.push_back(addClass(prefixes[c % 4] + std::to_string(c)));
  std::vector<std::pair<KvDbObjectId, bool>> objects;
  for (int round = 0; round < 3; ++round)
    for (size_t c = 0; c < classes.size(); ++c) {
      const KvDbObjectId id = add(root);
      open(id)->ownClass = classes[c];
      objects.emplace_back(id, c % 4 == 0 || c % 4 == 2);
    }
  const Pass before = baseline();
  std::vector<std::string> expected;
  for (const auto& [id, checked] : objects) {
    open(id)->real = 1e100;
    if (checked) expected.push_back(describe(id) + "|Double - 1e+100|Invalid|Set to 0");
  }
  ASSERT_EQ(expected.size(), 60u);
  const Pass dry = run(false);
  EXPECT_EQ(dry.lines, expected);
  EXPECT_EQ(dry.errors, before.errors + 60);
  const Pass fixed = run(true);
  EXPECT_EQ(fixed.lines, expected);
  EXPECT_EQ(fixed.fixes, before.fixes + 60);
  for (const auto& [id, checked] : objects)
    EXPECT_EQ(open(id, KvDb::openForReading)->real, checked ? 0.0 : 1e100);
}

TEST_F(AuditPass, ZeroScaleAloneIsNoFinding) {
  const KvDbObjectId a = add(root);
  open(a)->scale = KvGeScale3d(0, 0, 0);
  EXPECT_TRUE(run(true).lines.empty());
  EXPECT_EQ(open(a, KvDb::openForReading)->scale.sx, 0.0);
}

TEST_F(AuditPass, SecondOwnerIsReportedOnceAndLosesItsReference) {
  const KvDbObjectId first = add(root);
  const KvDbObjectId second = add(root);
  const KvDbObjectId shared = add(first);
  const Pass before = baseline();
  // The second owner names the object twice; it is reported once.
  open(second)->owned = {shared, shared};
  const std::string line = describe(second) + "|Duplicate ownership of reference " +
                           std::string(shared.handleText().toAnsi()) + "|Invalid|Removed";
  const Pass dry = run(false);
  EXPECT_EQ(dry.lines, std::vector<std::string>{line});
  EXPECT_EQ(dry.errors, before.errors + 1);
  EXPECT_EQ(open(second, KvDb::openForReading)->owned.size(), 2u);

  const Pass fixed = run(true);
  EXPECT_EQ(fixed.lines, std::vector<std::string>{line});
  EXPECT_EQ(fixed.fixes, before.fixes + 1);
  EXPECT_EQ(open(second, KvDb::openForReading)->owned,
            (std::vector<KvDbObjectId>{KvDbObjectId(), KvDbObjectId()}));
  EXPECT_EQ(open(first, KvDb::openForReading)->owned, std::vector<KvDbObjectId>{shared});
  EXPECT_TRUE(run(true).lines.empty());
}

TEST_F(AuditPass, WrongOwnerIdIsSetToTheOwningObject) {
  const KvDbObjectId owner = add(root);
  const KvDbObjectId stranger = add(root);
  const KvDbObjectId owned = add(owner);
  const Pass before = baseline();
  open(owned)->assignOwnerId(stranger);
  const std::string line = describe(owned) + "|Owner Id " +
                           std::string(stranger.handleText().toAnsi()) + "|Invalid|Set to " +
                           describe(owner);
  const Pass dry = run(false);
  EXPECT_EQ(dry.lines, std::vector<std::string>{line});
  EXPECT_EQ(dry.errors, before.errors + 1);
  EXPECT_EQ(open(owned, KvDb::openForReading)->ownerObjectId(), stranger);

  const Pass fixed = run(true);
  EXPECT_EQ(fixed.lines, std::vector<std::string>{line});
  EXPECT_EQ(fixed.fixes, before.fixes + 1);
  EXPECT_EQ(open(owned, KvDb::openForReading)->ownerObjectId(), owner);
}

TEST_F(AuditPass, CyclicBlockReferencesAreErased) {
  struct Case {
    const char* what;
    // Makes the blocks and references; returns the reference expected to be cyclic.
    std::function<KvDbObjectId()> make;
  };
  const Case cases[] = {
      {"A holds a reference to B, B one to A",
       [&] {
         const KvDbObjectId a = add(root), b = add(root);
         const KvDbObjectId toB = add(a), toA = add(b);
         open(toB)->inserts = b;
         open(toA)->inserts = a;
         return toA;
       }},
      {"a block inserting itself",
       [&] {
         const KvDbObjectId c = add(root);
         const KvDbObjectId toC = add(c);
         open(toC)->inserts = c;
         return toC;
       }},
      {"a chain without a cycle",
       [&] {
         const KvDbObjectId a = add(root), b = add(root), c = add(root);
         open(add(a))->inserts = b;
         open(add(b))->inserts = c;
         open(add(a))->inserts = c;
         return KvDbObjectId();
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    open(root)->owned.clear();
    const Pass before = baseline();
    const KvDbObjectId cyclic = k.make();
    const Pass dry = run(false);
    if (cyclic.isNull()) {
      EXPECT_TRUE(dry.lines.empty());
      continue;
    }
    const KvDbObjectId block = open(cyclic, KvDb::openForReading)->inserts;
    const std::string line = describe(cyclic) + "|Reference to Block " +
                             std::string(block.handleText().toAnsi()) +
                             " is cyclic|Invalid|Removed";
    EXPECT_EQ(dry.lines, std::vector<std::string>{line});
    EXPECT_EQ(dry.errors, before.errors + 1);
    EXPECT_FALSE(cyclic.objectErased());

    const Pass fixed = run(true);
    EXPECT_EQ(fixed.lines, std::vector<std::string>{line});
    EXPECT_EQ(fixed.fixes, before.fixes + 1);
    EXPECT_TRUE(cyclic.objectErased());
    EXPECT_TRUE(run(true).lines.empty());
  }
}

// Objects of several types in turn, each met more than once: every one that inserts a block is
// listed with that block, wherever its reference side lies, and no other object is.
TEST_F(AuditPass, EveryReferenceIsListedWithItsBlockWhateverItsLayout) {
  const KvDbObjectId blocks[] = {add(root), add(root), add(root)};
  std::vector<KvDbObjectId> order;
  std::vector<KvDbAuditedInsertion> expected;
  auto probe = [&](KvDbObjectId block) {
    const KvDbObjectId id = add(root);
    open(id)->inserts = block;
    order.push_back(id);
    if (!block.isNull()) expected.push_back({id, root, block});
  };
  auto sideFirst = [&](KvDbObjectId block) {
    const KvSmartPtr<SideFirst> o(new SideFirst(), kvAdopt);
    o->inserts = block;
    const KvDbObjectId id = database->addObject(o.get(), root);
    order.push_back(id);
    if (!block.isNull()) expected.push_back({id, root, block});
  };
  auto plain = [&] {
    order.push_back(database->addObject(KvSmartPtr<Plain>(new Plain(), kvAdopt).get(), root));
  };
  for (int round = 0; round < 2; ++round) {
    probe(blocks[0]);
    plain();
    sideFirst(blocks[1]);
    plain();
    probe(KvDbObjectId());
    sideFirst(blocks[2]);
    sideFirst(KvDbObjectId());
    probe(blocks[2]);
  }
  KvStaticRxObject<KvDbAuditController> controller;
  controller.attachDatabase(database.get(), nullptr);
  KvDbRecordingAudit info;
  controller.setAuditInfo(&info);
  KvStaticRxObject<KvDbAuditFiler> filer(controller);
  for (const KvDbObjectId& id : order)
    filer.auditObject(id.openOrThrow().get());
  // The controller goes before the database: it must not stay the database's.
  database->setFilerController(nullptr);
  ASSERT_EQ(filer.insertions().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(filer.insertions()[i].reference, expected[i].reference) << i;
    EXPECT_EQ(filer.insertions()[i].container, expected[i].container) << i;
    EXPECT_EQ(filer.insertions()[i].block, expected[i].block) << i;
  }
}

TEST_F(AuditPass, NamedEntryOfTheWrongClassIsErased) {
  const KvDbObjectId props = openDictionary(ids().namedObjectsDictionary, KvDb::openForWriting)
                                 ->store(KvString(u"DWGPROPS"), Probe::create().get());
  const std::string line = describe(props) + "|AcDbAuditProbe (DWGPROPS)|AcDbXrecord|Removed";
  EXPECT_EQ(run(false).lines, std::vector<std::string>{line});
  EXPECT_EQ(run(true).lines, std::vector<std::string>{line});
  EXPECT_TRUE(props.objectErased());
}

// An entry that should hold a dictionary names the kind of dictionary it should be.
TEST_F(AuditPass, ANamedDictionaryEntryOfTheWrongKindNamesTheDictionaryClassRequired) {
  const struct {
    const char16_t* key;
    bool plainDictionary;  // else an object that is no dictionary
    const char* entryClass;
    const char* required;
  } cases[] = {
      {u"ACAD_PLOTSTYLENAME", true, "AcDbDictionary", "AcDbDictionaryWithDefault"},
      {u"ACAD_PLOTSTYLENAME", false, "AcDbAuditProbe", "AcDbDictionaryWithDefault"},
      {u"ACAD_LAYOUT", false, "AcDbAuditProbe", "AcDbDictionary"},
  };
  for (const auto& c : cases) {
    const std::string key = KvString(c.key).toAnsi();
    SCOPED_TRACE(key + (c.plainDictionary ? " dictionary" : " object"));
    KvDbObjectPtr entry = c.plainDictionary ? KvDbObjectPtr(KvDbDictionary::createInstance().get())
                                            : KvDbObjectPtr(Probe::create().get());
    const KvDbObjectId id = openDictionary(ids().namedObjectsDictionary, KvDb::openForWriting)
                                ->store(KvString(c.key), entry.get());
    entry = nullptr;
    const std::string description(
        kvdbObjectDescription(id.openOrThrow(KvDb::openForReading).get()).toAnsi());
    const std::string line = description + "|" + c.entryClass + " (" + key + ")|" + c.required +
                             "|Removed";
    const Pass pass = run(true);
    EXPECT_NE(std::find(pass.lines.begin(), pass.lines.end(), line), pass.lines.end())
        << ::testing::PrintToString(pass.lines);
    EXPECT_TRUE(id.objectErased());
  }
}

// The entities module as the audit reaches it: each check of the current multileader style is
// noted with the findings printed before it, and raises the error it is told to.
class StyleKeepingEntities : public KvDbEntitiesModule {
 public:
  struct Call {
    KvDbDatabase* database;
    KvDbAuditInfo* info;
    std::vector<std::string> linesBefore;
  };
  void onLoad() override {}
  void onUnload() override {}
  void auditDatabase(KvDbDatabase* database, KvDbAuditInfo* info) override {
    kvdbAuditDatabase(database, *info);
  }
  std::unique_ptr<KvAuditInfo> newAuditInfo() override { return std::make_unique<KvDbAuditInfo>(); }
  void ensureCurrentMLeaderStyle(KvDbDatabase* database, KvDbAuditInfo* info) override {
    const auto* recording = dynamic_cast<const KvDbRecordingAudit*>(info);
    calls.push_back({database, info, recording ? recording->errors : std::vector<std::string>()});
    if (failWith != eOk) throw KvError(failWith);
  }
  static inline std::vector<Call> calls;
  static inline KvResult failWith = eOk;
};

TEST_F(AuditPass, AFixingPassKeepsTheCurrentMLeaderStyleBetweenTheTableAndMLeaderStyleChecks) {
  ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbEntitiesModuleName),
                                  KvRxStaticModule<StyleKeepingEntities>::entry),
            nullptr);
  addClass("AcDbTableStyle");
  addClass("AcDbMLeaderStyle");
  const std::string tableLine =
      "ACAD_TABLESTYLE Dictionary|Entry object T|"
      "Object of class AcDbAuditProbe can't be cast to AcDbTableStyle.|Removed";
  const std::string mleaderLine =
      "ACAD_MLEADERSTYLE Dictionary|Entry object M|"
      "Object of class AcDbAuditProbe can't be cast to AcDbMLeaderStyle.|Removed";
  const auto has = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  const struct {
    const char* name;
    bool fixing;
    KvResult failWith;
    size_t calls;
    // The finding of a check that failed; empty when none is expected.
    std::string failedLine;
  } cases[] = {
      // Reporting only: the check would change the drawing, so it is not asked for.
      {"reporting", false, eOk, 0, ""},
      {"fixing", true, eOk, 1, ""},
      // A check that cannot be done is a finding; the multileader style dictionary is still
      // checked after it.
      {"fixing, check fails", true, eWasErased, 1,
       "ACAD_MLEADERSTYLE Dictionary|Audit Failed|" +
           std::string(KvError(eWasErased).description().toAnsi()) + "|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StyleKeepingEntities::calls.clear();
    StyleKeepingEntities::failWith = c.failWith;
    // One entry of the wrong class in each of the two style dictionaries around the check.
    KvDbObjectId tableStyles;
    KvDbObjectId mleaderStyles;
    {
      const KvDbDictionaryPtr named =
          openDictionary(ids().namedObjectsDictionary, KvDb::openForWriting);
      tableStyles =
          named->store(KvString(u"ACAD_TABLESTYLE"), KvDbDictionary::createInstance().get());
      mleaderStyles =
          named->store(KvString(u"ACAD_MLEADERSTYLE"), KvDbDictionary::createInstance().get());
    }
    openDictionary(tableStyles, KvDb::openForWriting)->store(KvString(u"T"), Probe::create().get());
    openDictionary(mleaderStyles, KvDb::openForWriting)
        ->store(KvString(u"M"), Probe::create().get());

    const Pass pass = run(c.fixing);
    EXPECT_TRUE(has(pass.lines, tableLine));
    EXPECT_TRUE(has(pass.lines, mleaderLine));
    const bool failureReported =
        std::any_of(pass.lines.begin(), pass.lines.end(), [](const std::string& line) {
          return line.rfind("ACAD_MLEADERSTYLE Dictionary|Audit Failed|", 0) == 0;
        });
    EXPECT_EQ(failureReported, !c.failedLine.empty());
    if (!c.failedLine.empty()) EXPECT_TRUE(has(pass.lines, c.failedLine));
    ASSERT_EQ(StyleKeepingEntities::calls.size(), c.calls);
    if (c.calls == 0) continue;
    const StyleKeepingEntities::Call& call = StyleKeepingEntities::calls[0];
    EXPECT_EQ(call.database, database.get());
    EXPECT_NE(call.info, nullptr);
    EXPECT_TRUE(has(call.linesBefore, tableLine));
    EXPECT_FALSE(has(call.linesBefore, mleaderLine));
  }
  StyleKeepingEntities::failWith = eOk;
  kvrxDynamicLinker()->closeModule(KvString(kvdbEntitiesModuleName));
}

TEST_F(AuditPass, RefilingFilerReadsBackWhatItWroteAndStopsAtTheEnd) {
  KvStaticRxObject<KvDbRefilingFiler> filer;
  const KvDbObjectId id = root;
  // Enough values to cross a page boundary.
  for (int32_t i = 0; i < 3000; ++i) {
    filer.writeDouble(i * 0.5);
    filer.writeString(KvString(u"x"));
  }
  filer.writeHardOwnerRef(id);
  filer.writeScale3d(KvGeScale3d(1, 2, 3));
  filer.seek(0, KvDb::kSeekFromStart);
  for (int32_t i = 0; i < 3000; ++i) {
    ASSERT_EQ(filer.readDouble(), i * 0.5);
    ASSERT_EQ(filer.readString(), KvString(u"x"));
  }
  KvDbObjectId back;
  filer.readHardOwnerRef(back);
  EXPECT_EQ(back, id);
  EXPECT_EQ(filer.readScale3d().sz, 3.0);
  EXPECT_EQ(errorRaisedBy([&] { filer.readInt8(); }), eEndOfFile);
}

}  // namespace

}  // namespace kvdbauditcontrollertest
