// What the core asks of a visual style, whose class lives above the core: its style type. The
// visual-style class implements it; the core recognises a visual style by this interface.
#ifndef KV_DB_VISUAL_STYLE_KIND_H
#define KV_DB_VISUAL_STYLE_KIND_H

#include <cstdint>

// The type of the standard "2dWireframe" style.
inline constexpr int32_t kvdbVisualStyle2dWireframe = 4;

class KvDbVisualStyleKind {
 public:
  // The standard type the style was configured for (0 to 31), or the type a file gave it.
  virtual int32_t type() const = 0;

 protected:
  ~KvDbVisualStyleKind() = default;
};

#endif  // KV_DB_VISUAL_STYLE_KIND_H
