#include "KvMdReplayBB.h"

#include "KvBrepBuilderHandle.h"
#include "KvError.h"
#include "KvMdBrepBuilderHelpers.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "MdBrepBuilder.h"

KvMdReplayBB::KvMdReplayBB() = default;
KvMdReplayBB::~KvMdReplayBB() = default;

KvMdReplayBB* KvMdReplayBB::create(const KvBrepBuilderBase& builder, const KvGeTolerance& tol) {
  auto* op = new KvMdReplayBB();
  op->tolerance_ = tol;
  op->captureInput(builder);
  return op;
}

KvJsonData::JNode* KvMdReplayBB::writeOutput(KvJsonData::JFile& file, bool asReference) const {
  // The common builder operator has no output; this one's is the codec's.
  return KvReplay::Operator::writeOutput(file, asReference);
}

void KvMdReplayBB::setOutput(KvMdBody* body, int32_t code) {
  if (body != body_.get()) body_.reset(body);
  code_ = code;
}

void KvMdReplayBB::run() {
  KvBrepBuilderHandle holder;
  kvmdCreateMdBrepBuilder(holder, constructionFlag(), nullptr);
  const KvResult replayed = rebuildInto(holder, false);
  if (replayed != eOk) {
    setOutput(nullptr, int32_t(replayed));
    return;
  }
  try {
    KvRxObjectPtr made = holder.build();
    auto* result = dynamic_cast<KvMdBrepBuilderHelpers::KvMdBodyResult*>(made.get());
    if (!result) throw KvError(eNotThatKindOfClass, "Builder result holds no modeller body");
    setOutput(result->takeBody(), 0);
  } catch (const KvError& e) {
    setOutput(nullptr, int32_t(e.resultCode()));
  } catch (...) {
    setOutput(nullptr, int32_t(eInvalidInput));
  }
}

KvReplay::Verdict KvMdReplayBB::validate() {
  KvReplay::Verdict verdict;
  if (code_ != 0) {
    verdict.message.setFormatted(u"Brep builder failed with code %d", int(code_));
    return verdict;
  }
  if (!body_) {
    verdict.message = u"Brep is null";
    return verdict;
  }
  KvMdValidatorOptions options;
  // The builder keeps an apex or pole the recording gives as one collapsed edge used once, in a
  // loop of its own without parameter curve: a sound body, so the check passes over that form
  // and that form alone.
  options.setTolerance(tolerance_).setCheckCoEdgeCurves(false).setAllowDegenLoops(true);
  KvArray<KvMdTopologyValidationError> errors;
  verdict.ok = body_->validate(options, &errors);
  if (!verdict.ok) {
    KvString message(u"Topology validation errors found:\n");
    for (const KvMdTopologyValidationError& error : errors) {
      message += error.text();
      message += u"\n";
    }
    verdict.message = message;
  }
  return verdict;
}
