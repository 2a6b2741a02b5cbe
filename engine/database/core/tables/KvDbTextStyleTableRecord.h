// The text style: the fonts of text (SHX font and big font files, or a TrueType typeface) and the
// style's geometry. A style flagged as a shape file is the entry through which shape entities
// reach an SHX shape file; it has no name of its own.
#ifndef KV_DB_TEXT_STYLE_TABLE_RECORD_H
#define KV_DB_TEXT_STYLE_TABLE_RECORD_H

#include <cstdint>

#include "KvDbSymbolTableRecord.h"
#include "KvDbTextStyleHeight.h"
#include "KvGiTextStyle.h"

class KvDbTextStyleTableRecordImpl;

// Entry 53 (DXF name "STYLE"). The record flags byte holds DXF group 70 whole: 0x01 shape file
// and 0x04 vertical beside the base's bits. Readers need the record open for read, setters open
// for write.
class KvDbTextStyleTableRecord : public KvDbSymbolTableRecord, public KvDbTextStyleHeight {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbTextStyleTableRecord> createInstance();
  static KvSmartPtr<KvDbTextStyleTableRecord> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbTextStyleTableRecord>::fromObject(object);
  }
  static KvSmartPtr<KvDbTextStyleTableRecord> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbTextStyleTableRecord>::queryFrom(object);
  }
  KvDbTextStyleTableRecord();

  bool isShapeFile() const;
  bool isVertical() const;
  void putVertical(bool vertical);
  // 0 means variable height.
  double fetchTextSize() const;
  void putTextSize(double size);
  double fetchWidthFactor() const;
  // 0 and below store 1.0.
  void putWidthFactor(double factor);
  // Radians; a slant steeper than 85 degrees either way stores 0.
  double fetchObliqueAngle() const;
  void putObliqueAngle(double radians);
  double fetchPriorSize() const;
  // 0 and below: eInvalidInput, nothing changes.
  void putPriorSize(double size);
  bool isBackwards() const;
  void putBackwards(bool backwards);
  bool isUpsideDown() const;
  void putUpsideDown(bool upsideDown);
  KvString fetchFileName() const;
  KvString fetchBigFontFileName() const;
  // Names an SHX font: the TrueType description and its "ACAD" extended data go.
  void putFileName(const KvString& fileName);
  void putBigFontFileName(const KvString& fileName);
  void fetchFont(KvString& typeface, bool& bold, bool& italic, int& charset,
                 int& pitchAndFamily) const;
  // Names a TrueType typeface: the font file name is cleared and the description is kept in the
  // record's extended data of "ACAD" (1000 typeface, 1071 descriptor), as files carry it.
  void putFont(const KvString& typeface, bool bold, bool italic, int charset, int pitchAndFamily);
  // The TrueType descriptor: pitch and family in bits 0-7, character set in bits 8-15, italic
  // 0x1000000, bold 0x2000000; 0 for SHX styles.
  uint32_t fetchFontDescriptor() const;
  // Text size 0, no slant, width 1, neither backwards nor upside down; prior size 2.5 for metric
  // drawings, else 0.2.
  void applyDefaults(bool metric);

  double fetchLastHeight() const override;
  void putLastHeight(double height) override;

  // A drawing-interface style with the record's properties and name; its fonts are loaded for
  // the record's database first (the font services' errors pass). A null record gives a default
  // style whose fonts are loaded without a database.
  static void fillGiTextStyle(const KvDbTextStyleTableRecord* record, KvGiTextStyle& style);
  static KvGiTextStyle giTextStyle(const KvDbTextStyleTableRecord* record);

  // The first style of the table and the current one (TEXTSTYLE) refuse erasure with
  // eCannotBeErasedByCaller.
  KvResult eraseHook(bool erasing) override;
  // Closing a new record outside loading takes the drawing's TEXTSIZE as its prior size; a
  // change counts and leaves the fonts to be loaded again.
  void beforeClose() override;
  // The fonts' entries in the drawing's file dependencies go with the record that gives its
  // identity away: the object taking it over lists them when it is first closed.
  void beforeIdentityPassed(KvDbObject* newObject) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  // File filers carry the TrueType description in extended data, which comes after the fields:
  // it is applied after loading (or when the font is first asked for).
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
  // After the fields and the extended data of a file, the TrueType description of "ACAD".
  KvResult readDxf(KvDbDxfFiler& filer) override;

  KvDbTextStyleTableRecordImpl* styleImpl() const;

 protected:
  // Fills KvGiTextStyleTraits with the record's drawing-interface style (fillGiTextStyle).
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
};

using KvDbTextStyleTableRecordPtr = KvSmartPtr<KvDbTextStyleTableRecord>;

// The style of the id (erased records allowed); the default style when it does not open as a
// text style record.
KvGiTextStyle kvdbGiTextStyleOf(KvDbObjectId styleId);
// False when the id does not open as a text style record.
bool kvdbFillGiTextStyle(KvDbObjectId styleId, KvGiTextStyle& style);

// Brings an angle into [0, 2pi); a magnitude above 1e15 becomes 0 and gives false.
bool kvdbNormalizeAngle(double& angle);

#endif  // KV_DB_TEXT_STYLE_TABLE_RECORD_H
