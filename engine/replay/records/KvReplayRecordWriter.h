// What the operation recorder of the geometry kernel hands its records to: each record made
// from its operator, filled and written as replay text into its file of the current folder, and
// the output trees of operators compared. The program attaches it at start.
#ifndef KV_REPLAY_RECORD_WRITER_H
#define KV_REPLAY_RECORD_WRITER_H

#include "KvReplayManager.h"

class KvReplayRecordWriter : public ReplayManager::Listener {
 public:
  // The record (name, verdict, input and, withOutput, output) as replay text. Errors of the
  // operator's writers, of the file and of the text writer are thrown.
  void writeRecord(KvReplay::Operator& op, const KvString& fileName, bool withOutput,
                   int32_t verdict) override;
  KvReplay::Verdict compareOutput(const KvReplay::Operator& op, KvJsonData::JNode* first,
                                  KvJsonData::JNode* second, double tolerance) override;

  // The process's writer; it lives until exit.
  static KvReplayRecordWriter& instance();
  // Makes it the recorder's listener (creating the recorder, which reads its settings).
  static void attach();
};

#endif  // KV_REPLAY_RECORD_WRITER_H
