// A damaged file may hold a dictionary, not an xrecord, under an object's "ACAD_XREC_ROUNDTRIP"
// key: every owner of round-trip data reads such a drawing with a warning naming the owner, the
// key and the class, the audit removes the entry, and what is saved after it reads back clean.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDictionary.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbMaterial.h"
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

}  // namespace kvdbroundtripentryofotherclassfiletest
