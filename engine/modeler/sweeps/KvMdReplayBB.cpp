#include "KvMdReplayBB.h"

#include "KvJsonData.h"
#include "KvMdTopology.h"

KvMdReplayBB::KvMdReplayBB() = default;
KvMdReplayBB::~KvMdReplayBB() = default;

KvMdReplayBB* KvMdReplayBB::create(const KvBrepBuilderBase& builder, const KvGeTolerance& tol) {
  auto* op = new KvMdReplayBB();
  op->tolerance_ = tol;
  op->captureInput(builder);
  return op;
}

KvJsonData::JNode* KvMdReplayBB::writeOutput(KvJsonData::JFile& file, bool) const {
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  w.addInt("code", code_);
  return node;
}

void KvMdReplayBB::setOutput(KvMdBody* body, int32_t code) {
  if (body != body_.get()) body_.reset(body);
  code_ = code;
}
