// The outside files a drawing depends on (fonts, referenced drawings, images, plot files), each
// listed once under its feature and its file name as the drawing names it, with the number of
// objects that registered it, where the host found the file and what the file looked like then.
#ifndef KV_FILE_DEPENDENCY_MANAGER_H
#define KV_FILE_DEPENDENCY_MANAGER_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "KvResult.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;

// One entry of the list, as the manager hands it out (a copy: changing it changes nothing).
struct KvFileDependencyInfo {
  KvString fullFileName;  // as the drawing refers to it
  KvString foundName;     // the file name part of the path the host found; empty until found
  KvString foundFolder;   // with its trailing separator; only when the found path differs
  KvString fingerprintGuid;
  KvString versionGuid;
  KvString feature;
  bool modified = false;
  bool affectsGraphics = false;
  int32_t index = 0;
  int32_t timeStamp = 0;  // low 32 bits of the file's modification time
  int32_t fileSize = 0;   // low 32 bits of the file's size
  int32_t referenceCount = 0;

  // The folder and name found, or the full file name while no folder was stored.
  KvString resolvedPath() const;
  // What a file's list stores as the path where the file was found: empty when it never was.
  KvString foundPath() const;
  // Splits a path where the file was found into name and folder (empty: not found).
  void putFoundPath(const KvString& path);
};

// Indexes are the entry's place in the manager, from 1 on; a place an entry left goes to the
// next new one. Entries taken over from referenced drawings carry their index plus
// kTakenOverIndexBase, and every operation that takes an index accepts both forms.
//
// An entry whose file the host cannot find stays in the list: the list a conversion writes
// must not depend on the files of the machine it runs on. Where a caller asks for the file
// (dependencyAt/For, the refreshes) such an entry answers eKeyNotFound and is reported once on
// the host's warning channel; counting and walking, which a save does, keep it silently, since
// a conversion needs none of the files.
class KvFileDependencyManager {
 public:
  static constexpr int32_t kTakenOverIndexBase = 0x10000;

  explicit KvFileDependencyManager(KvDbDatabase* database = nullptr);
  ~KvFileDependencyManager();
  KvFileDependencyManager(const KvFileDependencyManager&) = delete;
  KvFileDependencyManager& operator=(const KvFileDependencyManager&) = delete;

  // The database whose host finds the files; the database sets itself when it is made.
  void setDatabase(KvDbDatabase* database) { database_ = database; }

  // The index of the entry of the key; a new key gets an entry with one registration, an
  // existing one gains a registration unless noCount is set. 0 when the list is full.
  int32_t addDependency(const KvString& feature, const KvString& fullFileName, bool affectsGraphics,
                        bool noCount);
  // A copy of the entry. Unless noRefresh, the file is looked for and its time and size taken
  // again (a change marks the entry modified). eInvalidIndex / eKeyNotFound when there is no
  // entry; eKeyNotFound when the host cannot find the file (the copy is filled all the same).
  KvResult dependencyAt(int32_t index, KvFileDependencyInfo& entry, bool noRefresh = false);
  KvResult dependencyFor(const KvString& feature, const KvString& fullFileName,
                         KvFileDependencyInfo& entry, bool noRefresh = false);
  // Looks for the file, takes its time and size again and clears the modified mark.
  KvResult refreshDependencyAt(int32_t index);
  KvResult refreshDependencyFor(const KvString& feature, const KvString& fullFileName);
  // Drops one registration (every one with force); the entry goes when none is left.
  // eInvalidIndex / eKeyNotFound when there is no entry.
  KvResult releaseDependencyAt(int32_t index, bool force);
  KvResult releaseDependencyFor(const KvString& feature, const KvString& fullFileName, bool force);
  // Every entry, found or not; entries listed since the last count are looked for first, unless
  // the host opens no referenced files on its own (KvDbHostAppServices::opensReferencedFiles).
  // A walk looks for the files of the entries it hands out on the same terms, and always when it
  // goes into referenced drawings.
  int32_t dependencyCount();

  // A walk over the entries in key order (feature, then file name), optionally only those of
  // one feature, modified ones or ones that affect graphics. nextInWalk answers 0 at the end.
  // Walking into referenced drawings: after a referenced drawing's own entry ("Acad:XRef") come
  // the entries of that drawing (read once from where the host finds it, and kept) that this
  // list lacks, taken over with their index plus kTakenOverIndexBase, before the walk goes on
  // here. A drawing already read on the way down (the owning one included) is not walked again,
  // so references that form a cycle end; one that cannot be read is named on the host's warning
  // channel and its entry alone is walked.
  void beginWalk(const KvString& feature, bool modifiedOnly, bool affectsGraphicsOnly,
                 bool intoReferencedDrawings);
  int32_t nextInWalk();
  // The distinct features of the entries, in sorted order.
  std::vector<KvString> featureNames() const;
  // Removes the entries taken over from referenced drawings.
  void dropWalkedDependencies();

  // An entry as a file's list stored it (reading a drawing). A key the drawing's objects
  // registered already keeps its registrations and takes the stored file state where it has
  // none; a new key keeps the stored values and counts no registration of this drawing's
  // objects, so that the objects registering it as they load leave the stored count alone.
  int32_t restoreDependency(const KvFileDependencyInfo& stored);

  // Inspection without looking for files: the number of entries, and the registrations of one
  // (0 when absent).
  int32_t entryCount() const;
  int32_t registrationCount(const KvString& feature, const KvString& fullFileName) const;

 private:
  struct Slot {
    KvString key;
    std::unique_ptr<KvFileDependencyInfo> entry;
    int32_t keptCount = 0;  // the count a file stored for an entry no object registered
    bool notFoundReported = false;
  };
  struct KeyLess {
    bool operator()(const KvString& a, const KvString& b) const {
      return a.compareCodeUnits(b) < 0;
    }
  };

  static KvString keyOf(const KvString& feature, const KvString& fullFileName) {
    return feature + fullFileName;
  }
  Slot* slotAt(int32_t index);
  Slot* slotFor(const KvString& feature, const KvString& fullFileName);
  int32_t newSlot(const KvString& key);
  void removeSlot(int32_t place);
  // Asks the host for the file when the entry has not been found yet; false when not found.
  // With report, a file not found is named on the host's warning channel (once per entry).
  bool resolve(Slot& slot, bool report);
  // Whether counting and walking the list may look for its files unasked: not for a host that
  // opens no referenced files on its own.
  bool looksUnasked() const;
  // Takes the file's time and size, and a referenced drawing's GUIDs; true when any changed.
  bool refreshFileState(KvFileDependencyInfo& entry);
  bool refreshDrawingGuids(KvFileDependencyInfo& entry, const KvString& path);
  KvResult lookUp(Slot* slot, KvResult missing, KvFileDependencyInfo& out, bool noRefresh);
  KvResult refresh(Slot* slot, KvResult missing);
  KvResult release(Slot* slot, KvResult missing, bool force);
  KvFileDependencyInfo listedCopy(const Slot& slot) const;

  KvDbDatabase* database_ = nullptr;
  std::vector<Slot> slots_;  // place 0 holds the empty key and no entry: 0 ends a walk
  std::map<KvString, int32_t, KeyLess> places_;
  std::set<int32_t> freePlaces_;
  std::atomic<int32_t> pending_{0};
  std::mutex addLock_;

  bool walking_ = false;
  bool walkStarted_ = false;
  KvString walkAfter_;  // the key last handed out; the walk goes on after it
  KvString walkFeature_;
  bool walkModifiedOnly_ = false;
  bool walkAffectsGraphicsOnly_ = false;
  bool walkIntoReferencedDrawings_ = false;
  std::set<int32_t> handedOut_;

  // Reads the referenced drawing of a walked "Acad:XRef" entry and starts the walk of its list.
  void beginReferencedWalk(const KvFileDependencyInfo& entry);
  // The paths of the drawings read on the way to this one, its own among them.
  std::set<KvString, KeyLess> visitedDrawings_;
  // The drawings this manager's walks read, by path; their lists live as long as they do.
  std::map<KvString, KvSmartPtr<KvDbDatabase>, KeyLess> loadedDrawings_;
  // The list of the referenced drawing being walked; null when none.
  KvFileDependencyManager* walkedReference_ = nullptr;
};

#endif  // KV_FILE_DEPENDENCY_MANAGER_H
