// The B-rep handle over a whole body: the access object that a modeller points at its data
// (KvModelerGeometry::attachBrep). The view behind it belongs to the modeller that gave it and
// lives as long as that modeller's data stay unchanged; an empty handle has no view.
#ifndef KV_BR_BREP_H
#define KV_BR_BREP_H

#include "KvGeMatrix3d.h"

class KvIBrBrep;

// What a modeller offers of its data through a handle.
class KvBrBrepView {
 public:
  virtual ~KvBrBrepView() = default;
  // The body's placement; false (matrix the identity) when it has none.
  virtual bool transformation(KvGeMatrix3d& matrix) const = 0;
  // The body's access view, from which its file and topology are walked; null for none.
  virtual KvIBrBrep* brep() const { return nullptr; }
};

class KvBrBrep {
 public:
  const KvBrBrepView* implementation() const { return view_; }
  void setImplementation(const KvBrBrepView* view) { view_ = view; }
  bool isNull() const { return view_ == nullptr; }
  // The body's placement (identity when none): whether it has one. A handle without a view
  // raises eNotInitializedYet, the B-rep layer's status for a handle attached to nothing.
  bool getTransformation(KvGeMatrix3d& matrix) const;

 private:
  const KvBrBrepView* view_ = nullptr;
};

#endif  // KV_BR_BREP_H
