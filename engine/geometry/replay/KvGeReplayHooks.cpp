#include "KvGeReplayHooks.h"

#include "KvReplayManager.h"

KvReplay::Operator::~Operator() = default;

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
