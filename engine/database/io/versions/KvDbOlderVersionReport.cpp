#include "KvDbOlderVersionReport.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbFileType.h"
#include "KvDbEntity.h"
#include "KvDbHostAppServices.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvHandleTree.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"

namespace {

// A warning names this many renames; the count says how many more there were.
constexpr int32_t kExamples = 3;

struct Table {
  KvDbObjectId (KvDbDatabase::*id)() const;
  const KvChar* name;  // of one record's name
};

const Table kTables[] = {
    {&KvDbDatabase::blockTableId, u"block name"},
    {&KvDbDatabase::layerTableId, u"layer name"},
    {&KvDbDatabase::textStyleTableId, u"text style name"},
    {&KvDbDatabase::linetypeTableId, u"linetype name"},
    {&KvDbDatabase::viewTableId, u"view name"},
    {&KvDbDatabase::ucsTableId, u"UCS name"},
    {&KvDbDatabase::viewportTableId, u"viewport name"},
    {&KvDbDatabase::dimStyleTableId, u"dimension style name"},
    {&KvDbDatabase::regAppTableId, u"application name"},
};

KvString number(size_t n) {
  const std::string digits = std::to_string(n);
  return KvString(std::u16string(digits.begin(), digits.end()));
}

KvString quoted(const KvString& text) { return KvString(u"\"") + text + KvString(u"\""); }

KvString upperCase(KvString text) {
  text.toUpper();
  return text;
}

// The class of that name, or null while no module has registered it.
const KvRxClass* registeredClass(const KvChar* name) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr entry = classes ? classes->lookup(KvString(name)) : KvRxObjectPtr();
  return KvSmartPtr<KvRxClass>::queryFrom(entry.get()).get();
}

bool isOf(const KvDbObject* object, const KvRxClass* c) {
  return c && object->dynamicClass() && object->dynamicClass()->derivesFrom(c);
}

// Objects counted by their class's DXF name, in the order the classes were first met.
class ClassTally {
 public:
  void add(const KvDbObject* object) {
    const KvRxClass* named = object->dxfNameClass();
    const KvString name = named ? named->dxfClassName() : object->dynamicClass()->dxfClassName();
    ++total_;
    for (auto& [known, count] : classes_)
      if (known == name) {
        ++count;
        return;
      }
    classes_.emplace_back(name, 1);
  }
  size_t total() const { return total_; }
  // "12 SCALE, 3 XRECORD".
  KvString text() const {
    KvString line;
    for (size_t i = 0; i < classes_.size(); ++i)
      line += (i ? KvString(u", ") : KvString()) + number(classes_[i].second) + KvString(u" ") +
              classes_[i].first;
    return line;
  }
  // The warning goes with the first class; each class is counted among the conversion's
  // left-out objects.
  void report(KvDbHostAppServices* host, const KvString& line) const {
    for (size_t i = 0; i < classes_.size(); ++i)
      host->reportLeftOut(classes_[i].first, int32_t(classes_[i].second),
                          i == 0 ? line : KvString());
  }

 private:
  std::vector<std::pair<KvString, size_t>> classes_;
  size_t total_ = 0;
};

// Anonymous blocks are numbered by their place in the table, which the save may change: their
// names are no one's choice.
bool isAnonymous(const KvString& name) { return !name.isEmpty() && name[0] == u'*'; }

bool startsWithIgnoringCase(const KvString& text, const KvChar* prefix) {
  const KvString head(prefix);
  return text.length() >= head.length() &&
         kvdbCompareRecordNames(text.firstChars(head.length()), head) == 0;
}

}  // namespace

void KvDbRecordNameReport::takeNames(KvDbDatabase* database) {
  names_.clear();
  const KvDbObjectId spaces[2] = {database->modelSpaceBlockId(), database->paperSpaceBlockId()};
  for (int32_t t = 0; t < int32_t(std::size(kTables)); ++t) {
    const KvDbObjectId tableId = (database->*kTables[t].id)();
    KvDbObjectPtr object;
    // A database without the entities module has no dimension style table.
    if (tableId.isNull() || tableId.openCore(object, KvDb::openForReading) != eOk) continue;
    const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::query(object.get());
    if (!table) continue;
    for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step()) {
      const KvDbSymbolTableRecordPtr record = it->openRecord();
      if (!record || record->id() == spaces[0] || record->id() == spaces[1]) continue;
      const KvString name = record->fetchName();
      if (!isAnonymous(name)) names_.push_back(Named{record->id(), name, t});
    }
  }
}

void KvDbRecordNameReport::reportRenames(KvDbDatabase* database, KvDb::DwgVersion target,
                                         int32_t fileType) const {
  KvDbHostAppServices* host = database->hostServices();
  if (!host) return;
  struct Renames {
    size_t count = 0;
    KvString examples;
  };
  Renames renames[std::size(kTables)];
  for (const Named& n : names_) {
    if (n.id.objectErased()) continue;
    KvDbObjectPtr object;
    if (n.id.openCore(object, KvDb::openForReading) != eOk) continue;
    const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::query(object.get());
    if (!record) continue;
    const KvString now = record->fetchName();
    // Old files hold upper-case names, and every reader compares them ignoring case.
    if (now == n.name || now == upperCase(n.name)) continue;
    Renames& r = renames[n.table];
    if (r.count++ < size_t(kExamples))
      r.examples += (r.count == 1 ? KvString(u", e.g. ") : KvString(u", ")) + quoted(n.name) +
                    KvString(u" to ") + quoted(now);
  }
  const KvString release = kvdbFileReleaseName(target, fileType);
  for (size_t t = 0; t < std::size(kTables); ++t) {
    const Renames& r = renames[t];
    if (r.count == 0) continue;
    KvString line = KvString(u"renamed for ") + release + KvString(u": ") + number(r.count) +
                    KvString(u" ") + KvString(kTables[t].name) +
                    (r.count == 1 ? KvString() : KvString(u"s")) + r.examples;
    if (r.count > size_t(kExamples)) line += KvString(u", ...");
    host->reportWarningText(line);
  }
}

void kvdbReportOtherPaperSpaces(KvDbDatabase* database, KvDb::DwgVersion target, int32_t fileType) {
  if (target > KvDb::kDwgAC1014 || (target > KvDb::kDwgAC1009 && fileType == kFileTypeDwg))
    return;
  KvDbHostAppServices* host = database->hostServices();
  if (!host) return;
  KvDbObjectPtr object;
  if (database->blockTableId().openCore(object, KvDb::openForReading) != eOk) return;
  const KvSmartPtr<KvDbSymbolTable> blocks = KvDbSymbolTable::query(object.get());
  if (!blocks) return;
  const KvDbObjectId paperSpace = database->paperSpaceBlockId();
  std::vector<KvDbObjectId> layouts;
  ClassTally classes;
  for (KvSmartPtr<KvDbSymbolTableIterator> it = blocks->newIterator(); !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord();
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(record.get());
    if (!block || block->id() == paperSpace ||
        !startsWithIgnoringCase(block->fetchName(), u"*Paper_Space"))
      continue;
    const size_t before = classes.total();
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id)) {
      KvDbObjectPtr entity;
      if (id.objectErased() || id.openCore(entity, KvDb::openForReading) != eOk || !entity)
        continue;
      classes.add(entity.get());
    }
    // An empty sheet loses nothing a reader could use.
    if (classes.total() == before) continue;
    layouts.push_back(block->owningLayoutId());
  }
  if (layouts.empty()) return;

  // The layouts' names are their keys in the layout dictionary.
  std::unordered_map<const KvDbStub*, KvString> layoutNames;
  KvDbObjectPtr dictionaryObject;
  const KvDbObjectId dictionaryId = database->layoutDictionaryId(false);
  if (!dictionaryId.isNull() &&
      dictionaryId.openCore(dictionaryObject, KvDb::openForReading) == eOk)
    if (const KvDbDictionaryPtr dictionary =
            KvDbDictionary::castByBuiltinClass(dictionaryObject.get()))
      for (auto it = dictionary->createIterator(0); !it->atEnd(); it->advance())
        layoutNames.emplace(it->id().stub(), it->key());
  KvString names;
  for (const KvDbObjectId& layout : layouts) {
    const auto found = layout.isNull() ? layoutNames.end() : layoutNames.find(layout.stub());
    names += (names.isEmpty() ? KvString() : KvString(u", ")) +
             (found == layoutNames.end() ? KvString(u"unnamed") : quoted(found->second));
  }
  KvString line =
      kvdbFileReleaseName(target, fileType) + KvString(u" has one paper space: ") +
      number(layouts.size()) +
      KvString(layouts.size() == 1 ? u" other layout left out (" : u" other layouts left out (") +
      names + KvString(u") with ") + number(classes.total()) +
      KvString(classes.total() == 1 ? u" entity: " : u" entities: ") + classes.text();
  classes.report(host, line);
}

void kvdbReportObjectsLeftOut(KvDbDatabase* database, KvDb::DwgVersion target, int32_t fileType) {
  if (target > KvDb::kDwgAC1009) return;
  KvDbHostAppServices* host = database->hostServices();
  KvHandleTree* tree = database->databaseImpl()->handleTree_.get();
  if (!host || !tree) return;
  const KvRxClass* layout = registeredClass(u"AcDbLayout");
  const KvRxClass* placeHolder = registeredClass(u"AcDbPlaceHolder");
  const KvRxClass* variable = registeredClass(u"AcDbDictionaryVar");
  const KvRxClass* filter = registeredClass(u"AcDbFilter");
  const KvRxClass* index = registeredClass(u"AcDbIndex");
  // The styles and scales of later releases exist for the entities that Release 12 gets in
  // other forms, and every reader of the file makes a drawing's defaults of them anew.
  std::vector<const KvDbStub*> styleDictionaries;
  for (KvDbObjectId (KvDbDatabase::*id)(bool) :
       {&KvDbDatabase::materialDictionaryId, &KvDbDatabase::visualStyleDictionaryId,
        &KvDbDatabase::tableStyleDictionaryId, &KvDbDatabase::mleaderStyleDictionaryId,
        &KvDbDatabase::mlineStyleDictionaryId, &KvDbDatabase::scaleListDictionaryId,
        &KvDbDatabase::detailViewStyleDictionaryId, &KvDbDatabase::sectionViewStyleDictionaryId})
    if (const KvDbObjectId found = (database->*id)(false); !found.isNull())
      styleDictionaries.push_back(found.stub());
  ClassTally classes;
  for (KvHandleTreeIterator it(*tree); !it.done(); it.next()) {
    KvDbStub* stub = it.current();
    if (!stub || stub->hasFlag(KvDbStubFlags::kErased | KvDbStubFlags::kGone)) continue;
    KvDbObjectPtr opened;
    if (KvDbObjectId(stub).openCore(opened, KvDb::openForReading) != eOk) continue;
    const KvDbObject* object = opened.get();
    // Entities and table records are the writers' own; dictionaries only hold what is counted
    // here, the layouts' settings go to the header or are named with their paper spaces, the
    // dictionary variables are drawing settings of later releases, a clipped reference's filter
    // is applied by its Release 12 explode, and an index is a reader's cache.
    if (isOf(object, KvDbEntity::staticClass()) || isOf(object, KvDbSymbolTable::staticClass()) ||
        isOf(object, KvDbSymbolTableRecord::staticClass()) ||
        isOf(object, KvDbDictionary::staticClass()) || isOf(object, layout) ||
        isOf(object, placeHolder) || isOf(object, variable) || isOf(object, filter) ||
        isOf(object, index))
      continue;
    const KvDbStub* owner = object->ownerObjectId().stub();
    if (std::find(styleDictionaries.begin(), styleDictionaries.end(), owner) !=
        styleDictionaries.end())
      continue;
    classes.add(object);
  }
  if (classes.total() == 0) return;
  classes.report(host, kvdbFileReleaseName(target, fileType) + KvString(u" holds no objects: ") +
                           number(classes.total()) + KvString(u" left out: ") + classes.text());
}
