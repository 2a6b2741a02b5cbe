#include "KvReplayRecordWriter.h"

#include "KvJsonData.h"
#include "KvJsonWriter.h"
#include "KvReplayRecord.h"
#include "KvStreamBuf.h"

void KvReplayRecordWriter::writeRecord(KvReplay::Operator& op, const KvString& fileName,
                                       bool withOutput, int32_t verdict) {
  KvReplay::ReplayRecord record(op);
  record.setVerdict(verdict);
  record.setInput();
  if (withOutput) record.setOutput(false, false);
  // The file is made only once the whole record stands: a failing writer leaves what an
  // earlier write of the record put there.
  KvSmartPtr<KvStreamBuf> stream = ReplayManager::openReplayFile(fileName);
  KvJsonWriter writer;
  writer.write(record.root(), *stream);
}

KvReplay::Verdict KvReplayRecordWriter::compareOutput(const KvReplay::Operator& op,
                                                      KvJsonData::JNode* first,
                                                      KvJsonData::JNode* second, double tolerance) {
  return KvReplay::compareOperatorOutputs(op, first, second, tolerance);
}

KvReplayRecordWriter& KvReplayRecordWriter::instance() {
  static KvReplayRecordWriter writer;
  return writer;
}

void KvReplayRecordWriter::attach() { ReplayManager::instance().setListener(&instance()); }
