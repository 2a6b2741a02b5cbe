// The selector: the node at the end of a selection conveyor that turns whatever reaches it into
// the selection of the drawable being drawn. It reports the drawable to its reactor once and
// marks it decided, so the vectorizer draws nothing more of it; it passes nothing on. A node in
// front of it that tests geometry (the rectangle-intersection detector) signals a hit by sending
// it anything at all, an empty polyline as well.
#ifndef KV_GI_SELECTOR_IMPL_H
#define KV_GI_SELECTOR_IMPL_H

#include "KvGiConveyorPrimitives.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"

class KvGiSelectionReactor;

class KvGiSelectorImpl : public KvGiConveyorNodeImpl<KvGiSelector>, public KvGiGeometrySimplifier {
 public:
  void setDrawContext(KvGiConveyorContext* context) override;
  // Not owned; null ignores what arrives.
  void setSelectionReactor(KvGiSelectionReactor* reactor) { reactor_ = reactor; }
  KvGiSelectionReactor* selectionReactor() const { return reactor_; }
  void storeDestination(KvGiConveyorGeometry& destination) { destination_ = &destination; }

  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES

 protected:
  // Sources always feed the selector itself: its destination never receives anything.
  KvGiConveyorGeometry& target() override { return *this; }

 private:
  void select();

  KvGiSelectionReactor* reactor_ = nullptr;
};

// Installs the pseudo-constructors of KvGiSelector, KvGiRectIntersDetector and KvGiSelectProc on
// their class objects (registered by the graphics interface module).
void kvgiInstallSelectionNodes();

#endif  // KV_GI_SELECTOR_IMPL_H
