#include "KvMdReplayBooleanComparison.h"

#include <memory>

#include "KvError.h"
#include "KvJsonData.h"
#include "KvMdBrepComparison.h"
#include "KvMdDeserializer.h"
#include "KvMdReplayBoolean.h"
#include "KvMdTopology.h"

namespace {

std::unique_ptr<KvMdBody> readTreeBody(KvJsonData::JNode* tree) {
  KvJsonData::Reader reader(tree);
  std::unique_ptr<KvMdBody> body = KvMdDeserializer::readBody(reader, "body");
  reader.finishReading();
  return body;
}

KvReplay::Verdict compareTreeBodies(KvJsonData::JNode* output, KvJsonData::JNode* reference,
                                    const KvGeTolerance& tolerance, KvMdReplayBodyComparison how) {
  KvReplay::Verdict verdict;
  try {
    const std::unique_ptr<KvMdBody> a = readTreeBody(output);
    const std::unique_ptr<KvMdBody> b = readTreeBody(reference);
    if (how == KvMdReplayBodyComparison::kAllChecks)
      kvmdCompareBodies(verdict, a.get(), b.get(), tolerance);
    else
      kvmdCompareBodiesBySampling(verdict, a.get(), b.get(), tolerance);
  } catch (const KvError& e) {
    // A recorded body that does not read back cannot equal anything: the comparison fails with
    // the reader's text instead of ending the replay.
    verdict.ok = false;
    verdict.message = e.fullText();
  }
  return verdict;
}

}  // namespace

void kvmdInstallReplayBooleanComparison() { kvmdSetReplayBooleanComparer(&compareTreeBodies); }
