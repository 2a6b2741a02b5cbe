#ifndef KV_MD_REPLAY_FACE_SPLITTER_H
#define KV_MD_REPLAY_FACE_SPLITTER_H

// One run of the face splitter as a replay operator ("FaceSplitter"). The input is a body of its
// own holding a copy of the face to split as its first face and, as its second, a carrier face
// whose one loop is made of the coedges of copies of the splitting edges: so the whole input is
// one ordinary body in the document. The output is a body holding copies of the result faces.
// The operator owns both bodies. The documents' library writes and reads it
// (KvMdReplayCodecs.h).

#include <memory>

#include "KvArray.h"
#include "KvGeReplayHooks.h"
#include "KvGeTolerance.h"

class KvMdBody;
class KvMdEdge;
class KvMdFace;
class KvMdReplayFaceSplitter;

// What the documents' library gives a viewer of the input section; returns the new node.
using KvMdReplayFaceSplitterExtras = KvJsonData::JNode* (*)(const KvMdReplayFaceSplitter& op,
                                                            KvJsonData::JFile& file,
                                                            KvJsonData::JNode* node);
// Installs the writer of the extras and returns the one it replaces.
KvMdReplayFaceSplitterExtras kvmdSetReplayFaceSplitterExtras(KvMdReplayFaceSplitterExtras writer);

class KvMdReplayFaceSplitter : public KvReplay::Operator {
 public:
  KvMdReplayFaceSplitter() = default;
  ~KvMdReplayFaceSplitter() override;

  // The input body made of copies of the face and of the splitting edges with their coedges.
  static std::unique_ptr<KvMdReplayFaceSplitter> create(KvMdFace* face,
                                                        const KvGeTolerance& tolerance,
                                                        const KvArray<KvMdEdge*>& edges,
                                                        bool outputMayBeSeamless);

  KvString name() const override;
  // Splits a copy of the input body's first face along the carrier face's edges and records the
  // result faces; false, recording nothing, for an input body without exactly two faces.
  bool runSplit();
  void run() override { runSplit(); }
  // The splitter's outcome needs no check of its own: {true, empty}.
  KvReplay::Verdict validate() override;
  KvJsonData::JNode* writeInputExtras(KvJsonData::JFile& file,
                                      KvJsonData::JNode* node) const override;

  // Copies of the faces in a body of their own become the output body.
  void recordResult(const KvArray<KvMdFace*>& faces);

  // The previous body is deleted.
  void setInputBody(KvMdBody* body);
  void setOutputBody(KvMdBody* body);
  KvMdBody* inputBody() const { return inputBody_; }
  KvMdBody* outputBody() const { return outputBody_; }

  KvGeTolerance tolerance{1e-10, 1e-10};
  bool outputMayBeSeamless = false;

 private:
  KvMdBody* inputBody_ = nullptr;
  KvMdBody* outputBody_ = nullptr;
};

#endif  // KV_MD_REPLAY_FACE_SPLITTER_H
