// The record of one recorded operation as the recorder writes it into its replay file: a
// document whose root holds, in this order and only these, "operator" (the name), "verdict"
// (the verdict's name), "input", "reference" and "output" (object nodes the operator writes).
// A record written when the operation begins has no output; one written when it ends has.
#ifndef KV_REPLAY_RECORD_H
#define KV_REPLAY_RECORD_H

#include <cstdint>
#include <memory>
#include <string>

#include "KvGeReplayHooks.h"
#include "KvString.h"

namespace KvJsonData {
class JFile;
class JNode;
class NodeCursor;
}  // namespace KvJsonData

namespace KvReplay {

// Section numbers of a record.
inline constexpr int32_t kSectionInput = 1;
inline constexpr int32_t kSectionOutput = 2;
inline constexpr int32_t kSectionReference = 4;

// {number, name} rows, ended by a row with a null name.
struct KvReplayNumberName {
  int32_t number;
  const char* name;
};
// 0 "success", 1 "notinitialized", 3 "validationfailed", 4 "runfailed".
extern const KvReplayNumberName kvReplayVerdictNames[];
// 1 "input", 2 "output", 4 "reference".
extern const KvReplayNumberName kvReplaySectionNames[];

// The name of a verdict number in its table; null for the numbers without one.
const char* kvReplayVerdictName(int32_t verdict);
// The name of a section number; null for the numbers without one.
const char* kvReplaySectionName(int32_t section);

class ReplayRecord {
 public:
  // A new document with an empty root holding "operator" with the operator's name, taken once.
  // The operator is not owned and must outlive the record.
  explicit ReplayRecord(Operator& op);
  ReplayRecord(const ReplayRecord&) = delete;
  ReplayRecord& operator=(const ReplayRecord&) = delete;
  // Destroys the document and everything in it; the operator is untouched.
  ~ReplayRecord();

  KvJsonData::JFile& document() const { return *document_; }
  KvJsonData::JNode* root() const { return root_; }
  Operator& op() const { return op_; }
  const KvString& operatorName() const { return operatorName_; }

  // "verdict" holds the name of the number (empty for a number without one), placed right
  // after "operator".
  void setVerdict(int32_t verdict);
  // The operator's input; KvError eInvalidInput "Input is empty" when it writes none.
  void setInput();
  // The operator's output as "reference" (asReference) or "output", or that section removed.
  void setOutput(bool asReference, bool remove);
  // The section set to the node in its place of the order, or taken out for a null node;
  // KvError eInvalidInput "Unknown section %d" for a number without name.
  void setSection(int32_t section, KvJsonData::JNode* node);
  Verdict validate();

 private:
  std::unique_ptr<KvJsonData::JFile> document_;
  KvJsonData::JNode* root_ = nullptr;
  Operator& op_;
  KvString operatorName_;
};

// Compares the tree under the old cursor with the one under the new, each reset to its node,
// and reports the first difference into result (ok false, the text appended): a property more
// on either side, names, types, then values (numbers within tolerance relative to the larger
// magnitude above 1, absolute below; two none values are equal; links are not compared).
void compareJsonData(KvJsonData::NodeCursor& oldTree, KvJsonData::NodeCursor& newTree,
                     Verdict& result, double tolerance);

// The base comparison of an operator's outputs: with second null the operator's present output
// (written into a document of its own) is the new tree and first the old one; else second is
// the old tree and first the new.
Verdict compareOperatorOutputs(const Operator& op, KvJsonData::JNode* first,
                               KvJsonData::JNode* second, double tolerance);

}  // namespace KvReplay

#endif  // KV_REPLAY_RECORD_H
