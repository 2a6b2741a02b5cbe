// The table entity ("ACAD_TABLE", class "AcDbTable"): a block reference whose block draws a grid
// of cells. Its cells live in an owned table content (rows, columns, contents, cell styles,
// merges, formats), the model every operation here works on; the older model of files before
// R2010 and of DXF is kept beside it (KvDbTableImpl.h).
//
// Rows and columns are 0-based; a row's kind comes from the cell style name of the row: "_TITLE"
// 2, "_HEADER" 4, "_DATA" 1, compared exactly. Getters require the table open for read, setters
// open for write; bad indices of changing operations raise eInvalidInput.
//
// The generated block ("*T") is read and written with the table; until block generation exists,
// a table made or changed in memory keeps the block it has.
#pragma once

#include <cstdint>

#include "KvDbBlockReference.h"
#include "KvString.h"

class KvDbTableContent;
class KvDbTableImpl;
class KvDbTableTemplate;

class KvDbTable : public KvDbBlockReference {
 public:
  static KvRxClass* staticClass();
  // "AcDbTable" under "ObjectDBX Classes", DXF "ACAD_TABLE": a second registration raises
  // eExtendedError, unregistering without one eNotInitializedYet.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbTable> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbTable>::fromObject(object);
  }
  static KvSmartPtr<KvDbTable> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbTable>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbTable> createInstance();

  KvDbTable();
  ~KvDbTable() override;

  KvDbTableImpl* tableImpl() const;
  // The owned content with a new reference.
  KvSmartPtr<KvDbTableContent> tableContent() const;

  KvDbObjectId fetchTableStyleId() const;
  // eInvalidInput for an id that does not open.
  void putTableStyleId(const KvDbObjectId& id);
  KvGeVector3d fetchDirection() const;
  // Stored at unit length; a zero vector raises eInvalidInput.
  void putDirection(const KvGeVector3d& direction);
  int32_t fetchRowCount() const;
  int32_t fetchColumnCount() const;
  // Both non-zero, else eInvalidInput.
  void putSize(int32_t rows, int32_t columns);
  double fetchRowHeight(int32_t row) const;
  double fetchColumnWidth(int32_t column) const;
  // Above 0, else eInvalidInput; a missing row or column raises eInvalidIndex.
  void putRowHeight(int32_t row, double height);
  void putColumnWidth(int32_t column, double width);

  // The cell style name of a cell (column -1: of the row; row -1: of the column); empty for
  // none. Without a table style the default ids name "_TITLE" (1), "_HEADER" (2), "_DATA" (3).
  KvString fetchCellStyleName(int32_t row, int32_t column) const;
  // The row's (column -1) or cell's cell style by name: the id the table style gives the name.
  void putCellStyleName(int32_t row, int32_t column, const KvString& name);
  int32_t titleRowIndex() const;
  int32_t headerRowIndex() const;
  int32_t firstDataRowIndex() const;
  // 2 title, 4 header, 1 data; -1 for other kinds or when there is no such row.
  int32_t rowIndexOfKind(int32_t kind) const;
  bool isTitleSuppressed() const;
  bool isHeaderSuppressed() const;
  // Restyle rows 0 and 1 between "_TITLE", "_HEADER" and "_DATA"; rows are never inserted or
  // deleted, and a table without rows is left as it is.
  void suppressTitleRow(bool suppress);
  void suppressHeaderRow(bool suppress);

  // 1 for a cell outside merges; the span at the top-left cell of a merge; 0 elsewhere in one.
  int32_t mergedRowSpan(int32_t row, int32_t column) const;
  int32_t mergedColumnSpan(int32_t row, int32_t column) const;
  bool isCoveredByMerge(int32_t row, int32_t column) const;
  // eInvalidInput for a range outside the grid or one that cuts an existing merge.
  void mergeCells(int32_t top, int32_t bottom, int32_t left, int32_t right);

  // 1 text (also without contents), 2 block, 3 multiple contents, 0 unknown.
  int32_t fetchCellKind(int32_t row, int32_t column) const;
  // The first content's text: a value's text, a field's value; empty otherwise.
  KvString fetchTextString(int32_t row, int32_t column) const;
  // A cell without contents gets one; the first content becomes a value content with the text.
  void putTextString(int32_t row, int32_t column, const KvString& text);
  // The first content becomes a field content of the field.
  void putFieldId(int32_t row, int32_t column, const KvDbObjectId& field);
  // The first content becomes a block content of the block table record.
  void putBlockTableRecordId(int32_t row, int32_t column, const KvDbObjectId& block);

  // The whole template copied into the content with the copy options (KvTableCopyOptions); the
  // rows keep the template's cell styles at the next close.
  void copyFromTemplate(const KvDbTableTemplate* source, uint32_t options);

  // The table properties that the table overrides in the older model, in list order (the own
  // grid rebuilt from the content first); false and empty without a table style.
  bool listTableOverrides(KvArray<int32_t>& ids) const;

  // The generated block and the derived data brought up to date at close (KvDbTableClose.cpp).
  void beforeClose() override;
  // As a persistent reactor of its table style (KvDbTableWatcher.cpp): a change of the style
  // whose table-update flag is set reaches the table's watcher extension, outside loading,
  // conversion and undo; changes of other objects are not the table's to follow here.
  void reactToChanged(const KvDbObject* object) override;

  // Up to version 27 the own grid; from 28 the content inline with the break settings.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // The own grid in every version; the content is built from it after loading.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using KvDbTablePtr = KvSmartPtr<KvDbTable>;
