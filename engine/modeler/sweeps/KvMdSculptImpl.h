#ifndef KV_MD_SCULPT_IMPL_H
#define KV_MD_SCULPT_IMPL_H

// One body made out of several, typically sheets that together enclose a volume: the inputs are
// united one after the other by the boolean in sheet mode, and the union is then cleaned and,
// when asked, checked by the body processor and the topology validator. One object serves one
// run: set the inputs, run, take the result.

#include <cstdint>

#include "KvArray.h"
#include "KvGeTolerance.h"

class KvMdBody;

class KvMdSculptImpl {
 public:
  KvMdSculptImpl() = default;
  // Deletes the result and every input still held.
  ~KvMdSculptImpl();
  KvMdSculptImpl(const KvMdSculptImpl&) = delete;
  KvMdSculptImpl& operator=(const KvMdSculptImpl&) = delete;

  // Stores a body as input: appended for a negative index (its new index is returned), or in
  // place of the input at that index, which is deleted. An index at or past the count answers
  // -1 and changes nothing; a null body raises KvError eInvalidInput "Body is NULL". The body is
  // taken over only with takeOwnership and when it is not stored already; otherwise a copy is
  // stored, and the caller's body is left as it was. The stored body is marked a solid or a
  // sheet by the flag.
  int32_t setInputBody(KvMdBody* body, bool solid, bool takeOwnership, int32_t index);
  // The result code (KvMdBoolean::ErrorCode): 0, 6 without inputs or for an invalid single
  // input, 21 when a union raised, 25 when the clean-up failed or raised, or a failed union's
  // own code. The inputs are consumed; a failed run leaves no result.
  int32_t run();

  // The stored bodies, in order; a consumed slot is null.
  const KvArray<KvMdBody*>& inputBodies() const { return m_inputBodies; }
  // The caller owns the body; the sculpt no longer holds it.
  KvMdBody* takeResultBody();
  KvMdBody* resultBody() const { return m_result; }

  KvGeTolerance m_tolerance{1e-10, 1e-10};
  // Face merging as the drawing's solids want it: the merging callbacks in every union and the
  // seam markers kept through the clean-up.
  bool m_arxMerge = false;
  // Inputs, intermediate bodies and the result validated.
  bool m_validate = false;
  // Unions and final clean-up passes completed by the last run.
  int32_t m_stepCount = 0;

 private:
  int32_t combineBodies();
  int32_t finishResult(int32_t inputCount);
  void deleteResult();

  KvArray<KvMdBody*> m_inputBodies;
  KvMdBody* m_result = nullptr;
};

#endif  // KV_MD_SCULPT_IMPL_H
