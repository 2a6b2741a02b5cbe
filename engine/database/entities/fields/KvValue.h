// The typed value that fields and table cells hold: one payload with its data type, a unit type,
// a format string and the last formatted text, and the forms in which DWG files, DXF files and
// result-buffer chains carry it. Turning it into text by its format codes is in KvValueFormat.cpp.
//
// Values live by ownership (members of fields and cells, locals): the reference count of a value
// reads 1 and releasing does nothing; only createInstance makes a counted heap value, which holds
// its implementation in the same allocation. A value is used by one thread at a time.
#ifndef KV_VALUE_H
#define KV_VALUE_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbDwgFiler;
class KvDbDxfFiler;
class KvResBuf;
class KvTimeStamp;
class KvValueImpl;

class KvValue : public KvStaticRxObject<KvRxObject> {
  KV_RX_DECLARE_MEMBERS(KvValue)

 public:
  // Numbers outside this list are no data type: formatting fails and the writers file no payload.
  enum DataType : int32_t {
    dtUnknown = 0,
    dtLong = 1,
    dtDouble = 2,
    dtString = 4,
    dtDate = 8,
    dtPoint2d = 16,
    dtPoint3d = 32,
    dtObjectId = 64,
    dtGeneral = 512,
  };
  // Stored and filed as given; other numbers pass unchanged.
  enum UnitType : int32_t {
    utNone = 0,
    utAngle = 2,
  };
  // Options of the formatting entry points; other bits are ignored.
  enum FormatOption : uint32_t {
    foExpression = 0x2,     // no prefix, suffix or surrounding text; round-trip numbers
    foFullPrecision = 0x4,  // precision 16 for distances, points and angles
    foPlainText = 0x8,      // exactly 8: formattedText without MText format codes
  };
  // Bits of the state flags; other bits pass unchanged through copying and filing.
  static constexpr uint32_t kNoValue = 0x1;
  static constexpr uint32_t kNewValue = 0x2;
  static constexpr uint32_t kFixedValueString = 0x4;
  // The date payload that means "no date".
  static constexpr int64_t kNoDate = -1;

  // The class's pseudo-constructor and the counted heap value it makes (default contents).
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvValue> createInstance();

  // Data type dtUnknown, unit type 0, empty strings, flags kNoValue | kNewValue.
  KvValue();
  explicit KvValue(double value);
  explicit KvValue(const KvDbObjectId& id);
  // A new implementation holding a copy of the other's.
  KvValue(const KvValue& other);
  KvValue& operator=(const KvValue& other);
  ~KvValue() override;

  // Copies payload, data type, unit type, format string, value string and flags.
  using KvRxObject::assignFrom;
  KvValue& assignFrom(const KvValue& source);
  bool copyValueFrom(const KvValue& source);
  // Data type dtUnknown, unit type 0, empty format; payload, value string and flags stay.
  bool reset();

  bool hasData() const;
  int32_t dataType() const;
  int32_t unitType() const;
  uint32_t flags() const;
  KvString fetchFormat() const;
  // Each copies the payload and answers true only for its own data type; otherwise the out
  // argument is left alone.
  bool fetchString(KvString& out) const;
  bool fetchLong(int32_t& out) const;
  bool fetchObjectId(KvDbObjectId& out) const;
  bool fetchDate(KvTimeStamp& out) const;
  // 0.0 unless the data type is dtDouble.
  double doubleValue() const;
  // The null id unless the data type is dtObjectId.
  KvDbObjectId objectIdValue() const;

  // Typed assignments: each sets the payload and the data type and clears kNoValue and
  // kFixedValueString. The format string is emptied when the data type changes (always for an
  // object id, never for assignDate); assignString, assignObjectId and the dates set unit type 0.
  void assignString(const KvString& text);
  void assignLong(int32_t value);
  void assignDouble(double value);
  void assignObjectId(const KvDbObjectId& id);
  // Seconds after 1970-01-01 00:00 without a time-zone change.
  void assignDateSeconds(int64_t seconds);
  void assignDate(const KvTimeStamp& stamp);
  // Sets the format string and clears every flag.
  void putFormat(const KvString& format);

  // Files from version 26 (AC701a) on carry flags, unit type, format and value string, and
  // leave the payload out while kNoValue is set; older ones only data type and payload, dates
  // as seconds from 1970 where the newer carry a 16-byte date record. Narrow strings of the
  // older files are in the drawing's DWGCODEPAGE. Counts from the file size nothing beyond the
  // bytes the filer holds: a read past them raises the filer's error.
  void writeDwgFields(KvDbDwgFiler& filer) const;
  void readDwgFields(KvDbDwgFiler& filer);
  void writeDxfFields(KvDbDxfFiler& filer) const;
  // eInvalidResBuf when a binary chunk comes for a value that is no date or a date chunk is too
  // short to hold a date (reading goes on).
  KvResult readDxfFields(KvDbDxfFiler& filer);

  // The chain (93 flags, 90 data type, the payload unless kNoValue, 94, 300, 302); the head is
  // handed back in out. A 2D point goes out as group 11 and so comes back as a 3D point.
  bool writeResBuf(KvSmartPtr<KvResBuf>& out) const;
  // Takes the payload from the groups of the chain that starts at first; then clears kNoValue
  // and kFixedValueString.
  bool readResBuf(const KvResBuf* first);

  // The text of the value by the given format codes; empty text when formatting fails.
  KvString format(const KvString& format, uint32_t options, KvDbDatabase* database) const;
  // The value string: as stored with kFixedValueString, else formatted anew by the value's own
  // format (options 0) into the stored value string, which keeps whatever the formatter left.
  KvString valueString(KvDbDatabase* database);
  // Formats the value by its own format with the options into the stored value string and
  // returns it; with options exactly foPlainText a text holding MText codes comes back without
  // them (the stored value string keeps the codes).
  KvString formattedText(uint32_t options, KvDbDatabase* database);

  // Same data type, flags, unit type, strings and payload.
  bool operator==(const KvValue& other) const;

  // The data itself, for the value's own code and for values made as a file would bring them.
  KvValueImpl* impl() const { return impl_; }

 protected:
  // The embedded form (KvObjectWithImpl): the implementation belongs to the derived object,
  // which detaches it before this destructor runs.
  explicit KvValue(KvValueImpl* embedded) : impl_(embedded) {}
  void detachImpl() { impl_ = nullptr; }

 private:
  KvValueImpl* impl_;
};

// The typed value as fields hold it (cached value, data set, evaluation results): a KvValue under
// a runtime class of its own, so that a field's value can be told from a table cell's.
class KvFieldValue : public KvValue {
  KV_RX_DECLARE_MEMBERS(KvFieldValue)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvFieldValue> createInstance();

  KvFieldValue() = default;
  // Payload, data type, unit type, strings and flags of the value.
  explicit KvFieldValue(const KvValue& value) : KvValue(value) {}
  explicit KvFieldValue(double value) : KvValue(value) {}

 protected:
  explicit KvFieldValue(KvValueImpl* embedded) : KvValue(embedded) {}
};

// The date payload of a time stamp as stored (universal time) and back.
int64_t kvValueStoreDate(const KvTimeStamp& stamp);
KvTimeStamp kvValueStampOf(int64_t date);

#endif  // KV_VALUE_H
