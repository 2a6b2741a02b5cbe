// The linetype redirector: holds the standard linetyper and, once a linetype has asked for it,
// the symbol linetyper, and points its sources at the active one's processing geometry (or
// straight at its destination while that linetyper applies nothing).
#ifndef KV_GI_LINETYPE_REDIR_IMPL_H
#define KV_GI_LINETYPE_REDIR_IMPL_H

#include "KvArray.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiLinetyper.h"

class KvGiLinetypeRedirImpl : public KvGiConveyorNodeImpl<KvGiLinetypeRedir> {
 public:
  // Makes the standard linetyper through its class object: KvError eNotInitializedYet when the
  // class is not registered, the not-that-kind-of-class error when it makes something else.
  KvGiLinetypeRedirImpl();
  ~KvGiLinetypeRedirImpl() override;

  void attachSource(KvGiConveyorOutput& source) override;
  void detachSource(KvGiConveyorOutput& source) override;
  void attachDestination(KvGiConveyorGeometry& destination) override;

  void setDrawContext(KvGiConveyorContext* context) override;
  void setDeviation(const KvGiDeviation* deviation) override;
  void setDeviationValues(const KvArray<double>& values) override;
  uint32_t setLinetype(KvGiObjectId linetype, double scale, double second,
                       double third) override;
  const KvGiLinetype* linetypeData() const override { return active_->linetypeData(); }
  void enable() override;
  bool isEnabled() const override { return active_->isEnabled(); }
  void disable() override;
  void assignFirstOption(uint8_t option) override;
  uint8_t firstOption() const override { return active_->firstOption(); }
  void assignSecondOption(uint8_t option) override;
  uint8_t secondOption() const override { return active_->secondOption(); }
  KvGiConveyorGeometry* activeGeometry() override { return active_->activeGeometry(); }
  void enableCache() override;
  void disableCache() override;
  bool isCacheEnabled() const override { return active_->isCacheEnabled(); }
  void clearCache() override;
  // KvError eNullObjectPointer while no symbol linetype has been met.
  void setLinetypeModifiers(const KvGiDgLinetypeModifiers& modifiers) override;
  // The symbol linetyper's face; null while no symbol linetype has been met.
  KvGiDgLinetypeTraits* dgLinetypeTraits() override {
    return symbol_ ? symbol_->dgLinetypeTraits() : nullptr;
  }

  void switchMode(int32_t mode) override;
  int32_t mode() const override { return mode_; }
  KvGiLinetyper& activeLinetyper() override { return *active_; }
  const KvGiLinetyper& activeLinetyper() const override { return *active_; }
  KvGiLinetyper& standardLinetyper() const { return *standard_; }
  // Null until a symbol linetype was met.
  KvGiDgLinetyper* symbolLinetyper() const { return symbol_.get(); }

 protected:
  KvGiConveyorGeometry& target() override;

 private:
  // Calls the operation on the standard linetyper, then on the symbol linetyper when it
  // exists, then re-points the sources: either may have changed its processing geometry.
  template <class F>
  void toBoth(F&& call) {
    call(*standard_);
    if (symbol_) call(*symbol_);
    updateSources();
  }
  KvSmartPtr<KvGiDgLinetyper> makeSymbolLinetyper() const;

  KvSmartPtr<KvGiLinetyper> standard_;
  KvSmartPtr<KvGiDgLinetyper> symbol_;
  KvGiLinetyper* active_ = nullptr;
  int32_t mode_ = kStandard;
  // The last settings given, for a symbol linetyper made later.
  const KvGiDeviation* deviation_ = nullptr;
  KvArray<double> deviationValues_;
};

#endif  // KV_GI_LINETYPE_REDIR_IMPL_H
