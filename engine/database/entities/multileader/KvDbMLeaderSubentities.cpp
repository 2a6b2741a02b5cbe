// The parts of a multileader addressed by the selection markers its drawing emits them under:
// paths to them, stand-alone entities of the leader lines and landings, and removing leaders.
#include "KvDbBlockReference.h"
#include "KvDbLine.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbSubentPath.h"

namespace {

constexpr int32_t kMultileaderPart = 5;
constexpr intptr_t kFirstLineMarker = 5001;
constexpr intptr_t kFirstLandingMarker = 10001;
constexpr intptr_t kTextMarker = 15001;
constexpr intptr_t kFrameMarker = 15002;
constexpr intptr_t kOtherContentMarker = 15003;
constexpr intptr_t kBlockMarker = 15004;
constexpr intptr_t kFirstAttributeMarker = 15005;

bool landingCounts(const KvDbMLeaderImpl& impl, const MLeaderRoot& root) {
  return impl.doglegEnabled && root.attachmentDirection != 1 && root.doglegLength >= 1e-8 &&
         impl.leaderType != 2;
}

bool isValidMarker(const KvDbMLeaderImpl& impl, const KvDbMLeaderAnnotContextImpl& c,
                   intptr_t marker) {
  if (marker < 1) return false;
  if (marker < kTextMarker) {
    for (const MLeaderRoot& root : c.leaderRoots) {
      for (const MLeaderLine& line : root.lines)
        if (marker == line.lineIndex + 1 || marker == line.lineIndex + kFirstLineMarker)
          return true;
      if (marker == root.rootIndex + kFirstLandingMarker && landingCounts(impl, root)) return true;
    }
    return false;
  }
  if (c.contentType == 1 && c.blockContent())
    return marker == kBlockMarker ||
           (marker >= kFirstAttributeMarker &&
            marker < kFirstAttributeMarker + impl.blockAttributes.length());
  if (c.contentType == 2 && c.textContent()) return marker == kTextMarker || marker == kFrameMarker;
  if (c.contentType == 3) return marker == kOtherContentMarker;
  return false;
}

}  // namespace

KvResult KvDbMLeader::subentPathsAtMarkerDefault(int32_t type, intptr_t marker,
                                                 const KvGePoint3d&, const KvGeMatrix3d&,
                                                 KvArray<KvDbFullSubentPath>& paths,
                                                 const KvArray<KvDbObjectId>* insertStack) const {
  requireOpenForRead();
  paths.clear();
  if (marker == 0) return eOk;
  if (type != kMultileaderPart) return eWrongSubentityType;
  KvDbMLeaderImpl* impl = mleaderImpl();
  if (!isValidMarker(*impl, impl->contextInUse(), marker)) return eInvalidInput;
  KvDbFullSubentPath path;
  if (insertStack) path.objectIds = *insertStack;
  if (path.objectIds.isEmpty() || path.objectIds.last() != id()) path.objectIds.pushBack(id());
  path.subentId = {kMultileaderPart, marker};
  paths.pushBack(path);
  return eOk;
}

KvSmartPtr<KvDbEntity> KvDbMLeader::subentObjectDefault(const KvDbFullSubentPath& path) const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  const KvDbMLeaderAnnotContextImpl& c = impl->contextInUse();
  const intptr_t marker = path.subentId.index;
  KvDbObjectPtr styleObject;
  if (!impl->styleId.isNull()) impl->styleId.openCore(styleObject, KvDb::openForReading);
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::query(styleObject.get());
  const KvDbMLeaderStyleImpl* s = style ? style->styleImpl() : nullptr;
  // The leader properties: the entity's where it overrides the style.
  const auto leaderProperties = [&](KvDbEntity& e) {
    e.putLayerId(layerObjectId(), true, true);
    const KvDbObjectId linetype =
        (impl->overrideFlags & KvDbMLeaderImpl::kLeaderLinetypeOverride) || !s ? impl->leaderLinetypeId
                                                                              : s->leaderLinetypeId;
    if (!linetype.isNull()) e.putLinetypeId(linetype);
    e.putLineWeight((impl->overrideFlags & KvDbMLeaderImpl::kLeaderLineweightOverride) || !s
                        ? impl->leaderLineweight
                        : s->leaderLineweight);
    e.setColorValue((impl->overrideFlags & KvDbMLeaderImpl::kLeaderColorOverride) || !s
                        ? impl->leaderColor
                        : s->leaderColor);
  };
  const auto line = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
    const KvSmartPtr<KvDbLine> l = KvDbLine::createInstance();
    l->putStartPoint(a);
    l->putEndPoint(b);
    l->putNormal(c.plane.unitNormal());
    leaderProperties(*l);
    return KvSmartPtr<KvDbEntity>(l.get());
  };

  if (marker >= kFirstLandingMarker && marker < kTextMarker) {
    if (!impl->doglegEnabled) return {};
    for (const MLeaderRoot& root : c.leaderRoots) {
      if (!landingCounts(*impl, root)) continue;
      if (root.rootIndex + kFirstLandingMarker == marker)
        return line(root.connectionPoint,
                    root.connectionPoint + root.doglegDirection * root.doglegLength);
    }
    return {};
  }
  if (marker >= kFirstLineMarker && marker < kFirstLandingMarker) {
    for (const MLeaderRoot& root : c.leaderRoots) {
      for (const MLeaderLine& l : root.lines) {
        if (l.lineIndex + kFirstLineMarker != marker) continue;
        KvArray<KvGePoint3d> points = l.vertices;
        points.pushBack(landingCounts(*impl, root)
                            ? root.connectionPoint
                            : root.connectionPoint + root.doglegDirection * root.doglegLength);
        // Straight two-point leaders only: polylines and splines of longer leaders come with
        // the polyline and spline builders of the recompute module.
        if (impl->leaderType == 1 && points.length() == 2)
          return line(points.first(), points.last());
      }
    }
    return {};
  }
  if (marker == kTextMarker && c.contentType == 2 && c.textContent()) {
    const KvSmartPtr<KvDbMText> mtext = impl->mtextContentEntity(this, c, true);
    if (!mtext) return {};
    mtext->setColorValue((impl->overrideFlags & KvDbMLeaderImpl::kTextColorOverride) || !s
                             ? c.textContent()->color
                             : s->textColor);
    return KvSmartPtr<KvDbEntity>(mtext.get());
  }
  if (marker == kBlockMarker && c.contentType == 1 && c.blockContent())
    return KvSmartPtr<KvDbEntity>(impl->blockContentReference(c, style.get()).get());
  return {};
}

KvResult KvDbMLeader::deleteSubentPathsDefault(const KvArray<KvDbFullSubentPath>& paths) {
  requireOpenForWrite();
  KvDbMLeaderAnnotContextImpl& c = mleaderImpl()->contextInUse();
  for (const KvDbFullSubentPath& path : paths) {
    if (path.objectIds.isEmpty() || path.objectIds.last() != id()) continue;
    const intptr_t marker = path.subentId.index;
    if (marker < kFirstLineMarker || marker >= kFirstLandingMarker) continue;
    for (int32_t r = 0; r < c.leaderRoots.length(); ++r) {
      bool found = false;
      for (const MLeaderLine& l : c.leaderRoots.checkedAt(r).lines)
        found = found || l.lineIndex + kFirstLineMarker == marker;
      if (!found) continue;
      // The whole leader goes: its lines meet the content through the one landing.
      c.leaderRoots.removeAt(r);
      break;
    }
  }
  return eOk;
}
