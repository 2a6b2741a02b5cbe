// The object streams of the recovering loaders: the split streams of the record layouts whose
// handles turn into ids with the recovery's rules for handles that no record holds.
#ifndef KV_DWG_RECOVER_STREAM_H
#define KV_DWG_RECOVER_STREAM_H

#include <cstdint>
#include <type_traits>

#include "KvDwgFileSplitStream.h"
#include "KvDwgR21FileSplitStream.h"

class KvDbFilerController;

// The id of a handle read by a recovering loader's stream; handled is false when the controller
// is no recovering loader and the stream's own rule applies.
KvDbObjectId kvdbRecoverHandleToId(KvDbFilerController* controller, KvDbDatabase* database,
                                   KvDbHandle handle, bool& handled);

// Opened on one record's bytes, with the recovering loader as controller. With any other
// controller it reads like the split stream it derives from.
template <class Base>
class KvDwgRecoverStreamOf : public Base {
 public:
  KvDbObjectId handleToId(KvDbHandle handle) const override {
    bool handled = false;
    const KvDbObjectId id =
        kvdbRecoverHandleToId(this->controller(), this->database(), handle, handled);
    return handled ? id : Base::handleToId(handle);
  }
  // A stored end of data beyond the record is not trusted: the data then runs to the record's
  // end, so that the object keeps what its data holds up to the damage.
  void seekHandleStream() override {
    if constexpr (std::is_same_v<Base, KvDwgFileSplitStream>) {
      const uint64_t end = this->readRL();
      const uint64_t at = end > this->endOfData() ? this->endOfData() : end;
      this->splitAt(at, at);
    } else {
      Base::seekHandleStream();
    }
  }
};

// Records of Releases 13 to 2004, of 2007, and of 2010 and later.
using KvObjectDwgRecoverStream = KvDwgRecoverStreamOf<KvDwgFileSplitStream>;
using KvObjectDwgR21RecoverStream = KvDwgRecoverStreamOf<KvDwgR21FileSplitStream>;
using KvObjectDwgR24RecoverStream = KvDwgRecoverStreamOf<KvDwgR24FileSplitStream>;

#endif  // KV_DWG_RECOVER_STREAM_H
