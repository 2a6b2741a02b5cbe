#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableImpl.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLinetypeTableRecordImpl.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdblinetypetabletest {

namespace {

std::string narrow(const KvString& s) { return s.toAnsi(); }

KvGiLinetypeElement dash(double length, uint16_t flags = 0) {
  KvGiLinetypeElement e;
  e.length = length;
  e.flags = flags;
  return e;
}

class Linetypes : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    table = database->addObject(KvDbLinetypeTable::createInstance().get());
    database->databaseImpl()->header_.ids.linetypeTable = table;
  }
  KvSmartPtr<KvDbLinetypeTable> open(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbLinetypeTable::query(table.openOrThrow(mode).get());
  }
  KvDbLinetypeTableRecordPtr record(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbLinetypeTableRecord::query(id.openOrThrow(mode).get());
  }
  KvDbObjectId add(const KvString& name, std::initializer_list<KvGiLinetypeElement> dashes = {}) {
    const KvDbLinetypeTableRecordPtr r = KvDbLinetypeTableRecord::createInstance();
    r->putName(name);
    for (const KvGiLinetypeElement& d : dashes)
      r->linetypeImpl()->elements().pushBack(d);
    // As the readers do: the length is summed from the dashes.
    r->linetypeImpl()->setPatternLength(0.0);
    return open(KvDb::openForWriting)->addRecord(r.get());
  }
  void addStandard() {
    byBlock = add(KvString(u"ByBlock"));
    byLayer = add(KvString(u"ByLayer"));
    continuous = add(KvString(u"Continuous"));
  }
  std::vector<std::string> walk(bool forward) {
    std::vector<std::string> names;
    auto it = open()->newIterator(forward);
    for (; !it->done(); it->step(forward))
      names.push_back(narrow(kvdbRecordNameOf(it->recordId())));
    return names;
  }
  std::vector<std::string> audit(KvDbObjectId id, bool fix, int32_t* found = nullptr) {
    KvDbRecordingAudit info;
    info.setFixErrors(fix);
    id.openOrThrow(fix ? KvDb::openForWriting : KvDb::openForReading)->auditObject(info);
    if (found) *found = info.numErrors();
    if (fix) {
      EXPECT_EQ(info.numFixes(), info.numErrors());
    }
    return info.errors;
  }

  KvDbRecordingHost host;
  KvDbObjectId table, byBlock, byLayer, continuous;
};

TEST_F(Linetypes, ByBlockAndByLayerLiveInSlotsOutsideTheNameIndex) {
  addStandard();
  const KvSmartPtr<KvDbLinetypeTable> t = open();
  EXPECT_EQ(t->fetchRecordId(KvString(u"BYLAYER")), byLayer);
  EXPECT_EQ(t->fetchRecordId(KvString(u"byblock")), byBlock);
  EXPECT_TRUE(t->containsName(KvString(u"byblock")));
  EXPECT_TRUE(t->containsId(byLayer));
  EXPECT_FALSE(t->containsId(KvDbObjectId()));
  EXPECT_EQ(KvDbObjectImpl::of(t->openRecord(KvString(u"ByLayer")).get())->id_, byLayer);
  EXPECT_EQ(t->byLayerIdRef(), byLayer);
  EXPECT_EQ(t->byBlockIdRef(), byBlock);
  EXPECT_EQ(t->tableImpl()->items_, std::vector<KvDbObjectId>{continuous});
  EXPECT_EQ(database->byLayerLinetypeId(), byLayer);
  EXPECT_EQ(database->byBlockLinetypeId(), byBlock);
  EXPECT_EQ(database->continuousLinetypeId(), continuous);
  EXPECT_THROW(add(KvString(u"BYLAYER")), KvError_DuplicateRecordName);
  try {
    add(KvString(u"ByBlock"));
    FAIL();
  } catch (const KvError& e) {
    EXPECT_EQ(kvdbDuplicateRecordIdOf(e), byBlock);
  }
}

TEST_F(Linetypes, Release12IndexNumbersOfTheSlots) {
  addStandard();
  const KvDbObjectId dashed = add(KvString(u"Dashed"));
  KvDbSymbolTableImpl* t = open()->tableImpl();
  const struct {
    int32_t index;
    KvDbObjectId id;
    const char* name;
  } kCases[] = {
      {0x7FFF, byLayer, "ByLayer"},
      {0x7FFE, byBlock, "ByBlock"},
      {0, continuous, "Continuous"},
      {1, dashed, "Dashed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t->idAtIndex(c.index), c.id);
    EXPECT_EQ(t->indexOfId(c.id), c.index);
    EXPECT_EQ(narrow(t->nameAtIndex(c.index)), c.name);
    EXPECT_EQ(t->indexOfName(KvString(c.name)), c.index);
  }
  EXPECT_EQ(t->indexOfId(KvDbObjectId()), 0x7FFF);
  EXPECT_EQ(t->indexOfName(KvString(u"BYBLOCK")), 0x7FFE);
  EXPECT_THROW(t->idAtIndex(2), KvError);
}

TEST_F(Linetypes, IteratorWalksTheSlotsFirstAndLastBackward) {
  addStandard();
  add(KvString(u"Dashed"));
  EXPECT_EQ(walk(true), (std::vector<std::string>{"ByBlock", "ByLayer", "Continuous", "Dashed"}));
  EXPECT_EQ(walk(false), (std::vector<std::string>{"Dashed", "Continuous", "ByLayer", "ByBlock"}));
  auto it = open()->newIterator();
  EXPECT_TRUE(it->seekId(byLayer));
  EXPECT_EQ(it->recordId(), byLayer);
  it->step();
  EXPECT_EQ(it->recordId(), continuous);
}

TEST_F(Linetypes, IteratorOverEmptySlotsAndNoItems) {
  // Null slots are returned as they are; no ordinary item does not break a backward walk.
  std::vector<KvDbObjectId> ids;
  for (auto it = open()->newIterator(false); !it->done(); it->step(false))
    ids.push_back(it->recordId());
  EXPECT_EQ(ids, (std::vector<KvDbObjectId>{KvDbObjectId(), KvDbObjectId()}));
}

TEST_F(Linetypes, AnErasedSlotRecordIsReplaced) {
  addStandard();
  database->startUndoStep();
  ASSERT_EQ(record(byLayer, KvDb::openForWriting)->setErased(true), eCannotBeErasedByCaller);
  // Only the table's slot makes it special: once another takes its place it may go.
  database->databaseImpl()->header_.ids.byLayerLinetype = KvDbObjectId();
  open(KvDb::openForWriting)->linetypeTableImpl()->byLayerId_ = KvDbObjectId();
  EXPECT_EQ(record(byLayer, KvDb::openForWriting)->setErased(true), eOk);
  open(KvDb::openForWriting)->linetypeTableImpl()->byLayerId_ = byLayer;
  const KvDbObjectId fresh = add(KvString(u"ByLayer"));
  EXPECT_NE(fresh, byLayer);
  EXPECT_EQ(open()->byLayerIdRef(), fresh);
  EXPECT_EQ(database->byLayerLinetypeId(), fresh);
}

TEST_F(Linetypes, OnlyLinetypeRecordsAreTaken) {
  const KvDbSymbolTableRecordPtr other =
      KvDbSymbolTableRecord::cast(KvDbSymbolTableRecord::createInstance().get());
  other->putName(KvString(u"ByBlock"));
  EXPECT_THROW(open(KvDb::openForWriting)->addRecord(other.get()), KvError_NotThatKindOfClass);
}

TEST_F(Linetypes, SpecialLinetypesKeepTheirNamesAndCannotBeErased) {
  addStandard();
  const KvDbObjectId dashed = add(KvString(u"Dashed"));
  const KvDbObjectId current = add(KvString(u"Current"));
  database->databaseImpl()->header_.vars.CELTYPE = current;
  record(continuous, KvDb::openForWriting)->putName(KvString(u"CONTINUOUS"));
  EXPECT_EQ(narrow(kvdbRecordNameOf(continuous)), "CONTINUOUS");
  EXPECT_THROW(record(continuous, KvDb::openForWriting)->putName(KvString(u"Solid")), KvError);
  EXPECT_THROW(record(byLayer, KvDb::openForWriting)->putName(KvString(u"Other")), KvError);
  record(dashed, KvDb::openForWriting)->putName(KvString(u"Dashed2"));
  EXPECT_EQ(open()->fetchRecordId(KvString(u"dashed2")), dashed);
  for (KvDbObjectId id : {continuous, byLayer, byBlock, current})
    EXPECT_EQ(record(id, KvDb::openForWriting)->setErased(true), eCannotBeErasedByCaller);
  EXPECT_EQ(record(dashed, KvDb::openForWriting)->setErased(true), eOk);
}

TEST_F(Linetypes, AccessorsAndPatternLength) {
  KvGiLinetypeElement text = dash(0.0, KvGiLinetypeElement::kText | 1);
  text.text = KvString(u"GAS");
  text.shapeNumber = 7;
  text.shapeScale = 0.1;
  text.shapeRotation = 0.5;
  text.shapeOffset = KvGeVector2d(1.0, 2.0);
  KvGiLinetypeElement shape = dash(-0.25, KvGiLinetypeElement::kShape);
  shape.shapeNumber = 131;
  const KvDbObjectId id = add(KvString(u"Gas"), {dash(0.5), text, shape});
  const KvDbLinetypeTableRecordPtr r = record(id);
  EXPECT_EQ(r->dashCount(), 3);
  EXPECT_EQ(r->fetchPatternLength(), 0.75);
  EXPECT_EQ(r->fetchShapeNumberAt(1), 0);  // a text dash has no shape
  EXPECT_EQ(r->fetchShapeNumberAt(2), 131);
  EXPECT_EQ(narrow(r->fetchTextAt(1)), "GAS");
  EXPECT_TRUE(r->isRotationAbsoluteAt(1));
  EXPECT_FALSE(r->isRotationAbsoluteAt(2));
  EXPECT_EQ(r->fetchShapeRotationAt(1), 0.5);
  EXPECT_EQ(r->fetchShapeScaleAt(1), 0.1);
  EXPECT_EQ(r->fetchShapeOffsetAt(1).x, 1.0);
  EXPECT_EQ(r->fetchShapeOffsetAt(1).y, 2.0);
  EXPECT_EQ(r->fetchDashLengthAt(2), -0.25);
  EXPECT_EQ(r->fetchAlignment(), 'A');
  for (int32_t bad : {-1, 3}) {
    EXPECT_THROW(r->fetchDashLengthAt(bad), KvError);
    EXPECT_THROW(r->fetchTextAt(bad), KvError);
  }
  EXPECT_THROW(r->putDescription(KvString(u"x")), KvError);  // open for read only
}

TEST_F(Linetypes, RecordAuditRepairsPatternsAndDescriptions) {
  const KvDbObjectId single = add(KvString(u"Single"), {dash(1.0)});
  int32_t found = 0;
  EXPECT_EQ(audit(single, false, &found).size(), 1u);
  EXPECT_EQ(record(single)->dashCount(), 1);
  audit(single, true, &found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(record(single)->dashCount(), 0);
  EXPECT_EQ(record(single)->fetchPatternLength(), 0.0);

  KvGiLinetypeElement bad = dash(2.0, 16);
  bad.text = KvString(u"T");
  const KvDbObjectId flagged = add(KvString(u"Flagged"), {dash(1.0), bad});
  audit(flagged, true, &found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(record(flagged)->fetchDashLengthAt(1), 0.0);
  EXPECT_TRUE(record(flagged)->fetchTextAt(1).isEmpty());

  const KvDbObjectId stored = add(KvString(u"Stored"));
  {
    const KvDbLinetypeTableRecordPtr r = record(stored, KvDb::openForWriting);
    r->linetypeImpl()->setPatternLength(3.0);
    r->putDescription(KvString(u"a\tb\x01"));
  }
  const std::vector<std::string> errors = audit(stored, true, &found);
  EXPECT_EQ(found, 2);
  EXPECT_EQ(record(stored)->fetchPatternLength(), 0.0);
  EXPECT_EQ(narrow(record(stored)->fetchDescription()), "ab");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("Description unprintable|ab"), std::string::npos) << errors[1];
}

TEST_F(Linetypes, TableAuditRecreatesEmptySlotsAndContinuous) {
  // What a Release 12 DXF file leaves: neither ByBlock nor ByLayer, Continuous not first.
  add(KvString(u"Dashed"));
  add(KvString(u"Dotted"));
  continuous = add(KvString(u"Continuous"));
  int32_t found = 0;
  const std::vector<std::string> reported = audit(table, false, &found);
  EXPECT_EQ(found, 3);
  EXPECT_TRUE(open()->byBlockIdRef().isNull());
  audit(table, true, &found);
  EXPECT_EQ(found, 3);
  const KvSmartPtr<KvDbLinetypeTable> t = open();
  EXPECT_EQ(narrow(kvdbRecordNameOf(t->byBlockIdRef())), "ByBlock");
  EXPECT_EQ(narrow(kvdbRecordNameOf(t->byLayerIdRef())), "ByLayer");
  EXPECT_EQ(database->byLayerLinetypeId(), t->byLayerIdRef());
  EXPECT_EQ(t->tableImpl()->items_[0], continuous);
  EXPECT_EQ(audit(table, true, &found).size(), 0u);
}

TEST_F(Linetypes, TableAuditSwapsExchangedSlotsAndCreatesContinuous) {
  byBlock = add(KvString(u"ByBlock"));
  byLayer = add(KvString(u"ByLayer"));
  {
    KvDbLinetypeTableImpl* t = open(KvDb::openForWriting)->linetypeTableImpl();
    std::swap(t->byBlockId_, t->byLayerId_);
  }
  int32_t found = 0;
  audit(table, true, &found);
  EXPECT_EQ(found, 3);  // two slots and the missing Continuous
  EXPECT_EQ(open()->byBlockIdRef(), byBlock);
  EXPECT_EQ(open()->byLayerIdRef(), byLayer);
  EXPECT_FALSE(open()->fetchRecordId(KvString(u"Continuous")).isNull());
}

// Resolving an xref linetype's block takes the shape-file styles of its dashes along, when they
// depend on an xref and have no block yet; a drawing's own linetype frees them.
TEST_F(Linetypes, ResolvingTheXrefBlockLeadsOnlyShapeFileStylesAlong) {
  const KvDbObjectId blocks = database->addObject(KvDbBlockTable::createInstance().get());
  const auto addBlock = [&](const char16_t* name) {
    const KvSmartPtr<KvDbBlockTableRecord> b = KvDbBlockTableRecord::createInstance();
    b->putName(KvString(name));
    return KvDbSymbolTable::cast(blocks.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(b.get());
  };
  const KvDbObjectId xref = addBlock(u"X");
  const KvDbObjectId bound = addBlock(u"Y");
  constexpr uint8_t kShapeFile = 0x01, kDependent = 0x10;
  const struct {
    const char* what;
    const char16_t* linetype;
    bool textStyle;  // else a layer whose flag 0x01 means frozen
    uint8_t flags;
    bool hasBlock;
    uint8_t expectedFlags;
    bool toXref;
  } kCases[] = {
      {"dependent shape file", u"X|Gas", true, kShapeFile | kDependent, false,
       kShapeFile | kDependent, true},
      {"a style with its block stays", u"X|Gas2", true, kShapeFile | kDependent, true,
       kShapeFile | kDependent, false},
      {"an independent shape file stays", u"X|Gas3", true, kShapeFile, false, kShapeFile, false},
      {"a font style stays", u"X|Gas4", true, kDependent, false, kDependent, false},
      {"the drawing's own linetype frees it", u"Gas5", true, kShapeFile | kDependent, false,
       kShapeFile, false},
      {"a layer behind the dash stays", u"X|Gas6", false, 0x01 | kDependent, false,
       0x01 | kDependent, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    KvDbSymbolTableRecordPtr style;
    if (c.textStyle)
      style = KvDbTextStyleTableRecord::createInstance();
    else
      style = KvDbLayerTableRecord::createInstance();
    KvDbSymbolTableRecordImpl* s = style->recordImpl();
    s->putFlagBits(c.flags);
    if (c.hasBlock) s->xrefBlockId_ = bound;
    const KvDbObjectId styleId = database->addObject(style.get());
    style = nullptr;

    const KvDbLinetypeTableRecordPtr r = KvDbLinetypeTableRecord::createInstance();
    r->recordImpl()->assignName(KvString(c.linetype));
    KvGiLinetypeElement shape = dash(0.0, KvGiLinetypeElement::kShape);
    shape.styleId = styleId.stub();
    r->linetypeImpl()->elements().pushBack(dash(0.5));
    r->linetypeImpl()->elements().pushBack(shape);
    const KvDbObjectId id = open(KvDb::openForWriting)->addRecord(r.get());
    {
      const KvDbLinetypeTableRecordPtr opened = record(id, KvDb::openForWriting);
      const KvSmartPtr<KvDbSymbolTable> blockTable =
          KvDbSymbolTable::cast(blocks.openOrThrow().get());
      opened->linetypeImpl()->resolveXrefBlockFromName(blockTable.get());
      EXPECT_EQ(opened->linetypeImpl()->xrefBlockId_,
                c.linetype[0] == u'X' ? xref : KvDbObjectId());
    }
    const KvDbObjectPtr after = styleId.openOrThrow();
    const KvDbSymbolTableRecordImpl* a = KvDbSymbolTableRecordImpl::of(after.get());
    EXPECT_EQ(int(a->flags_), int(c.expectedFlags));
    EXPECT_EQ(a->xrefBlockId_, c.toXref ? xref : c.hasBlock ? bound : KvDbObjectId());
  }
}

// Only DXF files of Release 14 and older lose the CAD-standards exemption, and nothing else.
TEST_F(Linetypes, OlderDxfSavesDropOnlyTheStandardsExemption) {
  const struct {
    int32_t format;
    KvDb::DwgVersion version;
    bool exemptKept;
  } kCases[] = {
      {1, KvDb::kDwgAC1014, false},
      {2, KvDb::kDwgAC1012, false},
      {1, KvDb::kDwgAC1015, true},
      {0, KvDb::kDwgAC1014, true},
  };
  int32_t made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format * 100 + int(c.version));
    KvString name;
    name.setFormatted(u"Exempt%d", int(made++));
    const KvDbObjectId id = add(name);
    const KvDbLinetypeTableRecordPtr r = record(id, KvDb::openForWriting);
    KvResBufPtr chain = KvResBuf::createWithString(1001, u"ACAD_EXEMPT_FROM_CAD_STANDARDS");
    chain->linkNext(KvResBuf::createWithString(1000, u"exempt").get())
        ->linkNext(KvResBuf::createWithString(1001, u"QM_KEEP").get())
        ->linkNext(KvResBuf::createWithString(1000, u"kept").get());
    r->setXData(chain.get());
    r->linetypeImpl()->downgradeForSave(r.get(), c.format, c.version);
    EXPECT_EQ(bool(r->xDataFor(KvString(u"ACAD_EXEMPT_FROM_CAD_STANDARDS"))), c.exemptKept);
    const KvResBufPtr kept = r->xDataFor(KvString(u"QM_KEEP"));
    ASSERT_TRUE(kept && kept->nextInChain());
    EXPECT_EQ(narrow(kept->nextInChain()->stringValue()), "kept");
  }
}

}  // namespace

}  // namespace kvdblinetypetabletest
