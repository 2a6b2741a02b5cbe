#include "KvGeReplayHooks.h"

#include <atomic>

#include "KvError.h"
#include "KvReplayManager.h"

KvReplay::Operator::~Operator() = default;

void KvReplay::Operator::readInput(const KvJsonTree&) {}

void KvReplay::Operator::readOutput(const KvJsonTree&) {
  throw KvError(eNotImplementedYet, "Replay operator has not readOutput");
}

KvJsonNode* KvReplay::Operator::writeInput(KvJsonTree&) const { return nullptr; }

KvJsonNode* KvReplay::Operator::writeOutput(KvJsonTree&) const { return nullptr; }

bool KvReplay::Operator::run() { return false; }

namespace {

std::atomic<KvReplay::Operator::OutputComparer> outputComparer{nullptr};

}  // namespace

bool KvReplay::Operator::validate(std::string& message) {
  message = "Validation not implemented";
  return true;
}

bool KvReplay::Operator::compareOutput(const KvJsonTree& recorded,
                                       const KvJsonTree& fresh) const {
  const OutputComparer comparer = outputComparer.load();
  return comparer && comparer(recorded, fresh, 1e-10);
}

std::string KvReplay::Operator::report() const { return std::string(); }

// The tree lives in a library above the kernel: its root is not reached from here.
KvJsonNode* KvReplay::Operator::writeExtraOutput(KvJsonTree&, const KvJsonTree&) {
  return nullptr;
}

const void* KvReplay::Operator::identity(const void* argument) const { return argument; }

bool KvReplay::Operator::flag() const { return false; }

void KvReplay::Operator::setOutputComparer(OutputComparer comparer) {
  outputComparer.store(comparer);
}

bool kvReplayShouldRecord(const char* family, const char* qualifier) {
  return ReplayManager::instance().shouldRecord(family, qualifier);
}

uint8_t kvReplayBegin(KvReplay::Operator* op) {
  return ReplayManager::instance().beginOperator(op);
}

uint8_t kvReplayEnd(KvReplay::Operator* op) { return ReplayManager::instance().endOperator(op); }

void kvReplayAddComment(const char* text) {
  ReplayManager::instance().addComment(text ? text : "");
}

void kvReplayAbandon(KvReplay::Operator* op) { ReplayManager::instance().abandonOperator(op); }
