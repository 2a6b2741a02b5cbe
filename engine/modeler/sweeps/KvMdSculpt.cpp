#include "KvMdSculpt.h"

#include "KvMdBoolean.h"
#include "KvMdSculptImpl.h"

KvMdSculpt::KvMdSculpt() : impl_(new KvMdSculptImpl) {}

KvMdSculpt::~KvMdSculpt() { delete impl_; }

void KvMdSculpt::setTolerance(const KvGeTolerance& tolerance) { impl_->m_tolerance = tolerance; }

void KvMdSculpt::setDbMode(bool value) { impl_->m_arxMerge = value; }

void KvMdSculpt::setSecondFlag(bool value) { impl_->m_validate = value; }

int32_t KvMdSculpt::setInputBodies(KvMdBody* body, bool isSolid, bool takeOwnership,
                                   int32_t index) {
  return impl_->setInputBody(body, isSolid, takeOwnership, index);
}

int32_t KvMdSculpt::bodyCount() const { return impl_->inputBodies().length(); }

int32_t KvMdSculpt::run() {
  try {
    return impl_->run();
  } catch (...) {
    return KvMdBoolean::kSculptCrash;
  }
}

uint32_t KvMdSculpt::resultCount() const { return static_cast<uint32_t>(impl_->m_stepCount); }

KvMdBody* KvMdSculpt::takeResultBody() { return impl_->takeResultBody(); }
