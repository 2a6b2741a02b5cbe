#include "KvDwgR21Recover.h"

#include "KvDwgR18Format.h"
#include "KvDwgR21Format.h"
#include "KvDwgR21PagedStream.h"
#include "KvError.h"

namespace {

KvRxObjectPtr newR21Recover() { return KvDwgR21Recover::createInstance(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDwgR21Recover, KvDwgR18Recover, newR21Recover)

KvSmartPtr<KvDwgR21Recover> KvDwgR21Recover::createInstance() {
  return KvSmartPtr<KvDwgR21Recover>(new KvRxObjectImpl<KvDwgR21Recover>(), kvAdopt);
}

KvDwgR21Recover::KvDwgR21Recover() : container_(*this) {}

// The streams over sections read through the container: they go first.
KvDwgR21Recover::~KvDwgR21Recover() { stream_ = nullptr; }

void KvDwgR21Recover::Container::pageDamaged(const std::string& section, uint64_t pageId,
                                            bool dataKept) {
  owner_.reportDamagedPage(section, int64_t(pageId), dataKept);
}

void KvDwgR21Recover::Container::systemPageDamaged(const char* what) {
  owner_.reportDamagedMap(what);
}

KvStreamBuf* KvDwgR21Recover::sectionStream(const char* name) {
  return container_.findSection(name);
}

void KvDwgR21Recover::recoverContainer() {
  if (fileSize_ < KvDwgR21::kFirstPageOffset) {
    reportError(KvString(u"File too short"), KvString(u"Failed"));
    kvThrowError(eRecoveryFailed);
  }
  container_.setRecoveryMode(true);
  KvDwgR18PlainHeader plain;
  try {
    plain = container_.openHeaders(plainStream_.get());
  } catch (const KvError&) {
    // Without the header record nothing locates the maps.
    reportError(KvString(u"File header has errors"), KvString(u"Failed"));
    kvThrowError(eRecoveryFailed);
  }
  // The pages of 2007 files carry no header of their own: without a map nothing tells which
  // section a page belongs to, nor where the pages lie.
  const char* map = "Page map";
  try {
    container_.readPageMap();
    map = "Section map";
    container_.readSectionMap();
  } catch (const KvError&) {
    reportSection(map, u"Failed");
    kvThrowError(eRecoveryFailed);
  }
  setVersion(KvDb::DwgVersion(plain.versionNumber), plain.maintenanceRelease);
  plain.giveTo(database_);
  // Sections of a protected drawing are encrypted with the password's key; recovery asks for
  // no password, and pages it cannot decrypt would only be reported damaged one by one.
  if (plain.securityFlags != 0) {
    reportSection(KvDwgR18::kSecuritySection, u"Failed");
    kvThrowError(eDwgFileIsEncrypted);
  }
}
