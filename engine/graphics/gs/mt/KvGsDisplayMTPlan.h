// The display of a vectorizing device's views on pool threads: which views may be displayed at
// the same time (views that do not overlap on the screen), in which order, and the procedure a
// pool thread runs to display one of them. Without a pool, or when the plan declines, every view
// is displayed on the calling thread in device order.
#ifndef KV_GS_DISPLAY_MTPLAN_H
#define KV_GS_DISPLAY_MTPLAN_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "KvGsInterfaces.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxObject.h"

class KvGsBaseModel;
class KvGsBaseVectorizeDevice;
class KvGsViewImpl;

// Lives on the stack of the device update. The device and the pool must outlive the plan.
class DisplayMTPlan {
 public:
  // A null pool: the plan always declines.
  DisplayMTPlan(KvGsBaseVectorizeDevice* device, KvRxThreadPoolService* pool);
  virtual ~DisplayMTPlan() = default;
  DisplayMTPlan(const DisplayMTPlan&) = delete;
  DisplayMTPlan& operator=(const DisplayMTPlan&) = delete;

  // The display result flags of a view: both set when the drawing context reported an abort
  // at the end of the view's display.
  static constexpr uint32_t kAbortSeenFirst = 0x2;
  static constexpr uint32_t kAbortSeenSecond = 0x1;
  // Two screen rectangles overlap when their common part is wider and higher than this.
  static constexpr int32_t kOverlapSlack = 2;

  // The views to display, in display order.
  std::vector<KvGsViewImpl*> views;
  uint32_t threads = 0;
  KvGsBaseVectorizeDevice* device;
  // Sizes of the runs of views displayed together, in order; a run of one view is displayed
  // on the calling thread.
  std::vector<uint32_t> groups;
  // The distinct models the views draw; filled by the first display procedure.
  std::vector<KvGsBaseModel*> models;

  // The device's views that are not up to date, visible and on the output rectangle go to
  // views; the others only have their display result flags refreshed.
  void collectViews();
  // False: display one by one. True: threads and groups are set.
  bool prepare();
  // Collects, prepares and displays; always true.
  bool run();
  // Marks the overlapping pairs of count views from first: marks[i * count + j] for i < j.
  // Answers whether any pair overlaps.
  bool overlapMatrix(size_t first, size_t count, std::vector<uint8_t>& marks) const;
  void groupByOverlap();
  // The device's display of one view: with draw the view is drawn; in both cases its display
  // result flags are taken from the drawing context's abort query.
  void displayView(KvGsViewImpl* view, bool draw);
  // Displays count views from start on the calling thread, stopping at an abort.
  void displayRange(size_t start, size_t count);
  // Displays count views from start at the same time on pool threads, and returns when all
  // are displayed. What a display throws on a pool thread is thrown here, after the wait.
  void displayGroupMT(size_t start, size_t count);

  // What the device keeps of the display: the threads of the last prepared display, whether a
  // group is being displayed on pool threads, the display result flags of a view (0 for a view
  // never displayed).
  uint32_t displayThreads() const { return displayThreads_; }
  bool displayingInThreads() const { return displayingInThreads_.load(); }
  uint32_t displayFlags(const KvGsViewImpl* view) const;

  // The view's screen rectangle clipped to the device's output rectangle and to the bounds of
  // its clip outline, with minimum below maximum; an empty rectangle has no width or height.
  KvGsDCRect clippedScreenRect(const KvGsViewImpl* view) const;

 protected:
  // The view drawing itself through what the device gives it to draw with; called at the same
  // time from several pool threads for different views.
  virtual void drawView(KvGsViewImpl* view) = 0;
  // The threads a regeneration of the view may use: what the view allows (1 in the vectorizing
  // views).
  virtual uint32_t regenThreadLimit(const KvGsViewImpl* view) const;
  // Whether the view asks for the overlap grouping of the display.
  virtual bool groupsByOverlap(const KvGsViewImpl* view) const;

 private:
  bool aborted() const;
  void cutIntoGroups(size_t count);

  KvRxThreadPoolService* pool_;
  uint32_t displayThreads_ = 0;
  std::atomic<bool> displayingInThreads_{false};
  mutable std::mutex flagsLock_;
  std::map<const KvGsViewImpl*, uint32_t> displayFlags_;
};

// The procedure each pool thread runs: it displays the view at the position it is given.
// While it lives, every model the views draw is in its multithreaded display.
// Made on the calling thread for one group: the models of the plan's views display for several
// threads, and so does the database their drawables are stored in, until the procedure is
// destroyed (the database first, then the models).
class DisplayMTProc : public KvStaticRxObject<KvApcAtom> {
 public:
  DisplayMTProc(DisplayMTPlan& plan, uint32_t count);
  ~DisplayMTProc() override;
  DisplayMTProc(const DisplayMTProc&) = delete;
  DisplayMTProc& operator=(const DisplayMTProc&) = delete;

  // The threads the procedure was made for.
  uint32_t threadCount() const { return count_; }
  // A position outside the plan's views is passed over.
  void run(intptr_t position) override;
  // The first failure of a display, kept for the calling thread.
  std::exception_ptr failure() const;

 private:
  DisplayMTPlan& plan_;
  uint32_t count_;
  mutable std::mutex failureLock_;
  std::exception_ptr failure_;
  // Puts the database of the first view drawable that is stored into drawing for several
  // threads through the installed switcher.
  void switchDatabase();
  // The database the views draw from, while it draws for several threads at once.
  KvRxObject* switchedDatabase_ = nullptr;
};

// The display step of a device update handed to a plan over the device's own display of a view
// and the pool of its multithreading services.
void kvgsDisplayViewsMT(KvGsBaseVectorizeDevice& device);

#endif  // KV_GS_DISPLAY_MTPLAN_H
