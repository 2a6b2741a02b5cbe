#ifndef KV_MD_FACE_SPLITTER_H
#define KV_MD_FACE_SPLITTER_H

// Cuts one face along interior edges into the faces its loops and those edges bound. The
// kernel's surface-embedded graph carves the regions; each becomes a new face of the target
// body built from the existing coedges, its outer loop first. The input face is neither unlinked
// nor deleted: after a successful run it still lists its old loops, whose coedges now belong to
// the new loops, and the caller replaces it by the new faces.
//
// A run that fails leaves the face and its coedges as they were: every check, the carving
// included, is done before the first coedge changes loop, and a failure while the new faces are
// made links the coedges back to their old loops (the new loops and faces made so far stay in
// the storage, detached, until it is compacted).
//
// A cut along the seam line of a closed direction whose two coedges meet where the loop turns at
// a pole (pole to pole on a whole sphere, rim to apex on a cone) becomes a seam: its second
// coedge gets its own copy of the parameter curve a period over, on the face's side.

#include <cstdint>

#include "KvArray.h"
#include "KvGeTolerance.h"
#include "KvMdTopologyFactory.h"
#include "KvString.h"

class KvMdBody;
class KvMdCoedge;
class KvMdEdge;
class KvMdFace;

class KvMdFaceSplitter {
 public:
  KvMdFaceSplitter();
  KvMdFaceSplitter(const KvMdFaceSplitter&) = delete;
  KvMdFaceSplitter& operator=(const KvMdFaceSplitter&) = delete;
  // The new faces belong to the body.
  ~KvMdFaceSplitter();

  // The body whose storage receives the new loops and faces; null means the face's own body.
  void setFace(KvMdFace* face, KvMdBody* body = nullptr);
  // Both values -1 until set; the equal-point value must be positive to run.
  void setTolerance(const KvGeTolerance& tolerance) { tolerance_ = tolerance; }
  // Each edge must have exactly one copair whose two coedges lie on the face.
  void setCutEdges(const KvArray<KvMdEdge*>& edges) { cutEdges_ = edges; }
  // Given to every new face; a seamless face keeps its loops in the order carved.
  void setSeamless(bool seamless) { seamless_ = seamless; }
  // A label of the operand ("L" or "R" in the booleans) for the operation's replay record.
  void setName(const KvString& name) { name_ = name; }

  // KvError eInvalidInput "Input face not set", "No body storage", "Tolerance not set" and
  // "interior edge must have one copair" (a cut edge with none or several); eNullPtr for a null
  // loop, coedge, edge or cut edge; errors of the surface-embedded graph as it raises them.
  void run();

  // The new faces in the order the graph carved them.
  KvArray<KvMdFace*> resultFaces() const { return resultFaces_; }

 private:
  struct Plan;
  void split();
  void gather(Plan& plan) const;
  void commit(const Plan& plan);

  KvMdFace* face_ = nullptr;
  KvMdBody* body_ = nullptr;
  KvGeTolerance tolerance_{-1.0, -1.0};
  KvArray<KvMdEdge*> cutEdges_;
  bool seamless_ = false;
  KvMdTopologyFactory factory_{false};
  KvArray<KvMdFace*> resultFaces_;
  KvString name_;
};

#endif  // KV_MD_FACE_SPLITTER_H
