// The audit of solid-model entities with the ACIS modeller loaded: the modeller's check of its
// document told to the drawing's audit as one line per entity, whether the data count as there,
// and the materials that faces and the material map name. Every hand-over to the audit goes to a
// recording audit information.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AcisColors.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisTopologyBuilder.h"
#include "KvAcisFixtures.h"
#include "KvAuditInfo.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbMaterial.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbSubentPath.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryAudit.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvmodelergeometryaudittest {

namespace {

const KvRxStaticModuleRecord kAuditModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

struct AuditLine {
  std::u16string name, value, validation, defaultValue;
  bool operator==(const AuditLine&) const = default;
};

std::u16string auditText(const KvString& s) { return std::u16string(s.c_str()); }

// Failures show the line's texts.
void PrintTo(const AuditLine& line, std::ostream* out) {
  *out << KvString(line.name.c_str()).toAnsi() << "|" << KvString(line.value.c_str()).toAnsi()
       << "|" << KvString(line.validation.c_str()).toAnsi() << "|"
       << KvString(line.defaultValue.c_str()).toAnsi();
}

// Keeps every error line and every current message handed to it.
class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    lines.push_back(
        {auditText(name), auditText(value), auditText(validation), auditText(defaultValue)});
  }
  void setLastInfo(const KvAuditLastInfo& info) override {
    ++messagesSet;
    KvDbAuditInfo::setLastInfo(info);
  }
  std::vector<AuditLine> lines;
  int messagesSet = 0;
};

// What a document's defects are made of for a case.
enum class Defect {
  None,
  OwnerlessFace,  // a face that names no shell: reported, never repaired
  TslColours,     // colours drawing applications refuse: reported, removed when fixing
};

class ModelerAudit : public testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kAuditModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)).get(), nullptr);
    database_ = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database_->databaseImpl()->hostServices_ = &host_;
    database_->createDefaultObjects(0);
  }
  void TearDown() override {
    database_ = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  static KvModelerGeometryPtr newModeler() {
    return KvModelerGeometryPtr(dynamic_cast<KvModelerGeometry*>(
        KvModelerGeometryImpl::staticClass()->newInstance().get()));
  }
  // A unit box read from SAT, with the defect asked for.
  static KvModelerGeometryPtr box(Defect defect = Defect::None) {
    KvModelerGeometryPtr modeler = newModeler();
    const std::string sat = kvacisfixtures::boxesSat(1);
    EXPECT_EQ(
        modeler->readAcis(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), nullptr, 1),
        eOk);
    auto& document =
        *const_cast<ACIS::File*>(dynamic_cast<KvModelerGeometryNRImpl&>(*modeler).document());
    if (defect == Defect::OwnerlessFace) {
      auto* face = dynamic_cast<ACIS::TableRecord*>(document.entityOfSubentId(1, 1));
      EXPECT_NE(face, nullptr);
      if (face) face->field(ACIS::field::kFaceShell).ref.set(nullptr);
    } else if (defect == Defect::TslColours) {
      for (auto [type, id] : {std::pair{1, 1}, std::pair{2, 1}})
        ACIS::setColor(*document.entityOfSubentId(type, id), 0x00FF00u, 0, false, true,
                       ACIS::kColorTsl, ACIS::kColorTsl);
      document.renumber();
      document.rebuildSubentityLists();
    }
    return modeler;
  }
  // A 3D solid of the model space holding the modeller (none: no data).
  KvDbObjectId solidWith(KvModelerGeometryPtr modeler) {
    KvSmartPtr<KvDb3dSolid> solid = KvDb3dSolid::createInstance();
    if (modeler) KvDbModelerGeometryImpl::of(solid.get())->attachModeler(std::move(modeler));
    KvDbBlockTableRecord::query(
        database_->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(solid.get());
    return solid->id();
  }
  static void auditEntity(KvDbObjectId id, KvAuditInfo& audit) {
    id.openOrThrow(KvDb::openForWriting)->auditObject(audit);
  }
  static KvModelerGeometryPtr modelerOf(KvDbObjectId id) {
    const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForReading);
    return KvDbModelerGeometryImpl::of(KvDbEntity::cast(object.get()).get())->modeler();
  }
  // A material of the drawing, in the material dictionary or, with listed false, owned by the
  // named-object dictionary under another key.
  KvDbObjectId material(const char16_t* name, bool listed = true) {
    KvSmartPtr<KvDbMaterial> made = KvDbMaterial::createInstance();
    const KvDbObjectId owner =
        listed ? database_->materialDictionaryId(true) : database_->namedObjectsDictionaryId();
    const KvSmartPtr<KvDbDictionary> dictionary =
        KvDbDictionary::cast(owner.openOrThrow(KvDb::openForWriting).get());
    return dictionary->store(KvString(name), made.get());
  }
  static void eraseObject(KvDbObjectId id) {
    ASSERT_EQ(id.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  }
  static std::vector<KvDbModelerGeometryImpl::MaterialEntry>& materialMapOf(KvDbObjectId id) {
    // The map is the implementation's own member; the test reaches it as its owner does.
    const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForReading);
    return KvDbModelerGeometryImpl::of(KvDbEntity::cast(object.get()).get())->materialMap_;
  }
  static KvDbModelerGeometryImpl::MaterialEntry mapEntry(uint64_t handle, KvDbObjectId material) {
    return {uint32_t(handle), uint32_t(handle >> 32), material};
  }

  KvSmartPtr<KvDbDatabase> database_;
  KvTestHostAppServices host_;

 private:
  KvFakeSystemServices services_;
};

const std::u16string kSolidClass = u"AcDb3dSolid";
const std::u16string kCannotRestore = u"Modeling Operation Error: cannot restore from acis file";

// One report line per entity whatever the number of defects; the current message names the first
// defect; with fixing on an unrepairable document takes its entity with it.
TEST_F(ModelerAudit, TheModellersCheckReportsOneLinePerEntity) {
  const AuditLine discarded{kSolidClass, u" CannotRestoreFromAcisFile", u" Object discarded ",
                            u" Remove "};
  const AuditLine restored{kSolidClass, u" ", u" Object restored ", u" "};
  const struct Case {
    const char* name;
    Defect defect;
    bool fixing;
    std::vector<AuditLine> lines;
    int32_t errors, fixes;
    bool erased;
    std::u16string messageName, messageValue, messageDefault;
  } cases[] = {
      {"clean", Defect::None, true, {}, 0, 0, false, u"", u"", u""},
      {"unrepaired, fixing off",
       Defect::OwnerlessFace,
       false,
       {discarded},
       1,
       0,
       false,
       kCannotRestore,
       u"Unexpected owner",
       u" Object discarded "},
      {"unrepaired, fixing on",
       Defect::OwnerlessFace,
       true,
       {discarded},
       1,
       1,
       true,
       kCannotRestore,
       u"Unexpected owner",
       u" Object discarded "},
      {"repaired",
       Defect::TslColours,
       true,
       {restored},
       1,
       1,
       false,
       u"",
       u"colour-tsl-attrib isn't allowed",
       u" Object restored "},
      // The same colours left in place: unrepaired, and kept since fixing is off.
      {"colours, fixing off",
       Defect::TslColours,
       false,
       {discarded},
       1,
       0,
       false,
       kCannotRestore,
       u"colour-tsl-attrib isn't allowed",
       u" Object discarded "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvModelerGeometryPtr modeler = box(c.defect);
    const KvDbObjectId id = solidWith(modeler);
    RecordingAudit audit;
    audit.setFixErrors(c.fixing);
    KvAuditLastInfo before;
    before.name = KvString(u"earlier");
    before.flag = true;
    audit.KvDbAuditInfo::setLastInfo(before);
    {
      const KvSmartPtr<KvDbObject> owner = id.openOrThrow(KvDb::openForWriting);
      EXPECT_EQ(modeler->auditAndFix(&audit, owner.get()), eOk);
    }
    EXPECT_EQ(audit.lines, c.lines);
    EXPECT_EQ(audit.numErrors(), c.errors);
    EXPECT_EQ(audit.numFixes(), c.fixes);
    EXPECT_EQ(id.objectErased(), c.erased);
    EXPECT_EQ(audit.messagesSet, c.lines.empty() ? 0 : 1);
    const KvAuditLastInfo& message = audit.lastInfo();
    EXPECT_EQ(auditText(message.name), c.lines.empty() ? u"earlier" : c.messageName);
    if (!c.lines.empty()) {
      EXPECT_EQ(auditText(message.value), c.messageValue);
      EXPECT_EQ(auditText(message.validation), u"Invalid");
      EXPECT_EQ(auditText(message.defaultValue), c.messageDefault);
    }
    EXPECT_TRUE(message.flag) << "the message's flag is kept";
  }
}

// Without data or without audit information nothing is checked: no line, no count, no repair,
// and the owner stays.
TEST_F(ModelerAudit, WithoutDataOrAuditNothingIsChecked) {
  const KvModelerGeometryPtr empty = newModeler();
  const KvDbObjectId emptyId = solidWith(empty);
  const KvModelerGeometryPtr defective = box(Defect::TslColours);
  const KvDbObjectId defectiveId = solidWith(defective);
  RecordingAudit audit;
  audit.setFixErrors(true);
  {
    const KvSmartPtr<KvDbObject> owner = emptyId.openOrThrow(KvDb::openForWriting);
    EXPECT_EQ(empty->auditAndFix(&audit, owner.get()), eOk);
  }
  {
    const KvSmartPtr<KvDbObject> owner = defectiveId.openOrThrow(KvDb::openForWriting);
    EXPECT_EQ(defective->auditAndFix(nullptr, owner.get()), eOk);
  }
  EXPECT_TRUE(audit.lines.empty());
  EXPECT_EQ(audit.numErrors(), 0);
  EXPECT_EQ(audit.numFixes(), 0);
  EXPECT_FALSE(emptyId.objectErased());
  EXPECT_FALSE(defectiveId.objectErased());
  // The colours were left for an audit that asks: it still finds and repairs them.
  const KvSmartPtr<KvDbObject> owner = defectiveId.openOrThrow(KvDb::openForWriting);
  EXPECT_EQ(defective->auditAndFix(&audit, owner.get()), eOk);
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);
}

// The outcome alone, from sinks as a checker may leave them: messages with no errors counted are
// an unrepaired defect, not a fix; the owner goes only when the checker asks and fixing is on.
TEST_F(ModelerAudit, TheSinksCountsDecideBetweenRestoredAndDiscarded) {
  const struct Case {
    const char* name;
    int messages;
    int32_t errors, repaired;
    bool fixing, flagged;
    bool discarded;
    int32_t fixes;
    bool erased;
  } cases[] = {
      {"no messages", 0, 3, 0, true, true, false, 0, false},
      {"found = fixed = 0", 1, 0, 0, false, false, true, 0, false},
      {"found = fixed = 0, fixing and flagged", 2, 0, 0, true, true, true, 1, true},
      {"fewer fixed than found", 2, 2, 1, true, false, true, 0, false},
      {"all fixed", 2, 2, 2, true, true, false, 1, false},
      {"flagged without fixing", 1, 1, 0, false, true, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = solidWith(box());
    ACIS::ABAuditInfo sink;
    for (int k = 0; k < c.messages; ++k)
      sink.messages.push_back("7 face: problem " + std::to_string(k));
    sink.errors = c.errors;
    sink.repaired = c.repaired;
    sink.fixErrors = c.fixing;
    sink.errorFlag = c.flagged;
    RecordingAudit audit;
    audit.setFixErrors(c.fixing);
    {
      const KvSmartPtr<KvDbObject> owner = id.openOrThrow(KvDb::openForWriting);
      kvmdReportDocumentAudit(sink, audit, owner.get());
    }
    ASSERT_EQ(audit.lines.size(), c.messages ? 1u : 0u);
    EXPECT_EQ(audit.numErrors(), c.messages ? 1 : 0);
    EXPECT_EQ(audit.numFixes(), c.fixes);
    EXPECT_EQ(id.objectErased(), c.erased);
    if (c.messages) {
      EXPECT_EQ(audit.lines[0].value, c.discarded ? u" CannotRestoreFromAcisFile" : u" ");
      EXPECT_EQ(auditText(audit.lastInfo().value), u"problem 0");
    }
  }
}

// Whether the data are there: a real modeller by its first body, the on-demand one by what it
// writes in its own form; absent data are reported with the modelling error and erased.
TEST_F(ModelerAudit, DataArePresentByTheFirstBodyOrTheirOwnForm) {
  const std::string sat = kvacisfixtures::boxesSat(1);
  std::vector<uint8_t> sab;
  ASSERT_EQ(box()->writeAcis(sab, KvModelerGeometry::kSabBinary | 21500, 1), eOk);
  const AuditLine empty{kSolidClass, u"Modeling operation error:\nData stream is empty", u"Invalid",
                        u"Removed"};
  const struct Case {
    const char* name;
    int kind;  // 0 none, 1 body, 2 document without a body, 3 on-demand SAB, 4 on-demand SAT
    bool kept;
  } cases[] = {{"no modeller", 0, false},
               {"a body", 1, true},
               {"a document without a body", 2, false},
               {"on-demand SAB", 3, true},
               {"on-demand SAT", 4, true}};
  for (bool fixing : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fixing ? ", fixing" : ""));
      KvModelerGeometryPtr modeler;
      if (c.kind == 1) modeler = box();
      if (c.kind == 2) {
        modeler = newModeler();
        dynamic_cast<KvModelerGeometryNRImpl&>(*modeler).setDocument(
            std::make_unique<ACIS::File>());
      }
      const KvDbObjectId id = solidWith(modeler);
      if (c.kind == 3) {
        const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting);
        kvdbSetModelerData(*KvDbEntity::cast(object.get()), sab);
      }
      if (c.kind == 4) {
        const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting);
        kvdbSetModelerData(*KvDbEntity::cast(object.get()),
                           std::vector<uint8_t>(sat.begin(), sat.end()));
      }
      RecordingAudit audit;
      audit.setFixErrors(fixing);
      auditEntity(id, audit);
      EXPECT_EQ(audit.lines, c.kept ? std::vector<AuditLine>() : std::vector<AuditLine>{empty});
      EXPECT_EQ(audit.numErrors(), c.kept ? 0 : 1);
      EXPECT_EQ(audit.numFixes(), c.kept || !fixing ? 0 : 1);
      EXPECT_EQ(id.objectErased(), !c.kept && fixing);
    }
}

// Faces whose material handle names nothing: one error each with "Material Id" and the handle;
// fixing takes the materials off those faces only (after the loop) and a map record that named
// the handle goes with them. A material outside the dictionary is found and discounted.
TEST_F(ModelerAudit, FacesLoseMaterialsThatNameNothing) {
  const KvDbObjectId listed = material(u"Listed");
  const KvDbObjectId unlisted = material(u"Unlisted", false);
  const KvDbObjectId gone = material(u"Gone");
  eraseObject(gone);
  const uint64_t unknownHandle = 0xABCDE;
  ASSERT_TRUE(database_->getObjectIdByHandle(KvDbHandle(unknownHandle)).isNull());
  const uint64_t goneHandle = gone.handleValue().value();
  // The data held by the modeller, or kept as a file gives them (the on-demand modeller, which
  // hands the entity the real one when the faces are first asked).
  for (bool fromFile : {false, true})
    for (bool fixing : {false, true}) {
      SCOPED_TRACE(std::string(fromFile ? "from a file" : "held") + (fixing ? ", fixing" : ""));
      KvModelerGeometryPtr modeler = box();
      // Face 1 the unknown handle, 2 the listed material, 3 the unlisted one, 5 the erased one
      // (through a map record), 4 and 6 none.
      const std::pair<int32_t, uint64_t> faces[] = {{1, unknownHandle},
                                                    {2, listed.handleValue().value()},
                                                    {3, unlisted.handleValue().value()},
                                                    {5, goneHandle}};
      auto& document =
          *const_cast<ACIS::File*>(dynamic_cast<KvModelerGeometryNRImpl&>(*modeler).document());
      for (auto [face, handle] : faces)
        ACIS::setFaceMaterial(*dynamic_cast<ACIS::TableRecord*>(document.entityOfSubentId(1, face)),
                              handle);
      // Written from the document, which the edits above reached behind the modeller's back;
      // material attributes are records of the newer versions.
      std::string written;
      document.writeToBytes(written, ACIS::kWordText | 21800, 1, nullptr);
      const std::vector<uint8_t> sat(written.begin(), written.end());
      ASSERT_NE(written.find("material"), std::string::npos);
      const KvDbObjectId id = solidWith(fromFile ? nullptr : modeler);
      if (fromFile) {
        const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting);
        kvdbSetModelerData(*KvDbEntity::cast(object.get()), sat);
      }
      materialMapOf(id).push_back(mapEntry(goneHandle, gone));
      RecordingAudit audit;
      audit.setFixErrors(fixing);
      auditEntity(id, audit);
      const std::vector<AuditLine> expected = {
          {kSolidClass, u"Material Id (ABCDE)", u"Invalid", u"Removed"},
          {kSolidClass, u"Material Id " + auditText(gone.handleText()), u"Invalid", u"Removed"},
      };
      // Without fixing the map record stays and is reported again as a record.
      std::vector<AuditLine> lines = expected;
      if (!fixing)
        lines.push_back({kSolidClass, u"Material Id " + auditText(gone.handleText()), u"Invalid",
                         u"Set to ByLayer"});
      EXPECT_EQ(audit.lines, lines);
      // Found: the two unresolved faces, the unlisted face (discounted), and the record unfixed.
      EXPECT_EQ(audit.numErrors(), fixing ? 2 : 3);
      EXPECT_EQ(audit.numFixes(), fixing ? 2 : 0);
      EXPECT_FALSE(id.objectErased());
      EXPECT_EQ(materialMapOf(id).size(), fixing ? 0u : 1u);
      const KvModelerGeometryPtr after = modelerOf(id);
      for (int32_t face = 1; face <= 6; ++face) {
        uint64_t handle = 0;
        const KvResult r = after->getSubentityMaterial(KvDbSubentId{1, face}, handle);
        const bool stays = face == 2 || face == 3 || (!fixing && (face == 1 || face == 5));
        EXPECT_EQ(r, stays ? eOk : eKeyNotFound) << face;
      }
    }
}

// Map records whose material is gone are set to ByLayer: one error each, removed (all of them)
// when fixing; records of live materials stay, an unlisted one discounted.
TEST_F(ModelerAudit, MaterialMapRecordsOfMissingMaterialsAreRemoved) {
  const KvDbObjectId listed = material(u"Kept");
  const KvDbObjectId unlisted = material(u"Elsewhere", false);
  const KvDbObjectId first = material(u"First");
  const KvDbObjectId second = material(u"Second");
  eraseObject(first);
  eraseObject(second);
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    const KvDbObjectId id = solidWith(box());
    auto& map = materialMapOf(id);
    for (KvDbObjectId m : {first, listed, second, unlisted})
      map.push_back(mapEntry(m.handleValue().value(), m));
    RecordingAudit audit;
    audit.setFixErrors(fixing);
    auditEntity(id, audit);
    const std::vector<AuditLine> expected = {
        {kSolidClass, u"Material Id " + auditText(first.handleText()), u"Invalid",
         u"Set to ByLayer"},
        {kSolidClass, u"Material Id " + auditText(second.handleText()), u"Invalid",
         u"Set to ByLayer"},
    };
    EXPECT_EQ(audit.lines, expected);
    EXPECT_EQ(audit.numErrors(), 2);
    EXPECT_EQ(audit.numFixes(), fixing ? 2 : 0);
    std::vector<KvDbObjectId> left;
    for (const auto& entry : materialMapOf(id))
      left.push_back(entry.material);
    const std::vector<KvDbObjectId> fixed = {listed, unlisted};
    const std::vector<KvDbObjectId> all = {first, listed, second, unlisted};
    EXPECT_EQ(left, fixing ? fixed : all);
  }
}

// Data kept as a file gave them are parsed for the check only when the host asks for the audit
// of solid-model data (what the check refuses then is the conversion's concern, where the solid
// stays whole); unasked, the audit leaves them unread and the solid and its bytes as they were.
TEST_F(ModelerAudit, FileDataAreParsedForTheCheckOnlyWhenTheHostAsks) {
  const struct Case {
    const char* name;
    bool asked;
  } cases[] = {{"unasked", false}, {"asked", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> sat;
    ASSERT_EQ(box()->writeAcis(sat, KvModelerGeometry::kSatText | 700, 1), eOk);
    host_.assignEnableAcisAudit(c.asked);
    const KvDbObjectId id = solidWith(nullptr);
    {
      const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting);
      kvdbSetModelerData(*KvDbEntity::cast(object.get()), sat);
    }
    RecordingAudit audit;
    audit.setFixErrors(true);
    auditEntity(id, audit);
    EXPECT_TRUE(audit.lines.empty());
    EXPECT_EQ(audit.numErrors(), 0);
    EXPECT_FALSE(id.objectErased());
    const KvModelerGeometryPtr held = modelerOf(id);
    EXPECT_EQ(dynamic_cast<KvModelerGeometryNRImpl*>(held.get()) != nullptr, c.asked);
    const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForReading);
    EXPECT_EQ(kvdbModelerDataOf(*KvDbEntity::cast(object.get())), sat);
  }
  host_.assignEnableAcisAudit(false);
}

// The wire-curve data are checked as the data are, reported for the same entity.
TEST_F(ModelerAudit, TheWireCurveDataAreCheckedToo) {
  const KvDbObjectId id = solidWith(box());
  {
    const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting);
    KvDbModelerGeometryImpl::of(KvDbEntity::cast(object.get()).get())->wireCurveSource_ =
        box(Defect::OwnerlessFace);
  }
  RecordingAudit audit;
  audit.setFixErrors(false);
  auditEntity(id, audit);
  EXPECT_EQ(audit.lines, (std::vector<AuditLine>{{kSolidClass, u" CannotRestoreFromAcisFile",
                                                  u" Object discarded ", u" Remove "}}));
  EXPECT_EQ(audit.numErrors(), 1);
}

}  // namespace

}  // namespace kvmodelergeometryaudittest
