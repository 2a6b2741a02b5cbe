#include "KvFileDependencyManager.h"

#include <algorithm>
#include <cstring>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgVersion.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"

namespace {

const KvChar kXRefFeature[] = u"Acad:XRef";
const KvChar kTextFeature[] = u"Acad:Text";
const KvChar kImageFeature[] = u"Acad:Image";

// Opening a referenced drawing for a walk: read access, others may read and write, the file must
// exist.
constexpr uint32_t kReadAccess = 0x80000000u;
constexpr uint32_t kShareDenyNone = 0x40;
constexpr uint32_t kOpenExisting = 3;

// What the host's file search is told it looks for.
int32_t hintFor(const KvString& feature) {
  if (feature == KvString(kXRefFeature)) return kvFindXRefDrawing;
  if (feature == KvString(kTextFeature)) return kvFindFontFile;
  if (feature == KvString(kImageFeature)) return kvFindEmbeddedImageFile;
  return kvFindAnyFile;
}

// Drawings name their files with either separator, whatever the machine they come from.
int32_t lastSeparator(const KvString& path) {
  return std::max(path.findLast(u'\\'), path.findLast(u'/'));
}

// Index 0 is no entry; indexes of taken-over entries name the same place.
int32_t placeOf(int32_t index) {
  return index > KvFileDependencyManager::kTakenOverIndexBase
             ? index - KvFileDependencyManager::kTakenOverIndexBase
             : index;
}

}  // namespace

KvString KvFileDependencyInfo::resolvedPath() const {
  return foundFolder.isEmpty() ? fullFileName : foundFolder + foundName;
}

KvString KvFileDependencyInfo::foundPath() const {
  return foundName.isEmpty() ? KvString() : resolvedPath();
}

void KvFileDependencyInfo::putFoundPath(const KvString& path) {
  const int32_t separator = lastSeparator(path);
  foundName = path.isEmpty() ? KvString() : path.substring(separator + 1);
  foundFolder = path.compareCodeUnits(fullFileName) != 0 && separator >= 0
                    ? path.firstChars(separator + 1)
                    : KvString();
}

KvFileDependencyManager::KvFileDependencyManager(KvDbDatabase* database) : database_(database) {
  slots_.emplace_back();
  places_.emplace(KvString(), 0);
}

KvFileDependencyManager::~KvFileDependencyManager() = default;

KvFileDependencyManager::Slot* KvFileDependencyManager::slotAt(int32_t index) {
  const int32_t place = placeOf(index);
  if (place <= 0 || size_t(place) >= slots_.size() || !slots_[size_t(place)].entry) return nullptr;
  return &slots_[size_t(place)];
}

KvFileDependencyManager::Slot* KvFileDependencyManager::slotFor(const KvString& feature,
                                                                const KvString& fullFileName) {
  const auto found = places_.find(keyOf(feature, fullFileName));
  if (found == places_.end()) return nullptr;
  Slot& slot = slots_[size_t(found->second)];
  return slot.entry ? &slot : nullptr;
}

int32_t KvFileDependencyManager::newSlot(const KvString& key) {
  int32_t place;
  if (!freePlaces_.empty()) {
    place = *freePlaces_.begin();
    freePlaces_.erase(freePlaces_.begin());
  } else {
    // Places at and above the base would read as taken-over indexes.
    if (slots_.size() >= size_t(kTakenOverIndexBase)) return 0;
    place = int32_t(slots_.size());
    slots_.emplace_back();
  }
  slots_[size_t(place)] = Slot{key, nullptr, 0, false};
  places_[key] = place;
  return place;
}

void KvFileDependencyManager::removeSlot(int32_t place) {
  Slot& slot = slots_[size_t(place)];
  places_.erase(slot.key);
  slot = Slot();
  freePlaces_.insert(place);
  handedOut_.erase(place);
}

int32_t KvFileDependencyManager::addDependency(const KvString& feature,
                                               const KvString& fullFileName, bool affectsGraphics,
                                               bool noCount) {
  // Taken on every add, not only while several threads run: uncontended it costs next to
  // nothing, and the lookup and the new entry are then one step whoever else is adding.
  std::lock_guard<std::mutex> lock(addLock_);
  if (Slot* slot = slotFor(feature, fullFileName)) {
    if (!noCount) ++slot->entry->referenceCount;
    return slot->entry->index;
  }
  const int32_t place = newSlot(keyOf(feature, fullFileName));
  if (place == 0) return 0;
  auto entry = std::make_unique<KvFileDependencyInfo>();
  entry->fullFileName = fullFileName;
  entry->feature = feature;
  entry->affectsGraphics = affectsGraphics;
  entry->referenceCount = 1;
  entry->modified = true;
  entry->index = place;
  slots_[size_t(place)].entry = std::move(entry);
  ++pending_;
  return place;
}

int32_t KvFileDependencyManager::restoreDependency(const KvFileDependencyInfo& stored) {
  if (Slot* slot = slotFor(stored.feature, stored.fullFileName)) {
    KvFileDependencyInfo& entry = *slot->entry;
    if (entry.foundName.isEmpty()) {
      entry.foundName = stored.foundName;
      entry.foundFolder = stored.foundFolder;
      entry.timeStamp = stored.timeStamp;
      entry.fileSize = stored.fileSize;
      entry.fingerprintGuid = stored.fingerprintGuid;
      entry.versionGuid = stored.versionGuid;
    }
    return entry.index;
  }
  std::lock_guard<std::mutex> lock(addLock_);
  const int32_t place = newSlot(keyOf(stored.feature, stored.fullFileName));
  if (place == 0) return 0;
  auto entry = std::make_unique<KvFileDependencyInfo>(stored);
  entry->index = place;
  entry->referenceCount = 0;
  entry->modified = false;
  Slot& slot = slots_[size_t(place)];
  slot.keptCount = std::max(stored.referenceCount, 1);
  slot.entry = std::move(entry);
  if (slot.entry->foundName.isEmpty()) ++pending_;
  return place;
}

bool KvFileDependencyManager::resolve(Slot& slot, bool report) {
  KvFileDependencyInfo& entry = *slot.entry;
  if (!entry.foundName.isEmpty()) return true;
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  const KvString path =
      host ? host->findFile(entry.fullFileName, database_, hintFor(entry.feature)) : KvString();
  if (path.isEmpty()) {
    if (report && host && !slot.notFoundReported) {
      slot.notFoundReported = true;
      KvString text;
      text.setFormatted(
          u"The file \"%ls\" (%ls) that the drawing names was not found; it stays "
          u"in the drawing's list of file dependencies.",
          entry.fullFileName.c_str(), entry.feature.c_str());
      host->reportWarningText(text);
    }
    return false;
  }
  entry.putFoundPath(path);
  return true;
}

bool KvFileDependencyManager::looksUnasked() const {
  const KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  return !host || host->opensReferencedFiles();
}

bool KvFileDependencyManager::refreshFileState(KvFileDependencyInfo& entry) {
  KvRxSystemServices* system = kvrxSystemServices();
  if (!system) return false;
  const KvString path = entry.resolvedPath();
  const int32_t time = int32_t(uint32_t(uint64_t(system->fileModificationTime(path))));
  const int32_t size = int32_t(uint32_t(uint64_t(system->fileSize(path))));
  const bool changed = time != entry.timeStamp || size != entry.fileSize;
  entry.timeStamp = time;
  entry.fileSize = size;
  if (!(entry.feature == KvString(kXRefFeature))) return changed;
  return refreshDrawingGuids(entry, path) || changed;
}

bool KvFileDependencyManager::refreshDrawingGuids(KvFileDependencyInfo& entry,
                                                  const KvString& path) {
  KvRxSystemServices* system = kvrxSystemServices();
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (!system || !host) return false;
  // A drawing that cannot be opened or read keeps the GUIDs stored for it.
  try {
    const KvSmartPtr<KvStreamBuf> stream =
        system->createFile(path, kReadAccess, kShareDenyNone, kOpenExisting);
    if (!stream || stream->size() < 6) return false;
    char magic[7] = {};
    stream->readBytes(magic, 6);
    stream->toStart();
    // Release 14 to 2018 drawings carry the two GUIDs in their header.
    const int32_t version = kvdbDwgVersionFromString(magic);
    if (version < KvDb::kDwgAC1014 || version > KvDb::kDwgAC1032) return false;
    const KvSmartPtr<KvDbDatabase> referenced = host->newDatabase(false);
    referenced->loadFromStream(stream.get(), true, nullptr, KvString(), false);
    const auto& header = KvDbDatabaseImpl::of(referenced.get())->header_.vars;
    if (header.FINGERPRINTGUID == entry.fingerprintGuid &&
        header.VERSIONGUID == entry.versionGuid)
      return false;
    entry.fingerprintGuid = header.FINGERPRINTGUID;
    entry.versionGuid = header.VERSIONGUID;
    return true;
  } catch (const KvError&) {
    return false;
  }
}

KvFileDependencyInfo KvFileDependencyManager::listedCopy(const Slot& slot) const {
  KvFileDependencyInfo copy = *slot.entry;
  if (copy.referenceCount < 1) copy.referenceCount = slot.keptCount;
  return copy;
}

KvResult KvFileDependencyManager::lookUp(Slot* slot, KvResult missing, KvFileDependencyInfo& out,
                                         bool noRefresh) {
  if (!slot) return missing;
  KvResult result = eOk;
  if (!noRefresh) {
    if (resolve(*slot, true)) {
      if (refreshFileState(*slot->entry)) slot->entry->modified = true;
    } else {
      result = eKeyNotFound;
    }
  }
  out = listedCopy(*slot);
  return result;
}

KvResult KvFileDependencyManager::dependencyAt(int32_t index, KvFileDependencyInfo& entry,
                                               bool noRefresh) {
  return lookUp(slotAt(index), eInvalidIndex, entry, noRefresh);
}

KvResult KvFileDependencyManager::dependencyFor(const KvString& feature,
                                                const KvString& fullFileName,
                                                KvFileDependencyInfo& entry, bool noRefresh) {
  return lookUp(slotFor(feature, fullFileName), eKeyNotFound, entry, noRefresh);
}

KvResult KvFileDependencyManager::refresh(Slot* slot, KvResult missing) {
  if (!slot) return missing;
  if (!resolve(*slot, true)) return eKeyNotFound;
  refreshFileState(*slot->entry);
  slot->entry->modified = false;
  return eOk;
}

KvResult KvFileDependencyManager::refreshDependencyAt(int32_t index) {
  return refresh(slotAt(index), eInvalidIndex);
}

KvResult KvFileDependencyManager::refreshDependencyFor(const KvString& feature,
                                                       const KvString& fullFileName) {
  return refresh(slotFor(feature, fullFileName), eKeyNotFound);
}

KvResult KvFileDependencyManager::release(Slot* slot, KvResult missing, bool force) {
  if (!slot) return missing;
  if (force || --slot->entry->referenceCount < 1) removeSlot(placeOf(slot->entry->index));
  return eOk;
}

KvResult KvFileDependencyManager::releaseDependencyAt(int32_t index, bool force) {
  return release(slotAt(index), eInvalidIndex, force);
}

KvResult KvFileDependencyManager::releaseDependencyFor(const KvString& feature,
                                                       const KvString& fullFileName, bool force) {
  return release(slotFor(feature, fullFileName), eKeyNotFound, force);
}

int32_t KvFileDependencyManager::dependencyCount() {
  int32_t count = 0;
  const bool look = pending_.load() != 0 && looksUnasked();
  for (Slot& slot : slots_) {
    if (!slot.entry) continue;
    if (look) resolve(slot, false);
    ++count;
  }
  pending_ = 0;
  return count;
}

int32_t KvFileDependencyManager::entryCount() const {
  int32_t count = 0;
  for (const Slot& slot : slots_)
    if (slot.entry) ++count;
  return count;
}

int32_t KvFileDependencyManager::registrationCount(const KvString& feature,
                                                   const KvString& fullFileName) const {
  const auto found = places_.find(keyOf(feature, fullFileName));
  if (found == places_.end()) return 0;
  const Slot& slot = slots_[size_t(found->second)];
  return slot.entry ? slot.entry->referenceCount : 0;
}

void KvFileDependencyManager::beginWalk(const KvString& feature, bool modifiedOnly,
                                        bool affectsGraphicsOnly, bool intoReferencedDrawings) {
  walkedReference_ = nullptr;
  walking_ = true;
  walkStarted_ = false;
  walkAfter_ = KvString();
  walkFeature_ = feature;
  walkModifiedOnly_ = modifiedOnly;
  walkAffectsGraphicsOnly_ = affectsGraphicsOnly;
  walkIntoReferencedDrawings_ = intoReferencedDrawings;
  handedOut_.clear();
}

namespace {

// A DWG file of 2004 or later keeps its list in a section of its own. Older files keep none:
// their list is what their objects register as they load, so those are read whole.
bool listIsInTheFile(KvStreamBuf& stream) {
  if (stream.size() < 6) return false;
  char magic[6] = {};
  stream.readBytes(magic, 6);
  stream.toStart();
  return std::memcmp(magic, "AC10", 4) == 0 && std::memcmp(magic, "AC1018", 6) >= 0;
}

}  // namespace

void KvFileDependencyManager::beginReferencedWalk(const KvFileDependencyInfo& entry) {
  const KvString path = entry.resolvedPath();
  if (database_ && !database_->fileName().isEmpty())
    visitedDrawings_.insert(database_->fileName());
  if (visitedDrawings_.count(path) || loadedDrawings_.count(path)) return;
  KvRxSystemServices* system = kvrxSystemServices();
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (!system || !host) return;
  KvSmartPtr<KvDbDatabase> referenced;
  try {
    const KvSmartPtr<KvStreamBuf> stream =
        system->createFile(path, kReadAccess, kShareDenyNone, kOpenExisting);
    if (!stream) kvThrowError(eFileNotFound);
    referenced = host->newDatabase(false);
    // Only the list is wanted: a partial load reads the file's sections and leaves its objects
    // unread (a format that cannot load partially is read whole).
    referenced->loadFromStream(stream.get(), listIsInTheFile(*stream), nullptr, KvString(),
                               false);
    referenced->setFileName(path);
  } catch (const KvError& error) {
    KvString text;
    text.setFormatted(u"The referenced drawing \"%ls\" could not be read for its file "
                      u"dependencies: %ls",
                      path.c_str(), error.fullText().c_str());
    host->reportWarningText(text);
    return;
  }
  loadedDrawings_.emplace(path, referenced);
  KvFileDependencyManager& theirs = KvDbDatabaseImpl::of(referenced.get())->fileDependencies_;
  theirs.visitedDrawings_ = visitedDrawings_;
  theirs.visitedDrawings_.insert(path);
  theirs.beginWalk(walkFeature_, walkModifiedOnly_, walkAffectsGraphicsOnly_, true);
  walkedReference_ = &theirs;
}

int32_t KvFileDependencyManager::nextInWalk() {
  if (!walking_) return 0;
  while (walkedReference_) {
    const int32_t theirIndex = walkedReference_->nextInWalk();
    if (theirIndex == 0) {
      walkedReference_ = nullptr;
      break;
    }
    KvFileDependencyInfo entry;
    if (walkedReference_->dependencyAt(theirIndex, entry, true) != eOk) continue;
    if (places_.count(keyOf(entry.feature, entry.fullFileName))) continue;
    std::lock_guard<std::mutex> lock(addLock_);
    const int32_t place = newSlot(keyOf(entry.feature, entry.fullFileName));
    if (place == 0) continue;
    auto copy = std::make_unique<KvFileDependencyInfo>(entry);
    copy->index = place + kTakenOverIndexBase;
    Slot& slot = slots_[size_t(place)];
    slot.keptCount = std::max(entry.referenceCount, 1);
    slot.entry = std::move(copy);
    handedOut_.insert(place);
    return slot.entry->index;
  }
  // The walk goes on after the key it handed out last, so that entries added or released
  // meanwhile neither break it nor come twice.
  auto at = walkStarted_ ? places_.upper_bound(walkAfter_) : places_.begin();
  walkStarted_ = true;
  for (; at != places_.end(); ++at) {
    Slot& slot = slots_[size_t(at->second)];
    walkAfter_ = at->first;
    if (!slot.entry || handedOut_.count(at->second)) continue;
    // Whether the file is found decides nothing: a missing file is walked like any other.
    if (walkIntoReferencedDrawings_ || looksUnasked()) resolve(slot, false);
    const KvFileDependencyInfo& entry = *slot.entry;
    if (walkModifiedOnly_ && !entry.modified) continue;
    if (walkAffectsGraphicsOnly_ && !entry.affectsGraphics) continue;
    if (!walkFeature_.isEmpty() && !(entry.feature == walkFeature_)) continue;
    if (entry.index > kTakenOverIndexBase && !walkIntoReferencedDrawings_) continue;
    handedOut_.insert(at->second);
    const int32_t index = entry.index;
    if (walkIntoReferencedDrawings_ && entry.feature == KvString(kXRefFeature) &&
        !entry.foundName.isEmpty())
      beginReferencedWalk(entry);
    return index;
  }
  walking_ = false;
  return 0;
}

std::vector<KvString> KvFileDependencyManager::featureNames() const {
  std::map<KvString, bool, KeyLess> features;
  for (const Slot& slot : slots_)
    if (slot.entry) features.emplace(slot.entry->feature, true);
  std::vector<KvString> names;
  names.reserve(features.size());
  for (const auto& [feature, unused] : features)
    names.push_back(feature);
  return names;
}

void KvFileDependencyManager::dropWalkedDependencies() {
  for (size_t place = 1; place < slots_.size(); ++place)
    if (slots_[place].entry && slots_[place].entry->index > kTakenOverIndexBase)
      removeSlot(int32_t(place));
}
