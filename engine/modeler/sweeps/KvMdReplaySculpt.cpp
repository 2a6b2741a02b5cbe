#include "KvMdReplaySculpt.h"

#include <memory>

#include "KvMdBoolean.h"
#include "KvMdOptionRecords.h"
#include "KvMdReplayResultComparison.h"
#include "KvMdSculpt.h"
#include "KvMdSculptImpl.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"

KvMdReplaySculpt::~KvMdReplaySculpt() {
  releaseBodies();
  if (ownsResult_) delete result_;
}

KvMdReplaySculpt* KvMdReplaySculpt::create(const KvMdSculptImpl& sculpt,
                                           const KvGeTolerance& tolerance) {
  auto op = std::make_unique<KvMdReplaySculpt>();
  op->tolerance = tolerance;
  op->ownsBodies_ = true;
  for (const KvMdBody* body : sculpt.inputBodies()) {
    if (!body) continue;
    std::unique_ptr<KvMdBody> copy(kvmdCopyBody(body, false));
    // The copy keeps the mark the sculpt gave its input, so that it runs again the same way.
    copy->bodyTypeCache = body->bodyTypeCache;
    op->bodies_.pushBack(copy.release());
  }
  return op.release();
}

void KvMdReplaySculpt::releaseBodies() {
  if (ownsBodies_)
    for (KvMdBody* body : bodies_)
      delete body;
  bodies_.clear();
  ownsBodies_ = false;
}

void KvMdReplaySculpt::setBodies(const KvArray<KvMdBody*>& bodies, bool owned) {
  releaseBodies();
  bodies_ = bodies;
  ownsBodies_ = owned;
}

void KvMdReplaySculpt::setOutput(KvMdBody* body, bool owned, int32_t code, int32_t steps) {
  if (ownsResult_ && result_ != body) delete result_;
  result_ = body;
  ownsResult_ = owned && body;
  code_ = code;
  progress = steps;
}

void KvMdReplaySculpt::run() {
  KvMdSculpt sculpt;
  sculpt.setTolerance(tolerance);
  sculpt.setDbMode(dbMode);
  for (KvMdBody* body : bodies_) {
    if (!body) continue;
    // Copies go in, so that the record's bodies stay for a later run.
    sculpt.setInputBodies(body, body->bodyType() == kMdSolidBody, false, -1);
  }
  total = sculpt.bodyCount();
  const int32_t code = sculpt.run();
  KvMdBody* result = code == KvMdBoolean::kSuccess ? sculpt.takeResultBody() : nullptr;
  setOutput(result, true, code, static_cast<int32_t>(sculpt.resultCount()));
}

KvReplay::Verdict KvMdReplaySculpt::validate() {
  if (!result_) return {false, u"No body in result"};
  if (result_->bodyType() != kMdSolidBody) return {false, u"Wrong body type"};
  return {true, KvString()};
}

KvReplay::Verdict KvMdReplaySculpt::compareOutput(KvJsonData::JNode* first,
                                                  KvJsonData::JNode* second) const {
  if (!second) return KvReplay::Operator::compareOutput(first, second);
  return kvmdCompareReplayResults(first, second, "resBody", tolerance,
                                  KvMdReplayBodyComparison::kBySampling);
}

KvReplay::Verdict KvMdReplaySculpt::checkExtra(KvJsonData::JNode* output) {
  return kvmdCheckReplayResult(*this, output, "resBody", tolerance);
}
