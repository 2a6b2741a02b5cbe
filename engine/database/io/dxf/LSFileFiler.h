// One object that is at once the ASCII DXF filer and the controller (loader or writer) of one
// DXF run, for callers that want to hold a single object for both.
#ifndef LSFILE_FILER_H
#define LSFILE_FILER_H

#include <cstdint>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvInterlockedCounter.h"
#include "KvRuntimeHeap.h"
#include "KvStreamBuf.h"

// Controller is KvDbDxfLoader or KvDbDxfWriter. Both faces share one reference count. The
// controller face holds the filer face as its filer, which is a reference the object holds on
// itself: when every other reference is gone the object lets go of that one and is destroyed,
// once. The runtime class is the controller's; asking for a filer class gives the filer face.
template <class Controller>
class LSFileFiler final : public KvDbAsciiDxfFilerImpl, public Controller {
 public:
  // A new object for a run over the stream into or out of the database, handed over as its
  // controller face: version 25, maintenance release 0 until the file or the caller says
  // otherwise; the filer face takes the stream, version and code page from the controller.
  static KvSmartPtr<KvDbFilerController> create(KvDbDatabase* database, KvStreamBuf* stream) {
    auto* combined = new LSFileFiler();
    KvSmartPtr<KvDbFilerController> controller(static_cast<Controller*>(combined), kvAdopt);
    combined->setVersion(KvDb::DwgVersion(25), 0);
    combined->Controller::setStream(stream);
    combined->database_ = database;
    combined->Controller::setFiler(static_cast<KvDbAsciiDxfFilerImpl*>(combined));
    return controller;
  }

  // The filer face follows a stream given later.
  void setStream(KvStreamBuf* stream) override {
    Controller::setStream(stream);
    if (Controller::filer()) KvDbAsciiDxfFilerImpl::setController(this);
  }

  // A caller reading one object's data from a stream that holds nothing more meets the end of
  // the stream as the end of the data, not as a missing group code line.
  bool atSubclassDataEnd() override {
    return KvDbAsciiDxfFilerImpl::noItemLeft() || KvDbAsciiDxfFilerImpl::atSubclassDataEnd();
  }

  void addReference() const override { refs_.increment(); }
  void release() const override {
    const int32_t left = refs_.decrement();
    if (releasingSelf_) return;  // the self-reference, dropped below
    if (left == 1 && Controller::filer()) {
      releasingSelf_ = true;
      const_cast<LSFileFiler*>(this)->Controller::setFiler(nullptr);
      delete this;
    } else if (left == 0) {
      delete this;
    }
  }
  int32_t referenceCount() const override { return refs_.read(); }

  KvRxClass* dynamicClass() const override { return Controller::dynamicClass(); }
  KvRxObject* extensionFor(const KvRxClass* requested) const override {
    if (requested && KvDbAsciiDxfFilerImpl::staticClass() &&
        KvDbAsciiDxfFilerImpl::staticClass()->derivesFrom(requested)) {
      addReference();
      return const_cast<KvDbAsciiDxfFilerImpl*>(static_cast<const KvDbAsciiDxfFilerImpl*>(this));
    }
    return Controller::extensionFor(requested);
  }

  KV_HEAP_OPERATORS()

 private:
  LSFileFiler() = default;
  ~LSFileFiler() override = default;

  mutable KvInterlockedCounter refs_{1};
  mutable bool releasingSelf_ = false;
};

#endif  // LSFILE_FILER_H
