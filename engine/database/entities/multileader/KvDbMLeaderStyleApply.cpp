// A multileader takes from its style every property it does not override: when it gets its
// database defaults and whenever the style changes. Also its text filled from an MText, the
// text turned with its last leader segment, its text alignment, and its stretch.
#include <cmath>
#include <numbers>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbEntityExtensions.h"
#include "KvDbLayoutViewports.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderLayout.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbObjectContext.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"

namespace {

constexpr double kTiny = 1e-10;

KvDbMLeaderStylePtr openStyleStrict(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return {};
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::query(object.get());
  if (!style) throw KvError(eNotThatKindOfClass);
  return style;
}

bool validScale(const KvGeScale3d& s) {
  for (const double c : {s.sx, s.sy, s.sz}) {
    const double m = std::fabs(c);
    if (!(m > 1e-15 && m < 1e99)) return false;
  }
  return true;
}

bool emptyOrUnderline(const KvString& s) { return s.isEmpty() || s == KvString(u"\\L"); }

bool startsWithUnderline(const KvString& s) {
  return s.length() >= 2 && s.firstChars(2) == KvString(u"\\L");
}

// 1/s of the annotation scale the drawing shows annotations at; 0 when it has none.
double inverseCurrentScale(KvDbDatabase* db) {
  if (!db) return 0.0;
  const KvSmartPtr<KvDbObjectContext> scale = db->currentAnnotationScale();
  double s = 0.0;
  if (!scale || scale->getScale(s) != eOk || std::fabs(s) <= kTiny) return 0.0;
  return 1.0 / s;
}

KvGeVector3d unitOr(const KvGeVector3d& v, const KvGeVector3d& fallback = KvGeVector3d(1, 0, 0)) {
  return v.isNotLongerThan(kTiny) ? fallback : v.unitCopy();
}

// The MText's columns as the content keeps them: type, width, gutter, flow and height rule, and
// one size per column (a manual height for dynamic columns).
void copyColumns(const KvDbMText& mtext, MLContent_Text& text) {
  const MTextColumnData& columns = KvDbMTextImpl::of(&mtext)->columns_;
  text.columnType = int16_t(columns.columnType == 1 || columns.columnType == 2 ? columns.columnType : 0);
  text.columnSizes.clear();
  if (text.columnType == 0) return;
  text.columnWidth = columns.columnWidth;
  text.columnGutter = columns.gutter;
  text.columnFlowReversed = columns.flowReversed != 0;
  text.autoHeight = columns.autoHeight != 0;
  const int32_t count = MTextColumnData::clampedCount(columns.columnCount);
  if (text.columnType == 2 && text.autoHeight) return;
  for (int32_t i = 0; i < count; ++i)
    text.columnSizes.pushBack(text.columnType == 2 && i < columns.columnHeights.length()
                                  ? columns.columnHeights[i]
                                  : 0.0);
}

// An annotative MText states its height at the scale it stands for, which is no scale of the
// reference's to convert from.
bool isAnnotativeText(const KvDbMText* mtext) {
  const KvSmartPtr<KvDbAnnotativeObjectPE> pe =
      KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(mtext);
  return pe && pe->isAnnotative(mtext);
}

bool opens(KvDbObjectId id) {
  KvDbObjectPtr object;
  return !id.isNull() && id.openCore(object, KvDb::openForReading) == eOk && object;
}

}  // namespace

// --- alignment ---------------------------------------------------------------------------------

void KvDbMLeaderImpl::applyTextAlignmentType(const KvDbMLeader* leader,
                                             KvDbMLeaderAnnotContextImpl* given, int16_t type) {
  textAlignmentType = type;
  KvArray<KvDbMLeaderAnnotContextImpl*> targets;
  if (given) {
    targets.pushBack(given);
  } else {
    targets.pushBack(&contextInUse());
    for (KvDbMLeaderAnnotContextImpl* c : allContexts())
      if (c != targets[0] && c != &contextData) targets.pushBack(c);
  }
  for (int32_t i = 0; i < targets.length(); ++i) {
    KvDbMLeaderAnnotContextImpl& c = *targets[i];
    const int16_t old = c.textAlignmentType;
    MLContent_Text* text = c.textContent();
    if (text && type != old) {
      if (const KvSmartPtr<KvDbMText> mtext = mtextContentEntity(leader, c, false)) {
        text->location +=
            mtext->fetchDirection().unitCopy() * (mtext->fetchActualWidth() * (type - old) * 0.5);
        // The attachment keeps its row and takes the new column.
        text->alignment = int16_t(((text->alignment - 1) / 3) * 3 + type + 1);
      }
    }
    c.textAlignmentType = type;
    if (i > 0 && text && type != old && textAttachmentDirection == 0 && textAngleType != 0) {
      const KvSmartPtr<KvDbMText> mtext = mtextContentEntity(leader, c, false);
      const int16_t attachment =
          c.leaderRoots.isEmpty() ? c.textLeftAttachment
                                  : rootAttachmentType(c, c.leaderRoots[0], mtext.get(), nullptr);
      c.contentBasePoint = text->location + kvdbMLeaderTextBaseOffset(c, attachment, mtext.get(),
                                                                      false, true, false);
    }
  }
  overrideFlags |= kTextAlignmentOverride;
  layoutFlags |= kLayoutKeepGrouping;
  if (!given && annotationScaleEnabled) updateOnClose(leader);
}

// --- text from an MText ------------------------------------------------------------------------

void KvDbMLeaderImpl::putTextFromMText(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& c,
                                       const KvDbMText* mtext,
                                       const KvDbMLeaderAnnotContextImpl* reference) {
  KvDbDatabase* db = database_;
  // A text kept while the context shows nothing comes back for turned or annotative text.
  bool takenBack = false;
  if (c.contentType == 0 && c.content && c.content->contentType == 2 &&
      (textAngleType == 2 || annotationScaleEnabled)) {
    c.contentType = 2;
    contentType = 2;
    c.hasTextContent = true;
    takenBack = true;
  }
  if (!mtext) {
    if (contentType != 2 || textStyleId.isNull()) return;
    if (overrideFlags & kTextHeightOverride)
      if (const KvDbMLeaderStylePtr style = openStyleStrict(styleId))
        c.textHeight = style->styleImpl()->textHeight * c.contentScale;
    if (c.contentType == 0 && !c.content) return;
    c.content.reset();
    c.hasTextContent = false;
    c.hasBlockContent = false;
    c.contentType = 0;
    return;
  }
  bool created = false;
  if (!c.textContent()) {
    if (!c.hasTextContent) {
      overrideFlags |= kContentTypeOverride | kTextHeightOverride;
      contentType = 2;
      c.setContentType(2);
      c.textContent()->color = db ? db->fetchCECOLOR() : textColor;
      created = true;
    }
    if (!c.textContent()) throw KvError(eNullObjectId);
  }
  MLContent_Text& text = *c.textContent();
  const KvString oldContents = text.text;
  KvSmartPtr<KvDbMText> oldMText;
  if (!takenBack && !c.leaderRoots.isEmpty()) oldMText = mtextContentEntity(leader, c, false);

  // Normal and direction.
  text.normal = mtext->fetchNormal();
  KvGeVector3d d = mtext->fetchDirection();
  const KvGeVector3d d0 = text.direction;
  const KvGeVector3d worldX(1.0, 0.0, 0.0), worldZ(0.0, 0.0, 1.0);
  KvGe::ErrorCondition status;
  const bool flatPlane = c.plane.unitNormal().parallelWithin(worldZ, kvgeDefaultTolerance, status);
  bool mapped = false;
  if (d.equalsComponentwiseByDefault(d0) && flatPlane &&
      !(textAngleType == 1 && !d.parallelWithin(worldX, kvgeDefaultTolerance, status))) {
    // A direction given in the plane's own terms is taken into the world through its frame.
    const KvGeMatrix3d frame = KvGeMatrix3d::planeToWorldMatrix(c.plane);
    KvGeMatrix3d identity;
    identity.setToIdentity();
    if (!frame.isEqualTo(identity, kTiny)) {
      const KvGeVector3d image = KvGeMatrix3d::transformVector(frame, d);
      if (!image.equalsComponentwiseByDefault(d)) {
        d = image;
        mapped = true;
        layoutFlags |= kLayoutFrameCorners;
      }
    }
  }
  bool directionChanged = false;
  if ((!reference || reference == &c) && !(textAngleType == 2 && leader && leader->hasId()) &&
      !d.equalsComponentwiseByDefault(text.direction)) {
    text.direction = d;
    directionChanged = true;
    // Turned text turns its plane with it.
    if ((textAngleType == 2 || (textAngleType == 1 && !mapped)) &&
        !c.planeXAxis.equalsComponentwiseByDefault(d)) {
      c.planeXAxis = d;
      c.planeYAxis = text.normal.cross(d).unitCopy();
      c.rebuildPlane();
      layoutFlags |= kLayoutSkip;
    }
  }

  // Text style and colour.
  const KvDbObjectId mtextStyle = mtext->fetchTextStyle();
  if (opens(textStyleId) && (mtextStyle != text.textStyleId || textStyleId != text.textStyleId))
    overrideFlags |= kTextStyleOverride;
  // A style that does not load is no style to take: the entity and the content keep theirs.
  if (opens(mtextStyle)) {
    textStyleId = mtextStyle;
    text.textStyleId = mtextStyle;
  }
  const KvCmColor color = mtext->colorValue();
  const bool byLayer = color.followsLayer();
  const bool unchanged = color == text.color && !(created && db && byLayer);
  if (!unchanged && !(byLayer && textColor == text.color)) {
    if (color != textColor && !(byLayer && (!created || !db))) overrideFlags |= kTextColorOverride;
    text.color = color;
    textColor = color;
  }

  // What the text holds and how it flows.
  text.flowDirection = int16_t(mtext->fetchFlowDirection());
  text.lineSpacingFactor = mtext->fetchLineSpacingFactor();
  text.lineSpacingStyle = int16_t(mtext->fetchLineSpacingStyle());
  text.boundaryWidth = mtext->fetchWidth();
  KvString contents = mtext->fetchContents();
  if (reference && textAttachmentDirection == 0 &&
      (reference->textLeftAttachment == 8 || reference->textRightAttachment == 8) &&
      !contents.isEmpty() && !startsWithUnderline(contents))
    contents = KvString(u"\\L") + contents;
  text.text = contents;

  // Alignment: the MText's column gives the content's and the multileader's.
  const int16_t column = int16_t(mtext->fetchHorizontalMode());
  text.alignment = int16_t(column + 1);
  const int16_t newType = column;
  bool rederived = false;
  if (textAlignmentType != newType || c.textAlignmentType != newType) {
    const KvGePoint3d savedBase = c.contentBasePoint;
    applyTextAlignmentType(leader, &c, newType);
    if (annotationScaleEnabled && contents != oldContents && !emptyOrUnderline(contents) &&
        !emptyOrUnderline(oldContents) && !(overrideFlags & kTextLeftAttachmentOverride)) {
      const KvSmartPtr<KvDbMText> now = mtextContentEntity(leader, c, false);
      const int16_t type = newType == 2 ? c.textRightAttachment : c.textLeftAttachment;
      const KvGePoint3d base =
          text.location + kvdbMLeaderTextBaseOffset(c, type, now.get(), true, true, false);
      const KvGeVector3d along = text.direction.unitCopy();
      c.contentBasePoint = savedBase + along * (base - savedBase).dotProduct(along);
      rederived = true;
    }
  }

  // Height.
  double h = mtext->fetchTextHeight();
  if (std::fabs(h) <= kTiny) {
    h = c.textHeight;
    if (std::fabs(h) <= kTiny && db) h = db->fetchTEXTSIZE();
  }
  bool rescaled = false;
  if (reference && reference != &c && std::fabs(reference->contentScale - c.contentScale) > kTiny &&
      std::fabs(reference->contentScale) > kTiny && !isAnnotativeText(mtext)) {
    h *= c.contentScale / reference->contentScale;
    rescaled = true;
  }
  if (h > kTiny && std::fabs(h - c.textHeight) > kTiny) {
    overrideFlags |= kTextHeightOverride;
    c.textHeight = h;
  }

  // Background.
  text.backgroundFillOn = mtext->fetchBackgroundFill();
  text.backgroundMaskOn = mtext->fetchUseBackgroundColor();
  text.backgroundColor = mtext->fetchBackgroundFillColor();
  text.backgroundScaleFactor = mtext->fetchBackgroundScaleFactor();
  text.backgroundTransparency = int32_t(mtext->fetchBackgroundTransparency());
  copyColumns(*mtext, text);
  KvGePoint3d L = c.plane.closestPointTo(mtext->fetchLocation());

  if (rederived || rescaled) return;
  const bool follows = !mapped && (directionChanged || !flatPlane);
  const int16_t type = newType == 2 ? c.textRightAttachment : c.textLeftAttachment;
  bool halve = halvesUnderline(c);
  bool firstParagraph = false;
  if (created && !follows) halve = false;
  if (emptyOrUnderline(oldContents) != emptyOrUnderline(contents)) {
    if (c.textLeftAttachment == c.textRightAttachment)
      halve = false;
    else
      firstParagraph = true;
  }
  const KvSmartPtr<KvDbMText> now = mtextContentEntity(leader, c, false);
  KvGeVector3d B = kvdbMLeaderTextBaseOffset(c, type, now.get(), halve, true, firstParagraph);
  if (follows) {
    // The leaders turn with the text: each dogleg runs along it, towards its start.
    if (!reference || reference == &c) text.rotation = mtext->fetchRotation();
    layoutFlags = kLayoutKeepGrouping;
    const KvGeVector3d along = unitOr(text.direction);
    std::vector<KvGeVector3d> previous;
    for (int32_t i = 0; i < c.leaderRoots.length(); ++i) {
      MLeaderRoot& root = c.leaderRoots.writableAt(i);
      previous.push_back(root.doglegDirection);
      root.doglegDirection = newType == 2 ? -along : along;
    }
    if (newType == 0 && !previous.empty()) {
      const KvGePoint3d firstPoint = c.leaderRoots[0].connectionPoint;
      L = firstPoint;
      if (doglegEnabled) L += along * c.leaderRoots[0].doglegLength;
      L = L - B;
      for (int32_t i = 1; i < c.leaderRoots.length(); ++i) {
        if (previous[size_t(i)].dotProduct(previous[0]) >= 0.0) continue;
        MLeaderRoot& root = c.leaderRoots.writableAt(i);
        root.doglegDirection = -root.doglegDirection;
        const double s = root.connectionPoint.distanceTo(firstPoint);
        if (s > kTiny) root.connectionPoint = firstPoint - root.doglegDirection * s;
      }
    }
  }
  if (c.leaderRoots.isEmpty() || (created && follows)) {
    text.location = L;
    c.contentBasePoint = L + B;
    return;
  }
  if (!takenBack && c.leaderRoots.length() == 1 && !contents.isEmpty())
    correctBaseOffset(c, B, type, now.get(), oldMText.get(), oldContents, created);
  keepFirstRootAfterLayout(leader, c, B);
}

bool KvDbMLeaderImpl::halvesUnderline(const KvDbMLeaderAnnotContextImpl& c) const {
  if (annotationScaleEnabled || textAngleType == 2) return false;
  if (!(overrideFlags & kTextLeftAttachmentOverride) || c.leaderRoots.length() != 1 ||
      c.leaderRoots[0].doglegDirection.dotProduct(c.planeXAxis) < 0.0)
    return true;
  return !(c.textLeftAttachment == 4 || c.textLeftAttachment == 5 || c.textLeftAttachment == 8);
}

void KvDbMLeaderImpl::correctBaseOffset(const KvDbMLeaderAnnotContextImpl& c, KvGeVector3d& B,
                                        int16_t type, const KvDbMText* now,
                                        const KvDbMText* old, const KvString& oldContents,
                                        bool created) const {
  const MLContent_Text* text = c.textContent();
  if (!text || !now) return;
  const MLeaderRoot& root = c.leaderRoots[0];
  const KvGeVector3d along = unitOr(text->direction);
  const bool rightSide = root.doglegDirection.dotProduct(text->direction) >= 0.0;
  const KvGeVector3d up = unitOr(text->normal.cross(along), KvGeVector3d(0.0, 1.0, 0.0));
  KvGe::ErrorCondition status;
  if (!rightSide && type == 6 && (oldContents.isEmpty() || c.textLeftAttachment == 1)) {
    // An underline that grows with the first paragraph: the text moves by what its first
    // paragraph's underline moved.
    const bool hadText = !oldContents.isEmpty();
    B = kvdbMLeaderTextBaseOffset(c, 6, now, hadText, false, true);
    const bool halveHere = created && hadText;
    KvGeVector3d f, e;
    kvdbMLeaderTextAttachmentOffset(f, up, now, 6, halveHere, false, true);
    if (old) kvdbMLeaderTextAttachmentOffset(e, up, old, 6, halveHere, false, true);
    const KvGeVector3d g = created ? -f - up * c.landingGap : f - e;
    const bool gUp = g.sameDirectionWithin(up, kvgeDefaultTolerance, status);
    const bool bUp = B.sameDirectionWithin(up, kvgeDefaultTolerance, status);
    if (gUp != bUp || created) B += g;
    return;
  }
  if (textAngleType == 1 && text->direction.parallelWithin(c.planeXAxis, kvgeDefaultTolerance, status) &&
      (type == 5 || type == 8)) {
    const KvGeVector3d d = root.doglegDirection;
    if ((rightSide && d.equalsComponentwiseByDefault(along)) ||
        (!rightSide && d.equalsComponentwiseByDefault(-along)))
      B = kvdbMLeaderTextBaseOffset(c, type, now, false, false, false);
  }
}

// --- text angle --------------------------------------------------------------------------------

bool KvDbMLeaderImpl::applyTextAngle(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& c,
                                     int16_t previous) {
  const int16_t t = textAngleType;
  MLContent_Text* text = c.textContent();
  if (!text || (t == 1 && previous == 1) || c.leaderRoots.length() != 1) return false;
  MLeaderRoot& R = c.leaderRoots.writableAt(0);
  if (R.lines.length() != 1 || R.lines[0].vertices.isEmpty()) return false;
  const KvGePoint3d last = R.lines[0].vertices.last();
  const KvGePoint3d end = connectionEndOf(c, R, R.lines[0]);
  // A last segment of no length gives the text no direction to take.
  if ((end - last).isNotLongerThan(kTiny)) return false;
  KvGeVector3d D = R.doglegDirection;
  const KvGeVector3d dir = text->direction;
  const KvGePoint3d P0 = R.connectionPoint;
  KvGePoint3d B = c.contentBasePoint;
  const double savedRotation = text->rotation;
  const KvSmartPtr<KvDbMText> measured = mtextContentEntity(leader, c, false);
  const double w = measured ? measured->fetchActualWidth() : 0.0;
  KvGe::ErrorCondition status;
  const KvGeVector3d X(1.0, 0.0, 0.0);
  const bool alongX = dir.parallelWithin(X, kvgeDefaultTolerance, status);
  KvGePoint3d P = P0;

  KvGeVector3d u;
  double a = 0.0;
  bool examine = false, flipped = false, reversed = false, marked = false;
  const bool segmentRule = (t == 2 && !alongX) || (!doglegEnabled && (t == 0 || t == 2));
  if (!segmentRule) {
    if (doglegEnabled) {
      if (D.equalsComponentwiseByDefault(KvGeVector3d(0.0, 1.0, 0.0))) {
        u = D;
        a = std::numbers::pi / 2.0;
      } else {
        u = X;
        a = 0.0;
      }
    } else {
      u = D;
      a = 0.0;
    }
  } else {
    u = (end - last).unitCopy();
    a = u.angleBetween(X);
    if (t == 2 && u.x < 0.0) {
      flipped = true;
      a += std::numbers::pi;
      u = -u;
    }
    if (t == 0) {
      a = std::atan2(u.y, u.x);
      if (a < 0.0) a += 2.0 * std::numbers::pi;
      examine = true;
    } else {
      examine = (D.x > 0.0 && D.dotProduct(dir) > 0.0) || (D.x < 0.0 && D.dotProduct(dir) <= 0.0);
    }
  }
  const auto reverse = [&]() {
    D = -D;
    R.doglegDirection = D;
    P = P + D * (-2.0 * R.doglegLength);
  };
  if (examine) {
    if (t == 2 && alongX) {
      if (flipped && D.x > 0.0) {
        reverse();
        marked = true;
      }
    } else if (t == 2) {
      if (flipped && D.x > 0.0) {
        reverse();
        marked = true;
      } else if (!flipped) {
        if (D.x < 0.0) reverse();
        marked = true;
      }
    } else if (t == 0 && D.dotProduct(u) < 0.0) {
      if (D.x > 0.0) B = B + u * (2.0 * c.landingGap + w);
      reverse();
      reversed = true;
    }
  }
  if (measured) {
    // The drawing resolves the content's colour; the refill compares the content's own.
    measured->setColorValue(text->color);
    measured->putRotation(a);
    if (t != 1) text->direction = u;
    putTextFromMText(leader, c, measured.get(), &c);
  }
  // The refill may have given the roots a buffer of their own (a default record shares its
  // roots with the embedded copy once laid out): the root is taken again.
  if (c.leaderRoots.isEmpty()) return true;
  MLeaderRoot& refilled = c.leaderRoots.writableAt(0);
  KvGe::ErrorCondition s2;
  if (!refilled.doglegDirection.parallelWithin(D, kvgeDefaultTolerance, s2)) {
    refilled.doglegDirection = D;
    text->rotation = savedRotation;
    c.contentBasePoint = B;
    if (t != 1) text->direction = u;
  }
  // The content's rotation is set to the new angle whatever the refill did: a refill that did
  // not turn the leaders would leave the old rotation beside the new direction.
  if (t != 1) text->direction = u;
  text->rotation = a;
  updateLeaderLayout(leader, c, kLayoutKeepGrouping);
  layoutFlags |= kLayoutSkip;
  if (c.leaderRoots.isEmpty()) return true;
  MLeaderRoot& first = c.leaderRoots.writableAt(0);
  const KvGeVector3d d = P - first.connectionPoint;
  first.connectionPoint = P;
  text->location += d;
  if (marked) {
    c.contentBasePoint += d;
  } else if (t == 0) {
    if (reversed) {
      const KvSmartPtr<KvDbMText> rebuilt = mtextContentEntity(leader, c, false);
      c.contentBasePoint =
          text->location +
          kvdbMLeaderTextBaseOffset(c, c.textLeftAttachment, rebuilt.get(), false, true, false);
      if (first.doglegDirection.equalsComponentwiseByDefault(KvGeVector3d(-1.0, 0.0, 0.0)) &&
          rebuilt)
        c.contentBasePoint += text->direction * (2.0 * c.landingGap + rebuilt->fetchActualWidth());
    } else {
      c.contentBasePoint = B;
    }
  }
  return true;
}

// --- the style ---------------------------------------------------------------------------------

void KvDbMLeaderImpl::applyStyle(const KvDbMLeader* leader, bool keepAnnotative,
                                 KvDbObjectId relayout) {
  const KvDbMLeaderStylePtr style = openStyleStrict(styleId);
  if (!style) return;
  const KvDbMLeaderStyleImpl& s = *style->styleImpl();
  KvDbMLeaderAnnotContextImpl& current = contextInUse();
  KvDbMLeaderAnnotContextImpl& e = contextData;
  bool relayoutWanted = !relayout.isNull() && current.textContent() &&
                        (keepAnnotative || s.annotative == annotationScaleEnabled);
  if (!keepAnnotative && annotationScaleEnabled != s.annotative) {
    // Counted as the annotative switch counts it, so that switching back later evens out.
    if (KvDbDatabase* db = database_ ? database_ : style->owningDatabase())
      s.annotative ? db->lockAnnotativeDwg() : db->unlockAnnotativeDwg();
    annotationScaleEnabled = s.annotative;
  }
  const auto clear = [&](uint32_t bit) { return !(overrideFlags & bit); };

  if (clear(kLeaderTypeOverride)) leaderType = s.leaderType;
  if (clear(kLeaderLinetypeOverride)) leaderLinetypeId = s.leaderLinetypeId;
  if (clear(kLeaderLineweightOverride)) leaderLineweight = s.leaderLineweight;
  if (clear(kLeaderColorOverride)) leaderColor = s.leaderColor;
  if (clear(kLandingEnabledOverride)) landingEnabled = s.landingEnabled;
  if (clear(kDoglegEnabledOverride)) doglegEnabled = s.doglegEnabled;
  if (clear(kScaleOverride)) {
    double x = s.scale;
    KvDbDatabase* db = database_ ? database_ : style->owningDatabase();
    if (std::fabs(x) <= kTiny && db && !db->fetchTILEMODE()) {
      const double inverse = inverseCurrentScale(db);
      if (inverse > 0.0) x = inverse;
    }
    if (std::fabs(x) <= kTiny) x = 1.0;
    e.rescale(*this, leader, x, false);
    scaleFactor = x;
  }
  if (clear(kDoglegLengthOverride)) {
    doglegLength = s.doglegLength > 0.0 ? s.doglegLength * e.contentScale : 0.0;
    for (int32_t i = 0; i < e.leaderRoots.length(); ++i)
      e.leaderRoots.writableAt(i).doglegLength = doglegLength;
  }
  if (clear(kArrowheadSizeOverride)) {
    e.arrowheadSize = s.arrowheadSize * e.contentScale;
    if (&current != &e) current.arrowheadSize = s.arrowheadSize * current.contentScale;
  }
  arrowheadSize = e.arrowheadSize;
  if (clear(kArrowheadOverride)) arrowheadId = s.arrowheadId;
  if (clear(kTextStyleOverride)) textStyleId = s.textStyleId;
  if (clear(kTextAngleTypeOverride) && textAngleType != s.textAngleType) {
    const int16_t previous = textAngleType;
    textAngleType = s.textAngleType;
    if (applyTextAngle(leader, current, previous)) relayoutWanted = false;
  }
  if (clear(kTextColorOverride)) {
    textColor = s.textColor;
    if (MLContent_Text* t = e.textContent()) t->color = s.textColor;
  }
  if (clear(kTextFrameOverride)) textFrameEnabled = s.textFrameEnabled;
  if (clear(kContentTypeOverride) || contentType == 1) {
    if (clear(kBlockOverride)) blockId = s.blockId;
    if (clear(kBlockScaleOverride) && validScale(s.blockScale)) blockScale = s.blockScale;
    if (clear(kBlockColorOverride)) blockColor = s.blockColor;
    if (clear(kBlockRotationOverride)) blockRotation = s.blockRotation;
  }
  if (clear(kTextDirectionOverride)) {
    textAttachmentDirection = s.textAttachmentDirection;
    bool changed = false;
    for (int32_t i = 0; i < e.leaderRoots.length(); ++i) {
      MLeaderRoot& r = e.leaderRoots.writableAt(i);
      changed = changed || r.attachmentDirection != s.textAttachmentDirection;
      r.attachmentDirection = s.textAttachmentDirection;
    }
    if (changed) updateLeaderLayout(leader, e, 0);
  }
  if (clear(kTextLeftAttachmentOverride)) e.textLeftAttachment = s.textLeftAttachment;
  if (clear(kTextRightAttachmentOverride)) e.textRightAttachment = s.textRightAttachment;
  if (clear(kTextTopAttachmentOverride)) e.textTopAttachment = s.textTopAttachment;
  if (clear(kTextBottomAttachmentOverride)) e.textBottomAttachment = s.textBottomAttachment;
  if (clear(kTextAlignmentOverride)) {
    e.textAlignmentType = s.textAlignmentType;
    textAlignmentType = s.textAlignmentType;
  }
  if (clear(kBlockConnectionOverride)) e.blockConnectionType = s.blockConnectionType;
  if (clear(kTextHeightOverride)) e.textHeight = s.textHeight * e.contentScale;
  if (clear(kLandingGapOverride)) e.landingGap = s.landingGap * e.contentScale;
  if (clear(kExtendedToTextOverride)) leaderExtendedToText = s.leaderExtendedToText;
  if (clear(kContentTypeOverride)) {
    contentType = s.contentType;
    if (!e.leaderRoots.isEmpty()) {
      e.setContentType(contentType);
      const MLeaderRoot first = e.leaderRoots[0];
      placeContentAtConnection(leader, e, first.connectionPoint, first.doglegDirection, &first);
    } else if (contentType == 2) {
      if (e.textContent()) {
        e.setContentType(2);
        e.contentBasePoint = KvGePoint3d(-s.landingGap, 0.0, 0.0);
      }
    } else if (contentType != 1) {
      e.setContentType(contentType);
    } else if (e.blockContent() || !keepAnnotative) {
      e.setContentType(1);
    }
  }
  if (MLContent_Block* block = e.blockContent()) {
    // Rebuilt from the block's definitions, but a style that keeps the block keeps the values
    // typed into its attributes: any edit of the style would otherwise reset them to defaults.
    const KvArray<MLeaderBlockAttribute> typed =
        block->blockRecordId == blockId ? blockAttributes : KvArray<MLeaderBlockAttribute>();
    rebuildBlockAttributes(blockId);
    for (int32_t i = 0; i < blockAttributes.length(); ++i)
      for (const MLeaderBlockAttribute& was : typed)
        if (was.attributeDefinitionId == blockAttributes[i].attributeDefinitionId) {
          blockAttributes.writableAt(i).text = was.text;
          blockAttributes.writableAt(i).width = was.width;
          break;
        }
    block->scale = KvGeScale3d(blockScale.sx * scaleFactor, blockScale.sy * scaleFactor,
                               blockScale.sz * scaleFactor);
    block->color = blockColor;
    block->blockRecordId = blockId;
  }
  // A style without default text has none to give: the multileader's own text stays.
  if (clear(kDefaultTextOverride) && e.textContent() && !s.defaultText.isEmpty()) {
    MLContent_Text& t = *e.textContent();
    const KvGePoint3d location = t.location;
    const KvGeVector3d direction = t.direction;
    const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
    if (e.textHeight > kTiny) m->putTextHeight(e.textHeight);
    m->putContents(s.defaultText);
    m->putDirection(direction.isNotLongerThan(kTiny) ? KvGeVector3d(1.0, 0.0, 0.0) : direction);
    m->putNormal(t.normal.isNotLongerThan(kTiny) ? KvGeVector3d(0.0, 0.0, 1.0) : t.normal);
    m->putLocation(location);
    m->putAttachment(t.alignment >= 1 && t.alignment <= 9 ? t.alignment : 1);
    if (!t.textStyleId.isNull()) m->putTextStyle(t.textStyleId);
    // The default text brings its contents, not a colour of its own.
    m->setColorValue(textColor);
    const uint32_t pending = layoutFlags;
    putTextFromMText(leader, e, m.get(), nullptr);
    layoutFlags = pending;
    t.location = location;
    t.direction = direction;
  }
  if (!relayoutWanted) return;
  for (KvDbMLeaderAnnotContextImpl* c : allContexts()) {
    if (c->leaderRoots.isEmpty()) continue;
    const KvGePoint3d before = c->leaderRoots[0].connectionPoint;
    updateLeaderLayout(leader, *c, kLayoutKeepGrouping);
    if (c->leaderRoots.isEmpty()) continue;
    // The leaders stay where they are drawn; the text follows the first one.
    MLeaderRoot& first = c->leaderRoots.writableAt(0);
    if (MLContent_Text* t = c->textContent()) t->location += before - first.connectionPoint;
    first.connectionPoint = before;
  }
}

void KvDbMLeaderImpl::applyDatabaseScale(const KvDbMLeader* leader, KvDbDatabase* db) {
  if (!db) return;
  double x = db->fetchMLEADERSCALE();
  // 0 asks for the scale the drawing shows annotations at: 1 in model space, the current
  // viewport's in a layout.
  if (std::fabs(x) <= kTiny) {
    x = 1.0;
    if (!db->fetchTILEMODE()) {
      // A layout without a viewport of its own shows annotations at 1.
      const KvDbObjectPtr layout = db->currentSpaceLayoutId().openOrThrow(KvDb::openForReading);
      const auto* sheet = dynamic_cast<const KvDbLayoutViewports*>(layout.get());
      if (!sheet) throw KvError(eNotThatKindOfClass);
      if (!sheet->mainViewportId().isNull()) {
        const double inverse = inverseCurrentScale(db);
        if (inverse > 0.0) x = inverse;
      }
    }
  }
  if (x <= kTiny) return;
  if (std::fabs(scaleFactor) > kTiny) doglegLength = x / scaleFactor * doglegLength;
  scaleFactor = x;
  if (!(annotationScaleEnabled && leader && leader->hasId()))
    contextInUse().rescale(*this, leader, x, false);
}

void KvDbMLeader::reactToChanged(const KvDbObject* object) {
  KvDbEntity::reactToChanged(object);
  // Notifications run while the style closes: an error must not leave here.
  try {
    KvDbMLeaderImpl* impl = mleaderImpl();
    KvDbDatabase* db = impl->database_;
    if (!object || testState0x200() || !object->hasId() || object->id() != impl->styleId) return;
    if (db && (db->isLoading() || db->isConverting())) return;
    if (object->isBeingUndone() || !kvdbMLeaderStylePropertiesChanged(object)) return;
    requireOpenForWrite();
    impl->applyStyle(this, true, impl->styleId);
  } catch (const KvError&) {
  }
}

KvResult KvDbMLeader::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult base = KvDbEntity::databaseDefaultsHook(database, subEntities);
  if (base != eOk || !database) return base;
  KvDbMLeaderImpl* impl = mleaderImpl();
  if (impl->styleId.isNull()) impl->styleId = database->fetchCMLEADERSTYLE();
  const uint8_t method = impl->color_.colorMethod();
  if (method == KvCmEntityColor::kNone ||
      (method == KvCmEntityColor::kByACI && impl->color_.indexValue() == 257))
    impl->color_ = KvCmEntityColor(KvCmEntityColor::kByLayer);
  const KvCmColor byBlock(KvCmEntityColor::kByBlock);
  if (!(impl->overrideFlags & KvDbMLeaderImpl::kLeaderColorOverride)) impl->leaderColor = byBlock;
  if (!(impl->overrideFlags & KvDbMLeaderImpl::kTextColorOverride)) impl->textColor = byBlock;
  if (!(impl->overrideFlags & KvDbMLeaderImpl::kBlockColorOverride)) impl->blockColor = byBlock;
  try {
    impl->applyStyle(this, false, KvDbObjectId());
  } catch (const KvError& error) {
    return error.resultCode();
  }
  if (impl->annotationScaleEnabled && hasId()) impl->applyDatabaseScale(this, database);
  if (impl->annotationScaleEnabled && !hasId()) {
    // The style made the multileader annotative without a record of the current scale: turned
    // off and on again it gets one, made from the embedded geometry.
    impl->annotationScaleEnabled = true;
    applyAnnotativeState(false);
    const KvResult on = applyAnnotativeState(true);
    if (on != eOk) return on;
    const double inverse = inverseCurrentScale(database);
    if (inverse > 0.0)
      if (const KvDbMLeaderStylePtr style = openStyleStrict(impl->styleId)) {
        const KvDbMLeaderStyleImpl& s = *style->styleImpl();
        KvDbMLeaderAnnotContextImpl& c = impl->contextInUse();
        c.contentScale = inverse;
        c.textHeight = s.textHeight * inverse;
        c.landingGap = s.landingGap * inverse;
        c.arrowheadSize = s.arrowheadSize * inverse;
      }
  }
  return eOk;
}

KvResult KvDbMLeader::moveStretchPointsByIndexDefault(const KvArray<int32_t>& indices,
                                                      const KvGeVector3d& offset) {
  KvDbMLeaderImpl* impl = mleaderImpl();
  // A stretch moves the whole multileader.
  if (indices.isEmpty()) return eInvalidInput;
  impl->layoutFlags |= KvDbMLeaderImpl::kLayoutStretching;
  const KvResult result = transformByMatrix(KvGeMatrix3d::translationMatrix(offset));
  impl->layoutFlags &= ~KvDbMLeaderImpl::kLayoutStretching;
  if (result == eOk) impl->applyTextAngle(this, impl->contextInUse(), impl->textAngleType);
  return result;
}
