#ifndef KV_GE_REPLAY_HOOKS_H
#define KV_GE_REPLAY_HOOKS_H

#include <memory>
#include <utility>

#include "KvString.h"

namespace KvJsonData {
class JFile;
class JNode;
}  // namespace KvJsonData

namespace KvReplay {

// The answer of a validation or comparison; a fresh one has failed with no message.
struct Verdict {
  bool ok = false;
  KvString message;
};

// A recorded operation: built with the operation's inputs (borrowed, or deep copies where the
// operation goes on changing them), handed to the recorder before the work, given the outputs
// after it and handed over again. The recording site owns it and deletes it after the last
// hand-over; the recorder never keeps it.
//
// The writers create their node in the document they are given and return it (null when they
// write nothing); the readers fill the operator from a node and throw KvDataReaderError for data
// they cannot take. The kernel does not link the JSON documents' library: the base slots find
// the operator's codec by its name among the tables given to the recorder (addCodecs) and call
// it, so a kernel class keeps its data and its geometry work (run, validate) and the library
// that knows the documents writes and reads it.
class Operator {
 public:
  virtual ~Operator();
  // The name written into the record and the file name, such as "ProjectPoint".
  virtual KvString name() const = 0;
  // By default the codec's; without one KvError eNotImplementedYet "Replay operator has not
  // readInput" (or readOutput).
  virtual void readInput(KvJsonData::JNode* input);
  virtual void readOutput(KvJsonData::JNode* output);
  // asReference is true only for the node that becomes a record's "reference" section. By
  // default the codec's, null without one.
  virtual KvJsonData::JNode* writeInput(KvJsonData::JFile& file) const;
  virtual KvJsonData::JNode* writeOutput(KvJsonData::JFile& file, bool asReference) const;
  // Runs the operation again on the operator's inputs and keeps the new outputs; by default the
  // codec's, nothing without one.
  virtual void run();
  // By default the codec's, {true, "Validation not implemented"} without one.
  virtual Verdict validate();
  // The output trees compared (second null: against the operator's present output); by default
  // the codec's, without one numbers within a relative 1e-10.
  virtual Verdict compareOutput(KvJsonData::JNode* first, KvJsonData::JNode* second) const;
  // The present output checked against a recorded one; by default {true, empty}.
  virtual Verdict checkExtra(KvJsonData::JNode* output);
  // Further properties after the main ones; by default the node itself.
  virtual KvJsonData::JNode* writeInputExtras(KvJsonData::JFile& file,
                                              KvJsonData::JNode* node) const;
  virtual KvJsonData::JNode* writeOutputExtras(KvJsonData::JFile& file,
                                               KvJsonData::JNode* node) const;
  // True for the operations made of others ("Boolean", "Sculpt", "Silhouette", "Intersections").
  virtual bool isComposite() const;

  // The body of compareOutput at any tolerance. The trees' library does the comparing, through
  // the recorder's listener; without one attached the answer fails with a message saying so.
  Verdict compareOutputWithTolerance(KvJsonData::JNode* first, KvJsonData::JNode* second,
                                     double tolerance) const;

 protected:
  Operator() = default;
  Operator(const Operator&) = delete;
  Operator& operator=(const Operator&) = delete;
};

// What the library that knows the documents does for the operators of one name. Any slot but
// name may be null: the operator's base behaviour then stands. Each slot raises KvError
// eWrongObjectType for an operator of another class than its name promises.
struct OperatorCodec {
  const char* name;
  // A new empty operator of the name, to be filled by readInput (and readOutput); the caller
  // owns it.
  Operator* (*create)();
  KvJsonData::JNode* (*writeInput)(const Operator& op, KvJsonData::JFile& file);
  KvJsonData::JNode* (*writeOutput)(const Operator& op, KvJsonData::JFile& file,
                                    bool asReference);
  void (*readInput)(Operator& op, KvJsonData::JNode* input);
  void (*readOutput)(Operator& op, KvJsonData::JNode* output);
  void (*run)(Operator& op);
  Verdict (*validate)(Operator& op);
  Verdict (*compareOutput)(const Operator& op, KvJsonData::JNode* first,
                           KvJsonData::JNode* second);
};

// The row of exactly that name in a table ended by a row with a null name; null when none.
const OperatorCodec* findCodec(const OperatorCodec* table, const char* name);

}  // namespace KvReplay

// The recording sites' only ways to the process-wide recorder (created on first use). Recording
// is off unless the environment switches it on; then each site pays one test.
//
// Whether the operation of that name (and narrowing detail, or null) is to be recorded now.
bool kvReplayShouldRecord(const char* name, const char* detail);
// True when the record was written; sites ignore it.
bool kvReplayBegin(KvReplay::Operator* op);
bool kvReplayEnd(KvReplay::Operator* op);
// Names the innermost level in the file names of operators begun inside it; null clears it.
void kvReplayComment(const char* text);
// Drops a begun operator that will never be ended (its operation raised an error) without
// writing its output. Its level would otherwise stay on the recorder's stack: the depth limit
// would then refuse every later recording, and a new operator at the same address would be
// taken for it.
void kvReplayAbandon(KvReplay::Operator* op);

// The protocol every recording site follows, in one place:
//
//   KvGeReplayScope<KvGeReplayProjectPoint> scope("ProjectPoint", nullptr, [&] { return ...; });
//   result = <the operation, exactly as without recording>;
//   if (auto* op = scope.op()) { <store outputs>; }
//   scope.end();
//
// The decision is asked once; only when it is yes is the operator built (by the factory) and
// begun. An exception from the operation destroys the operator without ending it.
template <class Op>
class KvGeReplayScope {
 public:
  template <class Factory>
  KvGeReplayScope(const char* name, const char* detail, Factory&& factory) {
    if (!kvReplayShouldRecord(name, detail)) return;
    op_.reset(std::forward<Factory>(factory)());
    if (op_) kvReplayBegin(op_.get());
  }
  ~KvGeReplayScope() {
    if (op_) kvReplayAbandon(op_.get());
  }
  KvGeReplayScope(const KvGeReplayScope&) = delete;
  KvGeReplayScope& operator=(const KvGeReplayScope&) = delete;

  // Null when the call is not recorded.
  Op* op() const { return op_.get(); }
  // Ends the operator (once); nothing when the call is not recorded.
  void end() {
    if (op_) kvReplayEnd(op_.get());
    op_.reset();
  }

 private:
  std::unique_ptr<Op> op_;
};

// An intersector's run under its scope: the answer of intersect(), or false when it raised (an
// intersector lets no error out; what it recorded before the failure stays readable), with
// record(op, answer) storing the outputs when the call is recorded.
template <class Op, class Intersect, class Record>
bool kvgeRunIntersectorRecorded(KvGeReplayScope<Op>& scope, Intersect&& intersect,
                                Record&& record) {
  bool answer = false;
  try {
    answer = intersect();
  } catch (...) {
    answer = false;
  }
  if (Op* op = scope.op()) record(*op, answer);
  scope.end();
  return answer;
}

#endif  // KV_GE_REPLAY_HOOKS_H
