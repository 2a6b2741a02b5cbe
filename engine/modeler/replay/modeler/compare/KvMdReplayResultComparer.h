#ifndef KV_MD_REPLAY_RESULT_COMPARER_H
#define KV_MD_REPLAY_RESULT_COMPARER_H

// Gives the replays of the bodies made from contours and of the sculpt their comparison of
// recorded results: the bodies under a key of two output trees read back and compared, and an
// operator's own output written afresh and compared with a recorded one by every check. Whoever
// sets the replay up installs it (once is enough).
void kvmdInstallReplayResultComparison();

#endif  // KV_MD_REPLAY_RESULT_COMPARER_H
