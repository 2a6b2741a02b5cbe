#ifndef KV_DB_AUDIT_TEST_DRAWING_H
#define KV_DB_AUDIT_TEST_DRAWING_H

// A drawing for the audit tests: the core loaded, a recording host, a named objects dictionary,
// a stand-in block table, text style, layer and UCS tables with their standard records, the other
// standard records and dictionaries as a load makes sure of them, and a registry of application
// names so that objects can carry the annotative mark.

#include <memory>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbEnsureDefaults.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbStandardMlineStyle.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvDbUCSTableRecord.h"
#include "KvResBuf.h"
#include "KvXDataIterator.h"
#include "KvXDataStore.h"

class KvDbAuditTestApplications : public KvXDataApplications {
 public:
  explicit KvDbAuditTestApplications(KvDbDatabase* database) : database_(database) {}
  uint32_t keyOf(const KvString& name) const override {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i].compareIgnoringCase(name) == 0) return uint32_t(i + 1);
    return 0;
  }
  KvString nameOf(uint32_t key) const override {
    return key >= 1 && key <= names_.size() ? names_[key - 1] : KvString();
  }
  uint32_t registerApplication(const KvString& name) override {
    if (uint32_t key = keyOf(name)) return key;
    names_.push_back(name);
    records_.push_back(database_->addObject(KvDbTestObject::create().get()));
    return uint32_t(names_.size());
  }
  KvDbObjectId recordOf(uint32_t key) const override {
    return key >= 1 && key <= records_.size() ? records_[key - 1] : KvDbObjectId();
  }
  uint32_t keyOfRecord(KvDbObjectId record) const override {
    for (size_t i = 0; i < records_.size(); ++i)
      if (records_[i] == record) return uint32_t(i + 1);
    return 0;
  }
  KvDbHandle layerHandleOf(const KvString&) const override { return KvDbHandle(); }
  KvString layerNameOf(KvDbHandle) const override { return KvString(); }

 private:
  KvDbDatabase* database_;
  std::vector<KvString> names_;
  std::vector<KvDbObjectId> records_;
};

// The multiline style as far as the standard records need one: its class lives above the core.
class KvDbAuditTestMlineStyle : public KvDbObject, public KvDbStandardMlineStyleSource {
 public:
  KvDbAuditTestMlineStyle() : KvDbObject(new KvDbObjectImpl()) {}
  static KvRxObjectPtr make() { return KvRxObjectPtr(new KvDbAuditTestMlineStyle(), kvAdopt); }
  KvRxClass* dynamicClass() const override {
    return kvdbBuiltinClass(KvDbBuiltinType::kMlineStyle);
  }
  void makeStandardStyle(KvDbObjectId) override { name_ = KvString(u"Standard"); }
  KvString styleName() const override { return name_; }

 private:
  KvString name_;
};

class KvDbAuditTestDrawing : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    dbImpl = database->databaseImpl();
    dbImpl->hostServices_ = &host;
    applications = std::make_unique<KvDbAuditTestApplications>(database.get());
    dbImpl->xDataApplications_ = applications.get();
    ids().namedObjectsDictionary = addDictionary();
    ids().blockTable = addDictionary();
    ids().textStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
    ids().layerTable = database->addObject(KvDbLayerTable::createInstance().get());
    ids().ucsTable = database->addObject(KvDbUCSTable::createInstance().get());
    standardStyle = addTextStyle(u"Standard");
    layerZero = addLayer(u"0");
    kvdbRegisterBuiltinClass(KvDbBuiltinType::kMlineStyle, &KvDbAuditTestMlineStyle::make,
                             KvDbObject::staticClass());
    kvdbEnsureDefaultRecords(database.get(), nullptr, true);
    kvdbEnsureDefaultDictionaries(database.get(), nullptr, true);
    // The plot style names' default entry is of a class above the core: their dictionary is
    // made without it, so that the drawing holds every standard dictionary the audit verifies.
    if (database->plotStyleNameDictionaryId(false).isNull())
      KvDbDictionary::cast(ids().namedObjectsDictionary.openOrThrow(KvDb::openForWriting).get())
          ->store(KvString(u"ACAD_PLOTSTYLENAME"),
                  KvDbDictionaryWithDefault::cast(KvDbDictionaryWithDefault::newInstance().get())
                      .get());
    resetHeader();
  }
  void TearDown() override {
    if (dbImpl) dbImpl->xDataApplications_ = nullptr;
    database = nullptr;
    if (kvdbBuiltinClass(KvDbBuiltinType::kMlineStyle))
      kvdbUnregisterBuiltinClass(KvDbBuiltinType::kMlineStyle);
    KvDbLoadedCore::TearDown();
  }

  KvDbHeader::DatabaseIds& ids() { return dbImpl->header_.ids; }
  KvDbHeader::Variables& vars() { return dbImpl->header_.vars; }

  // Every variable to its default, with the standard style and layer current.
  void resetHeader() {
    const KvDbHeader::Variables fresh;
    vars() = fresh;
    dbImpl->header_.dim = KvDbDimVarSet();
    vars().TEXTSTYLE = standardStyle;
    vars().CLAYER = layerZero;
  }

  KvDbObjectId addRecord(KvDbObjectId table, KvDbSymbolTableRecord* record, const KvChar* name) {
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
  }
  KvDbObjectId addTextStyle(const KvChar* name, bool shapeFile = false) {
    const KvSmartPtr<KvDbTextStyleTableRecord> r = KvDbTextStyleTableRecord::createInstance();
    if (shapeFile) {
      auto* impl = static_cast<KvDbTextStyleTableRecordImpl*>(KvDbObjectImpl::of(r.get()));
      impl->putFlagBits(uint8_t(impl->flagBits() | KvDbTextStyleFlags::kShapeFile));
    }
    return addRecord(ids().textStyleTable, r.get(), name);
  }
  KvDbObjectId addLayer(const KvChar* name) {
    return addRecord(ids().layerTable, KvDbLayerTableRecord::createInstance().get(), name);
  }
  KvDbObjectId addUcs(const KvChar* name) {
    return addRecord(ids().ucsTable, KvDbUCSTableRecord::createInstance().get(), name);
  }
  // Gives the object the annotative mark of its application data.
  void markAnnotative(KvDbObjectId id) {
    applications->registerApplication(KvString(u"AcadAnnotative"));
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    KvResBufPtr head = KvResBuf::createWithString(1001, u"AcadAnnotative");
    KvResBufPtr tail = head;
    for (KvResBufPtr item :
         {KvResBuf::createWithString(1000, u"AnnotativeData"),
          KvResBuf::createWithString(1002, u"{"), KvResBuf::createWithInt16(1070, 1),
          KvResBuf::createWithInt16(1070, 1), KvResBuf::createWithString(1002, u"}")}) {
      tail->linkNext(item.get());
      tail = item;
    }
    o->setXData(head.get());
  }

  // The header audit's lines about one variable.
  std::vector<std::string> linesAbout(const KvDbRecordingAudit& info, const std::string& name) {
    std::vector<std::string> out;
    const std::string key = "System Variable \"" + name + "\"|";
    for (const std::string& line : info.errors)
      if (line.find(key) != std::string::npos) out.push_back(line);
    return out;
  }

  KvDbDatabaseImpl* dbImpl = nullptr;
  KvDbRecordingHost host;
  std::unique_ptr<KvDbAuditTestApplications> applications;
  KvDbObjectId standardStyle;
  KvDbObjectId layerZero;
};

#endif  // KV_DB_AUDIT_TEST_DRAWING_H
