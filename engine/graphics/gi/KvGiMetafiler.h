// The conveyor node that records what reaches it into a geometry metafile. Its implementation
// lies with the recording library, which installs the pseudo-constructor.
#ifndef KV_GI_METAFILER_H
#define KV_GI_METAFILER_H

#include <cstdint>

#include "KvArray.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiGeometryMetafile.h"

class KvGiConveyorContext;
class KvGiDeviation;
struct KvGiSubEntityTraitsData;

// Bits of the metafiler's recording options.
namespace KvGiMetafilerRecordingOptions {
inline constexpr uint32_t kRecordText = 0x1;
inline constexpr uint32_t kRecordNurbs = 0x2;
inline constexpr uint32_t kRecordPlines = 0x4;
inline constexpr uint32_t kRecordImageAdjustments = 0x8;
}  // namespace KvGiMetafilerRecordingOptions

class KvGiMetafiler : public KvGiConveyorNode {
  KV_RX_DECLARE_MEMBERS(KvGiMetafiler)
 public:
  // A new metafiler from the class object, whose constructor the recording library installs;
  // KvError eNotInitializedYet while the class is not registered or has no constructor.
  static KvSmartPtr<KvGiMetafiler> createInstance();
  // Flushes into the metafile attached before; the new one (empty, or null) is filled from its
  // head, with both traits recorders starting afresh and the by-block recorder off.
  virtual void setMetafile(KvGiGeometryMetafile* metafile) = 0;
  virtual KvGiGeometryMetafile* metafile() const = 0;
  // Continues a metafile that already holds records; the recorders keep their state.
  virtual void continueMetafile(KvGiGeometryMetafile* metafile) = 0;
  virtual void setDeviation(const KvGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const KvArray<double>& values) = 0;
  virtual void setDrawContext(KvGiConveyorContext* context) = 0;
  // 0 none; 1 to 4 the space of shell vertices for the box of merged shells.
  virtual void setExtentsSpace(int32_t space) = 0;
  virtual int32_t extentsSpace() const = 0;
  virtual void onTraitsChanged() = 0;
  virtual void onTraitsChangedByBlock(const KvGiSubEntityTraitsData& byBlock) = 0;
  // Makes the traits pending until the next primitive or flush; the caller keeps both records
  // alive until then. False, nothing pending, without a metafile.
  virtual bool setTraits(const KvGiSubEntityTraitsData& traits,
                         const KvGiSubEntityTraitsData* byBlock) = 0;
  // all false: writes only when a merge buffer holds something.
  virtual void flush(bool all) = 0;
  // Links the record after the last one appended; the metafile owns it from here on.
  virtual void addRecord(KvGiGeometryMetafile::Record* record) = 0;
  virtual void setRecordingOptions(uint32_t options) = 0;
  virtual uint32_t recordingOptions() const = 0;
};

#endif  // KV_GI_METAFILER_H
