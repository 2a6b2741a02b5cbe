#ifndef KV_MD_SCULPT_H
#define KV_MD_SCULPT_H

// The public face of the sculpt: several bodies, typically sheets enclosing a volume, united into
// one. One object serves one run: construct, set the inputs, run, take the result, destroy.
// Destroying it releases the inputs and any result still held; a result taken belongs to the
// caller.

#include <cstdint>

#include "KvGeTolerance.h"

class KvMdBody;
class KvMdSculptImpl;

class KvMdSculpt {
 public:
  // No inputs, no result, the default tolerance, both flags off.
  KvMdSculpt();
  ~KvMdSculpt();
  KvMdSculpt(const KvMdSculpt&) = delete;
  KvMdSculpt& operator=(const KvMdSculpt&) = delete;

  void setTolerance(const KvGeTolerance& tolerance);
  // Face merging as the drawing's solids want it (the modeller geometry sets it).
  void setDbMode(bool value);
  // Validation of the inputs, the unions and the result.
  void setSecondFlag(bool value);
  // Stores a body as input: an index of -1 appends and answers the new index, an index at or
  // past the count answers -1 and stores nothing, any other index replaces (and deletes) the
  // body there. Without takeOwnership, or for a body stored already, a copy is stored. A null
  // body raises KvError eInvalidInput "Body is NULL".
  int32_t setInputBodies(KvMdBody* body, bool isSolid, bool takeOwnership, int32_t index);
  int32_t bodyCount() const;
  // A KvMdBoolean::ErrorCode; anything the run raises gives 25 ("General Sculpt crash").
  int32_t run();
  // The unions and final passes the last run completed.
  uint32_t resultCount() const;
  // The caller owns the body; null after a failed run.
  KvMdBody* takeResultBody();

 private:
  KvMdSculptImpl* impl_;
};

#endif  // KV_MD_SCULPT_H
