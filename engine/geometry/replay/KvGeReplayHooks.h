#ifndef KV_GE_REPLAY_HOOKS_H
#define KV_GE_REPLAY_HOOKS_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class KvJsonTree;
class KvJsonNode;

namespace KvReplay {

// A recorded operation: built with the operation's inputs, handed to the recorder before the
// work, given the outputs after it and handed over again. The recording method owns it.
class Operator {
 public:
  virtual ~Operator();
  // The family name, such as "ProjectPoint".
  virtual const char* name() const = 0;
  // The sections of a replay file. The readers append what the data's root object holds; the
  // writers fill a new root object of the data and return it (null when they write nothing).
  // JSON errors pass through. By default an operator reads and writes nothing, except that
  // reading an output it cannot read raises KvError (eNotImplementedYet) "Replay operator has
  // not readOutput".
  virtual void readInput(const KvJsonTree& data);
  virtual void readOutput(const KvJsonTree& data);
  virtual KvJsonNode* writeInput(KvJsonTree& data) const;
  virtual KvJsonNode* writeOutput(KvJsonTree& data) const;
  // Runs the recorded operation again from its input, keeping the new output; false when it
  // did not run through (the default: nothing to run).
  virtual bool run();
  // Checks the output of a run; by default it passes with "Validation not implemented".
  virtual bool validate(std::string& message);
  // Whether a run's output data match the recorded ones: by default the two trees compared,
  // numbers within 1e-10 (false while no tree comparison is loaded).
  virtual bool compareOutput(const KvJsonTree& recorded, const KvJsonTree& fresh) const;
  // What a run has to say beyond its output; by default nothing.
  virtual std::string report() const;
  // A document for inspecting the recording, made from a data tree holding its input section;
  // by default the data to write is left as it is and null returned.
  virtual KvJsonNode* writeExtraOutput(KvJsonTree& out, const KvJsonTree& input);
  // By default the argument itself.
  virtual const void* identity(const void* argument) const;
  virtual bool flag() const;

  // The comparison of two output trees within a tolerance. The trees' library installs it when
  // it makes its first tree, so that an operator compares whatever it was handed.
  using OutputComparer = bool (*)(const KvJsonTree& a, const KvJsonTree& b, double tolerance);
  static void setOutputComparer(OutputComparer comparer);

 protected:
  Operator() = default;
  Operator(const Operator&) = delete;
  Operator& operator=(const Operator&) = delete;
};

}  // namespace KvReplay

// The geometry kernel's only ways to the process-wide recorder (created on first use). Recording
// is off unless the recorder's settings switch it on.
//
// Whether the operation of that family (and qualifier, or null) is to be recorded now.
bool kvReplayShouldRecord(const char* family, const char* qualifier);
// The recorder's byte result; callers ignore it.
uint8_t kvReplayBegin(KvReplay::Operator* op);
uint8_t kvReplayEnd(KvReplay::Operator* op);
// Labels the innermost open operator; null counts as the empty text.
void kvReplayAddComment(const char* text);
// Drops a begun operator that will never be ended (its operation raised an error) without
// writing its output. Its level would otherwise stay on the recorder's stack: the depth limit
// would then refuse every later recording, and a new operator at the same address would be
// taken for it.
void kvReplayAbandon(KvReplay::Operator* op);

// The protocol every recording method follows, in one place:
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
  KvGeReplayScope(const char* family, const char* qualifier, Factory&& factory) {
    if (!kvReplayShouldRecord(family, qualifier)) return;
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
