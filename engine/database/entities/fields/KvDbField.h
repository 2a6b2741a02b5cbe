// The field object ("AcDbField", DXF "FIELD"): a field code with the evaluator that computes it,
// its child fields and the objects it refers to, and the value of its last evaluation. Objects
// keep fields under keys (KvDbObject::setField). Evaluators come from the field engine
// (KvFdFieldEngine.h); this class compiles, evaluates and composes codes through them.
#ifndef KV_DB_FIELD_H
#define KV_DB_FIELD_H

#include <cstdint>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvValue.h"

class KvDbField;

// Walks down a field tree stop this deep, after this many fields and after composing this many
// UTF-16 units in all: a damaged drawing may link fields in a loop or share one child many times.
// Texts nesting deeper make no field tree.
inline constexpr int kvdbMaxFieldNesting = 32;
inline constexpr int32_t kvdbMaxFieldsWalked = 4096;
inline constexpr int64_t kvdbMaxComposedUnits = int64_t(1) << 22;

// What a walk down a field tree may still do.
struct KvDbFieldBudget {
  int32_t fields = kvdbMaxFieldsWalked;
  int64_t units = kvdbMaxComposedUnits;
};

// Where a walk down a field tree stands: its depth and the budget it shares.
struct KvDbFieldWalk {
  int depth = 0;
  KvDbFieldBudget* budget = nullptr;
  bool mayDescend() const {
    return depth < kvdbMaxFieldNesting && budget->fields > 0 && budget->units > 0;
  }
  KvDbFieldWalk below() const {
    --budget->fields;
    return {depth + 1, budget};
  }
};

// Bits of KvDbField::composeFieldCode.
struct KvDbFieldCodeOption {
  enum : uint32_t {
    keepIdMarkers = 0x1,    // object references as "%<\_ObjId n>%", else the bare number
    valueText = 0x2,        // the value text instead of the code
    childValueText = 0x4,   // children as their value text
    selfReference = 0x8,    // the field's own reference "%<\_FldId n>%"
    wrapMarkers = 0x10,     // the result carries "%<" and ">%"
    withoutOptions = 0x40,  // keyword, format and hyperlink options removed
    childrenAsReferences = 0x800,
    expressionForm = 0x1000,  // a raw object reference left in the code is an error
  };
};

// Bits of KvDbField::putFieldCode; others are ignored.
struct KvDbFieldSetOption {
  enum : uint32_t {
    keepChildren = 0x80,
    textField = 0x100,  // the code is a text with child references: evaluator "_text"
  };
};

// Bits of the field's state.
struct KvDbFieldState {
  enum : int32_t {
    compiling = 0x1,
    compiled = 0x2,
    modified = 0x4,  // new, or its code set, and not evaluated since
    evaluated = 0x8,
    succeeded = 0x10,
    valueTextCurrent = 0x20,
  };
};

// Evaluation statuses the field itself assigns or tests; evaluators may store others.
struct KvDbFieldStatus {
  enum : int32_t { notYetEvaluated = 1, success = 2, noEvaluator = 4, evaluationError = 8 };
};

class KvDbFieldImpl : public KvDbObjectImpl {
 public:
  KvString evaluatorId;
  KvString fieldCode;
  // Child fields in order (a child reference's index is the position), owned hard. A field with
  // an id keeps ids; one without keeps its new children as objects until it becomes resident.
  KvArray<KvDbObjectId> children;
  std::vector<KvSmartPtr<KvDbField>> heldChildren;
  KvArray<KvDbObjectId> objectIds;
  // Filed only up to version 25 (AC1018); later files keep it in the cached value.
  KvString format;
  int32_t evaluationOption = 0;
  int32_t filingOption = 0;
  int32_t state = KvDbFieldState::modified;
  int32_t evaluationStatus = KvDbFieldStatus::notYetEvaluated;
  int32_t errorCode = 0;
  KvString errorMessage;
  KvFieldValue value;
  KvString valueKey = KvString(u"ACFD_FIELD_VALUE");
  KvString valueText;
  // Named values of the field, in file order (duplicate keys stay; the first one counts).
  KvArray<std::pair<KvString, KvValue>> dataSet;

  bool childrenHeldAsObjects() const { return !heldChildren.empty(); }
  int32_t childCount() const { return children.length() + int32_t(heldChildren.size()); }

  // The evaluator lookup, compile step and object-reference conversions run by putFieldCode.
  void compile(KvDbField* self);
  // References the walk may not descend to stay in the code.
  void expandChildReferences(std::u16string& code, uint32_t childOptions, KvDbFieldWalk walk) const;
  void convertTableObjectIds(bool& found);
  void convertObjectPropertyId();
  void takeFormatFromCode();
  void completeValueFormat();
  // The text shown for the field by its evaluation status; never empty ("----").
  KvString chooseValueText(KvDbField* self, uint32_t options);

  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

class KvDbField : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  // eExtendedError when registered already; the removal eNotInitializedYet when it is not.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbField> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbField>::fromObject(object);
  }
  static KvSmartPtr<KvDbField> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbField>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbField> createInstance();
  static KvSmartPtr<KvDbField> create() { return createInstance(); }

  KvDbField();

  // Sets the code (KvDbFieldSetOption bits), replaces the children by the given ones unless
  // keepChildren, takes the format from a code that begins with a backslash, keeps only the
  // "ObjectPropertyId" data and compiles. Always eOk.
  KvResult putFieldCode(const KvString& code, uint32_t options = 0,
                        const std::vector<KvSmartPtr<KvDbField>>* children = nullptr);
  KvString fetchFieldCode() const;
  // The code in the form the KvDbFieldCodeOption bits ask for. KvError "Invalid code <...> in the
  // field <...>" for expressionForm when an unconverted object reference is left.
  KvString composeFieldCode(uint32_t options) const;
  KvString fetchEvaluatorId() const;
  void putEvaluatorId(const KvString& id);

  int32_t childCount() const;
  KvDbObjectId childIdAt(int32_t index) const;
  // Null when the index is not below the count or the child does not open as a field.
  KvSmartPtr<KvDbField> openChildAt(int32_t index, KvDb::OpenMode mode) const;
  // Appends a child (the key is not used): resident at once when this field is. eInvalidInput
  // for a null child; eOwnerNotInDatabase for a resident child of a field without id.
  // KvError_NotThatKindOfClass for a child that is no field.
  KvDbObjectId putField(const KvString& key, KvDbObject* child) override;
  // Takes a child out (its owner becomes null, later children move down; codes keep their
  // indices). eInvalidInput for a null id.
  KvResult removeField(KvDbObjectId childId) override;
  // Makes the children resident, then the field (with no owner). eAlreadyInDb for a field with
  // an id, after its children were posted.
  KvResult postToDatabase(KvDbDatabase* database);

  // eNotApplicable, and out untouched, when the cached value holds no data.
  KvResult fetchValue(KvValue& out) const;
  KvValue fetchValue() const;
  void putValue(const KvValue& value);
  int32_t fetchState() const;
  int32_t fetchEvaluationOptions() const;
  // eNotApplicable above 63 (the comparison is signed: a negative value is stored).
  KvResult putEvaluationOptions(int32_t options);
  int32_t fetchEvaluationStatus() const;
  KvString fetchFormat() const;
  KvResult putFormat(const KvString& format);
  // A copy of the first entry with the key; a value without data type when there is none.
  KvValue fetchData(const KvString& key) const;
  // A value with a data type replaces the first entry of the key or goes last; one without
  // removes the first entry of the key.
  KvResult putData(const KvString& key, const KvValue& value);
  bool isTextFieldWithChildren() const;
  KvString fetchValueText() const;

  // Evaluates on the occasions (0: whatever the options). attempts and successes are raised
  // when given. eOk when there is no evaluator (status 4); else the evaluator's result.
  KvResult evaluate(int32_t occasions, KvDbDatabase* database = nullptr,
                    int32_t* attempts = nullptr, int32_t* successes = nullptr);

  void beforeClose() override;

  // Duplicates every child of source (recursively) into target, in order.
  static void cloneChildrenInto(KvDbField* source, KvDbField* target);

  KvDbFieldImpl* fieldImpl() const { return static_cast<KvDbFieldImpl*>(impl()); }

  // The operations above at a point of a walk down the tree.
  KvString composeFieldCodeAt(uint32_t options, KvDbFieldWalk walk) const;
  KvResult postToDatabaseAt(KvDbDatabase* database, KvDbFieldWalk walk);
  static void cloneChildrenAt(KvDbField* source, KvDbField* target, KvDbFieldWalk walk);

  // DWG: evaluator id, code, child count and hard-owner references, object-id count and
  // references, the format up to version 25, five integers, the error message, the cached value,
  // the value text and its length, the data set. DXF: subclass "AcDbField" with groups 1, 3/2,
  // 4, 90, 360, 97, 331, 91, 92, 94, 95, 96, 300, 93, 6 and 7 with their values, 301, 98. Counts
  // from a file size nothing: lists grow with the entries actually read.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};
using KvDbFieldPtr = KvSmartPtr<KvDbField>;

// The number that stands for an object in "%<\_ObjId n>%" and "%<\_FldId n>%": its handle, so
// that a number handed back names the same object of the same open drawing and never anything
// outside it. resolve gives null for a number that names no object of the database.
uint64_t kvdbFieldObjectNumber(KvDbObjectId id);
KvDbObjectId kvdbFieldObjectFromNumber(KvDbDatabase* database, uint64_t number);

// The sum over the UTF-16 units u at 1-based positions k of u * k, each product a 32-bit signed
// integer; stored with text fields, compared by nothing here.
double kvStringChecksum(const KvString& text);

// Duplicates the source field with its children and stores the copy under "TEXT" of target.
KvDbFieldPtr kvdbCloneTextFieldInto(KvDbField* source, KvDbObject* target);
// Duplicates the source with its children into the source's database, with no owner; null when
// the source has no database.
KvDbFieldPtr kvdbCloneFieldInDatabase(KvDbField* source);

#endif  // KV_DB_FIELD_H
