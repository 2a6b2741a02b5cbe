#include "KvGeReplayHooks.h"

#include "KvError.h"
#include "KvReplayManager.h"

KvReplay::Operator::~Operator() = default;

void KvReplay::Operator::readInput(KvJsonData::JNode*) {
  throw KvError(eNotImplementedYet, "Replay operator has not readInput");
}

void KvReplay::Operator::readOutput(KvJsonData::JNode*) {
  throw KvError(eNotImplementedYet, "Replay operator has not readOutput");
}

KvJsonData::JNode* KvReplay::Operator::writeInput(KvJsonData::JFile&) const { return nullptr; }

KvJsonData::JNode* KvReplay::Operator::writeOutput(KvJsonData::JFile&, bool) const {
  return nullptr;
}

void KvReplay::Operator::run() {}

KvReplay::Verdict KvReplay::Operator::validate() {
  return {true, KvString(u"Validation not implemented")};
}

KvReplay::Verdict KvReplay::Operator::compareOutput(KvJsonData::JNode* first,
                                                    KvJsonData::JNode* second) const {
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
