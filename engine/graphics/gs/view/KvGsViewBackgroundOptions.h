// What a view tells its backgrounds about how it draws; a view that does not answer draws them.
#ifndef KV_GS_VIEW_BACKGROUND_OPTIONS_H
#define KV_GS_VIEW_BACKGROUND_OPTIONS_H

class KvGiVisualStyle;

class KvGsViewBackgroundOptions {
 public:
  virtual ~KvGsViewBackgroundOptions() = default;
  virtual bool hiddenLineOption() const = 0;
  virtual bool wireframeOption() const = 0;
  // Fills the style and answers true when the view has one.
  virtual bool viewportVisualStyle(KvGiVisualStyle& style) const = 0;
};

#endif  // KV_GS_VIEW_BACKGROUND_OPTIONS_H
