// The table style ("TABLESTYLE", class "AcDbTableStyle"): the named style of the
// "ACAD_TABLESTYLE" dictionary that tables refer to; CTABLESTYLE names the current one. It holds
// a table-level cell style "Table" and named cell styles ("_DATA", "_TITLE", "_HEADER" in a new
// style), and the older table model's description, flow direction, flags, margins and row
// suppression. The older per-row properties are read and written through the cell style of the
// row kind: 1 data "_DATA", 2 title "_TITLE", 4 header "_HEADER" (getters take one kind, setters
// a mask of kinds). Grid properties are addressed by edge kinds 1, 2, 4, 8, 16, 32.
//
// Getters require the style open for read, setters open for write after their argument checks
// (eInvalidInput); a setter whose mask names a kind without cell style raises eInvalidIndex, the
// kinds before it keeping their change.
#ifndef KV_DB_TABLE_STYLE_H
#define KV_DB_TABLE_STYLE_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbObject.h"
#include "KvRuntimeTypes.h"
#include "KvString.h"
#include "KvTableFormat.h"

class KvDbDatabase;
class KvDbTableStyleImpl;

class KvDbTableStyle : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbTableStyle> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbTableStyle>::fromObject(object);
  }
  static KvSmartPtr<KvDbTableStyle> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbTableStyle>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbTableStyle> createInstance();

  KvDbTableStyle();

  // The key of this style in its owner dictionary (eOwnerNotSet without owner,
  // eInvalidOwnerObject for an owner that is no dictionary).
  KvString fetchName() const;
  // Renames the entry of the owner dictionary; an empty or invalid name, a name already there or
  // a refused rename raise eInvalidInput.
  void putName(const KvString& name);
  // Fewer than 255 UTF-16 units and none of the characters <>/\":;*+?|,
  static bool isValidName(const KvString& name);

  KvString fetchDescription() const;
  // At most 255 characters.
  void putDescription(const KvString& description);
  int32_t fetchBitFlags() const;
  // 0 to 15.
  void putBitFlags(int32_t flags);
  // Bit 0x10000 of the table-level cell style's table flags: 0 down, 1 up.
  int32_t fetchFlowDirection() const;
  void putFlowDirection(int32_t direction);
  double fetchHorizontalCellMargin() const;
  // Also sets the left and right margins of the table level and of "_TITLE", "_HEADER" and
  // "_DATA" where they exist.
  void putHorizontalCellMargin(double margin);
  double fetchVerticalCellMargin() const;
  void putVerticalCellMargin(double margin);
  bool isTitleSuppressed() const;
  void putTitleSuppressed(bool suppressed);
  bool isHeaderSuppressed() const;
  void putHeaderSuppressed(bool suppressed);

  KvDbObjectId fetchTextStyle(int32_t rowKind) const;
  void putTextStyle(const KvDbObjectId& textStyle, int32_t rowKinds);
  // The text style's fixed height when it has one, else the cell style's; 0.0 for no style.
  double fetchTextHeight(int32_t rowKind) const;
  void putTextHeight(double height, int32_t rowKinds);
  int32_t fetchAlignment(int32_t rowKind) const;
  void putAlignment(int32_t alignment, int32_t rowKinds);
  KvCmColor fetchColor(int32_t rowKind) const;
  void putColor(const KvCmColor& color, int32_t rowKinds);
  KvCmColor fetchBackgroundColor(int32_t rowKind) const;
  void putBackgroundColor(const KvCmColor& color, int32_t rowKinds);
  bool isBackgroundColorNone(int32_t rowKind) const;
  void putBackgroundColorNone(bool none, int32_t rowKinds);
  int32_t fetchGridLineweight(int32_t edgeKind, int32_t rowKind) const;
  void putGridLineweight(int32_t lineweight, int32_t edgeKinds, int32_t rowKinds);
  KvCmColor fetchGridColor(int32_t edgeKind, int32_t rowKind) const;
  void putGridColor(const KvCmColor& color, int32_t edgeKinds, int32_t rowKinds);
  int32_t fetchGridVisibility(int32_t edgeKind, int32_t rowKind) const;
  void putGridVisibility(int32_t visibility, int32_t edgeKinds, int32_t rowKinds);
  // eInvalidInput for a kind without cell style.
  void fetchDataType(int32_t& dataType, int32_t& unitType, int32_t rowKind) const;
  void putDataType(int32_t dataType, int32_t unitType, int32_t rowKinds);
  KvString fetchFormat(int32_t rowKind) const;
  void putFormat(const KvString& format, int32_t rowKinds);

  // Adds the style to the database's table style dictionary (made when missing) under the name;
  // a style with an id keeps it.
  KvDbObjectId postToDatabase(KvDbDatabase* database, const KvString& name);
  // The unit-dependent defaults of the database (this style's own when null): MEASUREMENT 0
  // gives margins 0.06 and text heights 0.18 / 0.25 (title), otherwise 1.5, 4.5 and 6.0.
  void setDatabaseDefaults(KvDbDatabase* database = nullptr);

  // Cell styles by name: "Table" or an empty name is the table level; null for none. Requires
  // write access to the style.
  KvCellStyle* findCellStyle(const KvString& name);
  int32_t cellStyleCount() const;
  // A copy of the cell style at the position; eInvalidIndex outside.
  KvCellStyle cellStyleAt(int32_t index) const;
  KvCellStyle tableCellStyle() const;
  int32_t cellStyleIndex(const KvString& name) const;
  int32_t cellStyleIndexOfId(int32_t id) const;
  int32_t cellStyleIndexOfRowKind(int32_t rowKind) const;
  int32_t cellStyleIdOfName(const KvString& name) const;
  KvString cellStyleNameOfId(int32_t id) const;

  // The last fallback of formatted table data: one property of the named cell style.
  KvDbObjectId cellStyleTextStyle(const KvString& name) const;
  double cellStyleTextHeight(const KvString& name) const;
  int32_t cellStyleAlignment(const KvString& name) const;
  KvCmColor cellStyleContentColor(const KvString& name) const;
  KvCmColor cellStyleBackgroundColor(const KvString& name) const;
  double cellStyleRotation(const KvString& name) const;
  double cellStyleMargin(int32_t marginKind, const KvString& name) const;
  int32_t cellStyleGridLineweight(int32_t edgeKind, const KvString& name) const;
  KvCmColor cellStyleGridColor(int32_t edgeKind, const KvString& name) const;
  int32_t cellStyleGridVisibility(int32_t edgeKind, const KvString& name) const;
  double cellStyleGridSpacing(int32_t edgeKind, const KvString& name) const;
  int32_t cellStyleGridLineStyle(int32_t edgeKind, const KvString& name) const;
  KvDbObjectId cellStyleGridLinetype(int32_t edgeKind, const KvString& name) const;

  // For any object: the flag of a table style, false (and nothing set) for other objects.
  static bool tableUpdateFlag(const KvDbObject* object);
  static void putTableUpdateFlag(KvDbObject* object, bool flag);

  // Up to AC1021 the older record (description, flow, flags, margins, suppression and three row
  // records); from AC1024 the keyed cell style record. DXF always carries the older record.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbTableStyleImpl* tableStyleImpl() const;
};

using KvDbTableStylePtr = KvSmartPtr<KvDbTableStyle>;

// Makes CTABLESTYLE name a table style: the current one when it is one, else the first style of
// the "ACAD_TABLESTYLE" dictionary, else a new "Standard" with the database's defaults.
void kvdbEnsureCurrentTableStyle(KvDbDatabase* database);

#endif  // KV_DB_TABLE_STYLE_H
