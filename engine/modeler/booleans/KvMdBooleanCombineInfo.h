#ifndef KV_MD_BOOLEAN_COMBINE_INFO_H
#define KV_MD_BOOLEAN_COMBINE_INFO_H

// What a boolean tells its callbacks about the combined result: the input slots, the
// intersection graph while the boolean still holds it, and one event per element of the
// operation, saying where the element came from and what became of it. Handed out by the
// boolean's finalisation; valid as long as the boolean, its graph only until finalisation ends.

#include <cstdint>

class KvMdBody;
class KvMdIntersectionElement;
class KvMdIntersectionGraphInfo;
class KvMdTopology;

// Kind mask of traverseEvents: the bit of each topology type code.
inline constexpr int32_t kMdEventVertices = 1 << 1;
inline constexpr int32_t kMdEventEdges = 1 << 2;
inline constexpr int32_t kMdEventFaces = 1 << 5;
// Origin mask: events without an element of input 1, without one of input 0, with both.
inline constexpr int32_t kMdEventFromInput0Only = 1 << 0;
inline constexpr int32_t kMdEventFromInput1Only = 1 << 1;
inline constexpr int32_t kMdEventFromBoth = 1 << 2;
// Fate mask: events whose element reached the result, events whose element did not.
inline constexpr int32_t kMdEventInResult = 1 << 0;
inline constexpr int32_t kMdEventNotInResult = 1 << 1;

class KvMdBooleanCombineInfo {
 public:
  class EventCallback {
   public:
    // Any of the four may be null. The cause is the graph point of a vertex, the graph curve
    // of an edge or the overlap region of a coincident face.
    virtual void onEvent(KvMdTopology* input0Element, KvMdTopology* input1Element,
                         KvMdIntersectionElement* cause, KvMdTopology* resultElement) = 0;

   protected:
    ~EventCallback() = default;
  };

  // Index 0 holds the result once finalisation has run.
  virtual KvMdBody* inputBody(int32_t index) const = 0;
  // Null once the boolean holds no graph.
  virtual KvMdIntersectionGraphInfo* intersectionGraph() const { return nullptr; }
  // Calls the callback for every event the three masks select, in ascending element id.
  virtual void traverseEvents(EventCallback* callback, int32_t kindMask, int32_t originMask,
                              int32_t fateMask) = 0;

 protected:
  ~KvMdBooleanCombineInfo() = default;
};

#endif  // KV_MD_BOOLEAN_COMBINE_INFO_H
