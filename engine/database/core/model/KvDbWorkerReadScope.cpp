#include "KvDbWorkerReadScope.h"

#include "KvError.h"

namespace {
thread_local KvDbWorkerReadScope* tScope = nullptr;
}  // namespace

KvDbWorkerReadScope::KvDbWorkerReadScope() : outer_(tScope) { tScope = this; }

KvDbWorkerReadScope::~KvDbWorkerReadScope() {
  if (tScope == this) tScope = outer_;
}

KvDbWorkerReadScope* KvDbWorkerReadScope::current() { return tScope; }

void kvdbRequireSharedState() {
  if (!tScope) return;
  for (KvDbWorkerReadScope* scope = tScope; scope; scope = scope->outer_)
    scope->refused_ = true;
  throw KvError(eWrongObjectType);
}
