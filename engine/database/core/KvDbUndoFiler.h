// The undo recorder of a database: steps of records, each record naming its object and either
// marking a complete copy of it or carrying the values a partial-record writer appended.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "KvDbObjectId.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvRxClass;

class KvDbUndoFiler : public KvRxObject {
 public:
  using Value = std::variant<int64_t, double, KvString, KvDbObjectId, const KvRxClass*>;
  struct Record {
    KvDbObjectId id;
    bool automatic = false;
    std::vector<Value> data;
  };
  // Step kinds given by undo groups and marks.
  enum StepKind : int32_t { kPlainStep = 0, kGroupBegin = 1, kGroupEnd = 2, kUndoMark = 3 };

  explicit KvDbUndoFiler(KvDbDatabase* database) : database_(database) {}
  static KvSmartPtr<KvDbUndoFiler> create(KvDbDatabase* database);

  void startUndoStep(int32_t mark);
  void setStepKind(int32_t kind);
  bool hasData() const;
  // Undo marks outside undo groups.
  int32_t undoMarkCount() const;

  // Opens a record of the object. A complete copy of the object's fields is filed by the object
  // filing code; here the record only marks that such a copy exists.
  void writeObjectRecord(const KvDbObject* object, bool automatic);
  // Operands appended to the open record.
  void writeClassTag(const KvRxClass* tag);
  void writeInt16(int16_t v) { append(int64_t(v)); }
  void writeInt32(int32_t v) { append(int64_t(v)); }
  void writeDouble(double v) { append(v); }
  void writeString(const KvString& v) { append(v); }
  void writeObjectId(KvDbObjectId v) { append(v); }
  // Called when an object that has records in this filer closes.
  void recordClosing(const KvDbObject* object);

  // Replaying a partial record reads its operands in order; reading past them or reading a value
  // of another kind raises eInvalidInput.
  const KvRxClass* readClassTag();
  // The class tag the next read gives, without taking it; null when the next operand is not one.
  // Lets a class hand a record of another class's tag on to that class's replay.
  const KvRxClass* peekClassTag() const;
  int16_t readInt16() { return int16_t(readInteger()); }
  int32_t readInt32() { return int32_t(readInteger()); }
  double readDouble();
  KvString readString();
  KvDbObjectId readObjectId();

  // Replays and removes the records of every step since the newest step started with the mark,
  // newest record first. Each partial record goes to its object's applyUndoRecord.
  void undoBackToMark(int32_t mark);

  KvSmartPtr<KvDbUndoFiler> redoFiler() const { return redo_; }
  void setRedoFiler(KvSmartPtr<KvDbUndoFiler> redo) { redo_ = std::move(redo); }

  // Inspection, for diagnostics and tests.
  size_t stepCount() const { return steps_.size(); }
  size_t recordCount() const;
  const Record& record(size_t i) const;

 private:
  struct Step {
    int32_t mark;
    int32_t kind;
    std::vector<Record> records;
  };
  void append(Value v);
  int64_t readInteger();
  const Value& nextValue();

  KvDbDatabase* database_;
  std::vector<Step> steps_;
  KvSmartPtr<KvDbUndoFiler> redo_;
  const Record* reading_ = nullptr;
  size_t readPos_ = 0;
};
