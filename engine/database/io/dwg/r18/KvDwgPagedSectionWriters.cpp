// The named sections of the paged formats (2004 and later) as KvDwgFileWriter fills them; the
// container writers (KvDwgR18FileWriter, KvDwgR21FileWriter) supply the sections.
#include <algorithm>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDwgFileWriter.h"
#include "KvDwgR18Bytes.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgCrc.h"
#include "KvError.h"
#include "KvFileDependencyManager.h"

KvStreamBuf* KvDwgFileWriter::findNamedSection(const char*) { return nullptr; }

void KvDwgFileWriter::resizeNamedSectionPages(const char*, uint32_t) {
  kvThrowError(eNotApplicable);
}

uint32_t KvDwgFileWriter::namedSectionAddress() const { return 0; }

bool KvDwgFileWriter::beginNamedSection(const char* name, bool withCrc) {
  namedSection_ = findNamedSection(name);
  if (!namedSection_) return false;
  outsideNamedSection_ = stream_;
  if (withCrc)
    stream_ = KvStreamWithCrc16::createInstance(namedSection_);
  else
    stream_ = namedSection_;
  return true;
}

void KvDwgFileWriter::endNamedSection() {
  // The paged sections store their last, partly filled page so.
  namedSection_->truncateHere();
  namedSection_ = nullptr;
  stream_ = outsideNamedSection_;
  outsideNamedSection_ = nullptr;
}

void KvDwgFileWriter::writeLeadingSections() {
  writeSummaryInfoSection();
  writePreviewSection();
  writeVbaProjectSection();
  writeAppInfo();
  writeFileDepListSection();
}

void KvDwgFileWriter::writeDrawingSections() {
  writeObjectsSection();
  writeObjFreeSpaceSection();
  writeTemplateSection();
  writeHandlesSection();
  writeClassesNamedSection();
  writeAuxHeaderSection();
  writeHeaderNamedSection();
}

void KvDwgFileWriter::writeSummaryInfoSection() {
  if (!beginNamedSection(KvDwgR18::kSummaryInfoSection, false)) return;
  const std::vector<uint8_t> content = summaryInfoContent();
  // One page holds the whole record, so its address is the record's.
  resizeNamedSectionPages(KvDwgR18::kSummaryInfoSection, kvdbSummaryInfoPageSize(content.size()));
  plain_.summaryInfoAddress = namedSectionAddress();
  if (!content.empty()) stream_->writeBytes(content.data(), uint32_t(content.size()));
  endNamedSection();
}

void KvDwgFileWriter::writePreviewSection() {
  if (!beginNamedSection(KvDwgR18::kPreviewSection, true)) return;
  const uint32_t base = namedSectionAddress();
  previewRecord().write(*stream_, base);
  plain_.previewAddress = base;
  endNamedSection();
}

void KvDwgFileWriter::writeVbaProjectSection() {
  if (!beginNamedSection(KvDwgR18::kVbaProjectSection, false)) return;
  plain_.vbaProjectAddress = namedSectionAddress();
  kvdbWriteVbaProjectSection(*stream_,
                             std::vector<uint8_t>(vbaProjectData_.begin(), vbaProjectData_.end()));
  endNamedSection();
}

void KvDwgFileWriter::writeAppInfo() {
  if (!beginNamedSection(KvDwgR18::kAppInfoSection, false)) return;
  // 2007 files leave the address 0.
  if (version_ != KvDb::kDwgAC1021) plain_.appInfoAddress = namedSectionAddress();
  appInfoRecord().write(*stream_, sectionTexts());
  endNamedSection();
}

namespace {

// The drawing's list as the section keeps it: the features in sorted order, then every entry,
// found on this machine or not, in the order of its key, each with the index of its feature.
KvDwgFileDepListRecord fileDepListOf(KvFileDependencyManager& dependencies) {
  KvDwgFileDepListRecord record;
  dependencies.dropWalkedDependencies();
  record.features = dependencies.featureNames();
  dependencies.beginWalk(KvString(), false, false, false);
  record.entries.reserve(size_t(dependencies.dependencyCount()));
  for (int32_t index = dependencies.nextInWalk(); index != 0; index = dependencies.nextInWalk()) {
    KvFileDependencyInfo listed;
    if (dependencies.dependencyAt(index, listed, true) != eOk) continue;
    const auto feature = std::find(record.features.begin(), record.features.end(), listed.feature);
    KvDwgFileDependency entry;
    entry.featureIndex = int32_t(feature - record.features.begin());
    entry.fullFileName = listed.fullFileName;
    entry.foundPath = listed.foundPath();
    entry.fingerprintGuid = listed.fingerprintGuid;
    entry.versionGuid = listed.versionGuid;
    entry.timeStamp = listed.timeStamp;
    entry.fileSize = listed.fileSize;
    entry.affectsGraphics = listed.affectsGraphics;
    entry.referenceCount = listed.referenceCount;
    record.entries.push_back(std::move(entry));
  }
  return record;
}

}  // namespace

void KvDwgFileWriter::writeFileDepListSection() {
  if (!beginNamedSection(KvDwgR18::kFileDepListSection, false)) return;
  fileDepListOf(kvdbFileDependencies(database_)).write(*stream_, sectionTexts());
  endNamedSection();
}

void KvDwgFileWriter::writeRevHistory() {
  if (!beginNamedSection(KvDwgR18::kRevHistorySection, false)) return;
  kvdbWriteRevHistorySection(*stream_, int32_t(version_));
  endNamedSection();
}

void KvDwgFileWriter::writeObjectsSection() {
  if (!beginNamedSection(KvDwgR18::kObjectsSection, true)) return;
  KvDwgR18Bytes::write32(*stream_, KvDwgR18::kObjectsSectionStart);
  // The header section comes last in the file, but its references start the objects.
  queueHeaderReferences();
  writeObjects();
  endNamedSection();
}

void KvDwgFileWriter::writeObjFreeSpaceSection() {
  if (!beginNamedSection(KvDwgR18::kObjFreeSpaceSection, false)) return;
  objFreeSpaceRecord().write(*stream_, int32_t(version_));
  endNamedSection();
}

void KvDwgFileWriter::writeTemplateSection() {
  if (!beginNamedSection(KvDwgR18::kTemplateSection, false)) return;
  kvdbWriteTemplateSection(*stream_, int16_t(database_->fetchMEASUREMENT()));
  endNamedSection();
}

void KvDwgFileWriter::writeHandlesSection() {
  if (!beginNamedSection(KvDwgR18::kHandlesSection, true)) return;
  writeObjectMap();
  endNamedSection();
}

void KvDwgFileWriter::writeClassesNamedSection() {
  if (!beginNamedSection(KvDwgR18::kClassesSection, true)) return;
  writeClassesSection();
  endNamedSection();
}

void KvDwgFileWriter::writeAuxHeaderSection() {
  if (!beginNamedSection(KvDwgR18::kAuxHeaderSection, false)) return;
  auxHeaderRecord().write(*stream_);
  endNamedSection();
}

void KvDwgFileWriter::writeHeaderNamedSection() {
  if (!beginNamedSection(KvDwgR18::kHeaderSection, true)) return;
  writeHeaderSection();
  endNamedSection();
}
