#ifndef KV_DB_VARIABLE_DICTIONARY_TEST_SUPPORT_H
#define KV_DB_VARIABLE_DICTIONARY_TEST_SUPPORT_H

// A database with a named objects dictionary and a host that keeps its warnings, for the tests
// of the variable dictionary and the other round-trip records of the named objects dictionary.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbVariableDictionary.h"
#include "KvDwgTestDatabase.h"
#include "KvTestHostAppServices.h"

class KvWarningHost : public KvTestHostAppServices {
 public:
  void reportWarningText(const KvString& text) override { warnings.push_back(text.toAnsi()); }
  std::vector<std::string> warnings;
};

// Keeps the four texts of every printed audit error, joined by " | ".
class KvRecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    lines.push_back(std::string(name.toAnsi()) + " | " + value.toAnsi() + " | " +
                    validation.toAnsi() + " | " + defaultValue.toAnsi());
  }
  std::vector<std::string> lines;
};

class KvVariableDictionaryTest : public KvDwgDatabaseTest {
 protected:
  void SetUp() override {
    KvDwgDatabaseTest::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    KvSmartPtr<KvDbDictionary> named = KvDbDictionary::createInstance();
    namedId = database->addObject(named.get());
    database->databaseImpl()->header_.ids.namedObjectsDictionary = namedId;
  }
  void TearDown() override {
    controller->setAuditInfo(nullptr);
    KvDwgDatabaseTest::TearDown();
  }

  KvSmartPtr<KvDbDictionary> named(KvDb::OpenMode mode = KvDb::openForReading) const {
    return KvDbDictionary::cast(namedId.openOrThrow(mode).get());
  }
  // The dictionary under the key of the named objects dictionary, made when asked and missing.
  KvSmartPtr<KvDbDictionary> dictionaryAt(const KvString& key, bool create) const {
    const KvSmartPtr<KvDbDictionary> root = named(KvDb::openForWriting);
    KvSmartPtr<KvDbDictionary> found =
        KvDbDictionary::cast(root->openFor(key, KvDb::openForWriting).get());
    if (found || !create) return found;
    found = KvDbDictionary::createInstance();
    root->store(key, found.get());
    return found;
  }
  KvSmartPtr<KvDbDictionary> variables(bool create = false) const {
    return dictionaryAt(KvString(kvdbVariableDictionaryKey), create);
  }
  // Stores (or replaces the text of) the variable under the key.
  void setEntry(const char16_t* key, const char16_t* text) {
    KvSmartPtr<KvDbDictionary> cache;
    kvdbOpenVariableEntry(database.get(), cache, KvString(key), KvDb::openForWriting)
        ->setValueText(KvString(text));
  }
  // The text stored under the key; nothing when the key or the whole dictionary is absent.
  std::optional<std::string> entry(const char16_t* key) const {
    const KvSmartPtr<KvDbDictionary> d = variables();
    if (!d) return std::nullopt;
    const KvSmartPtr<KvDbDictionaryVar> v =
        KvSmartPtr<KvDbDictionaryVar>::queryFrom(d->openFor(KvString(key)).get());
    if (!v) return std::nullopt;
    return std::string(v->valueText().toAnsi());
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> found;
    const KvSmartPtr<KvDbDictionary> d = variables();
    if (!d) return found;
    for (auto it = d->createIterator(); !it->atEnd(); it->advance())
      found.push_back(it->key().toAnsi());
    return found;
  }
  // A plain object stored under the key of the dictionary.
  KvDbObjectId storeThing(const KvSmartPtr<KvDbDictionary>& d, const char16_t* key) {
    KvSmartPtr<KvDbObject> o(new KvDwgTestThing(), kvAdopt);
    return d->store(KvString(key), o.get());
  }
  // Every header variable back to the header block's initial values.
  void resetHeader() { database->databaseImpl()->header_.vars = KvDbHeader::Variables(); }

  KvWarningHost host;
  KvDbObjectId namedId;
};

#endif  // KV_DB_VARIABLE_DICTIONARY_TEST_SUPPORT_H
