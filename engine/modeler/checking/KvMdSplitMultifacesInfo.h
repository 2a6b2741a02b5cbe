#ifndef KV_MD_SPLIT_MULTIFACES_INFO_H
#define KV_MD_SPLIT_MULTIFACES_INFO_H

// What the loop repair did to faces whose loops bound more than one region, or whose outer loop
// was not first: for each such face, the faces that now cover it. Built after the repair has
// finished every face, handed once to the callbacks and destroyed; a callback keeps the records
// by keeping the array it is given.

#include "KvArray.h"

class KvMdBody;
class KvMdFace;
class KvMdPtrHashMap;

struct KvMdSplitMultifacesRecord {
  // The face that was split or reordered; it keeps the first region.
  KvMdFace* face = nullptr;
  // The new faces in the order they were made, then the face itself; a face only reordered
  // lists itself alone.
  KvArray<KvMdFace*> pieces;
};

class KvMdSplitMultifacesInfo {
 public:
  virtual KvMdBody* body() const = 0;
  // Shares the records with the caller.
  virtual KvArray<KvMdSplitMultifacesRecord> splitFaces() const = 0;

 protected:
  ~KvMdSplitMultifacesInfo() = default;
};

class KvMdSplitMultifacesInfoImpl : public KvMdSplitMultifacesInfo {
 public:
  // One record per entry of the map, in its entry order; each value is a KvArray<KvMdFace*> of
  // the entry's pieces, copied. KvError eDeletedEntry when the map holds removed entries: its
  // entry list no longer matches what was recorded in it.
  KvMdSplitMultifacesInfoImpl(KvMdBody* body, const KvMdPtrHashMap& pieces);
  virtual ~KvMdSplitMultifacesInfoImpl();

  KvMdBody* body() const override { return body_; }
  KvArray<KvMdSplitMultifacesRecord> splitFaces() const override { return records_; }

 private:
  KvMdBody* body_;
  KvArray<KvMdSplitMultifacesRecord> records_;
};

#endif  // KV_MD_SPLIT_MULTIFACES_INFO_H
