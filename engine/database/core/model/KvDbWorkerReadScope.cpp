#include "KvDbWorkerReadScope.h"

#include "KvError.h"

namespace {
thread_local KvDbWorkerReadScope* tScope = nullptr;
}  // namespace

KvDbWorkerReadScope::KvDbWorkerReadScope() { tScope = this; }

KvDbWorkerReadScope::~KvDbWorkerReadScope() {
  if (tScope == this) tScope = nullptr;
}

KvDbWorkerReadScope* KvDbWorkerReadScope::current() { return tScope; }

void kvdbRequireSharedState() {
  if (!tScope) return;
  tScope->refused_ = true;
  throw KvError(eWrongObjectType);
}
