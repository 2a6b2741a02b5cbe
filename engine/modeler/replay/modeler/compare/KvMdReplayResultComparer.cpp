#include "KvMdReplayResultComparer.h"

#include <memory>

#include "KvError.h"
#include "KvJsonData.h"
#include "KvMdBrepComparison.h"
#include "KvMdDeserializer.h"
#include "KvMdReplayResultComparison.h"
#include "KvMdTopology.h"

namespace {

// Each tree by a reader of its own, finished right after the read so that the body's geometry
// links are filled in.
std::unique_ptr<KvMdBody> readTreeBody(KvJsonData::JNode* tree, const char* key) {
  if (!tree) throw KvError(eInvalidInput, "No output tree to compare");
  KvJsonData::Reader reader(tree);
  std::unique_ptr<KvMdBody> body = KvMdDeserializer::readBody(reader, key);
  reader.finishReading();
  return body;
}

KvReplay::Verdict compareTrees(KvJsonData::JNode* output, KvJsonData::JNode* reference,
                               const char* key, const KvGeTolerance& tolerance,
                               KvMdReplayBodyComparison how) {
  const std::unique_ptr<KvMdBody> a = readTreeBody(output, key);
  const std::unique_ptr<KvMdBody> b = readTreeBody(reference, key);
  KvReplay::Verdict verdict;
  if (how == KvMdReplayBodyComparison::kAllChecks)
    kvmdCompareBodies(verdict, a.get(), b.get(), tolerance);
  else
    kvmdCompareBodiesBySampling(verdict, a.get(), b.get(), tolerance);
  return verdict;
}

KvReplay::Verdict compareOwnOutput(const KvReplay::Operator& op, KvJsonData::JNode* recorded,
                                   const char* key, const KvGeTolerance& tolerance) {
  KvJsonData::JFile document(true);
  KvJsonData::JNode* written = op.writeOutput(document, false);
  return compareTrees(written, recorded, key, tolerance, KvMdReplayBodyComparison::kAllChecks);
}

}  // namespace

void kvmdInstallReplayResultComparison() {
  KvMdReplayResultComparers comparers;
  comparers.trees = &compareTrees;
  comparers.ownOutput = &compareOwnOutput;
  kvmdSetReplayResultComparers(comparers);
}
