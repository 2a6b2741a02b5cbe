// A damaged file may hold a dictionary, not an xrecord, under an object's "ACAD_XREC_ROUNDTRIP"
// key: every owner of round-trip data reads such a drawing with a warning naming the owner, the
// key and the class, the audit removes the entry, and what is saved after it reads back clean.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbRecordingHost.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbMaterial.h"
#include "KvDbObjectImpl.h"
#include "KvDbPolyline.h"
#include "KvGePoint2d.h"
#include "KvDbSymbolTable.h"
#include "KvDbTableStyle.h"
#include "KvDbText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbVisualStyle.h"
#include "KvMemoryStream.h"

namespace kvdbroundtripentryofotherclassfiletest {

namespace {

const KvChar kKey[] = u"ACAD_XREC_ROUNDTRIP";

class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

// What the audit prints, one line each.
class FindingsAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString&) override {
    findings.push_back((name + u" | " + value + u" | " + validation).toAnsi());
  }
  std::vector<std::string> findings;
};

class RoundTripEntryOfOtherClass : public KvDbDrawingEngineTest<WarningHost> {
 public:
  // The table's owners make themselves through these.
  KvDbObjectId addRecord(KvDbObjectId tableId, KvDbSymbolTableRecord* record, const KvChar* name) {
    record->putName(KvString(name));
    return openAs<KvDbSymbolTable>(tableId)->addRecord(record);
  }
  KvDbObjectId addToDictionary(KvDbObjectId dictionaryId, KvDbObject* object, const KvChar* key) {
    return openAs<KvDbDictionary>(dictionaryId)->store(KvString(key), object);
  }
  KvDbObjectId addToModelSpace(KvDbDatabase* drawing, KvDbEntity* entity) {
    return openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId())->addEntity(entity);
  }

 protected:
  // A dictionary under the round-trip key of the object's extension dictionary.
  void damage(KvDbObjectId ownerId) {
    const KvDbObjectPtr owner = ownerId.openOrThrow(KvDb::openForWriting);
    owner->ensureExtensionDictionary();
    const KvSmartPtr<KvDbDictionary> extension =
        openAs<KvDbDictionary>(owner->extensionDictionaryId());
    extension->store(KvString(kKey), KvDbDictionary::createInstance().get());
  }
  // The class of what the object's extension dictionary holds under the key; empty for nothing.
  static std::string entryClass(KvDbDatabase* drawing, KvDbHandle handle) {
    const KvDbObjectId id = drawing->getObjectIdByHandle(handle);
    if (id.isNull()) return "(owner missing)";
    const KvDbObjectId xdict = id.openOrThrow(KvDb::openForReading)->extensionDictionaryId();
    if (xdict.isNull()) return std::string();
    const KvDbObjectId entry = openAs<KvDbDictionary>(xdict, KvDb::openForReading)->idFor(kKey);
    if (entry.isNull() || entry.objectErased()) return std::string();
    return entry.openOrThrow(KvDb::openForReading)->dynamicClass()->className().toAnsi();
  }
  KvSmartPtr<KvDbDatabase> saveAndLoad(KvDbDatabase* drawing, int32_t fileType,
                                       KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(drawing, fileType, version);
    if (!stream) return nullptr;
    return loadDrawing(stream.get());
  }
  std::vector<std::string> warningsNaming(const char* text) const {
    std::vector<std::string> found;
    for (const std::string& w : host.warnings)
      if (w.find(text) != std::string::npos) found.push_back(w);
    return found;
  }
};

struct Owner {
  const char* name;       // the owner's class, as the warning names it
  std::function<KvDbObjectId(RoundTripEntryOfOtherClass&, KvDbDatabase*)> make;
  // The version the damaged drawing is saved at and read from.
  KvDb::DwgVersion fileVersion = KvDb::kDwgAC1032;
};

}  // namespace

TEST_F(RoundTripEntryOfOtherClass, EveryOwnerReadsWithAWarningAndTheAuditRemovesTheEntry) {
  using T = RoundTripEntryOfOtherClass;
  const std::vector<Owner> owners = {
      {"AcDbLayerTableRecord",
       [](T& t, KvDbDatabase* d) {
         return t.addRecord(d->layerTableId(), KvDbLayerTableRecord::createInstance().get(),
                            u"Walls");
       }},
      {"AcDbLinetypeTableRecord",
       [](T& t, KvDbDatabase* d) {
         return t.addRecord(d->linetypeTableId(),
                            KvDbLinetypeTableRecord::createInstance().get(), u"Dashes");
       }},
      {"AcDbTextStyleTableRecord",
       [](T& t, KvDbDatabase* d) {
         return t.addRecord(d->textStyleTableId(),
                            KvDbTextStyleTableRecord::createInstance().get(), u"Notes");
       }},
      {"AcDbViewTableRecord",
       [](T& t, KvDbDatabase* d) {
         return t.addRecord(d->viewTableId(), KvDbViewTableRecord::createInstance().get(),
                            u"Front");
       }},
      {"AcDbViewportTableRecord",
       [](T& t, KvDbDatabase* d) {
         return t.addRecord(d->viewportTableId(),
                            KvDbViewportTableRecord::createInstance().get(), u"Saved");
       }},
      {"AcDbDimStyleTableRecord",
       [](T& t, KvDbDatabase* d) {
         return t.addRecord(d->dimStyleTableId(),
                            KvDbDimStyleTableRecord::createInstance().get(), u"Arch");
       }},
      {"AcDbViewportTable", [](T&, KvDbDatabase* d) { return d->viewportTableId(); }},
      {"AcDbDictionary", [](T&, KvDbDatabase* d) { return d->groupDictionaryId(true); }},
      {"AcDbMaterial",
       [](T& t, KvDbDatabase* d) {
         return t.addToDictionary(d->materialDictionaryId(true),
                                  KvDbMaterial::createInstance().get(), u"Tiles");
       }},
      {"AcDbVisualStyle",
       [](T& t, KvDbDatabase* d) {
         const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
         style->setDescription(KvString(u"Shaded"));
         return t.addToDictionary(d->visualStyleDictionaryId(true), style.get(), u"Shaded");
       }},
      {"AcDbMLeaderStyle",
       [](T& t, KvDbDatabase* d) {
         return t.addToDictionary(d->mleaderStyleDictionaryId(true),
                                  KvDbMLeaderStyle::createInstance().get(), u"Callout");
       }},
      {"AcDbTableStyle",
       [](T& t, KvDbDatabase* d) {
         return t.addToDictionary(d->tableStyleDictionaryId(true),
                                  KvDbTableStyle::createInstance().get(), u"Schedule");
       }},
      {"AcDbText",
       [](T& t, KvDbDatabase* d) {
         const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
         // Struck-through text is what older versions keep in the round-trip record.
         text->putTextString(KvString(u"%%Kstruck%%K plain"));
         return t.addToModelSpace(d, text.get());
       }},
      {"AcDbMText",
       [](T& t, KvDbDatabase* d) {
         const KvSmartPtr<KvDbMText> text = KvDbMText::createInstance();
         text->putContents(KvString(u"two\\Plines"));
         return t.addToModelSpace(d, text.get());
       }},
      {"AcDbLine",
       [](T& t, KvDbDatabase* d) {
         const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
         line->putEndPoint(KvGePoint3d(10, 5, 0));
         return t.addToModelSpace(d, line.get());
       }},
  };
  const struct {
    const char* label;
    int32_t fileType;
    KvDb::DwgVersion version;
  } formats[] = {
      {"DWG 2000", 0, KvDb::kDwgAC1015},
      {"DWG 2004", 0, KvDb::kDwgAC1018},
      {"ASCII DXF 2000", 1, KvDb::kDwgAC1015},
      {"binary DXF 2007", 2, KvDb::kDwgAC1021},
  };
  for (const Owner& o : owners) {
    for (const auto& f : formats) {
      SCOPED_TRACE(std::string(o.name) + " in " + f.label);
      const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
      drawing->createDefaultObjects(0);
      const KvDbObjectId ownerId = o.make(*this, drawing.get());
      ASSERT_FALSE(ownerId.isNull());
      const KvDbHandle handle = ownerId.handleValue();
      damage(ownerId);

      host.warnings.clear();
      const KvSmartPtr<KvDbDatabase> loaded = saveAndLoad(drawing.get(), f.fileType, f.version);
      ASSERT_TRUE(loaded);
      ASSERT_EQ(entryClass(loaded.get(), handle), "AcDbDictionary");
      const std::vector<std::string> warned = warningsNaming("ACAD_XREC_ROUNDTRIP");
      ASSERT_EQ(warned.size(), 1u);
      const std::string owner = std::string(o.name) + kvdbHandleInParentheses(handle).toAnsi();
      for (const std::string& part : {owner, std::string("AcDbDictionary"),
                                      std::string("not an xrecord: taken as absent")})
        EXPECT_NE(warned[0].find(part), std::string::npos) << part << " in " << warned[0];

      FindingsAudit audit;
      audit.setFixErrors(true);
      loaded->runAudit(&audit);
      std::vector<std::string> found;
      for (const std::string& line : audit.findings)
        if (line.find("ACAD_XREC_ROUNDTRIP") != std::string::npos) found.push_back(line);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].rfind(std::string(o.name) + " |", 0), 0u) << found[0];
      EXPECT_NE(found[0].find("AcDbDictionary"), std::string::npos) << found[0];
      EXPECT_EQ(entryClass(loaded.get(), handle), "");

      host.warnings.clear();
      const KvSmartPtr<KvDbDatabase> again = saveAndLoad(loaded.get(), f.fileType, f.version);
      ASSERT_TRUE(again);
      EXPECT_TRUE(warningsNaming("ACAD_XREC_ROUNDTRIP").empty());
      EXPECT_NE(entryClass(again.get(), handle), "AcDbDictionary");
      EXPECT_NE(entryClass(again.get(), handle), "(owner missing)");
      FindingsAudit check;
      check.setFixErrors(false);
      again->runAudit(&check);
      for (const std::string& line : check.findings)
        EXPECT_EQ(line.find("ACAD_XREC_ROUNDTRIP"), std::string::npos) << line;
    }
  }
}

// A damaged file may name under a dimension style's round-trip key an object that lives elsewhere:
// the named objects dictionary, or a line of model space. The audit takes the entry away and
// erases only what the extension dictionary owns; the named object stays, the audit line says it
// was kept, and the output holds every line and reads back.
TEST_F(RoundTripEntryOfOtherClass, TheAuditErasesOnlyWhatTheExtensionDictionaryOwns) {
  const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  const KvDbObjectId styleId = addRecord(drawing->dimStyleTableId(),
                                         KvDbDimStyleTableRecord::createInstance().get(), u"Arch");
  std::vector<KvDbHandle> lines;
  for (int i = 0; i < 3; ++i) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(10, i, 0));
    lines.push_back(addToModelSpace(drawing.get(), line.get()).handleValue());
  }
  const std::string styleHandle = styleId.handleValue().toHexText().toAnsi();
  const std::string tableHandle = drawing->dimStyleTableId().handleValue().toHexText().toAnsi();
  const KvSmartPtr<KvMemoryStream> saved = saveDrawing(drawing.get(), 1, KvDb::kDwgAC1015);
  ASSERT_TRUE(saved);
  const std::string text = contentsOf(saved.get());

  struct Case {
    const char* label;
    std::string target;  // the handle the entry names
    bool owned;          // the extension dictionary owns it
  };
  const std::string named = drawing->namedObjectsDictionaryId().handleValue().toHexText().toAnsi();
  const Case cases[] = {
      {"the named objects dictionary", named, false},
      {"a line of model space", lines[1].toHexText().toAnsi(), false},
      {"a dictionary of its own", "1FF11", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The style's extension dictionary, and in it the key naming the target.
    std::string damaged = text;
    const std::string record =
        "DIMSTYLE\r\n105\r\n" + styleHandle + "\r\n330\r\n" + tableHandle + "\r\n";
    const size_t at = damaged.find(record);
    ASSERT_NE(at, std::string::npos);
    damaged.insert(at + record.size() - (7 + tableHandle.size()),
                   "102\r\n{ACAD_XDICTIONARY\r\n360\r\n1FF10\r\n102\r\n}\r\n");
    const std::string end = "  0\r\nENDSEC\r\n  0\r\nEOF";
    const size_t last = damaged.rfind(end);
    ASSERT_NE(last, std::string::npos);
    std::string objects = "  0\r\nDICTIONARY\r\n  5\r\n1FF10\r\n330\r\n" + styleHandle +
                          "\r\n100\r\nAcDbDictionary\r\n281\r\n     1\r\n  3\r\n"
                          "ACAD_XREC_ROUNDTRIP\r\n360\r\n" + c.target + "\r\n";
    if (c.owned)
      objects += "  0\r\nDICTIONARY\r\n  5\r\n1FF11\r\n330\r\n1FF10\r\n100\r\nAcDbDictionary\r\n";
    damaged.insert(last, objects);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(damaged.data(), uint32_t(damaged.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    const KvDbObjectId target = loaded->getObjectIdByHandle(KvDbHandle::fromHexText(c.target));
    ASSERT_FALSE(target.isNull());

    KvDbRecordingAudit audit;
    audit.setFixErrors(true);
    ASSERT_NO_THROW(loaded->runAudit(&audit));
    std::vector<std::string> found;
    for (const std::string& line : audit.errors)
      if (line.find("ACAD_XREC_ROUNDTRIP") != std::string::npos) found.push_back(line);
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(audit.errors);
    EXPECT_EQ(target.objectErased(), c.owned) << found[0];
    const std::string repair = found[0].substr(found[0].rfind('|') + 1);
    if (c.owned) {
      EXPECT_EQ(repair, "Removed");
    } else {
      const KvString shown =
          target.openOrThrow(KvDb::openForReading)->dynamicClass()->className() +
          kvdbHandleInParentheses(target.handleValue());
      const std::string kept = std::string(shown.toAnsi()) + " kept in ";
      EXPECT_NE(repair.find("Entry removed, " + kept), std::string::npos) << repair;
    }
    EXPECT_EQ(entryClass(loaded.get(), styleId.handleValue()), "");

    for (const auto& [fileType, version] :
         {std::pair{1, KvDb::kDwgAC1032}, std::pair{0, KvDb::kDwgAC1032}}) {
      const KvSmartPtr<KvDbDatabase> again = readBackAudited(loaded.get(), fileType, version);
      ASSERT_TRUE(again);
      EXPECT_EQ(modelSpaceEntitiesOf<KvDbLine>(again.get()).size(), lines.size());
      EXPECT_TRUE(KvDbDictionary::query(
          again->namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get()));
    }
  }
}

}  // namespace kvdbroundtripentryofotherclassfiletest

namespace kvdbroundtripentryofotherclassfiletest {

// A damaged file may give an object an extension dictionary id that names an object of another
// class (here the layer table). A polyline reads its round-trip record as it loads, a symbol
// table record drops an empty extension dictionary, a text restores its strike-through, and
// texts saved for an older version write round-trip records: each takes the id as no extension
// dictionary, so the file loads and saves, and the audit then reports the id and clears it.
TEST_F(RoundTripEntryOfOtherClass, AnExtensionDictionaryIdOfAnotherClassIsTakenAsAbsent) {
  using T = RoundTripEntryOfOtherClass;
  const std::vector<Owner> owners = {
      {"AcDbPolyline",
       [](T& t, KvDbDatabase* d) {
         const KvSmartPtr<KvDbPolyline> p = KvDbPolyline::createInstance();
         p->insertVertex(0, KvGePoint2d(0, 0));
         p->insertVertex(1, KvGePoint2d(3, 4));
         return t.addToModelSpace(d, p.get());
       }},
      {"AcDbDimStyleTableRecord",
       [](T& t, KvDbDatabase* d) {
         return t.addRecord(d->dimStyleTableId(),
                            KvDbDimStyleTableRecord::createInstance().get(), u"Arch");
       }},
      {"AcDbMText",
       [](T& t, KvDbDatabase* d) {
         const KvSmartPtr<KvDbMText> text = KvDbMText::createInstance();
         text->putContents(KvString(u"two\\Plines"));
         return t.addToModelSpace(d, text.get());
       }},
      {"AcDbText",
       [](T& t, KvDbDatabase* d) {
         const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
         text->putTextString(KvString(u"%%Kstruck%%K plain"));
         return t.addToModelSpace(d, text.get());
       }},
      // Every attribute read from a version that splits multiline attributes looks for the
      // split's record.
      {"AcDbAttribute",
       [](T& t, KvDbDatabase* d) {
         const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
         insert->putBlockRecordId(
             t.addRecord(d->blockTableId(), KvDbBlockTableRecord::createInstance().get(), u"Tag"));
         t.addToModelSpace(d, insert.get());
         const KvDbAttributePtr attribute = KvDbAttribute::createInstance();
         attribute->putTag(KvString(u"NO"));
         attribute->putTextString(KvString(u"12"));
         return insert->appendAttribute(attribute.get());
       },
       KvDb::kDwgAC1027},
  };
  for (const Owner& o : owners) {
    SCOPED_TRACE(o.name);
    const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    const KvDbObjectId ownerId = o.make(*this, drawing.get());
    ASSERT_FALSE(ownerId.isNull());
    const KvDbHandle handle = ownerId.handleValue();
    const KvDbHandle layers = drawing->layerTableId().handleValue();
    {
      const KvDbObjectPtr owner = ownerId.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(owner.get())->setExtensionDictionary(drawing->layerTableId());
    }
    // Saved at a version for which no conversion writes a record, so that the damaged id
    // reaches the file.
    const KvSmartPtr<KvDbDatabase> loaded = saveAndLoad(drawing.get(), 0, o.fileVersion);
    ASSERT_TRUE(loaded);
    const KvDbObjectId back = loaded->getObjectIdByHandle(handle);
    ASSERT_FALSE(back.isNull());
    // The load repairs nothing by itself: the id is the audit's to report.
    EXPECT_EQ(back.openOrThrow()->extensionDictionaryId().handleValue(), layers);

    host.warnings.clear();
    for (const int32_t fileType : {0, 1})
      EXPECT_TRUE(saveDrawing(loaded.get(), fileType, KvDb::kDwgAC1015)) << fileType;
    // Struck-through text keeps its round-trip record for older versions: the save makes it
    // in a new extension dictionary and tells whose id gave way.
    const std::vector<std::string> gaveWay = warningsNaming("not a dictionary: a new one is made");
    EXPECT_EQ(gaveWay.empty(), std::string(o.name) != "AcDbText");
    for (const std::string& w : gaveWay)
      EXPECT_EQ(w.rfind(std::string(o.name) + kvdbHandleInParentheses(handle).toAnsi(), 0), 0u)
          << w;
    // The save converts in a transaction it rolls back: the drawing keeps what it had.
    EXPECT_EQ(back.openOrThrow()->extensionDictionaryId().handleValue(), layers);

    FindingsAudit audit;
    audit.setFixErrors(true);
    ASSERT_NO_THROW(loaded->runAudit(&audit));
    std::vector<std::string> found;
    for (const std::string& line : audit.findings)
      if (line.find("Extension dictionary") != std::string::npos) found.push_back(line);
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(audit.findings);
    EXPECT_EQ(found[0].rfind(std::string(o.name) + kvdbHandleInParentheses(handle).toAnsi(), 0),
              0u)
        << found[0];
    EXPECT_NE(found[0].find("AcDbLayerTable"), std::string::npos) << found[0];
    EXPECT_TRUE(back.openOrThrow()->extensionDictionaryId().isNull());
    EXPECT_TRUE(readBackAudited(loaded.get(), 0, KvDb::kDwgAC1015));
  }
}

}  // namespace kvdbroundtripentryofotherclassfiletest
