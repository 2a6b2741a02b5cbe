// A solid-model body offered to a drawing device that can take B-reps directly, in place of the
// primitives the body's owner would otherwise emit for it.
#ifndef KV_GI_BREP_H
#define KV_GI_BREP_H

#include "KvRxClass.h"
#include "KvRxObject.h"

class KvBrBrep;
class KvDbDatabase;
class KvGiWorldDraw;

class KvGiBrep : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiBrep)
 public:
  // Points the handle at the body; false when no body can be given.
  virtual bool attachBrep(KvBrBrep& brep) const = 0;
  // Draws the body through the world drawing as its owner would; true when nothing more is to
  // be drawn for it.
  virtual bool draw(KvGiWorldDraw* worldDraw) const = 0;
  // The drawing the body belongs to; null when none.
  virtual KvDbDatabase* database() const = 0;
};

#endif  // KV_GI_BREP_H
