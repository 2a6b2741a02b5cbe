// How the replays of the bodies made from contours and of the sculpt compare the bodies of their
// output trees. The operators live below the library that reads bodies back, so whoever sets the
// replay up installs the comparers (once is enough); without them every comparison fails with a
// message saying so rather than passing unchecked.
#ifndef KV_MD_REPLAY_RESULT_COMPARISON_H
#define KV_MD_REPLAY_RESULT_COMPARISON_H

#include "KvGeReplayHooks.h"
#include "KvGeTolerance.h"
#include "KvMdReplayBoolean.h"

struct KvMdReplayResultComparers {
  // The bodies stored under key in two output trees, both read whole and deleted afterwards;
  // reader errors reach the caller.
  KvReplay::Verdict (*trees)(KvJsonData::JNode* output, KvJsonData::JNode* reference,
                             const char* key, const KvGeTolerance& tolerance,
                             KvMdReplayBodyComparison how) = nullptr;
  // The operator's present output, written into a document of its own, against a recorded
  // output tree by every check.
  KvReplay::Verdict (*ownOutput)(const KvReplay::Operator& op, KvJsonData::JNode* recorded,
                                 const char* key, const KvGeTolerance& tolerance) = nullptr;
};

// Installs the comparers and returns the ones they replace.
KvMdReplayResultComparers kvmdSetReplayResultComparers(const KvMdReplayResultComparers& comparers);

KvReplay::Verdict kvmdCompareReplayResults(KvJsonData::JNode* output, KvJsonData::JNode* reference,
                                           const char* key, const KvGeTolerance& tolerance,
                                           KvMdReplayBodyComparison how);
KvReplay::Verdict kvmdCheckReplayResult(const KvReplay::Operator& op, KvJsonData::JNode* recorded,
                                        const char* key, const KvGeTolerance& tolerance);

#endif  // KV_MD_REPLAY_RESULT_COMPARISON_H
