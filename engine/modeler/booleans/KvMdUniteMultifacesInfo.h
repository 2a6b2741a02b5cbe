#ifndef KV_MD_UNITE_MULTIFACES_INFO_H
#define KV_MD_UNITE_MULTIFACES_INFO_H

// What the multiface pass of a topology merge offers the callbacks that take it over. Valid only
// during the notification that hands it out.

#include <utility>

#include "KvArray.h"

class KvMdBody;
class KvMdFace;
class KvMdTopology;

class KvMdUniteMultifacesInfo {
 public:
  virtual KvMdBody* body() const = 0;
  // Unites the given groups, or the pass's own when groups is null, and answers per united face
  // the face with the faces it replaced.
  virtual KvArray<std::pair<KvMdFace*, KvArray<KvMdFace*>>> multifaces(
      const KvArray<KvArray<KvMdTopology*>>* groups) = 0;

 protected:
  ~KvMdUniteMultifacesInfo() = default;
};

#endif  // KV_MD_UNITE_MULTIFACES_INFO_H
