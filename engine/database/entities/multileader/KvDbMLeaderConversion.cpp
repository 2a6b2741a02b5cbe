// What a multileader does to itself before it is written to an older file version and after it
// has been read from one: the round-trip sections of the extension dictionary's xrecord, the
// "ACAD_MLEADERVER" stamp, the rewrite of a vertically attached text for older readers and its
// restore, and the agreement of the embedded context with the current scale's representation.
#include <cmath>
#include <vector>

#include "KvArray.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbExtensionRecords.h"
#include "KvDbIOModule.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderFormat.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderObjectContextData.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

using namespace KvDbMLeaderFormat;

// The version from which the stamp and the round-trip sections are written (R2000 family).
constexpr int32_t kFirstRoundTripVersion = 22;
constexpr int32_t kFirstStampedVersion = 20;
// Release 14 and older know no multileader.
constexpr int32_t kLastRelease14Version = 21;

// Builds a chain item by item.
class ChainBuilder {
 public:
  void add(const KvResBufPtr& item) { tail_ = kvdbAppendItem(head_, tail_, item); }
  const KvResBufPtr& head() const { return head_; }
  const KvResBufPtr& tail() const { return tail_; }
  // Cuts the chain back after the item (null: empties it).
  void cutAfter(const KvResBufPtr& item) {
    if (!item) {
      head_ = tail_ = nullptr;
      return;
    }
    item->linkNext(nullptr);
    tail_ = item;
  }

 private:
  KvResBufPtr head_;
  KvResBufPtr tail_;
};

// u (unit, or as it is when short), its length L, and w (unit when long enough) of the frame of
// the content's MText, whose bounding points run top left, top right, bottom left, bottom right:
// u runs along the text and w down it.
struct FrameAxes {
  KvArray<KvGePoint3d> corners;
  KvGeVector3d u;
  double length = 0.0;
  KvGeVector3d w;
};

bool frameAxesOf(const KvDbMLeaderImpl& leader, const KvDbMLeaderAnnotContextImpl& context,
                 FrameAxes& axes) {
  const KvSmartPtr<KvDbMText> mtext = leader.mtextContentEntity(nullptr, context, false);
  if (!mtext) return false;
  mtext->fetchBoundingPoints(axes.corners);
  if (axes.corners.length() < 3) throw KvError(eInvalidIndex);
  axes.u = axes.corners[1] - axes.corners[0];
  const double tol = kvgeDefaultTolerance.equalVector;
  if (!axes.u.isNotLongerThan(tol)) {
    axes.length = axes.u.length();
    axes.u.makeUnit(KvGeTolerance{1e-300, 1e-300});
  }
  axes.w = axes.corners[2] - axes.corners[0];
  if (!axes.w.isNotLongerThan(tol)) axes.w.makeUnit();
  return true;
}

// Whether some root's connection point lies strictly nearer the frame's bottom middle than its
// top middle.
bool someRootNearerBottom(const KvDbMLeaderAnnotContextImpl& context, const FrameAxes& axes) {
  const KvGePoint3d q0 = axes.corners[0] + axes.u * (axes.length / 2.0);
  const KvGePoint3d q2 = axes.corners[2] + axes.u * (axes.length / 2.0);
  for (const MLeaderRoot& root : context.leaderRoots) {
    const double toBottom = (root.connectionPoint - q2).lengthSqrd();
    const double toTop = (root.connectionPoint - q0).lengthSqrd();
    if (toBottom < toTop) return true;
  }
  return false;
}

// The n-th attribute definition of the block (from 1, entity order, erased ones passed over),
// or null.
KvDbObjectId kvdbFindAttributeDefinitionByIndex(KvDbObjectId blockId, int16_t index) {
  KvDbObjectPtr object;
  if (blockId.isNull() || blockId.openCore(object, KvDb::openForReading) != eOk) return {};
  const auto block = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(object.get());
  if (!block || !block->hasAttributeDefinitions()) return {};
  int16_t n = 0;
  for (const KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr entity = it->entity();
    if (!entity || !KvSmartPtr<KvDbAttributeDefinition>::queryFrom(entity.get())) continue;
    if (++n == index) return it->objectId();
  }
  return {};
}

bool opensAsAttributeDefinition(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return false;
  return KvSmartPtr<KvDbAttributeDefinition>::queryFrom(object.get()) != nullptr;
}

}  // namespace

// --- before saving -------------------------------------------------------------------------------

void KvDbMLeaderImpl::convertVerticalContextForSave(KvDbMLeaderAnnotContextImpl& context) {
  for (int32_t i = 0; i < context.leaderRoots.length(); ++i) {
    MLeaderRoot& root = context.leaderRoots.writableAt(i);
    root.connectionPoint += root.doglegDirection * root.doglegLength;
    root.doglegLength = 0.0;
  }
  FrameAxes axes;
  if (!frameAxesOf(*this, context, axes)) return;
  const double h = context.textHeight;
  context.textLeftAttachment = context.textBottomAttachment == kCentreAttachment ? 5 : 4;
  if (context.textTopAttachment != kCentreAttachment)
    context.textRightAttachment = 0;
  else if (context.leaderRoots.isEmpty())
    context.textRightAttachment = 6;
  else
    context.textRightAttachment = someRootNearerBottom(context, axes) ? 0 : 6;
  overrideFlags |= kTextLeftAttachmentOverride | kTextRightAttachmentOverride;
  doglegLength = 0.0;
  if (context.textBottomAttachment == kCentreAttachment ||
      context.textTopAttachment == kCentreAttachment) {
    context.contentBasePoint += -(axes.u * (axes.length / 2.0 + context.landingGap));
    if (context.textRightAttachment == 6) context.contentBasePoint += -(axes.w * (0.1 * h * 2 + h));
  }
}

namespace {

// The exploded parts take the multileader's identity. A multileader that cannot be exploded
// (nothing drawn, no database) is left out of the save and counted, so that the save reports
// it once: the DWG save at the end of its conversion, the DXF writer through writeDxf.
void replaceByExplodedBlock(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbDatabase* database = self->owningDatabase();
  if (database && !self->id().isNull()) {
    KvResult result = eOk;
    try {
      kvdbExplodeToBlockForSave(&result, static_cast<KvDbEntity*>(self), version, true);
    } catch (const KvError&) {
      result = eCannotExplodeEntity;
    }
    if (result == eOk) return;
  }
  if (format != kFileTypeDwg) return;
  if (database) kvdbCountLeftOutForSave(database, KvString(u"MULTILEADER"));
  self->setErased(true);
}

}  // namespace

void KvDbMLeaderImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                       KvDb::DwgVersion version) {
  const int32_t v = int32_t(version);
  if (v <= kLastRelease13Version) {
    // Release 13 and older have no multileader: its exploded parts take its place, in a block.
    // The entity part converts first, as for every version: it keeps its own round-trip rules
    // (the setting, the format) and hands an annotative entity's place to per-scale copies.
    KvDbEntityImpl::downgradeForSave(self, format, version);
    replaceByExplodedBlock(self, format, version);
    return;
  }
  if (v >= kFirstStampedVersion && v <= int32_t(kLastWithoutAttachments))
    kvdbStampMLeaderVersion(self);
  const bool roundTrip = kvdbSaveRoundTrip(self);
  if (v <= kLastRelease14Version) {
    KvDbEntityImpl::downgradeForSave(self, format, version);
    if (!roundTrip) {
      // Without round-trip data a reader could not rebuild it: exploded as for Release 13, where
      // erasing it would leave it out of the file without a word.
      replaceByExplodedBlock(self, format, version);
      return;
    }
    if (format != kFileTypeDwg && !self->id().isNull()) kvdbSaveAsProxy(self, format, version);
    clearState(KvDbObjectState::kGraphicsModified);
    return;
  }
  if (v >= kFirstRoundTripVersion && v <= int32_t(kLastWithoutExtendedLeader) && roundTrip) {
    KvDbEntityImpl::downgradeForSave(self, format, version);
    if (!self->hasId()) return;
    ChainBuilder chain;
    if (leaderExtendedToText) {
      chain.add(KvResBuf::createWithString(102, kRoundTrip2012Section));
      chain.add(KvResBuf::createWithBool(295, true));
    }
    if (v <= int32_t(kLastWithoutAttachments)) {
      KvDbMLeaderAnnotContextImpl& context = contextData;
      // The 2010 section carries the attachments as they were before the vertical rewrite
      // below: a load applies it after the context section and would otherwise keep the
      // rewritten ones.
      const int16_t leftAttachment = context.textLeftAttachment;
      const int16_t rightAttachment = context.textRightAttachment;
      const double ownDoglegLength = doglegLength;
      if (!context.leaderRoots.isEmpty() && context.leaderRoots[0].attachmentDirection != 0) {
        chain.add(KvResBuf::createWithString(102, kRoundTripContextSection));
        chain.add(KvResBuf::createWithInt16(272, context.leaderRoots[0].attachmentDirection));
        chain.add(KvResBuf::createWithInt16(174, context.textLeftAttachment));
        chain.add(KvResBuf::createWithInt16(175, context.textRightAttachment));
        if (context.textTopAttachment != kDefaultVerticalAttachment)
          chain.add(KvResBuf::createWithInt16(273, context.textTopAttachment));
        if (context.textBottomAttachment != kDefaultVerticalAttachment)
          chain.add(KvResBuf::createWithInt16(274, context.textBottomAttachment));
        for (int32_t i = 0; i < context.leaderRoots.length(); ++i) {
          chain.add(KvResBuf::newWithInt32(91, i));
          chain.add(KvResBuf::createWithReal(40, context.leaderRoots[i].doglegLength));
        }
        // Recorded, so that the save's rollback gives the drawing its own attachments back.
        self->requireOpenForWrite();
        convertVerticalContextForSave(context);
      }
      int32_t position = 0;
      int32_t section = 0;
      for (const MLeaderRoot& root : context.leaderRoots) {
        for (const MLeaderLine& line : root.lines) {
          if (line.overrideFlags != 0) {
            KvString name;
            name.setFormatted(u"Leaderline%d", section++);
            chain.add(KvResBuf::createWithString(102, name));
            chain.add(KvResBuf::newWithInt32(91, position));
            const uint32_t f = line.overrideFlags;
            if (f & MLeaderLine::kLeaderTypeBit)
              chain.add(KvResBuf::createWithInt16(170, line.leaderType));
            if (f & MLeaderLine::kColorBit)
              chain.add(KvResBuf::newWithInt32(92, int32_t(line.color.packedColor())));
            if (f & MLeaderLine::kLinetypeBit)
              chain.add(KvResBuf::createWithObjectId(340, line.linetypeId));
            if (f & MLeaderLine::kLineweightBit)
              chain.add(KvResBuf::createWithInt16(171, int16_t(line.lineweight)));
            if (f & MLeaderLine::kArrowheadSizeBit)
              chain.add(KvResBuf::createWithReal(40, line.arrowheadSize));
            if (f & MLeaderLine::kArrowheadBit)
              chain.add(KvResBuf::createWithObjectId(341, line.arrowheadId));
            chain.add(KvResBuf::newWithInt32(93, int32_t(f)));
          }
          ++position;
        }
      }
      const KvResBufPtr before = chain.tail();
      chain.add(KvResBuf::createWithString(102, kRoundTrip2010Section));
      const KvResBufPtr sectionStart = chain.tail();
      if (textAttachmentDirection != 0) {
        chain.add(KvResBuf::createWithInt16(272, textAttachmentDirection));
        chain.add(KvResBuf::createWithInt16(173, leftAttachment));
        chain.add(KvResBuf::createWithInt16(174, rightAttachment));
        chain.add(KvResBuf::createWithReal(41, ownDoglegLength));
      }
      if (context.textBottomAttachment != kDefaultVerticalAttachment)
        chain.add(KvResBuf::createWithInt16(273, context.textBottomAttachment));
      if (context.textTopAttachment != kDefaultVerticalAttachment)
        chain.add(KvResBuf::createWithInt16(274, context.textTopAttachment));
      if (chain.tail() == sectionStart) chain.cutAfter(before);
    }
    if (chain.head()) {
      const KvSmartPtr<KvDbXrecord> record =
          kvdbExtensionRecord(self, KvString(kRoundTripRecord), true);
      if (record) record->storeResBufChain(chain.head().get(), nullptr);
    }
  } else if (v >= kFirstRoundTripVersion && v <= int32_t(kLastWithoutExtendedLeader)) {
    // Without the round-trip setting the entity part still converts: it writes no round-trip
    // data of its own then, but an annotative entity must still give way to per-scale copies.
    KvDbEntityImpl::downgradeForSave(self, format, version);
  } else if (v > int32_t(kLastWithoutExtendedLeader)) {
    // Release 2013 and later hold every field.
    KvDbEntityImpl::downgradeForSave(self, format, version);
  }
  // The conversion itself is no change of the drawing.
  clearState(KvDbObjectState::kGraphicsModified);
}

// --- after loading -------------------------------------------------------------------------------

void KvDbMLeaderImpl::restoreVerticalContextAfterLoad(KvDbMLeaderAnnotContextImpl& context) {
  if (context.textBottomAttachment != kCentreAttachment &&
      context.textTopAttachment != kCentreAttachment)
    return;
  FrameAxes axes;
  if (!frameAxesOf(*this, context, axes)) return;
  const double h = context.textHeight;
  context.contentBasePoint += axes.u * (axes.length / 2.0 + context.landingGap);
  if (context.textTopAttachment == kCentreAttachment && !someRootNearerBottom(context, axes))
    context.contentBasePoint += axes.w * (0.1 * h * 2 + h);
}

// Files before 2010 hold no attachment direction of a root and no top or bottom attachment in
// any context, and the round-trip data carries those of the embedded context alone. They follow
// from the multileader's own attachment and are the same at every scale, so each scale's record
// takes them from the embedded context, which has them back by now.
namespace {

// Calls change with the context of each scale's record: the working copy and the record in the
// drawing, which a save writes (a change to the copy alone is lost when a record of a DWG file
// is written as it was read).
template <class Change>
void changeEveryScaleContext(KvDbMLeaderImpl& leader, Change&& change) {
  KvDbObjectContextDataManager* manager = leader.contextDataManager();
  KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!scales) return;
  auto changeRecord = [&](KvDbObject* data) {
    const KvDbMLeaderObjectContextDataPtr record = KvDbMLeaderObjectContextData::query(data);
    // A record of another class is passed over rather than raising: the other scales still
    // take their geometry back and the multileader's load goes on.
    if (!record) return;
    KvDbMLeaderAnnotContextImpl& context = record->mleaderDataImpl()->context;
    if (&context != &leader.contextData) change(context);
  };
  for (const KvDbContextDataEntry& entry : scales->entries()) {
    if (entry.data) changeRecord(entry.data.get());
    if (entry.dataId.isNull()) continue;
    KvDbObjectPtr persistent;
    if (entry.dataId.openCore(persistent, KvDb::openForWriting) == eOk)
      changeRecord(persistent.get());
  }
}

// Files before 2010 hold no attachment direction of a root and no top or bottom attachment in
// any context, and the round-trip data carries those of the embedded context alone. They follow
// from the multileader's own attachment and are the same at every scale, so each scale's record
// takes them from the embedded context, which has them back by now.
void copyAttachmentsToScales(KvDbMLeaderImpl& leader) {
  if (!leader.annotationScaleEnabled) return;
  const KvDbMLeaderAnnotContextImpl& embedded = leader.contextData;
  const int16_t direction =
      embedded.leaderRoots.isEmpty() ? 0 : embedded.leaderRoots[0].attachmentDirection;
  changeEveryScaleContext(leader, [&](KvDbMLeaderAnnotContextImpl& context) {
    for (int32_t r = 0; r < context.leaderRoots.length(); ++r)
      context.leaderRoots.writableAt(r).attachmentDirection = direction;
    context.textTopAttachment = embedded.textTopAttachment;
    context.textBottomAttachment = embedded.textBottomAttachment;
  });
}

}  // namespace

void KvDbMLeaderImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                       KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (hasXDataApp(KvString(kVersionStampApplication))) {
    const KvResBufPtr chain = KvResBuf::createWithString(1001, kVersionStampApplication);
    self->setXData(chain.get());
  }
  clearState(KvDbObjectState::kGraphicsModified);
  if (!(overrideFlags & kLandingEnabledOverride) && !landingEnabled)
    overrideFlags |= kLandingEnabledOverride;
  if (!(overrideFlags & kDoglegEnabledOverride) && !doglegEnabled)
    overrideFlags |= kDoglegEnabledOverride;

  KvDbMLeaderAnnotContextImpl& context = contextData;
  MLContent_Block* block = context.blockContent();
  if (int32_t(version) <= int32_t(kLastWithoutAttachments) && !doglegEnabled &&
      std::fabs(context.contentScale - 1.0) <= 1e-10 && leaderType != 2 && block) {
    if (!context.leaderRoots.isEmpty()) {
      const MLeaderRoot& first = context.leaderRoots[0];
      context.contentBasePoint = first.connectionPoint + first.doglegDirection * first.doglegLength;
    }
    block->location = context.contentBasePoint;
  }

  for (int32_t i = 0; i < blockAttributes.length();) {
    MLeaderBlockAttribute& record = blockAttributes.writableAt(i);
    if (opensAsAttributeDefinition(record.attributeDefinitionId)) {
      ++i;
      continue;
    }
    const KvDbObjectId found = block ? kvdbFindAttributeDefinitionByIndex(block->blockRecordId,
                                                                          record.index)
                                     : KvDbObjectId();
    if (!found.isNull()) {
      record.attributeDefinitionId = found;
      ++i;
    } else {
      blockAttributes.removeAt(i);
    }
  }

  syncDefaultContext(self, true);

  if (extensionDictionary().isNull()) return;
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(self, KvString(kRoundTripRecord), false);
  if (!record) return;
  KvDbDatabase* database = self->owningDatabase();
  KvResBufPtr item = record->dataChain(database);
  // The contexts take the leader extension's geometry from the embedded context once the other
  // sections have given it its own attachments back: the section comes first, while the
  // embedded context still holds the rewrite an older file shows.
  bool extensionRead = false;
  bool opensWithSection = false;
  auto upgradeContexts = [&] {
    if (!extensionRead) return;
    if (!annotationScaleEnabled)
      contextData.upgradeAfterLoad(*this, format, version, opensWithSection);
    else
      changeEveryScaleContext(*this, [&](KvDbMLeaderAnnotContextImpl& context) {
        context.upgradeAfterLoad(*this, format, version, opensWithSection);
      });
  };
  while (item && item->groupCode() == 102) {
    const KvString name = item->stringValue();
    item = item->nextInChain();
    auto sectionItems = [&](auto&& take) {
      for (; item && item->groupCode() != 102; item = item->nextInChain()) {
        // An item of another kind than its code promises is passed over rather than ending the
        // object's load: the rest of the multileader and of its sections still come back.
        try {
          take(*item);
        } catch (const KvError&) {
        }
      }
    };
    if (name == KvString(kRoundTripContextSection)) {
      int32_t rootIndex = 0;
      sectionItems([&](const KvResBuf& it) {
        switch (it.groupCode()) {
          case 272:
            for (int32_t r = 0; r < context.leaderRoots.length(); ++r)
              context.leaderRoots.writableAt(r).attachmentDirection = it.int16Value();
            break;
          case 174:
            context.textLeftAttachment = it.int16Value();
            break;
          case 175:
            context.textRightAttachment = it.int16Value();
            break;
          case 273:
            context.textTopAttachment = it.int16Value();
            break;
          case 274:
            context.textBottomAttachment = it.int16Value();
            break;
          case 91:
            rootIndex = it.intValue();
            break;
          case 40:
            if (rootIndex >= 0 && rootIndex < context.leaderRoots.length()) {
              // The save moved the connection point to the dogleg's end when it took the
              // dogleg away: with its length back, the point goes back to the dogleg's start.
              MLeaderRoot& root = context.leaderRoots.writableAt(rootIndex);
              const double length = it.doubleValue();
              if (std::isfinite(length)) {
                root.connectionPoint += -(root.doglegDirection * length);
                root.doglegLength = length;
              }
            }
            break;
          default:
            break;
        }
      });
      restoreVerticalContextAfterLoad(context);
    } else if (name.length() >= kRoundTripLinePrefixLength &&
               name.firstChars(kRoundTripLinePrefixLength) == KvString(kRoundTripLinePrefix)) {
      MLeaderLine* line = nullptr;
      if (item && item->groupCode() == 91) {
        int32_t position = -1;
        try {
          position = item->intValue();
        } catch (const KvError&) {
        }
        // A negative position names no line: the section is passed over, where raising the
        // invalid index would end the load of the whole multileader.
        if (position >= 0) {
          line = context.leaderLineAt(position);
          if (!line) break;
        }
        item = item->nextInChain();
      } else {
        break;
      }
      sectionItems([&](const KvResBuf& it) {
        if (!line) return;
        switch (it.groupCode()) {
          case 170:
            line->leaderType = it.int16Value();
            break;
          case 40:
            line->arrowheadSize = it.doubleValue();
            break;
          case 92:
            line->color.setPackedColor(uint32_t(it.intValue()));
            break;
          case 93:
            line->overrideFlags = uint32_t(it.intValue());
            break;
          case 171:
            line->lineweight = it.int16Value();
            break;
          case 340:
            line->linetypeId = it.objectIdValue(database);
            break;
          case 341:
            line->arrowheadId = it.objectIdValue(database);
            break;
          default:
            break;
        }
      });
    } else if (name == KvString(kRoundTrip2010Section)) {
      sectionItems([&](const KvResBuf& it) {
        switch (it.groupCode()) {
          case 272:
            textAttachmentDirection = it.int16Value();
            break;
          case 173:
            context.textLeftAttachment = it.int16Value();
            break;
          case 174:
            context.textRightAttachment = it.int16Value();
            break;
          case 273:
            context.textBottomAttachment = it.int16Value();
            break;
          case 274:
            context.textTopAttachment = it.int16Value();
            break;
          case 41:
            doglegLength = it.doubleValue();
            break;
          default:
            break;
        }
      });
    } else if (name == KvString(kRoundTrip2012Section)) {
      sectionItems([&](const KvResBuf& it) {
        if (it.groupCode() == 295) leaderExtendedToText = it.boolValue();
      });
      const KvResBufPtr first = record->dataChain(database);
      opensWithSection = first && first->groupCode() == 102 &&
                         first->stringValue() == KvString(kRoundTrip2012Section);
      extensionRead = true;
    } else if (name.length() > 0 && name.charAt(0) == u'A') {
      // A section of a later program: the record is kept as it is.
      upgradeContexts();
      return;
    } else {
      // Another name: its items are passed over.
      sectionItems([](const KvResBuf&) {});
    }
  }
  upgradeContexts();
  if (int32_t(version) <= int32_t(kLastWithoutAttachments)) copyAttachmentsToScales(*this);
  kvdbRemoveExtensionRecord(self, KvString(kRoundTripRecord));
  // The representation of the scale the drawing was saved at is the one to show.
  KvDbObjectContextDataManager* manager = contextDataManager();
  KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!scales || !database) return;
  if (const KvSmartPtr<KvDbObjectContext> current = database->currentAnnotationScale())
    if (scales->hasDataForContext(current.get())) scales->setDefaultContext(current.get());
  applyDefaultContextData(self);
}

void KvDbMLeaderAnnotContextImpl::upgradeAfterLoad(KvDbMLeaderImpl& leader, int32_t format,
                                                   KvDb::DwgVersion version, bool fromRoundTrip) {
  if (format != kFileTypeDwg || leaderRoots.length() != 1) return;
  const KvDbMLeaderAnnotContextImpl& d = leader.contextData;
  MLeaderRoot& r = leaderRoots.writableAt(0);
  if (int32_t(version) <= int32_t(kLastWithoutAttachments) && hasTextContent &&
      leader.leaderExtendedToText && leader.annotationScaleEnabled && this != &d) {
    if (!fromRoundTrip || d.leaderRoots.isEmpty()) return;
    const MLeaderRoot& dr = d.leaderRoots[0];
    if (r.connectionPoint.isEqualTo(dr.connectionPoint)) return;
    if (std::fabs(d.contentScale) <= 1e-10 || r.lines.length() != dr.lines.length()) return;
    const double s = contentScale / d.contentScale;
    r.connectionPoint = dr.connectionPoint;
    if (content && d.content)
      content->location = r.connectionPoint + (d.content->location - dr.connectionPoint) * s;
    contentBasePoint = r.connectionPoint + (d.contentBasePoint - dr.connectionPoint) * s;
    for (int32_t i = 0; i < dr.lines.length(); ++i)
      if (r.lines[i].vertices.length() == dr.lines[i].vertices.length())
        r.lines.writableAt(i).vertices = dr.lines[i].vertices;
    return;
  }
  MLContent_Block* block = blockContent();
  const bool horizontalDogleg = leader.textAttachmentDirection == 0 && leader.doglegEnabled;
  if (int32_t(version) > int32_t(KvDb::kDwgAC1015) || hasTextContent || !block ||
      horizontalDogleg || !leader.leaderExtendedToText || r.lines.length() != 1 ||
      r.lines[0].leaderType != 1 || std::fabs(r.lines[0].workingValue) > 1e-10)
    return;
  const double shift = contentBasePoint.x - block->location.x;
  if (std::fabs(shift) <= 1e-10) return;
  if (r.doglegDirection.x > 0)
    block->location.x += shift;
  else if (r.doglegDirection.x < 0)
    block->location.x -= shift;
}

// --- default context -----------------------------------------------------------------------------

namespace {

bool hasBlockContent(const KvDbMLeaderAnnotContextImpl& context) {
  return context.blockContent() != nullptr;
}
bool hasTextContent(const KvDbMLeaderAnnotContextImpl& context) {
  return context.textContent() != nullptr;
}

bool ownedByAnonymousBlock(const KvDbMLeaderImpl& impl) {
  KvDbObjectPtr owner;
  if (impl.ownerId().isNull() || impl.ownerId().openCore(owner, KvDb::openForReading) != eOk)
    return false;
  const KvSmartPtr<KvDbBlockTableRecord> block =
      KvSmartPtr<KvDbBlockTableRecord>::queryFrom(owner.get());
  return block && block->isAnonymous();
}

// Whether the scale's first vertices show a layout of its own that a forced synchronisation
// must keep: the first lines of every root pair are compared.
bool scaleLayoutDiffers(const KvDbMLeaderAnnotContextImpl& d, const KvDbMLeaderAnnotContextImpl& c,
                        double ratio) {
  const int32_t pairs = std::min(d.leaderRoots.length(), c.leaderRoots.length());
  for (int32_t i = 0; i < pairs; ++i) {
    const MLeaderRoot& a = d.leaderRoots[i];
    const MLeaderRoot& b = c.leaderRoots[i];
    if (!a.connectionPointSet || !b.connectionPointSet) return true;
    if (a.lines.length() != b.lines.length()) return true;
    if (a.lines.isEmpty()) continue;
    if (a.lines[0].vertices.length() != 1 || b.lines[0].vertices.length() != 1) return true;
    if (a.lines[0].vertices[0].isEqualTo(b.lines[0].vertices[0]) && std::fabs(ratio - 1.0) > 1e-10)
      return true;
  }
  return false;
}

}  // namespace

void KvDbMLeaderImpl::syncDefaultContext(KvDbObject* object, bool forced) {
  if (!object) return;
  const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object);
  KvDbEntityImpl* source = entity ? KvDbEntityImpl::of(entity.get()) : nullptr;
  KvDbObjectContextDataPtr current = source ? source->currentContextData() : nullptr;
  KvDbMLeaderObjectContextDataPtr scaleData;
  if (current) scaleData = KvDbMLeaderObjectContextData::cast(current.get());
  KvDbMLeaderAnnotContextImpl* c = scaleData ? &scaleData->mleaderDataImpl()->context : nullptr;
  KvDbMLeaderAnnotContextImpl& d = contextData;

  if (!contextIsCurrent) {
    if (c && c != &d && hasTextContent(*c) && hasTextContent(d)) {
      const KvString& scaleText = c->textContent()->text;
      if (!scaleText.isEmpty() && scaleText != d.textContent()->text) d.copyFrom(*c);
    }
    return;
  }
  contextIsCurrent = false;
  double ratio = 1.0;
  if (!annotationScaleEnabled || !c || scaleData->getScale(ratio) != eOk) return;

  if (hasBlockContent(d)) {
    if (!hasBlockContent(*c) || c->leaderRoots.length() != d.leaderRoots.length()) return;
    if (!d.leaderRoots.isEmpty() && std::fabs(c->contentScale - d.contentScale) > 1e-10) return;
    if (c->blockContent()->location.isEqualTo(d.blockContent()->location)) return;
    c->copyFrom(d);
    return;
  }
  if (!hasTextContent(d)) return;
  if (!hasTextContent(*c)) {
    c->setContentType(2);
    c->copyFrom(d);
    return;
  }
  if (d.leaderRoots.length() != 1 || c->leaderRoots.length() != 1) return;
  if (d.leaderRoots[0].connectionPoint.isEqualTo(c->leaderRoots[0].connectionPoint)) return;
  if (!forced) {
    c->copyFrom(d);
    return;
  }
  contextIsCurrent = true;
  if (ownedByAnonymousBlock(*this)) return;
  if (scaleLayoutDiffers(d, *c, ratio)) return;
  contextIsCurrent = false;
  c->copyFrom(d);
}
