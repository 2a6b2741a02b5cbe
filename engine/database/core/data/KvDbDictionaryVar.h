// A named drawing setting kept as text: an entry of the dictionary "AcDbVariableDictionary" of
// the named-objects dictionary, whose key is the variable's name (DXF "DICTIONARYVAR"). Settings
// an older file version cannot hold travel in such variables. The object stores a schema number
// and the value text; the typed readers and writers convert the text.
#ifndef KV_DB_DICTIONARY_VAR_H
#define KV_DB_DICTIONARY_VAR_H

#include <cstdint>

#include "KvDbObject.h"
#include "KvGePoint2d.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

class KvDbDictionaryVar : public KvDbObject {
 public:
  // Registered by name as "AcDbDictionaryVar" (DXF "DICTIONARYVAR"); drawings name the class in
  // their classes section.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbDictionaryVar> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbDictionaryVar>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // A new variable that belongs to no database, made through the registered class: raises
  // eNotInitializedYet while the class is not registered, KvError_NotThatKindOfClass when the
  // class makes an object of another kind, and gives null when it makes none.
  static KvSmartPtr<KvDbDictionaryVar> createInstance();

  KvDbDictionaryVar();
  ~KvDbDictionaryVar() override;

  // Readers need the object open for read, writers open for write (recorded for undo).
  KvString valueText() const;
  void setValueText(const KvString& value);
  uint8_t schema() const;
  void setSchema(uint8_t schema);

  // The value text as it stands; true also for an empty value.
  bool readString(KvString& value) const;
  // Empty text: false and value untouched. Otherwise the decimal integer at the start (leading
  // white space and a sign allowed, saturating, 0 when there are no digits) and true.
  bool readInt(int32_t& value) const;
  // As readInt with value preset to false; stores whether the integer is non-zero.
  bool readBool(bool& value) const;
  // Empty text: false and value untouched; otherwise the number at the start (0 for none), true.
  bool readDouble(double& value) const;
  // x, then y, each a leading number followed by one separator character of any kind; true only
  // when both read a number (x may have changed on false).
  bool readPoint2d(KvGePoint2d& value) const;

  void writeInt(int32_t value);
  void writeBool(bool value);
  // Fixed-point with six decimals. A magnitude of 1e100 or more raises the invalid-value error
  // of the variable's key (eInvalidInput without a database), before the write check; the value
  // stays as it was.
  void writeDouble(double value);
  // "x;y", each as writeDouble formats it, under the same range rule.
  void writePoint2d(const KvGePoint2d& value);

  // The step of readPoint2d: the number at the start of text into value at once; false and text
  // unchanged when no characters make a number, else the number and one more character are
  // taken off the front of text.
  static bool takeLeadingNumber(KvString& text, double& value);

  // DWG: common fields, the schema (8 bits), the value text; the same in every version.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: common groups, 100 "DictionaryVariables", 280 schema, 1 value. Reading takes 1 and 280
  // in any order and skips other groups; without the marker both fields stay as they were.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Release 12 DXF has no such object: nothing is written, reading answers eNotApplicable.
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

 private:
  [[noreturn]] void throwInvalidValue() const;
};

// Its queryFrom gives null for null and for an object of another class, and never raises.
using KvDbDictionaryVarPtr = KvSmartPtr<KvDbDictionaryVar>;

#endif  // KV_DB_DICTIONARY_VAR_H
