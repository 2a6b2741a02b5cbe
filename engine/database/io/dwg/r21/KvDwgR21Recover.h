// The loader of damaged DWG files of the 2007 format ("AC1021", and its pre-release form
// "AC701a"). The 2007 container is read in recovery mode: a header block that fails its checks
// gives way to the copy that closes the file, each map is taken from the first of its copies
// that passes its checks (those its page repeats, then its second page), a data page that fails
// its checks is taken when it decompresses and one that cannot be read reads as zeros. The
// sections are then recovered as those of the 2004 container, by the steps they share.
#ifndef KV_DWG_R21_RECOVER_H
#define KV_DWG_R21_RECOVER_H

#include <cstdint>
#include <string>

#include "KvDwgR18Recover.h"
#include "KvDwgR21FileController.h"

// Created by class ("KvDwgR21Recover") for recovering reads of file versions 26 and 27. Fatal
// errors are KvErrors naming the file: eRecoveryFailed for a file whose plain header or both
// header blocks cannot be read, whose page map or section map has no copy that passes its
// checks, without "AcDb:AcDbObjects" or without "AcDb:Header"; eDwgFileIsEncrypted for a
// password-protected drawing; those of KvDwgRecover otherwise.
class KvDwgR21Recover : public KvDwgR18Recover {
  KV_RX_DECLARE_MEMBERS(KvDwgR21Recover)

 public:
  static KvSmartPtr<KvDwgR21Recover> createInstance();
  KvDwgR21Recover();
  ~KvDwgR21Recover() override;

 protected:
  void recoverContainer() override;
  KvStreamBuf* sectionStream(const char* name) override;

 private:
  // The container, telling the loader of the pages and maps it could not trust.
  class Container : public KvDwgR21FileController {
   public:
    explicit Container(KvDwgR21Recover& owner) : owner_(owner) {}
    void pageDamaged(const std::string& section, uint64_t pageId, bool dataKept) override;
    void systemPageDamaged(const char* what) override;

   private:
    KvDwgR21Recover& owner_;
  };

  Container container_;
};

#endif  // KV_DWG_R21_RECOVER_H
