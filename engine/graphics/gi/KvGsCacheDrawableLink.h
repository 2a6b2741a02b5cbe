// Implemented beside KvGsCache by graphics-cache nodes that keep a pointer to the drawable they
// stand for: a drawable that lives outside any database, and so outside the model's change
// notifications, tells its node when it goes away, and the node must not reach it afterwards.
#ifndef KV_GS_CACHE_DRAWABLE_LINK_H
#define KV_GS_CACHE_DRAWABLE_LINK_H

class KvGsCacheDrawableLink {
 public:
  virtual void drawableGone() = 0;

 protected:
  ~KvGsCacheDrawableLink() = default;
};

#endif  // KV_GS_CACHE_DRAWABLE_LINK_H
