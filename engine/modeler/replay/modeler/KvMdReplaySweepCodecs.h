#ifndef KV_MD_REPLAY_SWEEP_CODECS_H
#define KV_MD_REPLAY_SWEEP_CODECS_H

// The slots of the "Sweep", "Extrusion", "Revolution", "Sculpt" and "MdBrepBuilder" rows of the
// modeller's codec table (KvMdReplayCodecs.h): the bodies made from contours, the sculpt and the
// modeller's B-rep builder. Each raises KvError eWrongObjectType for an operator of another
// class; the readers raise KvDataReaderError for a missing required key or a value of the wrong
// type, and replace nothing of the operator when they do.

#include "KvGeReplayHooks.h"

KvReplay::Operator* kvmdCreateReplaySweep();
KvJsonData::JNode* kvmdWriteReplaySweepInput(const KvReplay::Operator& op, KvJsonData::JFile& file);
// "code", "body" only on success with a body, "isolines" always.
KvJsonData::JNode* kvmdWriteReplaySweepOutput(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                              bool asReference);
void kvmdReadReplaySweepInput(KvReplay::Operator& op, KvJsonData::JNode* input);
void kvmdReadReplaySweepOutput(KvReplay::Operator& op, KvJsonData::JNode* output);
// "_surfprops" {"visible": false} inserted right after "surface" (first without one).
KvJsonData::JNode* kvmdWriteReplaySweepExtras(const KvReplay::Operator& op, KvJsonData::JFile& file,
                                              KvJsonData::JNode* node);

KvReplay::Operator* kvmdCreateReplayExtrusion();
KvJsonData::JNode* kvmdWriteReplayExtrusionInput(const KvReplay::Operator& op,
                                                 KvJsonData::JFile& file);
void kvmdReadReplayExtrusionInput(KvReplay::Operator& op, KvJsonData::JNode* input);

KvReplay::Operator* kvmdCreateReplayRevolution();
KvJsonData::JNode* kvmdWriteReplayRevolutionInput(const KvReplay::Operator& op,
                                                  KvJsonData::JFile& file);
void kvmdReadReplayRevolutionInput(KvReplay::Operator& op, KvJsonData::JNode* input);

// The extrusion's and the revolution's output: "code", "body" only on success with a body.
KvJsonData::JNode* kvmdWriteReplayProfileOutput(const KvReplay::Operator& op,
                                                KvJsonData::JFile& file, bool asReference);
void kvmdReadReplayProfileOutput(KvReplay::Operator& op, KvJsonData::JNode* output);

KvReplay::Operator* kvmdCreateReplaySculpt();
KvJsonData::JNode* kvmdWriteReplaySculptInput(const KvReplay::Operator& op,
                                              KvJsonData::JFile& file);
// "total", "progress", "resBody" only with a result body; never the code.
KvJsonData::JNode* kvmdWriteReplaySculptOutput(const KvReplay::Operator& op,
                                               KvJsonData::JFile& file, bool asReference);
void kvmdReadReplaySculptInput(KvReplay::Operator& op, KvJsonData::JNode* input);
void kvmdReadReplaySculptOutput(KvReplay::Operator& op, KvJsonData::JNode* output);

KvReplay::Operator* kvmdCreateReplayBrepBuilder();
// "code", "body" only on success with a body. The input is the common builder operator's own.
KvJsonData::JNode* kvmdWriteReplayBrepBuilderOutput(const KvReplay::Operator& op,
                                                    KvJsonData::JFile& file, bool asReference);

#endif  // KV_MD_REPLAY_SWEEP_CODECS_H
