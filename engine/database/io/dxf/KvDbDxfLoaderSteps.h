// What the DXF loader's dispatch (KvDbDxfLoader.cpp) and its section readers
// (KvDbDxfLoader<Section>.cpp) share: the host's message numbers, the names of items, the block
// table and records, binding a read object to its id and appending an entity to its block.
// Internal to the loader; nothing outside these files includes it.
#ifndef KV_DB_DXF_LOADER_STEPS_H
#define KV_DB_DXF_LOADER_STEPS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KvDbDxfObjectFormat.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbAuditInfo;
class KvDbBlockTable;
class KvDbBlockTableRecord;
class KvDbDatabase;
class KvDbEntity;
class KvDbObject;
template <class T>
class KvSmartPtr;

namespace KvDbDxfLoaderSteps {

// Texts of the host's message table.
constexpr int32_t kMsgDwgFile = 498;
constexpr int32_t kMsgDatabase = 499;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetTo = 553;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgOwnerId = 586;
constexpr int32_t kMsgUnknownTable = 694;
constexpr int32_t kMsgIgnored = 695;
constexpr int32_t kMsgInvalidSubentity = 740;
constexpr int32_t kMsgSkip = 777;
constexpr int32_t kMsgFileTooShort = 779;
constexpr int32_t kMsgInvalidData = 817;
constexpr int32_t kMsgDuplicateOrInvalidHandle = 844;
constexpr int32_t kMsgLoadingDxf = 874;
constexpr int32_t kMsgHeaderError = 880;
constexpr int32_t kMsgSyntaxError = 881;

inline KvString upper(KvString text) {
  text.toUpper();
  return text;
}

inline bool isName(const KvString& upperValue, const char16_t* name) {
  return upperValue == KvString(name);
}

// Whether a record name read ends the section, in any letter case. Letter case changes no
// length: only a name as long as the end's is converted to compare.
inline bool isEndSection(const KvString& name) {
  constexpr size_t kLength = sizeof KvDbDxfFormat::kEndSection.ascii - 1;
  const std::u16string_view units = name.view();
  if (units.size() != kLength) return false;
  // ASCII letters take their capitals alike in every case mapping, and the end's name is ASCII:
  // only a name beyond ASCII (every record name of the section is checked) is converted.
  for (size_t i = 0; i < kLength; ++i) {
    const KvChar c = units[i];
    if (c >= 0x80) return isName(upper(name), KvDbDxfFormat::kEndSection.text);
    if ((c >= u'a' && c <= u'z' ? KvChar(c - 32) : c) != KvDbDxfFormat::kEndSection.text[i])
      return false;
  }
  return true;
}

KvSmartPtr<KvDbBlockTableRecord> blockRecordOf(const KvDbObjectId& id, KvDb::OpenMode mode);
KvSmartPtr<KvDbBlockTable> blockTableOf(const KvDbObjectId& id, KvDb::OpenMode mode);

// Makes a new object the object of an id: the id's owner, set by references read before the
// object, stays. An adapter's class is no class of the drawing: the entity it makes is.
void bindObject(KvDbDatabase* database, const KvDbObjectId& id, KvDbObject* object);

// Appends the entity to the record; an entity the record refuses is reported and erased.
void appendEntity(KvDbDatabase* database, KvDbAuditInfo* audit, KvDbBlockTableRecord& record,
                  KvDbEntity& entity);

}  // namespace KvDbDxfLoaderSteps

#endif  // KV_DB_DXF_LOADER_STEPS_H
