#include "KvGeReplayHooks.h"

#include "KvError.h"
#include "KvReplayManager.h"

#include <cstring>

namespace {
const KvReplay::OperatorCodec* codecOf(const KvReplay::Operator& op) {
  return ReplayManager::instance().codecOf(op.name());
}
}  // namespace

const KvReplay::OperatorCodec* KvReplay::findCodec(const OperatorCodec* table, const char* name) {
  if (!table || !name) return nullptr;
  for (; table->name; ++table)
    if (std::strcmp(table->name, name) == 0) return table;
  return nullptr;
}

KvReplay::Operator::~Operator() = default;

void KvReplay::Operator::readInput(KvJsonData::JNode* input) {
  const OperatorCodec* codec = codecOf(*this);
  if (!codec || !codec->readInput)
    throw KvError(eNotImplementedYet, "Replay operator has not readInput");
  codec->readInput(*this, input);
}

void KvReplay::Operator::readOutput(KvJsonData::JNode* output) {
  const OperatorCodec* codec = codecOf(*this);
  if (!codec || !codec->readOutput)
    throw KvError(eNotImplementedYet, "Replay operator has not readOutput");
  codec->readOutput(*this, output);
}

KvJsonData::JNode* KvReplay::Operator::writeInput(KvJsonData::JFile& file) const {
  const OperatorCodec* codec = codecOf(*this);
  return codec && codec->writeInput ? codec->writeInput(*this, file) : nullptr;
}

KvJsonData::JNode* KvReplay::Operator::writeOutput(KvJsonData::JFile& file,
                                                   bool asReference) const {
  const OperatorCodec* codec = codecOf(*this);
  return codec && codec->writeOutput ? codec->writeOutput(*this, file, asReference) : nullptr;
}

void KvReplay::Operator::run() {
  const OperatorCodec* codec = codecOf(*this);
  if (codec && codec->run) codec->run(*this);
}

KvReplay::Verdict KvReplay::Operator::validate() {
  const OperatorCodec* codec = codecOf(*this);
  if (codec && codec->validate) return codec->validate(*this);
  return {true, KvString(u"Validation not implemented")};
}

KvReplay::Verdict KvReplay::Operator::compareOutput(KvJsonData::JNode* first,
                                                    KvJsonData::JNode* second) const {
  const OperatorCodec* codec = codecOf(*this);
  if (codec && codec->compareOutput) return codec->compareOutput(*this, first, second);
  return compareOutputWithTolerance(first, second, 1e-10);
}

KvReplay::Verdict KvReplay::Operator::checkExtra(KvJsonData::JNode*) { return {true, KvString()}; }

KvJsonData::JNode* KvReplay::Operator::writeInputExtras(KvJsonData::JFile&,
                                                        KvJsonData::JNode* node) const {
  return node;
}

KvJsonData::JNode* KvReplay::Operator::writeOutputExtras(KvJsonData::JFile&,
                                                         KvJsonData::JNode* node) const {
  return node;
}

bool KvReplay::Operator::isComposite() const { return false; }

KvReplay::Verdict KvReplay::Operator::compareOutputWithTolerance(KvJsonData::JNode* first,
                                                                 KvJsonData::JNode* second,
                                                                 double tolerance) const {
  ReplayManager::Listener* listener = ReplayManager::instance().listener();
  if (!listener) return {false, KvString(u"No output comparison attached")};
  return listener->compareOutput(*this, first, second, tolerance);
}

bool kvReplayShouldRecord(const char* name, const char* detail) {
  return ReplayManager::instance().shouldRecord(name, detail);
}

bool kvReplayBegin(KvReplay::Operator* op) { return ReplayManager::instance().beginOperator(op); }

bool kvReplayEnd(KvReplay::Operator* op) { return ReplayManager::instance().endOperator(op); }

void kvReplayComment(const char* text) { ReplayManager::instance().addComment(text); }

void kvReplayAbandon(KvReplay::Operator* op) { ReplayManager::instance().abandonOperator(op); }
