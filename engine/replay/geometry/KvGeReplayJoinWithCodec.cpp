// "joinwith" in replay documents.
#include "KvGeJsonSerializer.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvJsonData.h"

const KvJsonEnumName kvGeReplaySideNames[] = {
    {KvGeReplayJoinWith::kLowerU, "kLowerU"},
    {KvGeReplayJoinWith::kUpperU, "kUpperU"},
    {KvGeReplayJoinWith::kLowerV, "kLowerV"},
    {KvGeReplayJoinWith::kUpperV, "kUpperV"},
    {0, nullptr},
};

KvReplay::Operator* KvGeJoinWithCodec::create() { return new KvGeReplayJoinWith; }

KvJsonData::JNode* KvGeJoinWithCodec::writeInput(const KvReplay::Operator& base,
                                                 KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayJoinWith>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  kvGeWriteReplayOperand(w, "first", op.first);
  kvGeWriteReplayOperand(w, "second", op.second);
  if (op.sidesSpecified) {
    w.addBool("sidesSpecified", true);
    w.addEnum("firstSide", op.firstSide, kvGeReplaySideNames);
    w.addEnum("secondSide", op.secondSide, kvGeReplaySideNames);
  }
  KvGeJsonSerializer(w).writeTolerance("tolerance", op.tolerance);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeJoinWithCodec::writeOutput(const KvReplay::Operator& base,
                                                  KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayJoinWith>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  kvGeWriteReplayOperand(w, "joined", op.joined);
  w.finishWriting();
  return node;
}

void KvGeJoinWithCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplayJoinWith>(base);
  KvJsonData::Reader r(input);
  kvGeReadReplayOperand(r, "first", op.first);
  kvGeReadReplayOperand(r, "second", op.second);
  op.sidesSpecified = r.getBoolOr("sidesSpecified", false);
  if (op.sidesSpecified) {
    op.firstSide = int32_t(r.getEnum("firstSide", kvGeReplaySideNames));
    op.secondSide = int32_t(r.getEnum("secondSide", kvGeReplaySideNames));
  }
  KvGeJsonDeserializer(r).readTolerance("tolerance", op.tolerance);
  r.finishReading();
}
