#ifndef KV_MD_REPLAY_CODECS_H
#define KV_MD_REPLAY_CODECS_H

// The modeller's replay operators in replay documents, found by operator name: the table the
// program gives the operation recorder next to the kernel's.

#include "KvGeReplayHooks.h"

// Every modeller operator's codec, ended by a row with a null name.
extern const KvReplay::OperatorCodec kvMdReplayOperatorCodecs[];

#endif  // KV_MD_REPLAY_CODECS_H
