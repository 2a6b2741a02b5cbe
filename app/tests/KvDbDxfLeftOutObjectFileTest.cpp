// An object of a drawing that cannot be written to DXF: an xrecord whose data stops decoding,
// as recovery hands such data on. A save without an audit leaves that one object out, names it
// and writes the rest, none of which names it; the audit first keeps what the writer takes, and
// nothing is left out. An owner of members whose sequence end is gone fails after its members
// are written, and the save takes back all of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbEntityImpl.h"
#include "KvDbFileType.h"
#include "KvDbLine.h"
#include "KvDbRecordingHost.h"
#include "KvDbSymbolTable.h"
#include "KvDbTestFilers.h"
#include "KvDbViewTableRecord.h"
#include "KvDbXrecord.h"
#include "KvEntityContainer.h"
#include "KvIndependentReader.h"
#include "KvResBuf.h"

namespace kvdbdxfleftoutobjectfiletest {

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A text item "hi", two zeroed items (group 0, empty text), a 16-bit item 70 and then bytes
// of a group code of no kind: the writer decodes the items in order and meets that one last.
std::vector<uint8_t> damagedData() {
  return {1, 0, 2, 0, 'h', 0, 'i', 0, 0, 0, 0, 0, 0, 0, 0, 0, 70, 0, 5, 0, 80, 0, 1, 0};
}

class DxfLeftOutObject : public KvDbDrawingEngineTest<KvDbRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest::SetUp();
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(0, 0, 0));
    line->putEndPoint(KvGePoint3d(4, 3, 0));
    space->addEntity(line.get());
    const auto named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbXrecord> kept = KvDbXrecord::createInstance();
    KvResBufPtr chain = KvResBuf::createWithString(1, KvString(u"kept note"));
    chain->linkNext(KvResBuf::createWithInt16(70, 7).get());
    EXPECT_EQ(kept->storeResBufChain(chain.get()), eOk);
    named->store(KvString(u"QM_KEPT"), kept.get());
    // The damaged one is filed out and read back with its data bytes replaced, as a DWG read
    // takes them.
    const KvSmartPtr<KvDbXrecord> damaged = KvDbXrecord::createInstance();
    damagedId = named->store(KvString(u"QM_DAMAGED"), damaged.get());
    KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
    damaged->writeDwgFields(filer);
    const auto data = std::find_if(filer.values.begin(), filer.values.end(), [](const auto& v) {
      return std::holds_alternative<std::vector<uint8_t>>(v);
    });
    ASSERT_NE(data, filer.values.begin());
    ASSERT_NE(data, filer.values.end());
    *data = damagedData();
    *(data - 1) = int64_t(damagedData().size());
    filer.position = 0;
    damaged->readDwgFields(filer);
    KvResult status = eOk;
    damaged->dataChain(database.get(), &status);
    ASSERT_EQ(status, eInvalidGroupCode);
  }

  // The codes of the xrecord under the key of the named objects dictionary; none without one.
  static std::vector<int32_t> codesUnder(KvDbDatabase* drawing, const KvString& key) {
    const auto named =
        KvDbDictionary::cast(drawing->namedObjectsDictionaryId().openOrThrow().get());
    std::vector<int32_t> codes;
    const KvDbObjectId id = named->idFor(key);
    if (id.isNull()) return codes;
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::cast(id.openOrThrow().get());
    if (!x) return codes;
    for (KvResBufPtr b = x->dataChain(drawing); b; b = b->nextInChain())
      codes.push_back(b->groupCode());
    return codes;
  }

  std::vector<std::string> leftOutWarnings() const {
    std::vector<std::string> found;
    for (const std::string& w : host.warnings)
      if (w.find("left out") != std::string::npos) found.push_back(w);
    return found;
  }

  KvDbObjectId damagedId;
};

}  // namespace

TEST_F(DxfLeftOutObject, ASaveLeavesOutTheObjectItCannotWriteAndWritesTheRest) {
  const std::string handle = damagedId.handle().toHexText().toAnsi();
  KvTempFolder temp;
  for (const int32_t type : {1, 2}) {
    SCOPED_TRACE(type == 1 ? "ASCII" : "binary");
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> dxf = saveDrawing(database.get(), type, KvDb::kDwgAC1032);
    ASSERT_TRUE(dxf);
    EXPECT_EQ(leftOutWarnings(), std::vector<std::string>{"left out: XRECORD " + handle +
                                                          ": it could not be written: Invalid "
                                                          "group code"});
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(dxf.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(codesUnder(loaded.get(), KvString(u"QM_KEPT")), (std::vector<int32_t>{1, 70}));
    EXPECT_TRUE(codesUnder(loaded.get(), KvString(u"QM_DAMAGED")).empty());
    EXPECT_EQ(modelSpaceEntitiesOf<KvDbLine>(loaded.get()).size(), 1u);
    if (type == 1) writeWholeFile(temp.path("left-out.dxf"), bytesOf(contentsOf(dxf.get())));
  }
  // The save wrote the file again without it: no dictionary names it, and the independent
  // reader finds nothing to mend.
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  const KvIndependentVerdict verdict = kvIndependentAudit({temp.path("left-out.dxf")});
  EXPECT_NE(verdict.status, -1) << verdict.findings;
  EXPECT_EQ(verdict.findings, "");
}

TEST_F(DxfLeftOutObject, TheAuditKeepsWhatTheWriterTakesAndNothingIsLeftOut) {
  KvDbRecordingAudit audit;
  audit.setFixErrors(true);
  database->runAudit(&audit);
  EXPECT_EQ(audit.numFixes(), 2);
  const std::string handle = damagedId.handle().toHexText().toAnsi();
  EXPECT_EQ(std::count_if(audit.errors.begin(), audit.errors.end(),
                          [&](const std::string& e) { return e.find(handle) != std::string::npos; }),
            2)
      << ::testing::PrintToString(audit.errors);
  host.warnings.clear();
  const KvSmartPtr<KvMemoryStream> dxf = saveDrawing(database.get(), 1, KvDb::kDwgAC1032);
  ASSERT_TRUE(dxf);
  EXPECT_TRUE(leftOutWarnings().empty()) << ::testing::PrintToString(host.warnings);
  const std::string text = contentsOf(dxf.get());
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(dxf.get());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(codesUnder(loaded.get(), KvString(u"QM_DAMAGED")), (std::vector<int32_t>{1, 70}));
  EXPECT_EQ(codesUnder(loaded.get(), KvString(u"QM_KEPT")), (std::vector<int32_t>{1, 70}));
  KvDxfAuditBatch batch("dxf-left-out");
  batch.add("audited", text);
  if (!batch.check()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
}

// A record of a table fails like any object: a view whose name was lost (as a damaged file
// leaves it) is left out of its table, named, and the table counts only the records written.
TEST_F(DxfLeftOutObject, ASaveLeavesOutATableRecordItCannotWriteAndWritesTheRest) {
  // The damaged xrecord is no part of this case.
  {
    const auto named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    named->removeKey(KvString(u"QM_DAMAGED"));
    ASSERT_EQ(damagedId.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  }
  KvDbObjectId unnamedId;
  for (const char16_t* name : {u"KEPT", u"UNNAMED", u"ALSO KEPT"}) {
    const auto views =
        KvDbSymbolTable::cast(database->viewTableId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbViewTableRecord> view = KvDbViewTableRecord::createInstance();
    view->putName(KvString(name));
    const KvDbObjectId id = views->addRecord(view.get());
    if (name[0] != u'U') continue;
    unnamedId = id;
    KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
    view->writeDwgFields(filer);
    const auto text = std::find(filer.values.begin(), filer.values.end(),
                                KvRecordingDwgFiler::Value(KvString(name)));
    ASSERT_NE(text, filer.values.end());
    *text = KvString();
    filer.position = 0;
    view->readDwgFields(filer);
    ASSERT_TRUE(view->fetchName().isEmpty());
  }
  const std::string handle = unnamedId.handle().toHexText().toAnsi();
  KvDxfAuditBatch batch("dxf-left-out-record");
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1032, KvDb::kDwgAC1015}) {
    for (const int32_t type : {1, 2}) {
      SCOPED_TRACE(testing::Message() << (type == 1 ? "ASCII " : "binary ") << int(version));
      host.warnings.clear();
      const KvSmartPtr<KvMemoryStream> dxf = saveDrawing(database.get(), type, version);
      ASSERT_TRUE(dxf);
      ASSERT_EQ(leftOutWarnings().size(), 1u) << ::testing::PrintToString(host.warnings);
      EXPECT_EQ(
          leftOutWarnings()[0].rfind("left out: VIEW " + handle + ": it could not be written: ", 0),
          0u)
          << leftOutWarnings()[0];
      const std::string text = contentsOf(dxf.get());
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(dxf.get());
      ASSERT_TRUE(loaded);
      std::vector<std::string> names;
      const auto back = KvDbSymbolTable::cast(loaded->viewTableId().openOrThrow().get());
      for (KvSmartPtr<KvDbSymbolTableIterator> it = back->newIterator(); !it->done(); it->step())
        names.push_back(it->openRecord()->fetchName().toAnsi());
      EXPECT_EQ(names, (std::vector<std::string>{"KEPT", "ALSO KEPT"}));
      EXPECT_EQ(codesUnder(loaded.get(), KvString(u"QM_KEPT")), (std::vector<int32_t>{1, 70}));
      EXPECT_EQ(modelSpaceEntitiesOf<KvDbLine>(loaded.get()).size(), 1u);
      if (type == 1) {
        // The table counts the two records it holds.
        const size_t table = text.find("\nVIEW\r\n");
        ASSERT_NE(table, std::string::npos);
        const size_t count = text.find("\n 70\r\n", table);
        ASSERT_NE(count, std::string::npos);
        EXPECT_EQ(text.substr(count, 14), "\n 70\r\n     2\r\n");
        batch.add(std::to_string(int(version)), text);
      }
    }
  }
  if (!batch.check()) GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
}

namespace {

// A drawing of a line, a 2D polyline of three vertices and a block reference with an attribute,
// the sequence ends of the last two gone from their owners, as a broken save step leaves them.
class DxfLeftOutSequence : public KvDbDrawingEngineTest<KvDbRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest::SetUp();
    const KvDbObjectId model = database->modelSpaceBlockId();
    {
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->putEndPoint(KvGePoint3d(4, 3, 0));
      openAs<KvDbBlockTableRecord>(model)->addEntity(line.get());
    }
    {
      const KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::createInstance();
      polylineId = openAs<KvDbBlockTableRecord>(model)->addEntity(polyline.get());
      for (int i = 0; i < 3; ++i) {
        const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::createInstance();
        vertex->putPosition(KvGePoint3d(i, i * i, 0));
        members.push_back(handleOf(polyline->appendVertex(vertex.get())));
      }
    }
    KvDbObjectId blockId;
    {
      const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
      block->putName(KvString(u"MARK"));
      blockId = KvSmartPtr<KvDbSymbolTable>::queryFrom(
                    database->blockTableId().openOrThrow(KvDb::openForWriting).get())
                    ->addRecord(block.get());
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->putEndPoint(KvGePoint3d(1, 0, 0));
      block->addEntity(line.get());
    }
    {
      const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
      insert->putBlockRecordId(blockId);
      insertId = openAs<KvDbBlockTableRecord>(model)->addEntity(insert.get());
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(u"NO"));
      a->putTextString(KvString(u"7"));
      a->putHeight(0.5);
      members.push_back(handleOf(insert->appendAttribute(a.get())));
    }
    // Taken away on owners open for read: a close after a write would give them a new one.
    for (const KvDbObjectId owner : {polylineId, insertId}) {
      const KvDbObjectPtr object = owner.openOrThrow();
      auto* sequence = dynamic_cast<KvEntitySeqEndContainer*>(
          KvDbEntityImpl::of(KvDbEntity::cast(object.get()).get())->subEntityContainer());
      ASSERT_TRUE(sequence);
      ASSERT_FALSE(sequence->sequenceEndId().isNull());
      members.push_back(handleOf(sequence->sequenceEndId()));
      sequence->setSequenceEndId(KvDbObjectId());
    }
  }

  static std::string handleOf(KvDbObjectId id) { return id.handle().toHexText().toAnsi(); }

  std::vector<std::string> leftOutWarnings() const {
    std::vector<std::string> found;
    for (const std::string& w : host.warnings)
      if (w.find("left out") != std::string::npos) found.push_back(w);
    return found;
  }

  KvDbObjectId polylineId, insertId;
  // The handles of the vertices, the attribute and the two sequence ends.
  std::vector<std::string> members;
};

}  // namespace

TEST_F(DxfLeftOutSequence, AnOwnerWithoutItsSequenceEndIsTakenBackWholeAndNamed) {
  const std::string polyline = handleOf(polylineId), insert = handleOf(insertId);
  const std::vector<std::string> expected = {
      "left out: POLYLINE " + polyline +
          ": it could not be written: Incomplete complex object: <AcDb2dPolyline> (" + polyline + ")",
      "left out: INSERT " + insert +
          ": it could not be written: Incomplete complex object: <AcDbBlockReference> (" + insert + ")"};
  KvTempFolder temp;
  std::vector<std::string> written;
  const struct {
    const char* what;
    int32_t type;
    KvDb::DwgVersion version;
  } kSaves[] = {
      {"Release 12 DXF", kFileTypeAsciiDxf, KvDb::kDwgAC1009},
      {"2018 DXF", kFileTypeAsciiDxf, KvDb::kDwgAC1032},
      {"Release 12 binary DXF", kFileTypeBinaryDxf, KvDb::kDwgAC1009},
      {"Release 12 DWG", kFileTypeDwg, KvDb::kDwgAC1009},
  };
  for (const auto& save : kSaves) {
    SCOPED_TRACE(save.what);
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), save.type, save.version);
    ASSERT_TRUE(file);
    EXPECT_EQ(leftOutWarnings(), expected);
    if (save.type == kFileTypeAsciiDxf) {
      // No record of the owners or their members is left in the file, and the rest is there.
      const std::string text = contentsOf(file.get());
      int lines = 0;
      for (const auto& [kind, handle] : kvDxfRecordsOf(text)) {
        EXPECT_NE(kind, "POLYLINE");
        EXPECT_NE(kind, "VERTEX");
        EXPECT_NE(kind, "ATTRIB");
        EXPECT_NE(kind, "SEQEND");
        EXPECT_TRUE(handle.empty() || (handle != polyline && handle != insert &&
                                       std::find(members.begin(), members.end(), handle) == members.end()))
            << kind << " " << handle;
        lines += kind == "LINE";
      }
      EXPECT_EQ(lines, 2);
      const std::string path = temp.path(std::string("taken back ") + std::to_string(written.size()) + ".dxf");
      writeWholeFile(path, bytesOf(text));
      written.push_back(path);
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(modelSpaceEntitiesOf<KvDbLine>(loaded.get()).size(), 1u);
    EXPECT_TRUE(modelSpaceEntitiesOf<KvDb2dPolyline>(loaded.get()).empty());
    EXPECT_TRUE(modelSpaceEntitiesOf<KvDbBlockReference>(loaded.get()).empty());
  }
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  const KvIndependentVerdict verdict = kvIndependentAudit(written);
  EXPECT_NE(verdict.status, -1) << verdict.findings;
  EXPECT_EQ(verdict.findings, "");
}

}  // namespace kvdbdxfleftoutobjectfiletest
