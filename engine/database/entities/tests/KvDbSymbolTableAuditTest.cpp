// The audit of symbol tables and records through the whole audit of a new drawing with one fault
// put in: what it reports, what it counts, what it leaves alone without fixing and what the
// drawing holds after fixing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntitiesTestRuntime.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdbsymboltableaudittest {

namespace {

using Lines = std::vector<std::string>;

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    lines.push_back(std::string(name.toAnsi()) + "|" + value.toAnsi() + "|" + validation.toAnsi() +
                    "|" + defaultValue.toAnsi());
  }
  Lines lines;
};

std::string text(const KvString& s) { return std::string(s.toAnsi()); }
std::string handle(KvDbObjectId id) { return text(id.handleText()); }
std::string layerText(KvDbObjectId id) { return "AcDbLayerTableRecord" + handle(id); }
std::string blockText(KvDbObjectId id) { return "AcDbBlockTableRecord" + handle(id); }
// The audit's made-up name: the handle in bare hexadecimal digits.
std::string generated(KvDbObjectId id) {
  return "$VZ_AUDIT_GENERATED_" + text(id.handleValue().toHexText());
}

KvDbSymbolTablePtr openTable(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  return KvDbSymbolTable::cast(id.openOrThrow(mode).get());
}
KvDbSymbolTableImpl* items(const KvDbSymbolTablePtr& table) { return table->tableImpl(); }

// Opens the record for write and hands its implementation to the change.
template <class Impl>
void change(KvDbObjectId id, const std::function<void(Impl*)>& fn) {
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting, true);
  fn(static_cast<Impl*>(KvDbObjectImpl::of(object.get())));
}
template <class Impl>
Impl* peek(KvDbObjectId id) {
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForReading, true);
  return static_cast<Impl*>(KvDbObjectImpl::of(object.get()));
}

KvDbObjectId addRecord(KvDbObjectId table, KvDbSymbolTableRecord* record, const KvChar* name) {
  record->putName(KvString(name));
  return openTable(table, KvDb::openForWriting)->addRecord(record);
}
KvDbObjectId addLayer(KvDbDatabase& db, const KvChar* name) {
  return addRecord(db.layerTableId(), KvDbLayerTableRecord::createInstance().get(), name);
}
KvDbObjectId addBlock(KvDbDatabase& db, const KvChar* name) {
  return addRecord(db.blockTableId(), KvDbBlockTableRecord::createInstance().get(), name);
}
// An external reference block with a path, as attaching one leaves it.
KvDbObjectId addXrefBlock(KvDbDatabase& db, const KvChar* name) {
  const KvDbObjectId id = addBlock(db, name);
  const KvDbBlockTableRecordPtr block =
      KvDbBlockTableRecord::query(id.openOrThrow(KvDb::openForWriting).get());
  block->putPathName(KvString(u"site.dwg"));
  block->blockImpl()->flags_ |= KvDbBlockFlags::kExternalReference | KvDbRecordFlags::kXrefResolved;
  return id;
}
// The same id listed once more at the end of a table's items.
void listAgain(KvDbObjectId table, KvDbObjectId id) {
  KvDbSymbolTableImpl* t = items(openTable(table, KvDb::openForWriting));
  t->items_.push_back(id);
  t->index_.push_back(int32_t(t->items_.size() - 1));
  t->sorted_ = false;
}
int countListed(KvDbObjectId table, KvDbObjectId id) {
  int n = 0;
  for (const KvDbObjectId& item : items(openTable(table))->items_)
    n += item == id ? 1 : 0;
  return n;
}
void assignName(KvDbObjectId id, const KvChar* name) {
  change<KvDbSymbolTableRecordImpl>(id, [&](KvDbSymbolTableRecordImpl* r) {
    r->name_ = KvString(name);
    r->markOwnerUnsorted();
  });
}
std::string nameOf(KvDbObjectId id) { return text(kvdbRecordNameOf(id)); }
// Gives the record the dependence flags and the xref block id.
void makeDependent(KvDbObjectId record, KvDbObjectId block, uint8_t flags) {
  change<KvDbSymbolTableRecordImpl>(record, [block, flags](KvDbSymbolTableRecordImpl* r) {
    r->flags_ |= flags;
    r->xrefBlockId_ = block;
  });
}
// The record's name, its dependence flags and whether its xref block id is null.
std::function<std::string()> dependenceOf(KvDbObjectId record) {
  return [record] {
    const auto* r = peek<KvDbSymbolTableRecordImpl>(record);
    return nameOf(record) + " " + std::to_string(int(r->flags_ & 0x30)) + " " +
           std::to_string(r->xrefBlockId_.isNull());
  };
}

// A fault put into a new drawing: the lines the audit reports (without fixing and with it, the
// same unless a case says otherwise), and a view of the state it touches.
struct Fault {
  Lines lines;
  Lines linesWhenFixing;  // empty: as without fixing
  std::function<std::string()> state;
  std::string fixedState;
  // Findings of other checks that only an audit without fixing meets, in any order.
  Lines alsoWhenLooking = {};
  // The errors the audit counts where a check counts by its own rule, not one per line.
  int32_t counted = -1;
};

// A bar-named layer whose dependence on a block that is no live external reference goes: the
// dependence is removed and the name, with its bar, renamed.
Fault removedDependence(KvDbObjectId layer, KvDbObjectId block) {
  const std::string shown = layerText(layer);
  return Fault{{shown + "|Is externally dependent on an Xref, but Xref BlockRecord (" +
                    handle(block) + ")|Invalid|Removed dependence",
                shown + "|Non Xref-dependent record contains vertical bar.|Invalid|" +
                    generated(layer)},
               {},
               dependenceOf(layer),
               generated(layer) + " 0 1"};
}

struct Case {
  const char* label;
  std::function<Fault(KvDbDatabase&)> put;
};

class SymbolTableAudit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(kvdbStartEntitiesTestRuntime(&services, {kvdbObjectsModuleName}));
  }
  void TearDown() override { kvdbStopEntitiesTestRuntime(); }
  static KvSmartPtr<KvDbDatabase> newDrawing() {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->createDefaultObjects(0);
    return db;
  }
  // Runs a case: without fixing the state stays and only the counts say what was found; with
  // fixing the same findings are fixed; a second fixing audit finds nothing.
  void run(const Case& c) {
    SCOPED_TRACE(c.label);
    const KvSmartPtr<KvDbDatabase> db = newDrawing();
    const Fault fault = c.put(*db);
    const std::string before = fault.state();
    {
      RecordingAudit looking;
      db->runAudit(&looking);
      if (fault.alsoWhenLooking.empty()) {
        EXPECT_EQ(looking.lines, fault.lines);
      } else {
        Lines expected = fault.lines;
        expected.insert(expected.end(), fault.alsoWhenLooking.begin(), fault.alsoWhenLooking.end());
        Lines found = looking.lines;
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
      }
      EXPECT_EQ(looking.numErrors(),
                fault.counted >= 0 ? fault.counted
                                   : int32_t(fault.lines.size() + fault.alsoWhenLooking.size()));
      EXPECT_EQ(looking.numFixes(), 0);
      EXPECT_EQ(fault.state(), before) << "an audit without fixing changed the drawing";
    }
    const Lines& fixingLines = fault.linesWhenFixing.empty() ? fault.lines : fault.linesWhenFixing;
    {
      RecordingAudit fixing;
      fixing.setFixErrors(true);
      db->runAudit(&fixing);
      EXPECT_EQ(fixing.lines, fixingLines);
      EXPECT_EQ(fixing.numErrors(),
                fault.counted >= 0 ? fault.counted : int32_t(fixingLines.size()));
      EXPECT_EQ(fixing.numFixes(), fixing.numErrors());
      EXPECT_EQ(fault.state(), fault.fixedState);
    }
    RecordingAudit again;
    again.setFixErrors(true);
    db->runAudit(&again);
    EXPECT_EQ(again.lines, Lines());
    EXPECT_EQ(again.numErrors(), 0);
  }

  KvFakeSystemServices services;
};

TEST_F(SymbolTableAudit, TableEntriesNamesAndXrefDependence) {
  const Case cases[] = {
      {"the same layer listed twice",
       [](KvDbDatabase& db) {
         const KvDbObjectId wall = addLayer(db, u"Wall");
         const KvDbObjectId table = db.layerTableId();
         listAgain(table, wall);
         const std::string tableText = "AcDbLayerTable" + handle(table);
         // Looking only, the walk of owned objects meets the second reference too.
         return Fault{
             {tableText + "|Multiple entries of reference " + handle(wall) + "|Invalid|Removed",
              tableText + "|Duplicate ownership of reference " + handle(wall) + "|Invalid|Removed"},
             {tableText + "|Multiple entries of reference " + handle(wall) + "|Invalid|Removed"},
             [table, wall] {
               return std::to_string(countListed(table, wall)) + " " +
                      handle(openTable(table)->fetchRecordId(KvString(u"Wall")));
             },
             "1 " + handle(wall)};
       }},
      {"Wall and WALL",
       [](KvDbDatabase& db) {
         const KvDbObjectId wall = addLayer(db, u"Wall");
         const KvDbObjectId later = addLayer(db, u"Other");
         assignName(later, u"WALL");
         return Fault{
             {layerText(later) + "|Duplicate record name \"WALL\"|Invalid|" + generated(later)},
             {},
             [wall, later] { return nameOf(wall) + " " + nameOf(later); },
             "Wall " + generated(later)};
       }},
      {"a less-than sign",
       [](KvDbDatabase& db) {
         const KvDbObjectId layer = addLayer(db, u"Other");
         assignName(layer, u"A<B");
         return Fault{
             {layerText(layer) + "|Character(s) in record name|Invalid|" + generated(layer)},
             {},
             [layer] { return nameOf(layer); },
             generated(layer)};
       }},
      {"a less-than sign behind an xref prefix",
       [](KvDbDatabase& db) {
         const KvDbObjectId site = addXrefBlock(db, u"Site");
         const KvDbObjectId layer = addLayer(db, u"Other");
         assignName(layer, u"Site|A<B");
         makeDependent(layer, site, KvDbRecordFlags::kXrefDependent);
         return Fault{
             {layerText(layer) + "|Character(s) in record name|Invalid|Site|" + generated(layer)},
             {},
             [layer] { return nameOf(layer); },
             "Site|" + generated(layer)};
       }},
      {"dependent on a deleted xref block",
       [](KvDbDatabase& db) {
         const KvDbObjectId gone = addXrefBlock(db, u"Gone");
         const KvDbObjectId layer = addLayer(db, u"Other");
         assignName(layer, u"Gone|Door");
         makeDependent(layer, gone,
                       KvDbRecordFlags::kXrefDependent | KvDbRecordFlags::kXrefResolved);
         gone.openOrThrow(KvDb::openForWriting)->setErased(true);
         return removedDependence(layer, gone);
       }},
      {"a bar name of an xref without the dependence",
       [](KvDbDatabase& db) {
         const KvDbObjectId site = addXrefBlock(db, u"Site");
         const KvDbObjectId layer = addLayer(db, u"Other");
         assignName(layer, u"Site|Doors");
         auto state = [layer] {
           const auto* r = peek<KvDbSymbolTableRecordImpl>(layer);
           return std::to_string(int(r->flags_ & 0x30)) + " " + handle(r->xrefBlockId_);
         };
         return Fault{
             {layerText(layer) + "|Is not externally dependent on an Xref, but XRefBlockId (" +
              blockText(site) + ") is valid and name has vertical bar|Invalid|Set to True"},
             {},
             state,
             "48 " + handle(site)};
       }},
      {"an xref block id on a record not dependent, naming no block",
       [](KvDbDatabase& db) {
         const KvDbObjectId other = addLayer(db, u"Other");
         const KvDbObjectId layer = addLayer(db, u"Door");
         change<KvDbSymbolTableRecordImpl>(
             layer, [other](KvDbSymbolTableRecordImpl* r) { r->xrefBlockId_ = other; });
         return Fault{
             {layerText(layer) + "|Is not externally dependent on an Xref, but XRefBlockId (" +
              handle(other) + ") is not Null|Invalid|Set to Null"},
             {},
             [layer] { return handle(peek<KvDbSymbolTableRecordImpl>(layer)->xrefBlockId_); },
             handle(KvDbObjectId())};
       }},
      {"dependent without a block id, its prefix an xref block",
       [](KvDbDatabase& db) {
         const KvDbObjectId site = addXrefBlock(db, u"Site");
         const KvDbObjectId layer = addLayer(db, u"Other");
         assignName(layer, u"Site|Door");
         makeDependent(layer, KvDbObjectId(), KvDbRecordFlags::kXrefDependent);
         return Fault{
             {layerText(layer) +
              "|Is externally dependent on an Xref, but XRefBlockId (Site)|Invalid|Created"},
             {},
             [layer] { return handle(peek<KvDbSymbolTableRecordImpl>(layer)->xrefBlockId_); },
             handle(site)};
       }},
      {"dependent on an xref block, its name without the bar",
       [](KvDbDatabase& db) {
         const KvDbObjectId site = addXrefBlock(db, u"Site");
         const KvDbObjectId layer = addLayer(db, u"Door");
         makeDependent(layer, site, KvDbRecordFlags::kXrefDependent);
         return Fault{{layerText(layer) +
                       "|Is externally dependent on an Xref, but name (Door) has no vertical "
                       "bar|Invalid|Site|Door"},
                      {},
                      [layer] { return nameOf(layer); },
                      "Site|Door"};
       }},
      // The dependence check counts one for the situation it meets and one for each rename it
      // asks for, not one per line it prints.
      {"a bar name with no block of its prefix",
       [](KvDbDatabase& db) {
         const KvDbObjectId layer = addLayer(db, u"Other");
         assignName(layer, u"Nowhere|Doors");
         Fault fault{
             {layerText(layer) + "|Non Xref-dependent record contains vertical bar.|Invalid|" +
              generated(layer)},
             {},
             [layer] { return nameOf(layer); },
             generated(layer)};
         fault.counted = 2;
         return fault;
       }},
      {"dependent on a block that is no external reference, with a bar name",
       [](KvDbDatabase& db) {
         const KvDbObjectId plain = addBlock(db, u"Plain");
         const KvDbObjectId layer = addLayer(db, u"Other");
         assignName(layer, u"Plain|Door");
         makeDependent(layer, plain, KvDbRecordFlags::kXrefDependent);
         Fault fault = removedDependence(layer, plain);
         fault.counted = 1;
         return fault;
       }},
      // Without a bar nothing is renamed; the removed dependence still counts as the one error.
      {"dependent on a block that is no external reference, without a bar",
       [](KvDbDatabase& db) {
         const KvDbObjectId plain = addBlock(db, u"Plain");
         const KvDbObjectId layer = addLayer(db, u"Door");
         makeDependent(layer, plain, KvDbRecordFlags::kXrefDependent);
         return Fault{
             {layerText(layer) + "|Is externally dependent on an Xref, but Xref BlockRecord (" +
              handle(plain) + ")|Invalid|Removed dependence"},
             {},
             dependenceOf(layer),
             "Door 0 1"};
       }},
  };
  for (const Case& c : cases)
    run(c);
}

TEST_F(SymbolTableAudit, BlockRecordsAndTheBlockTable) {
  const Case cases[] = {
      {"block begin missing",
       [](KvDbDatabase& db) {
         const KvDbObjectId block = addBlock(db, u"B1");
         change<KvDbBlockTableRecordImpl>(
             block, [](KvDbBlockTableRecordImpl* r) { r->blockBeginId_ = KvDbObjectId(); });
         auto state = [block] {
           const KvDbObjectId begin = peek<KvDbBlockTableRecordImpl>(block)->blockBeginId_;
           if (begin.isNull()) return std::string("none");
           return text(begin.openOrThrow()->dynamicClass()->className()) + " owned " +
                  std::to_string(begin.openOrThrow()->ownerObjectId() == block);
         };
         return Fault{{blockText(block) + "|BlockBegin Id|Invalid|Created"},
                      {},
                      state,
                      "AcDbBlockBegin owned 1"};
       }},
      {"block end erased",
       [](KvDbDatabase& db) {
         const KvDbObjectId block = addBlock(db, u"B1");
         const KvDbObjectId end = peek<KvDbBlockTableRecordImpl>(block)->blockEndId_;
         // Erased in place: an erase without undo would release the marker for good.
         end.stub()->setFlags(KvDbStubFlags::kErased);
         auto state = [block, end] {
           return std::to_string(peek<KvDbBlockTableRecordImpl>(block)->blockEndId_ == end) +
                  " erased " + std::to_string(end.objectErased());
         };
         return Fault{{blockText(block) + "|BlockEnd Id is erased|Invalid|UnErased"},
                      {},
                      state,
                      "1 erased 0"};
       }},
      {"block end erased and owned elsewhere",
       [](KvDbDatabase& db) {
         const KvDbObjectId block = addBlock(db, u"B1");
         const KvDbObjectId other = addBlock(db, u"B2");
         const KvDbObjectId end = peek<KvDbBlockTableRecordImpl>(block)->blockEndId_;
         end.openOrThrow(KvDb::openForWriting)->assignOwnerId(other);
         end.stub()->setFlags(KvDbStubFlags::kErased);
         auto state = [block, end] {
           const KvDbObjectId now = peek<KvDbBlockTableRecordImpl>(block)->blockEndId_;
           return std::to_string(now == end) + " owned " +
                  std::to_string(now.openOrThrow(KvDb::openForReading, true)->ownerObjectId() ==
                                 block) +
                  " erased " + std::to_string(end.objectErased());
         };
         // The un-erased marker still belongs to another record: this one gets its own.
         return Fault{{blockText(block) + "|BlockEnd Id is erased|Invalid|UnErased",
                       blockText(block) + "|BlockEnd owner Id is invalid " + handle(other) +
                           "|Invalid|Created"},
                      {},
                      state,
                      "0 owned 1 erased 0"};
       }},
      {"block begin of another record",
       [](KvDbDatabase& db) {
         const KvDbObjectId first = addBlock(db, u"B1");
         const KvDbObjectId second = addBlock(db, u"B2");
         const KvDbObjectId foreign = peek<KvDbBlockTableRecordImpl>(second)->blockBeginId_;
         change<KvDbBlockTableRecordImpl>(
             first, [foreign](KvDbBlockTableRecordImpl* r) { r->blockBeginId_ = foreign; });
         auto state = [first, foreign] {
           const KvDbObjectId begin = peek<KvDbBlockTableRecordImpl>(first)->blockBeginId_;
           return std::to_string(begin == foreign) + " owned " +
                  std::to_string(begin.openOrThrow()->ownerObjectId() == first);
         };
         // Looking only, the walk of owned objects finds the marker's two owners as well.
         return Fault{{blockText(first) + "|BlockBegin owner Id is invalid " + handle(second) +
                           "|Invalid|Created",
                       "AcDbBlockBegin" + handle(foreign) + "|Owner Id " + handle(second) +
                           "|Invalid|Set to " + blockText(first),
                       blockText(second) + "|Duplicate ownership of reference " + handle(foreign) +
                           "|Invalid|Removed"},
                      {blockText(first) + "|BlockBegin owner Id is invalid " + handle(second) +
                       "|Invalid|Created"},
                      state,
                      "0 owned 1"};
       }},
      {"anonymous flag missing",
       [](KvDbDatabase& db) {
         const KvDbObjectId block = addBlock(db, u"*U");
         const std::string full = nameOf(block);
         change<KvDbBlockTableRecordImpl>(block, [](KvDbBlockTableRecordImpl* r) {
           r->flags_ &= uint8_t(~KvDbBlockFlags::kAnonymous);
         });
         auto state = [block] {
           return std::to_string(peek<KvDbBlockTableRecordImpl>(block)->flags_ &
                                 KvDbBlockFlags::kAnonymous);
         };
         return Fault{{blockText(block) + "|\"<Invalid Anonymous Flag>\" record name \"" + full +
                       "\"|Invalid|Set to True"},
                      {},
                      state,
                      "1"};
       }},
      {"model space in the list",
       [](KvDbDatabase& db) {
         const KvDbObjectId table = db.blockTableId();
         const KvDbObjectId model = db.modelSpaceBlockId();
         listAgain(table, model);
         return Fault{
             {"AcDbBlockTable" + handle(table) +
                  "|Duplicate entry of \"*Model_Space\" in BlockRecord Table|Invalid|Removed",
              "AcDbBlockTable" + handle(table) + "|Duplicate ownership of reference " +
                  handle(model) + "|Invalid|Removed"},
             {"AcDbBlockTable" + handle(table) +
              "|Duplicate entry of \"*Model_Space\" in BlockRecord Table|Invalid|Removed"},
             [table, model] { return std::to_string(countListed(table, model)); },
             "0"};
       }},
      {"anonymous names that are no prefix",
       [](KvDbDatabase& db) {
         KvDbObjectId blocks[2];
         int32_t places[2];
         const KvChar* names[2] = {u"*UAB", u"*UCD"};
         for (int k = 0; k < 2; ++k) {
           blocks[k] = addBlock(db, k == 0 ? u"Tmp1" : u"Tmp2");
           change<KvDbBlockTableRecordImpl>(blocks[k], [&](KvDbBlockTableRecordImpl* r) {
             r->name_ = KvString(names[k]);
             r->fullName_ = KvString(names[k]);
             r->flags_ |= KvDbBlockFlags::kAnonymous;
             r->statusWord_ &= uint16_t(~KvDbBlockStatus::kNameNotNormal);
             r->markOwnerUnsorted();
           });
           places[k] = items(openTable(db.blockTableId()))->indexOfId(blocks[k]);
         }
         auto state = [blocks] {
           std::string s;
           for (const KvDbObjectId& b : blocks)
             s += text(peek<KvDbBlockTableRecordImpl>(b)->name_) + "/" + nameOf(b) + " ";
           return s;
         };
         const std::string n0 = "*U" + std::to_string(places[0]);
         const std::string n1 = "*U" + std::to_string(places[1]);
         return Fault{{blockText(blocks[0]) + "|Character(s) in record name|Invalid|" + n0,
                       blockText(blocks[1]) + "|Character(s) in record name|Invalid|" + n1},
                      {},
                      state,
                      "*U/" + n0 + " *U/" + n1 + " "};
       }},
  };
  for (const Case& c : cases)
    run(c);
}

TEST_F(SymbolTableAudit, LayerRecordsLayerZeroAndTheAcadApplication) {
  const Case cases[] = {
      {"layer colour by layer",
       [](KvDbDatabase& db) {
         const KvDbObjectId layer = addLayer(db, u"Red");
         change<KvDbLayerTableRecordImpl>(
             layer, [](KvDbLayerTableRecordImpl* r) { r->color_ = KvCmColor(); });
         auto state = [layer] {
           const KvCmColor& c = peek<KvDbLayerTableRecordImpl>(layer)->color_;
           return std::to_string(c.methodCode()) + " " + std::to_string(c.indexValue());
         };
         return Fault{{layerText(layer) + "|Color method 192|Not ByLayer, ByBlock, ByPen, "
                                          "Foreground, LayerOff, LayerFrozen, None, ByColor, or "
                                          "ByACI|Set to ByACI"},
                      {},
                      state,
                      "195 7"};
       }},
      {"layer linetype ByLayer",
       [](KvDbDatabase& db) {
         const KvDbObjectId layer = addLayer(db, u"Dashed");
         const KvDbObjectId byLayer = db.byLayerLinetypeId();
         const KvDbObjectId continuous = db.continuousLinetypeId();
         change<KvDbLayerTableRecordImpl>(
             layer, [byLayer](KvDbLayerTableRecordImpl* r) { r->linetypeId_ = byLayer; });
         return Fault{
             {layerText(layer) + "|LineType Id " + handle(byLayer) +
              "|Invalid|Set to default LineType \"Continuous\""},
             {},
             [layer] { return handle(peek<KvDbLayerTableRecordImpl>(layer)->linetypeId_); },
             handle(continuous)};
       }},
      {"layer 0 not first",
       [](KvDbDatabase& db) {
         const KvDbObjectId table = db.layerTableId();
         const KvDbObjectId walls = addLayer(db, u"Walls");
         openTable(table, KvDb::openForWriting)->moveRecordToFront(walls);
         const std::string zeroAt =
             std::to_string(items(openTable(table))->indexOfName(KvString(u"0")));
         return Fault{{"AcDbLayerTable" + handle(table) + "|Layer 0 has invalid index " + zeroAt +
                       "|Not 0|Set to 0"},
                      {},
                      [table] { return nameOf(items(openTable(table))->items_[0]); },
                      "0"};
       }},
      {"layer 0 missing",
       [](KvDbDatabase& db) {
         const KvDbObjectId table = db.layerTableId();
         const KvDbObjectId zero = openTable(table)->fetchRecordId(KvString(u"0"));
         addLayer(db, u"Walls");
         // What stood under "0" keeps its objects and takes another name.
         assignName(zero, u"Zero");
         const std::string tableText = "AcDbLayerTable" + handle(table);
         auto state = [table] {
           const KvDbSymbolTablePtr t = openTable(table);
           return std::to_string(!t->fetchRecordId(KvString(u"0")).isNull()) + " " +
                  nameOf(items(t)->items_[0]);
         };
         // The new "0" is added last, then moved to the front: two findings when fixing.
         const std::string last = std::to_string(items(openTable(table))->items_.size());
         // Block markers keep the null layer that means "0"; while there is no "0" the entity
         // audit finds them too.
         Lines markers;
         for (const KvDbObjectId& block : {db.modelSpaceBlockId(), db.paperSpaceBlockId()}) {
           const auto* r = peek<KvDbBlockTableRecordImpl>(block);
           markers.push_back("AcDbBlockBegin" + handle(r->blockBeginId_) +
                             "|Layer Id (0)|Invalid|Set to default Layer \"0\"");
           markers.push_back("AcDbBlockEnd" + handle(r->blockEndId_) +
                             "|Layer Id (0)|Invalid|Set to default Layer \"0\"");
         }
         for (const KvDbObjectId& block : items(openTable(db.blockTableId()))->items_) {
           const auto* r = peek<KvDbBlockTableRecordImpl>(block);
           markers.push_back("AcDbBlockBegin" + handle(r->blockBeginId_) +
                             "|Layer Id (0)|Invalid|Set to default Layer \"0\"");
           markers.push_back("AcDbBlockEnd" + handle(r->blockEndId_) +
                             "|Layer Id (0)|Invalid|Set to default Layer \"0\"");
         }
         return Fault{{tableText + "|Layer 0 missing|Invalid|Created"},
                      {tableText + "|Layer 0 missing|Invalid|Created",
                       tableText + "|Layer 0 has invalid index " + last + "|Not 0|Set to 0"},
                      state,
                      "1 0",
                      markers};
       }},
      {"ACAD not first",
       [](KvDbDatabase& db) {
         const KvDbObjectId table = db.regAppTableId();
         const KvDbObjectId other =
             addRecord(table, KvDbRegAppTableRecord::createInstance().get(), u"QUILL");
         openTable(table, KvDb::openForWriting)->moveRecordToFront(other);
         const std::string acadAt =
             std::to_string(items(openTable(table))->indexOfName(KvString(u"ACAD")));
         return Fault{{"AcDbRegAppTable" + handle(table) + "|RegApp ACAD has invalid index " +
                       acadAt + "|Not 0|Set to 0"},
                      {},
                      [table] { return nameOf(items(openTable(table))->items_[0]); },
                      "ACAD"};
       }},
      {"ACAD missing",
       [](KvDbDatabase& db) {
         const KvDbObjectId table = db.regAppTableId();
         addRecord(table, KvDbRegAppTableRecord::createInstance().get(), u"QUILL");
         const KvDbObjectId acad = openTable(table)->fetchRecordId(KvString(u"ACAD"));
         assignName(acad, u"ACADX");
         const std::string tableText = "AcDbRegAppTable" + handle(table);
         const std::string last = std::to_string(items(openTable(table))->items_.size());
         auto state = [table] {
           const KvDbSymbolTablePtr t = openTable(table);
           return std::to_string(!t->fetchRecordId(KvString(u"ACAD")).isNull()) + " " +
                  nameOf(items(t)->items_[0]);
         };
         return Fault{{tableText + "|RegApp ACAD missing|Invalid|Created"},
                      {tableText + "|RegApp ACAD missing|Invalid|Created",
                       tableText + "|RegApp ACAD has invalid index " + last + "|Not 0|Set to 0"},
                      state,
                      "1 ACAD"};
       }},
  };
  for (const Case& c : cases)
    run(c);
}

}  // namespace

}  // namespace kvdbsymboltableaudittest
