#include "KvDbWorkerReadScope.h"

#include "KvError.h"

KvDbWorkerReadScope::KvDbWorkerReadScope() : outer_(current_) { current_ = this; }

KvDbWorkerReadScope::~KvDbWorkerReadScope() {
  if (current_ == this) current_ = outer_;
}

void kvdbRequireSharedState() {
  KvDbWorkerReadScope* const innermost = KvDbWorkerReadScope::current_;
  if (!innermost) return;
  for (KvDbWorkerReadScope* scope = innermost; scope; scope = scope->outer_)
    scope->refused_ = true;
  throw KvError(eWrongObjectType);
}
