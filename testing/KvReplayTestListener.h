// The recorder's listener as tests that watch operators want it: each record arrives as the
// operator when it begins (inputRecord) and again when it ends (outputRecord), with its file name;
// nothing is written.
#ifndef KV_REPLAY_TEST_LISTENER_H
#define KV_REPLAY_TEST_LISTENER_H

#include <cstdint>
#include <string>

#include "KvGeReplayHooks.h"
#include "KvReplayManager.h"
#include "KvString.h"

class KvReplayTestListener : public ReplayManager::Listener {
 public:
  void writeRecord(KvReplay::Operator& op, const KvString& fileName, bool withOutput,
                   int32_t) override {
    if (withOutput)
      outputRecord(op, fileName.toAnsi());
    else
      inputRecord(op, fileName.toAnsi());
  }
  virtual void inputRecord(const KvReplay::Operator&, const std::string&) {}
  virtual void outputRecord(const KvReplay::Operator&, const std::string&) {}
};

#endif  // KV_REPLAY_TEST_LISTENER_H
