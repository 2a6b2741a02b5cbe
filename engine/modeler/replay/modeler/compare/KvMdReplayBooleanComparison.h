#ifndef KV_MD_REPLAY_BOOLEAN_COMPARISON_H
#define KV_MD_REPLAY_BOOLEAN_COMPARISON_H

// Gives the "Boolean" replay operator its comparison of recorded results: the bodies under
// "body" of two output trees read back and compared by sampling. The operator lives below the
// library that reads bodies, so whoever sets the replay up installs this (once is enough).
void kvmdInstallReplayBooleanComparison();

#endif  // KV_MD_REPLAY_BOOLEAN_COMPARISON_H
