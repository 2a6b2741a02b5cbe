// The field engine: the service that hands each field to the evaluator its registered loaders
// name, tells field reactors when a batch of evaluations begins and ends, and the driver
// kvdbEvaluateFields that gathers, orders and evaluates the fields of a drawing. The engine
// itself contains no evaluator: without a loader every evaluation ends with status 4 and the
// cached values stay as they were read.
#ifndef KV_FD_FIELD_ENGINE_H
#define KV_FD_FIELD_ENGINE_H

#include <cstdint>
#include <set>

#include "KvArray.h"
#include "KvDbField.h"
#include "KvDbObjectId.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"
#include "KvValue.h"

class KvDbDatabase;
class KvFdFieldResult;

// Computes field values. Implemented by hosts; the engine only calls the four operations.
class KvFdFieldEvaluator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvFdFieldEvaluator)
 public:
  virtual KvResult prepareField(KvDbField* field) = 0;
  virtual KvResult compileField(KvDbField* field, KvDbDatabase* database,
                                KvFdFieldResult* result) = 0;
  virtual KvResult evaluateField(KvDbField* field, int32_t occasions, KvDbDatabase* database,
                                 KvFdFieldResult* result) = 0;
  virtual KvResult formatFieldValue(KvDbField* field, KvString& valueText) = 0;
};

// Names evaluators: by id, or by looking at a field whose evaluator id is empty.
class KvFdFieldEvaluatorLoader : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvFdFieldEvaluatorLoader)
 public:
  virtual KvFdFieldEvaluator* getEvaluator(const KvString& evaluatorId) = 0;
  virtual KvFdFieldEvaluator* findEvaluator(KvDbField* field, KvString& evaluatorId) = 0;
};

class KvFdFieldReactor : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvFdFieldReactor)
 public:
  virtual void beginEvaluateFields(int32_t occasions, KvDbDatabase* database) = 0;
  virtual void endEvaluateFields(int32_t occasions, KvDbDatabase* database) = 0;
};

// What an evaluator fills during compile and evaluation.
class KvFdFieldResult : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvFdFieldResult)
 public:
  // Null resets the value (no data type, no unit type, empty format).
  virtual void setFieldValue(const KvValue* value) = 0;
  virtual void setEvaluationStatus(int32_t status, int32_t errorCode,
                                   const KvString& errorMessage) = 0;
};

// The result the field hands out, one per compile or evaluation, living only for that call.
class KvFdFieldResultImpl : public KvFdFieldResult {
 public:
  void setFieldValue(const KvValue* value) override;
  void setEvaluationStatus(int32_t status, int32_t errorCode,
                           const KvString& errorMessage) override;

  KvFieldValue value;
  int32_t evaluationStatus = 1;
  int32_t errorCode = 0;
  KvString errorMessage;
};

// Loaders and reactors are held without references: their owners remove them before they go.
class KvFdFieldEngine : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvFdFieldEngine)
 public:
  static KvRxObjectPtr createInstance();

  // A loader or reactor registered already is not added again; removal takes the first one.
  virtual void registerEvaluatorLoader(KvFdFieldEvaluatorLoader* loader) = 0;
  virtual void unregisterEvaluatorLoader(KvFdFieldEvaluatorLoader* loader) = 0;
  virtual int32_t evaluatorLoaderCount() const = 0;
  // Null at or past the count; eInvalidIndex for a negative index.
  virtual KvFdFieldEvaluatorLoader* evaluatorLoaderAt(int32_t index) const = 0;
  // The first answer of the loaders in registration order; null when none answers.
  virtual KvFdFieldEvaluator* getEvaluator(const KvString& evaluatorId) const = 0;
  virtual KvFdFieldEvaluator* findEvaluator(KvDbField* field, KvString& evaluatorId) const = 0;
  virtual void addFieldReactor(KvFdFieldReactor* reactor) = 0;
  virtual void removeFieldReactor(KvFdFieldReactor* reactor) = 0;
};

class KvFdFieldEngineImpl : public KvFdFieldEngine {
 public:
  void registerEvaluatorLoader(KvFdFieldEvaluatorLoader* loader) override;
  void unregisterEvaluatorLoader(KvFdFieldEvaluatorLoader* loader) override;
  int32_t evaluatorLoaderCount() const override;
  KvFdFieldEvaluatorLoader* evaluatorLoaderAt(int32_t index) const override;
  KvFdFieldEvaluator* getEvaluator(const KvString& evaluatorId) const override;
  KvFdFieldEvaluator* findEvaluator(KvDbField* field, KvString& evaluatorId) const override;
  void addFieldReactor(KvFdFieldReactor* reactor) override;
  void removeFieldReactor(KvFdFieldReactor* reactor) override;

  // Each reactor of the list as it stands when the call begins, as long as it is still
  // registered when its turn comes: a reactor may remove itself or others meanwhile.
  void notifyBeginEvaluate(int32_t occasions, KvDbDatabase* database);
  void notifyEndEvaluate(int32_t occasions, KvDbDatabase* database);

  const KvString& evaluationErrorText() const { return errorText_; }

 private:
  KvArray<KvFdFieldEvaluatorLoader*> loaders_;
  KvArray<KvFdFieldReactor*> reactors_;
  KvString errorText_ = KvString(u"####");
};

// Runtime classes of this service, registered by the entities module with the engine, which it
// then stores under "FieldEngine" in the root dictionary (kvFdRegisterFieldEngine).
class KvFdFieldEnginePE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvFdFieldEnginePE)
};
class KvDbConstraintsInterfacePE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbConstraintsInterfacePE)
};
void kvFdRegisterFieldEngine();
void kvFdUnregisterFieldEngine();

inline constexpr KvChar kvFdFieldEngineKey[] = u"FieldEngine";

// The engine under "FieldEngine"; null without one; KvError_NotThatKindOfClass when the entry is
// another kind of object.
KvSmartPtr<KvFdFieldEngine> kvFdFieldEngine();
// The engine's error text with the given text as its one argument ("####" stays "####").
void kvFdEvaluationErrorText(KvString& out, const KvString& text);

// Evaluates fields between the reactors' begin and end notices: the given field ids, else the
// fields kept by the given objects, else every field of the database's field list and of its
// external references. Option 0x1 adds nested objects and child fields. Children are evaluated
// before the fields that own them. eInvalidInput when there is nothing to start from.
KvResult kvdbEvaluateFields(KvDbDatabase* database, int32_t occasions,
                            const KvArray<KvDbObjectId>* objectIds,
                            const KvArray<KvDbObjectId>* fieldIds, const KvString& evaluatorId,
                            int32_t options, int32_t* found = nullptr,
                            int32_t* evaluated = nullptr);

// The steps of kvdbEvaluateFields.
bool kvdbCollectFieldsToEvaluate(KvArray<KvDbObjectId>& out, const KvArray<KvDbObjectId>* fieldIds,
                                 bool nested, const KvArray<KvDbObjectId>* objectIds,
                                 KvDbDatabase* database);
void kvdbCollectFieldListIds(KvDbDatabase* database, KvArray<KvDbObjectId>& out);
void kvdbAddNestedFields(KvArray<KvDbObjectId>& list);
// True when b owns a, directly or further up a's owner chain.
bool kvFdIsOwnedBy(KvDbObjectId a, KvDbObjectId b);
// Orders the list so that every field comes after each field it owns (directly or further
// down), keeping the given order otherwise; linear in the list and the owner chains.
void kvFdSortChildrenFirst(KvArray<KvDbObjectId>& list);
void kvFdKeepEvaluator(KvArray<KvDbObjectId>& list, const KvString& evaluatorId);

// Adds to ids every object they reach through hard references in their DWG data, and the block
// table records of block references, until nothing new is found. Attribute definitions are
// never added.
void collectOwnedObjects(KvDbDatabase* database, std::set<KvDbObjectId>& ids);

// A text field (evaluator "_text") for a text with embedded field codes, one child per code,
// nested codes as children of their field; null without a database or when the text holds no
// well-formed field codes (every "%<\" closed by a later ">%", nesting and length bounded).
KvSmartPtr<KvDbField> kvdbCreateFieldFromText(const KvString& text, KvDbDatabase* database);

// What text objects do when their text is set, in two steps so that the object can store the new
// text in between: the field kept under "TEXT" is dropped with its children (removeField may
// show its last value text meanwhile); then, when the new text holds field codes and the object
// has a database, the field tree of the text is stored under "TEXT" through the object's
// putField, which shows the tree's value text.
void kvdbDropTextField(KvDbObject* object);
void kvdbAttachTextField(KvDbObject* object, const KvString& text);
// The text a text object shows for a field stored in it: a text field with children is
// evaluated (occasions 255, that field alone, nested fields too) and its value text goes to
// text. False, and text untouched, for any other field or when the evaluation left the field
// unloadable.
bool kvdbEvaluateTextField(KvDbDatabase* database, KvDbField* field, KvString& text);

#endif  // KV_FD_FIELD_ENGINE_H
