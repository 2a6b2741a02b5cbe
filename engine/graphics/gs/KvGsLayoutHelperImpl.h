#pragma once

// The devices that show one layout of a drawing: the model-space helper, whose views show the
// model-space viewports and one of which is active, and the paper-layout helper, whose overall
// view shows the sheet. Both keep their views as any device does; what they add is which view
// their kind works through, so that plot and zoom set-up can reach it.

#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvGsViewportDisplayLimits.h"
#include "KvRuntimeInterfaces.h"

class KvGsLayoutHelperImpl : public KvGsDeviceWrapperMinimalImpl {
 protected:
  explicit KvGsLayoutHelperImpl(KvGsDevice* wrapped) : KvGsDeviceWrapperMinimalImpl(wrapped) {}
  // The view while it is still one of this device's views: a view dropped from the device is
  // no longer the one its kind works through.
  KvGsView* shownView(const KvSmartPtr<KvGsView>& view) const;
};

class KvGsModelLayoutHelperImpl : public KvGsLayoutHelperImpl {
 public:
  // The wrapped device is not referenced: it must outlive the helper.
  static KvSmartPtr<KvGsModelLayoutHelperImpl> createNew(KvGsDevice* wrapped = nullptr);
  // The view of the active model-space viewport; null when none is set or it was dropped.
  KvGsView* activeView() const { return shownView(activeView_); }
  void assignActiveView(KvGsView* view) { activeView_ = KvSmartPtr<KvGsView>(view); }

 protected:
  explicit KvGsModelLayoutHelperImpl(KvGsDevice* wrapped) : KvGsLayoutHelperImpl(wrapped) {}

 private:
  template <class T>
  friend class KvRxObjectImpl;

  KvSmartPtr<KvGsView> activeView_;
};

class KvGsPaperLayoutHelperImpl : public KvGsLayoutHelperImpl {
 public:
  // The wrapped device is not referenced: it must outlive the helper.
  static KvSmartPtr<KvGsPaperLayoutHelperImpl> createNew(KvGsDevice* wrapped = nullptr);
  // The view of the whole sheet; null when none is set or it was dropped.
  KvGsView* overallView() const { return shownView(overallView_); }
  void assignOverallView(KvGsView* view) { overallView_ = KvSmartPtr<KvGsView>(view); }

  using ViewportDisplayLimits = KvGsViewportDisplayLimits;
  // The rules of which viewport views are shown (KvGsViewportDisplayLimits).
  void setViewportDisplayLimit(int32_t kind, uint32_t targets, int32_t state, int32_t value) {
    displayLimits_.setViewportDisplayLimit(kind, targets, state, value);
  }
  ViewportDisplayLimits& displayLimits() { return displayLimits_; }

 protected:
  explicit KvGsPaperLayoutHelperImpl(KvGsDevice* wrapped) : KvGsLayoutHelperImpl(wrapped) {}

 private:
  template <class T>
  friend class KvRxObjectImpl;

  KvSmartPtr<KvGsView> overallView_;
  ViewportDisplayLimits displayLimits_;
};
