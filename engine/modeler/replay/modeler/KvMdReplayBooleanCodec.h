#ifndef KV_MD_REPLAY_BOOLEAN_CODEC_H
#define KV_MD_REPLAY_BOOLEAN_CODEC_H

// The slots of the "Boolean" row of the modeller's codec table (KvMdReplayCodecs.h). Each raises
// KvError eWrongObjectType for an operator of another class.

#include "KvGeReplayHooks.h"

KvReplay::Operator* kvmdCreateReplayBoolean();
// "settings", "arxMerge" only when set, "body1" and "body2" only for the bodies present.
KvJsonData::JNode* kvmdWriteReplayBooleanInput(const KvReplay::Operator& op,
                                               KvJsonData::JFile& file);
// "code", "message", and on success "body" (when held) and "tolerance".
KvJsonData::JNode* kvmdWriteReplayBooleanOutput(const KvReplay::Operator& op,
                                                KvJsonData::JFile& file, bool asReference);
// The full form when "settings" is an object, else the short form; an absent "body1" or "body2"
// is no body.
void kvmdReadReplayBooleanInput(KvReplay::Operator& op, KvJsonData::JNode* input);
void kvmdReadReplayBooleanOutput(KvReplay::Operator& op, KvJsonData::JNode* output);

#endif  // KV_MD_REPLAY_BOOLEAN_CODEC_H
