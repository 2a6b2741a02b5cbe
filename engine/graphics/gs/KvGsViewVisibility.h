// What a paper-space viewport asks of the graphics-system view that shows it: the views of a
// graphics system implement it beside their runtime class (KvGsView).
#pragma once

class KvGsViewVisibility {
 public:
  virtual ~KvGsViewVisibility();
  virtual bool isViewVisible() const = 0;
  virtual void showView() = 0;
  virtual void hideView() = 0;
};
