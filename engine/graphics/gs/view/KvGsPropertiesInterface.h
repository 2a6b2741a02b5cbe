// What a view and its vectorizer call on the properties the view keeps of its viewport. The
// properties themselves live above the graphics system's views; they answer this interface, so
// that a view made here can keep them and hand them their update and display.
#ifndef KV_GS_PROPERTIES_INTERFACE_H
#define KV_GS_PROPERTIES_INTERFACE_H

#include <cstdint>

class KvGiDrawable;
class KvGsBaseVectorizer;
class KvGsPropertiesDirectRenderOutput;
class KvGsView;

class KvGsPropertiesInterface {
 public:
  // Brings the properties up to date with the drawable for the kinds in flags (bit 0x01 the
  // viewport, 0x02 background, 0x04 visual style, 0x08 render environment, 0x10 render
  // settings).
  virtual void update(KvGiDrawable* drawable, KvGsView* view, uint32_t flags) = 0;
  // Applies the kinds in flags while the vectorizer draws its view; output is where the
  // properties may draw in device coordinates, or null.
  virtual void display(KvGsBaseVectorizer* vectorizer, KvGsPropertiesDirectRenderOutput* output,
                       uint32_t flags) = 0;

 protected:
  ~KvGsPropertiesInterface() = default;
};

#endif  // KV_GS_PROPERTIES_INTERFACE_H
