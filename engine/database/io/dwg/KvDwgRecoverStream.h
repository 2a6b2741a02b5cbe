// The object stream of the recovering loader: the split stream of Releases 13 to 2004 whose
// handles turn into ids with the recovery's rules for handles that no record holds.
#pragma once

#include "KvDwgFileSplitStream.h"

// Opened on one record's bytes, on the stack, with the recovering loader as controller. With any
// other controller it reads like the split stream.
class KvObjectDwgRecoverStream : public KvDwgFileSplitStream {
 public:
  KvDbObjectId handleToId(KvDbHandle handle) const override;
};
