// Cells and their contents in table data: state, tool tips, custom data, contents with their
// values, texts, fields and blocks, and the block attribute values.
#include <algorithm>

#include "KvDbAttributeDefinition.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbField.h"
#include "KvDbMText.h"
#include "KvDbTableContent.h"
#include "KvDbTableStyle.h"
#include "KvError.h"
#include "KvFdFieldEngine.h"

namespace {

constexpr uint32_t kContentLocks = 0x3;
constexpr uint32_t kLinked = 0x4;
constexpr uint32_t kChangedSinceLinked = 0x8;
constexpr uint32_t kFormatLocks = 0x30;
constexpr uint32_t kFormatChangedSinceLinked = 0x40;
// The content format's override bit of its value data type and unit type.
constexpr uint32_t kDataTypeOverride = 0x1;
constexpr uint32_t kBlockContentOverrides = 0x8;
constexpr int32_t kStringDataType = 4;
// Text options of fetchText: plain text out of multiline text markup.
constexpr uint32_t kPlainTextOption = 8;

bool isEditable(const KvTableCellData& cell) { return (cell.state & kContentLocks) == 0; }

KvTableCellData& requireCell(KvDbLinkedTableDataImpl* d, int32_t row, int32_t column) {
  KvTableCellData* cell = d->cellAt(row, column);
  if (!cell) throw KvError(eInvalidInput);
  return *cell;
}

KvTableCellData& requireEditableCell(KvDbLinkedTableDataImpl* d, int32_t row, int32_t column) {
  KvTableCellData& cell = requireCell(d, row, column);
  if (!isEditable(cell)) throw KvError(eIsWriteProtected);
  return cell;
}

const KvCellContentData* contentAt(const KvTableCellData* cell, int32_t index) {
  if (!cell || index < 0 || index >= cell->contents.length()) return nullptr;
  return &cell->contents[index];
}

void markChanged(KvTableCellData& cell) {
  if (cell.state & kLinked) cell.state |= kChangedSinceLinked;
}

KvSmartPtr<KvDbField> openFieldAs(const KvDbObjectId& id, KvDb::OpenMode mode) {
  if (id.isNull()) return {};
  KvDbObjectPtr object;
  if (id.openCore(object, mode) != eOk) return {};
  return KvDbField::query(object.get());
}

// Visits the attribute definitions of a block that are not constant, in entity order without
// the erased ones; the index counts from 1.
template <class Visit>
void forEachVariableAttribute(const KvDbBlockTableRecord* block, Visit visit) {
  if (!block || !block->hasAttributeDefinitions()) return;
  int32_t index = 0;
  for (const KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr entity = it->entity();
    const KvSmartPtr<KvDbAttributeDefinition> definition =
        KvSmartPtr<KvDbAttributeDefinition>::queryFrom(entity.get());
    if (!definition || definition->isConstant()) continue;
    if (!visit(*definition, it->objectId(), ++index)) return;
  }
}

}  // namespace

// --- implementation helpers --------------------------------------------------------------------

KvDbDatabase* KvDbLinkedTableDataImpl::tableStyleDatabase() const {
  if (tableStyleId.isNull()) return nullptr;
  KvDbObjectPtr style;
  if (tableStyleId.openCore(style, KvDb::openForReading) != eOk) return nullptr;
  return style->owningDatabase();
}

bool KvDbLinkedTableDataImpl::canModifyFormat(int32_t row, int32_t column, bool markLinked) {
  KvTableCellData* cell = cellAt(row, column);
  if (!cell || (cell->state & kFormatLocks)) return false;
  if (markLinked && (cell->state & kLinked)) cell->state |= kFormatChangedSinceLinked;
  return true;
}

KvString kvdbTablePlainText(const KvString& text, KvDbDatabase* database) {
  const std::u16string_view view = text.view();
  if (view.find(u'\\') == std::u16string_view::npos && view.find(u'{') == std::u16string_view::npos)
    return text;
  const KvSmartPtr<KvDbMText> mtext(new KvDbMText(), kvAdopt);
  if (database) mtext->applyDatabaseDefaults(database);
  mtext->putContents(text);
  return mtext->fetchText();
}

// --- the public operations ---------------------------------------------------------------------

void KvDbLinkedTableData::releaseOwnedField(const KvDbObjectId& previous,
                                            const KvDbObjectId& kept) {
  if (previous.isNull() || previous == kept) return;
  // A field this table data owns lives and dies with the content that named it.
  if (const KvSmartPtr<KvDbField> old = openFieldAs(previous, KvDb::openForWriting))
    if (!id().isNull() && old->ownerObjectId() == id()) old->setErased(true);
}

KvDbObjectId KvDbLinkedTableData::fieldFromText(const KvString& text) {
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  KvDbDatabase* database = owningDatabase();
  if (text.isEmpty() || !database || !d->tableStyleDatabase()) return {};
  const KvSmartPtr<KvDbField> field = kvdbCreateFieldFromText(text, database);
  if (!field) return {};
  // The field service may have made the field resident already; either way this table data
  // owns it.
  if (field->id().isNull())
    database->addObject(field.get(), id());
  else
    field->assignOwnerId(id());
  return field->id();
}

bool KvDbLinkedTableData::isContentEditable(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  return cell && isEditable(*cell);
}

uint32_t KvDbLinkedTableData::fetchCellState(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  return cell ? cell->state : 0;
}

void KvDbLinkedTableData::putCellState(int32_t row, int32_t column, uint32_t state) {
  requireOpenForWrite();
  KvTableCellData& cell = requireCell(tableDataImpl(), row, column);
  // Whether a cell lies in a linked range is the link's affair, not the caller's.
  cell.state = (state & ~kLinked) | (cell.state & kLinked);
}

KvString KvDbLinkedTableData::fetchToolTip(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  return cell ? cell->toolTip : KvString();
}

void KvDbLinkedTableData::putToolTip(int32_t row, int32_t column, const KvString& tip) {
  requireOpenForWrite();
  KvTableCellData& cell = requireCell(tableDataImpl(), row, column);
  cell.toolTip = tip;
}

// --- custom data -------------------------------------------------------------------------------

namespace {

// The record a custom data address names: a column (row -1), a row (column -1) or a cell.
struct CustomRecord {
  int32_t* data = nullptr;
  KvTableDataMap* map = nullptr;
};

CustomRecord customRecordAt(KvDbLinkedTableDataImpl* d, int32_t row, int32_t column) {
  if (row == -1 && column >= 0 && column < d->columns.length()) {
    KvTableColumnData& c = d->columns.writableAt(column);
    return {&c.customData, &c.customDataMap};
  }
  if (column == -1 && row >= 0 && row < d->rows.length()) {
    KvTableRowData& r = d->rows.writableAt(row);
    return {&r.customData, &r.customDataMap};
  }
  if (KvTableCellData* cell = d->cellAt(row, column)) return {&cell->customData, &cell->customDataMap};
  return {};
}

}  // namespace

int32_t KvDbLinkedTableData::fetchCustomData(int32_t row, int32_t column) const {
  requireOpenForRead();
  const CustomRecord record = customRecordAt(tableDataImpl(), row, column);
  return record.data ? *record.data : 0;
}

void KvDbLinkedTableData::putCustomData(int32_t row, int32_t column, int32_t data) {
  requireOpenForWrite();
  const CustomRecord record = customRecordAt(tableDataImpl(), row, column);
  if (!record.data) throw KvError(eInvalidInput);
  *record.data = data;
}

KvValue KvDbLinkedTableData::fetchCustomDataValue(int32_t row, int32_t column,
                                                  const KvString& key) const {
  requireOpenForRead();
  const CustomRecord record = customRecordAt(tableDataImpl(), row, column);
  if (!record.map) throw KvError(eInvalidInput);
  for (const KvTableDataMapEntry& entry : *record.map)
    if (entry.key == key) return entry.value;
  return KvValue();
}

void KvDbLinkedTableData::putCustomDataValue(int32_t row, int32_t column, const KvString& key,
                                             const KvValue* value) {
  requireOpenForWrite();
  const CustomRecord record = customRecordAt(tableDataImpl(), row, column);
  if (!record.map) return;
  KvTableDataMap& map = *record.map;
  for (int32_t i = 0; i < map.length(); ++i) {
    if (map[i].key != key) continue;
    if (value)
      map.writableAt(i).value = *value;
    else
      map.removeAt(i);
    return;
  }
  if (value) map.pushBack({key, *value});
}

// --- contents ----------------------------------------------------------------------------------

int32_t KvDbLinkedTableData::numContents(int32_t row, int32_t column) const {
  requireOpenForRead();
  return requireCell(tableDataImpl(), row, column).contents.length();
}

int32_t KvDbLinkedTableData::insertContent(int32_t row, int32_t column, int32_t index) {
  requireOpenForWrite();
  KvTableCellData& cell = requireCell(tableDataImpl(), row, column);
  if (index < -1) throw KvError(eInvalidIndex);
  if (index == -1 || index >= cell.contents.length()) {
    cell.contents.pushBack(KvCellContentData());
    return cell.contents.length() - 1;
  }
  cell.contents.insertAtIndex(index, KvCellContentData());
  return index;
}

void KvDbLinkedTableData::moveContent(int32_t row, int32_t column, int32_t from, int32_t to) {
  requireOpenForWrite();
  KvTableCellData& cell = requireCell(tableDataImpl(), row, column);
  const int32_t count = cell.contents.length();
  const bool up = from < to && to < count;
  const bool down = to < from && from < count;
  if (from < 0 || to < 0 || !(up || down)) throw KvError(eInvalidInput);
  // Neighbours swap their whole records, so the moved content passes the others one by one.
  if (up)
    for (int32_t i = from; i < to; ++i)
      std::swap(cell.contents.writableAt(i), cell.contents.writableAt(i + 1));
  else
    for (int32_t i = from; i > to; --i)
      std::swap(cell.contents.writableAt(i), cell.contents.writableAt(i - 1));
}

void KvDbLinkedTableData::removeAllContents(const KvCellRange& range) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  for (int32_t r = range.topRow; r <= range.bottomRow; ++r)
    for (int32_t c = range.leftColumn; c <= range.rightColumn; ++c) {
      KvTableCellData* cell = d->cellAt(r, c);
      if (!cell || !isEditable(*cell)) continue;
      for (const KvCellContentData& content : cell->contents)
        if (content.kind == KvCellContentData::kField) releaseOwnedField(content.objectId, {});
      cell->contents.clear();
    }
}

void KvDbLinkedTableData::removeAllContents(int32_t row, int32_t column) {
  requireOpenForWrite();
  KvTableCellData& cell = requireEditableCell(tableDataImpl(), row, column);
  for (const KvCellContentData& content : cell.contents)
    if (content.kind == KvCellContentData::kField) releaseOwnedField(content.objectId, {});
  cell.contents.clear();
}

void KvDbLinkedTableData::removeContent(int32_t row, int32_t column, int32_t index) {
  requireOpenForWrite();
  KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  if (!cell || !isEditable(*cell)) throw KvError(eIsWriteProtected);
  if (index < 0 || index >= cell->contents.length()) return;
  const KvCellContentData removed = cell->contents[index];
  cell->contents.removeAt(index);
  if (removed.kind == KvCellContentData::kField) releaseOwnedField(removed.objectId, {});
}

int32_t KvDbLinkedTableData::fetchContentType(int32_t row, int32_t column, int32_t index) const {
  requireOpenForRead();
  const KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  if (!cell) return 0;
  if (const KvCellContentData* content = contentAt(cell, index)) return content->kind;
  return index == 0 ? KvCellContentData::kValue : 0;
}

int32_t KvDbLinkedTableData::fetchContentType(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  if (!cell) return 0;
  return cell->contents.isEmpty() ? int32_t(KvCellContentData::kValue) : cell->contents[0].kind;
}

void KvDbLinkedTableData::fetchDataType(int32_t row, int32_t column, int32_t index,
                                        int32_t& dataType, int32_t& unitType) const {
  requireOpenForRead();
  const KvTableCellData& cell = requireCell(tableDataImpl(), row, column);
  const KvCellContentData* content = contentAt(&cell, index);
  const KvContentFormat fresh;
  const KvContentFormat& format = content ? content->format.content : fresh;
  dataType = format.dataType;
  unitType = format.unitType;
}

void KvDbLinkedTableData::putDataType(int32_t row, int32_t column, int32_t index,
                                      int32_t dataType, int32_t unitType) {
  requireOpenForWrite();
  KvTableCellData& cell = requireEditableCell(tableDataImpl(), row, column);
  if (cell.contents.isEmpty()) cell.contents.pushBack(KvCellContentData());
  if (index < 0 || index >= cell.contents.length()) throw KvError(eInvalidInput);
  KvTableFormat& format = cell.contents.writableAt(index).format;
  format.hasData = 1;
  format.content.dataType = dataType;
  format.content.unitType = unitType;
  if (dataType != 0 || unitType != 0)
    format.content.overrideMask |= kDataTypeOverride;
  else
    format.content.overrideMask &= ~kDataTypeOverride;
}

KvString KvDbLinkedTableData::fetchDataFormat(int32_t row, int32_t column, int32_t index) const {
  requireOpenForRead();
  const KvCellContentData* content = contentAt(tableDataImpl()->cellAt(row, column), index);
  return content ? content->format.content.formatString : KvString();
}

void KvDbLinkedTableData::putDataFormat(int32_t row, int32_t column, int32_t index,
                                        const KvString& format) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  KvTableCellData& cell = requireCell(d, row, column);
  if (!d->canModifyFormat(row, column, true)) throw KvError(eIsWriteProtected);
  if (cell.contents.isEmpty()) cell.contents.pushBack(KvCellContentData());
  if (index < 0 || index >= cell.contents.length()) throw KvError(eInvalidInput);
  KvCellContentData& content = cell.contents.writableAt(index);
  content.format.content.formatString = format;
  if (content.kind == KvCellContentData::kValue) content.value.putFormat(format);
}

// --- values and texts --------------------------------------------------------------------------

KvValue KvDbLinkedTableData::fetchValue(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvCellContentData* content = contentAt(tableDataImpl()->cellAt(row, column), 0);
  if (!content) return KvValue();
  if (content->kind == KvCellContentData::kField)
    if (const KvSmartPtr<KvDbField> field = openFieldAs(content->objectId, KvDb::openForReading)) {
      const KvValue value = field->fetchValue();
      if (value.hasData()) return value;
    }
  return content->value;
}

void KvDbLinkedTableData::putValue(int32_t row, int32_t column, int32_t index,
                                   const KvValue& value) {
  requireOpenForWrite();
  KvTableCellData& cell = requireEditableCell(tableDataImpl(), row, column);
  if (cell.contents.isEmpty()) cell.contents.pushBack(KvCellContentData());
  if (index < 0 || index >= cell.contents.length()) throw KvError(eInvalidInput);
  KvString text;
  if (value.fetchString(text)) {
    const KvDbObjectId field = fieldFromText(text);
    if (!field.isNull()) {
      putFieldId(row, column, index, field);
      return;
    }
  }
  KvCellContentData& content = cell.contents.writableAt(index);
  content.value = value;
  if (content.kind != KvCellContentData::kField || content.objectId.isNull()) {
    // A block content turned value drops its block id and attributes too, so that no query
    // still finds the block (or a field id) in a value content.
    content.kind = KvCellContentData::kValue;
    content.objectId = KvDbObjectId();
    content.attributes.clear();
  }
  markChanged(cell);
}

void KvDbLinkedTableData::putText(int32_t row, int32_t column, int32_t index,
                                  const KvString& text) {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  KvTableCellData& cell = requireEditableCell(d, row, column);
  if (index < 0 || index >= cell.contents.length()) {
    cell.contents.pushBack(KvCellContentData());
    index = cell.contents.length() - 1;
  }
  const KvDbObjectId field = fieldFromText(text);
  if (!field.isNull()) {
    putFieldId(row, column, index, field);
    return;
  }
  KvCellContentData& content = cell.contents.writableAt(index);
  const KvDbObjectId previous =
      content.kind == KvCellContentData::kField ? content.objectId : KvDbObjectId();
  content.format.content.formatString = KvString();
  content.value.assignString(text);
  KvTableFormat& format = content.format;
  format.hasData = 1;
  format.content.dataType = kStringDataType;
  format.content.unitType = 0;
  format.content.overrideMask |= kDataTypeOverride;
  content.value.valueString(d->tableStyleDatabase());
  content.kind = KvCellContentData::kValue;
  content.objectId = KvDbObjectId();
  content.attributes.clear();
  markChanged(cell);
  releaseOwnedField(previous, {});
}

KvString KvDbLinkedTableData::fetchText(int32_t row, int32_t column, int32_t index) const {
  requireOpenForRead();
  const KvDbLinkedTableDataImpl* d = tableDataImpl();
  const KvCellContentData* content = contentAt(d->cellAt(row, column), index);
  if (!content) return KvString();
  KvDbDatabase* database = d->tableStyleDatabase();
  if (content->kind == KvCellContentData::kValue) {
    KvValue value = content->value;
    return value.valueString(database);
  }
  if (content->kind != KvCellContentData::kField) return KvString();
  const KvSmartPtr<KvDbField> field = openFieldAs(content->objectId, KvDb::openForReading);
  if (!field) return KvString();
  KvValue value = field->fetchValue();
  if (!value.hasData()) value = content->value;
  return value.valueString(database);
}

KvString KvDbLinkedTableData::fetchText(int32_t row, int32_t column, int32_t index,
                                        uint32_t option) const {
  requireOpenForRead();
  const KvDbLinkedTableDataImpl* d = tableDataImpl();
  const KvCellContentData* content = contentAt(d->cellAt(row, column), index);
  if (!content) return KvString();
  KvString text;
  if (content->kind == KvCellContentData::kValue) {
    text = (option & 0x3) ? content->value.format(KvString(), option, nullptr)
                          : fetchText(row, column, index);
  } else if (content->kind == KvCellContentData::kField) {
    const KvSmartPtr<KvDbField> field = openFieldAs(content->objectId, KvDb::openForReading);
    KvValue value = field ? field->fetchValue() : KvValue();
    if (!value.hasData()) value = fetchValue(row, column, index, 0x2);
    if (!value.hasData()) value = content->value;
    text = value.valueString(d->tableStyleDatabase());
  } else {
    return KvString();
  }
  if (option == kPlainTextOption) text = kvdbTablePlainText(text, owningDatabase());
  return text;
}

// --- fields ------------------------------------------------------------------------------------

KvDbObjectId KvDbLinkedTableData::fetchFieldId(int32_t row, int32_t column, int32_t index) const {
  requireOpenForRead();
  const KvCellContentData* content = contentAt(tableDataImpl()->cellAt(row, column), index);
  if (!content || content->kind == KvCellContentData::kBlock) return {};
  return content->objectId;
}

void KvDbLinkedTableData::putFieldId(int32_t row, int32_t column, int32_t index,
                                     const KvDbObjectId& field) {
  requireOpenForWrite();
  KvTableCellData& cell = requireCell(tableDataImpl(), row, column);
  if (index < 0 || index >= cell.contents.length()) throw KvError(eInvalidInput);
  if (!isEditable(cell)) throw KvError(eIsWriteProtected);
  KvCellContentData& content = cell.contents.writableAt(index);
  const KvDbObjectId previous =
      content.kind == KvCellContentData::kField ? content.objectId : KvDbObjectId();
  content.kind = KvCellContentData::kField;
  content.objectId = field;
  content.attributes.clear();
  markChanged(cell);
  releaseOwnedField(previous, field);
}

KvDbObjectPtr KvDbLinkedTableData::openField(int32_t row, int32_t column, int32_t index,
                                             KvDb::OpenMode mode) const {
  requireOpenForRead();
  const KvCellContentData* content = contentAt(tableDataImpl()->cellAt(row, column), index);
  if (!content || content->kind == KvCellContentData::kBlock || content->objectId.isNull())
    return {};
  KvDbObjectPtr object;
  if (content->objectId.openCore(object, mode) != eOk) return {};
  return object;
}

// --- blocks ------------------------------------------------------------------------------------

KvDbObjectId KvDbLinkedTableData::fetchBlockTableRecordId(int32_t row, int32_t column,
                                                         int32_t index) const {
  requireOpenForRead();
  const KvCellContentData* content = contentAt(tableDataImpl()->cellAt(row, column), index);
  return content && content->kind == KvCellContentData::kBlock ? content->objectId
                                                               : KvDbObjectId();
}

void KvDbLinkedTableData::putBlockTableRecordId(int32_t row, int32_t column, int32_t index,
                                                const KvDbObjectId& block, bool requireBlock) {
  requireOpenForWrite();
  KvTableCellData& cell = requireCell(tableDataImpl(), row, column);
  if (index < 0 || index >= cell.contents.length()) throw KvError(eInvalidInput);
  if (!isEditable(cell)) throw KvError(eIsWriteProtected);
  // The block is opened before anything changes, so an id that names no block leaves the
  // content as it was.
  KvSmartPtr<KvDbBlockTableRecord> record;
  if (!block.isNull() || requireBlock) {
    const KvDbObjectPtr object = block.openOrThrow(KvDb::openForReading);
    record = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(object.get());
    if (!record)
      throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());
  }
  KvCellContentData& content = cell.contents.writableAt(index);
  const KvDbObjectId previous =
      content.kind == KvCellContentData::kField ? content.objectId : KvDbObjectId();
  content.kind = KvCellContentData::kBlock;
  content.objectId = block;
  content.format.content.overrideMask = kBlockContentOverrides;
  content.attributes.clear();
  forEachVariableAttribute(record.get(), [&](const KvDbAttributeDefinition& definition,
                                             const KvDbObjectId& definitionId, int32_t n) {
    content.attributes.pushBack({definition.fetchTextString(), definitionId, n});
    return true;
  });
  markChanged(cell);
  releaseOwnedField(previous, {});
}

KvString KvDbLinkedTableData::fetchBlockAttributeValue(int32_t row, int32_t column, int32_t index,
                                                       const KvDbObjectId& definition) const {
  requireOpenForRead();
  const KvCellContentData* content = contentAt(tableDataImpl()->cellAt(row, column), index);
  if (!content || content->kind != KvCellContentData::kBlock || definition.isNull()) return {};
  for (const KvCellContentAttribute& attribute : content->attributes)
    if (attribute.attributeDefinitionId == definition) return attribute.text;
  KvDbObjectPtr object;
  if (content->objectId.isNull() || content->objectId.openCore(object, KvDb::openForReading) != eOk)
    return {};
  KvString text;
  forEachVariableAttribute(
      KvSmartPtr<KvDbBlockTableRecord>::queryFrom(object.get()).get(),
      [&](const KvDbAttributeDefinition& candidate, const KvDbObjectId& candidateId, int32_t) {
        if (candidateId != definition) return true;
        text = candidate.fetchTextString();
        return false;
      });
  return text;
}

void KvDbLinkedTableData::putBlockAttributeValue(int32_t row, int32_t column, int32_t index,
                                                 const KvDbObjectId& definition,
                                                 const KvString& text) {
  requireOpenForWrite();
  if (definition.isNull()) throw KvError(eInvalidInput);
  KvTableCellData& cell = requireEditableCell(tableDataImpl(), row, column);
  if (index < 0 || index >= cell.contents.length() ||
      cell.contents[index].kind != KvCellContentData::kBlock)
    throw KvError(eNotApplicable);
  KvArray<KvCellContentAttribute>& attributes = cell.contents.writableAt(index).attributes;
  for (int32_t i = 0; i < attributes.length(); ++i)
    if (attributes[i].attributeDefinitionId == definition) {
      attributes.writableAt(i).text = text;
      return;
    }
  attributes.pushBack(
      {text, definition, attributes.isEmpty() ? 1 : attributes[attributes.length() - 1].index + 1});
}

bool KvDbLinkedTableData::isLinked(int32_t row, int32_t column) const {
  requireOpenForRead();
  const KvTableCellData* cell = tableDataImpl()->cellAt(row, column);
  return cell && (cell->state & kLinked);
}

void KvDbLinkedTableData::clearAll() {
  requireOpenForWrite();
  KvDbLinkedTableDataImpl* d = tableDataImpl();
  d->rows.clear();
  d->columns.clear();
  d->fieldIds.clear();
  d->mergedRanges.clear();
}
