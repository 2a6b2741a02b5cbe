// What a paper-space viewport asks of the graphics-system view that shows it: the views of a
// graphics system implement it beside their runtime class (KvGsView).
#ifndef KV_GS_VIEW_VISIBILITY_H
#define KV_GS_VIEW_VISIBILITY_H

class KvGsViewVisibility {
 public:
  virtual ~KvGsViewVisibility();
  virtual bool isViewVisible() const = 0;
  virtual void showView() = 0;
  virtual void hideView() = 0;
};

#endif  // KV_GS_VIEW_VISIBILITY_H
