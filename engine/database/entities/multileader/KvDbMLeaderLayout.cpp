// The layout of a multileader: after its lines, content or style changed, the lines are grouped
// by the side of the content they end on, each root's dogleg is turned towards the content, and
// the connection points and the content are placed again. Runs on one context at a time, never
// draws; the lines keep their vertices. Also the rescale of a context to another annotation
// scale, which rests on the layout.
#include "KvDbMLeaderLayout.h"

#include <algorithm>
#include <cmath>

#include "KvDbBlockReference.h"
#include "KvDbDatabase.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderDrawing.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderObjectContextData.h"
#include "KvDbMLeaderRayIntersection.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiTextStyle.h"

namespace {

constexpr double kTiny = 1e-10;

bool parallel(const KvGeVector3d& a, const KvGeVector3d& b,
              const KvGeTolerance& tol = kvgeDefaultTolerance) {
  KvGe::ErrorCondition status;
  return a.parallelWithin(b, tol, status);
}

bool sameDirection(const KvGeVector3d& a, const KvGeVector3d& b) {
  KvGe::ErrorCondition status;
  return a.sameDirectionWithin(b, kvgeDefaultTolerance, status);
}

KvGeVector3d unitOr(const KvGeVector3d& v, const KvGeVector3d& fallback) {
  return v.isNotLongerThan(kTiny) ? fallback : v.unitCopy();
}

KvGePoint3d middle(const KvGePoint3d& a, const KvGePoint3d& b) { return a + (b - a) * 0.5; }

bool startsWithUnderline(const KvString& s) {
  return s.length() >= 2 && s.firstChars(2) == KvString(u"\\L");
}

// A paragraph break after the first character.
bool breaksAfterFirst(const KvString& s) {
  for (int32_t i = 1; i + 1 < s.length(); ++i)
    if (s[i] == u'\\' && (s[i + 1] == u'P' || s[i + 1] == u'p')) return true;
  return false;
}

int32_t firstBreak(const KvString& s) {
  for (int32_t i = 0; i + 1 < s.length(); ++i)
    if (s[i] == u'\\' && s[i + 1] == u'P') return i;
  return -1;
}

// A style id naming an object of another class is a fault of the caller's drawing, not a
// missing style.
KvDbMLeaderStylePtr openStyleStrict(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return {};
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::query(object.get());
  if (!style) throw KvError(eNotThatKindOfClass);
  return style;
}

bool wellFormed(const KvGeExtents3d& e) { return e.isValidExtents(); }

// Whether the text style draws with an SHX font, as its drawing style says; no style counts as
// one.
bool styleIsShx(KvDbObjectId id) {
  if (id.isNull()) return true;
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading) != eOk) return true;
  const KvSmartPtr<KvDbTextStyleTableRecord> record =
      KvSmartPtr<KvDbTextStyleTableRecord>::queryFrom(object.get());
  if (!record) return true;
  // A style naming a typeface is TrueType whether or not its font can be loaded here.
  KvString typeface;
  bool bold = false, italic = false;
  int charset = 0, family = 0;
  record->fetchFont(typeface, bold, italic, charset, family);
  if (!typeface.isEmpty()) return false;
  try {
    return KvDbTextStyleTableRecord::giTextStyle(record.get()).isShxFont();
  } catch (const KvError&) {
    return true;
  }
}

}  // namespace

// --- text measures -----------------------------------------------------------------------------

double kvdbMLeaderTextLineAllowance(const KvDbMText* mtext) {
  if (!mtext) return 0.0;
  // Lines of plain text stand five thirds of a text height apart, times the spacing factor.
  return mtext->fetchTextHeight() * (mtext->fetchLineSpacingFactor() * 5.0 / 3.0 - 1.0);
}

void kvdbMLeaderTextAttachmentOffset(KvGeVector3d& offset, const KvGeVector3d& up,
                                     const KvDbMText* mtext, int16_t type, bool halveUnderline,
                                     bool underlineFirstLine, bool firstParagraphOnly) {
  if (!mtext) return;
  double H = mtext->fetchTextHeight();
  const double W = mtext->fetchWidth();
  double T = mtext->fetchActualHeight();
  const double G = kvdbMLeaderTextLineAllowance(mtext);
  const KvString contents = mtext->fetchContents();
  const bool empty = contents.isEmpty();
  if (std::fabs(T) <= kTiny) {
    if (empty) {
      T = H;
      if (std::fabs(G) <= kTiny) H = 0.0;
    } else {
      halveUnderline = false;
    }
  }
  const bool hZero = std::fabs(H) <= kTiny;
  const bool tZero = std::fabs(T) <= kTiny;
  const auto underline = [&]() {
    if (firstParagraphOnly) {
      double T1 = T;
      const int32_t at = firstBreak(contents);
      if (at >= 0) {
        // Measured on the text itself, which is put back at once.
        KvDbMText* m = const_cast<KvDbMText*>(mtext);
        m->putContents(contents.firstChars(at));
        T1 = m->fetchActualHeight();
        m->putContents(contents);
      }
      return H + std::max(0.2 * T1, G);
    }
    if (!tZero && hZero) return T + std::max(0.2 * H, G);
    return H + std::max(0.2 * H, G);
  };
  double k = 0.0;
  switch (type) {
    case 1: {
      const double g = breaksAfterFirst(contents) && std::fabs(W) <= kTiny ? 0.0 : G;
      k = hZero && !tZero ? 0.5 * (g + T) : 0.5 * (g + H);
      break;
    }
    case 2:
      k = empty ? 0.5 * H : 0.5 * T;
      break;
    case 3:
      k = T - 0.5 * (H + G);
      break;
    case 4:
      k = T;
      break;
    case 5:
      k = T + std::max(0.0, 0.2 * H - G);
      break;
    case 6:
      k = underline();
      break;
    case 7:
      k = H + G;
      break;
    case 8:
      if (halveUnderline || underlineFirstLine)
        k = underline();
      else
        k = !tZero && hZero ? T + 0.2 * H : 1.2 * H;
      break;
    default:
      break;
  }
  if (halveUnderline && (type == 4 || type == 5 || type == 8 || (type == 6 && firstParagraphOnly)))
    k *= 0.5;
  offset -= up * k;
}

KvGeVector3d kvdbMLeaderTextBaseOffset(const KvDbMLeaderAnnotContextImpl& context, int16_t type,
                                       const KvDbMText* mtext, bool halveUnderline,
                                       bool underlineFirstLine, bool firstParagraphOnly) {
  const MLContent_Text* text = context.textContent();
  if (!text || !mtext) return {};
  const KvGeVector3d d = unitOr(text->direction, KvGeVector3d(1.0, 0.0, 0.0));
  const KvGeVector3d up = unitOr(text->normal.cross(d), KvGeVector3d(0.0, 1.0, 0.0));
  KvGeVector3d offset = d * -context.landingGap;
  const double w = mtext->fetchActualWidth();
  const int32_t column = mtext->fetchHorizontalMode();
  if (column == 1) offset -= d * (0.5 * w);
  if (column == 2) offset -= d * w;
  kvdbMLeaderTextAttachmentOffset(offset, up, mtext, type, halveUnderline, underlineFirstLine,
                                  firstParagraphOnly);
  return offset;
}

KvGePoint3d kvdbMLeaderTextSidePoint(const KvArray<KvGePoint3d>& frame,
                                     const KvGeVector3d& planeXAxis,
                                     const KvGeVector3d& textDirection, bool rightSideRoot) {
  const KvGeVector3d worldX(1.0, 0.0, 0.0);
  bool rightCorner = !rightSideRoot;
  if (parallel(planeXAxis, worldX) && parallel(textDirection, worldX)) rightCorner = !rightCorner;
  return frame.checkedAt(rightCorner ? 1 : 0);
}

// --- context operations ------------------------------------------------------------------------

void KvDbMLeaderAnnotContextImpl::splitLinesBySide(const KvGeVector3d& X, const KvGePoint3d& P,
                                                   KvArray<MLeaderLine>& behind,
                                                   KvArray<MLeaderLine>& ahead) {
  for (int32_t r = 0; r < leaderRoots.length(); ++r) {
    MLeaderRoot& root = leaderRoots.writableAt(r);
    const double side = root.doglegDirection.dotProduct(X);
    for (int32_t l = 0; l < root.lines.length();) {
      const MLeaderLine& line = root.lines[l];
      if (line.vertices.isEmpty()) {
        ++l;
        continue;
      }
      const double at = (line.vertices.last() - P).dotProduct(X);
      if (at <= 0.0 && side < 0.0) {
        behind.pushBack(line);
      } else if (at > 0.0 && side > 0.0) {
        ahead.pushBack(line);
      } else {
        ++l;
        continue;
      }
      root.lines.removeAt(l);
    }
  }
}

void KvDbMLeaderAnnotContextImpl::attachLinesToOpposingRoot(KvDbMLeaderImpl& leader,
                                                            const KvArray<MLeaderLine>& lines,
                                                            const KvGeVector3d& vector) {
  if (lines.isEmpty()) return;
  int32_t target = -1;
  for (int32_t r = 0; r < leaderRoots.length() && target < 0; ++r)
    if (leaderRoots[r].doglegDirection.dotProduct(vector) < 0.0) target = r;
  if (target < 0) {
    int32_t index = 0;
    MLeaderRoot& added = leader.addLeaderRoot(*this, index);
    added.connectionPointSet = true;
    added.doglegDirection = -vector;
    target = leaderRoots.length() - 1;
  }
  MLeaderRoot& root = leaderRoots.writableAt(target);
  for (MLeaderLine line : lines) {
    line.rootIndex = root.rootIndex;
    root.lines.pushBack(line);
  }
}

void KvDbMLeaderAnnotContextImpl::attachLinesByDirection(KvDbMLeaderImpl& leader,
                                                         const KvArray<MovedLine>& lines) {
  for (const MovedLine& moved : lines) {
    int32_t target = -1;
    for (int32_t r = 0; r < leaderRoots.length() && target < 0; ++r)
      if (leaderRoots[r].doglegDirection.equalsComponentwiseByDefault(moved.direction)) target = r;
    if (target < 0) {
      int32_t index = 0;
      MLeaderRoot& added = leader.addLeaderRoot(*this, index);
      added.doglegDirection = moved.direction;
      added.connectionPoint = moved.connectionPoint;
      added.connectionPointSet = true;
      target = leaderRoots.length() - 1;
    }
    MLeaderRoot& root = leaderRoots.writableAt(target);
    MLeaderLine line = moved.line;
    line.rootIndex = root.rootIndex;
    root.lines.pushBack(line);
  }
}

void KvDbMLeaderAnnotContextImpl::removeEmptyRoots() {
  for (int32_t r = 0; r < leaderRoots.length();)
    if (leaderRoots[r].lines.isEmpty())
      leaderRoots.removeAt(r);
    else
      ++r;
  if (leaderRoots.length() == 1 && leaderRoots[0].lines.length() == 1) {
    MLeaderRoot& root = leaderRoots.writableAt(0);
    root.rootIndex = 0;
    root.lines.writableAt(0).rootIndex = 0;
  }
}

// --- roots -------------------------------------------------------------------------------------

MLeaderRoot& KvDbMLeaderImpl::addLeaderRoot(KvDbMLeaderAnnotContextImpl& c, int32_t& index) {
  index = 0;
  for (bool used = true; used; ++index) {
    used = false;
    for (const MLeaderRoot& r : c.leaderRoots)
      used = used || r.rootIndex == index;
    if (!used) break;
  }
  MLeaderRoot root;
  root.rootIndex = index;
  root.connectionPointSet = false;
  root.doglegDirectionSet = true;
  root.connectionPoint = c.planeOrigin;
  root.doglegDirection = c.planeXAxis;
  root.attachmentDirection = textAttachmentDirection;
  root.doglegLength = doglegLength;
  if (const KvDbMLeaderStylePtr style = openStyleStrict(styleId)) {
    const double s = style->styleImpl()->scale;
    if (std::fabs(s - c.contentScale) <= kTiny && std::fabs(s - 1.0) > kTiny)
      root.doglegLength = doglegLength / s;
  }
  c.leaderRoots.pushBack(root);
  return c.leaderRoots.writableAt(c.leaderRoots.length() - 1);
}

int16_t KvDbMLeaderImpl::rootAttachmentType(const KvDbMLeaderAnnotContextImpl& c,
                                            const MLeaderRoot& root, const KvDbMText* mtext,
                                            bool* right) const {
  const MLContent_Text* text = c.textContent();
  bool s = !text || root.doglegDirection.dotProduct(text->direction) >= 0.0;
  if (mtext) {
    const KvGeVector3d up = mtext->fetchNormal().cross(mtext->fetchDirection());
    // A text standing upside down in the world reads its sides the other way round; noise in
    // a quarter-turned direction is not a turn.
    if (up.y < -kTiny && textAngleType != 1) s = !s;
    if (!sameDirection(c.plane.unitNormal(), mtext->fetchNormal())) s = !s;
  }
  if (right) *right = !s;
  return s ? c.textLeftAttachment : c.textRightAttachment;
}

bool KvDbMLeaderImpl::isUnderlineAttachment(const KvDbMLeaderAnnotContextImpl& c, int16_t type,
                                            bool rightSideRoot) const {
  if (type != 8) return false;
  if (c.leaderRoots.length() > 1) return true;
  return overrideFlags &
         (rightSideRoot ? kTextLeftAttachmentOverride : kTextRightAttachmentOverride);
}

// --- content reference and the side correction -------------------------------------------------

bool KvDbMLeaderImpl::collectContentReference(const KvDbMLeader* leader,
                                              const KvDbMLeaderAnnotContextImpl& c,
                                              ContentReference& ref) const {
  if (c.contentType == 1 && c.blockContent()) {
    ref.block = blockContentReference(c, openStyleStrict(styleId).get());
    if (!ref.block) return false;
    KvGeExtents3d box;
    if (ref.block->geometricExtents(box) != eOk || !wellFormed(box)) return false;
    ref.centre = middle(box.minPoint, box.maxPoint);
    ref.axis = c.planeXAxis;
    return true;
  }
  const bool text =
      (c.contentType == 2 || c.contentType == 0) && c.content && c.content->contentType == 2;
  if (text) {
    if (!doglegEnabled) return false;
    ref.mtext = mtextContentEntity(leader, c, false);
    if (!ref.mtext) return false;
    ref.frame = kvdbMLeaderTextFrame(ref.mtext.get());
    if (ref.frame.length() < 4) return false;
    const KvGeVector3d dir = unitOr(ref.mtext->fetchDirection(), KvGeVector3d(1.0, 0.0, 0.0));
    const KvGeVector3d up =
        unitOr(ref.mtext->fetchNormal().cross(dir), KvGeVector3d(0.0, 1.0, 0.0));
    const auto* content = static_cast<const MLContent_Text*>(c.content.get());
    ref.axis = textAttachmentDirection == 0 ? content->direction : up;
    ref.centre = middle(ref.frame[0], ref.frame[2]);
    return true;
  }
  if (c.leaderRoots.isEmpty()) return false;
  const MLeaderRoot& first = c.leaderRoots[0];
  ref.centre = first.connectionPoint;
  if (doglegEnabled) ref.centre += first.doglegDirection * first.doglegLength;
  ref.axis = -c.planeXAxis;
  return true;
}

bool KvDbMLeaderImpl::correctLeaderSides(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& c,
                                         bool checkOnly) {
  MLContent_Text* text = c.contentType == 2 ? c.textContent() : nullptr;
  const bool horizontalText = text && textAttachmentDirection == 0;
  const KvGeVector3d savedDirection = text ? text->direction : KvGeVector3d();
  KvGeMatrix3d turn;
  bool turned = false;
  if (!checkOnly && horizontalText) {
    const KvGeVector3d n = c.plane.unitNormal();
    if (!parallel(text->direction, c.planeXAxis) &&
        parallel(text->direction, c.planeXAxis.cross(n))) {
      // Text running along the plane's y axis is brought onto its x axis, about the base point.
      const KvGeMatrix3d F = KvGeMatrix3d::planeToWorldMatrix(c.plane);
      const KvGePoint3d& B = c.contentBasePoint;
      const KvGeVector3d shift = B - F * B;
      turn = KvGeMatrix3d::translationMatrix(shift) * F;
      text->direction = KvGeMatrix3d::transformVector(F, text->direction);
      text->location = turn * text->location;
      turned = true;
    }
  }
  ContentReference ref;
  if (!collectContentReference(leader, c, ref)) {
    if (text) text->direction = savedDirection;
    return false;
  }
  KvGeVector3d A = ref.axis;
  if (horizontalText && ref.frame.length() >= 4) {
    const bool backwards = (ref.frame[2] - ref.frame[0]).x < 0.0 ||
                           (parallel(c.planeXAxis, KvGeVector3d(0.0, 1.0, 0.0)) &&
                            (ref.frame[0] - ref.frame[2]).y < 0.0);
    if (backwards) A = -A;
  }
  const bool vertical = textAttachmentDirection == 1;
  const bool single = c.leaderRoots.length() < 2;
  bool mayswitch = !(overrideFlags & kLayoutOverride);
  bool changed = false;
  KvArray<KvDbMLeaderAnnotContextImpl::MovedLine> queued;
  for (int32_t r = 0; r < c.leaderRoots.length();) {
    MLeaderRoot& root = c.leaderRoots.writableAt(r);
    if (turned) {
      root.doglegDirection = KvGeMatrix3d::transformVector(turn, root.doglegDirection);
      root.connectionPoint = turn * root.connectionPoint;
    }
    for (int32_t l = 0; l < root.lines.length();) {
      const MLeaderLine& line = root.lines[l];
      if (line.vertices.isEmpty()) {
        ++l;
        continue;
      }
      const KvGeVector3d D = root.doglegDirection;
      KvGeVector3d tested = D;
      if (vertical && parallel(D, c.planeXAxis)) {
        tested = KvGeVector3d(D.y, D.x, D.z);
        if (D.x < 0.0) mayswitch = false;
      }
      const bool lineAhead = (line.vertices.last() - ref.centre).dotProduct(A) >= 0.0;
      const bool doglegAhead = tested.dotProduct(A) >= 0.0;
      if (lineAhead != doglegAhead) {
        mayswitch = false;
        ++l;
        continue;
      }
      changed = true;
      if (checkOnly) return true;
      KvGeVector3d S;
      bool keepLine = false;
      if (ref.block) {
        const KvGePoint3d from =
            c.blockConnectionType != 0 ? ref.block->fetchPosition() : ref.centre;
        S = D * (2.0 * root.doglegLength) +
            (kvdbFarthestRayIntersection(ref.block.get(), from, A) -
             kvdbFarthestRayIntersection(ref.block.get(), from, -A));
      } else if (!text) {
        S = D * (2.0 * root.doglegLength);
      } else if (mayswitch && c.textAlignmentType == 1) {
        keepLine = true;
      } else if (mayswitch && c.textAlignmentType == 0 && D.dotProduct(A) >= 0.0) {
        const KvDbMLeaderStylePtr style = openStyleStrict(styleId);
        if (!style || !style->styleImpl()->textAlignAlwaysLeft) {
          c.textAlignmentType = 2;
          if ((text->alignment - 1) % 3 == 0) text->alignment += 2;
          S = ref.frame[1] - ref.frame[0];
          if ((vertical ? std::fabs(c.contentScale - 1.0) > kTiny : turned) &&
              !annotationScaleEnabled && doglegEnabled)
            S +=
                text->direction.unitCopy() * ((doglegLength - c.landingGap) * 0.5 / c.contentScale);
          text->location += S;
        }
      } else if (mayswitch && c.textAlignmentType == 2 && D.dotProduct(A) < 0.0) {
        c.textAlignmentType = 0;
        if ((text->alignment - 1) % 3 == 2) text->alignment -= 2;
        S = ref.frame[0] - ref.frame[1];
        text->location += S;
      }
      if (keepLine) {
        ++l;
        continue;
      }
      if (single && root.lines.length() < 2) {
        if (root.connectionPointSet && c.planeOrigin.isEqualTo(root.connectionPoint))
          c.planeOrigin += S;
        root.connectionPoint += S;
        root.doglegDirection = -D;
        if (!parallel(root.doglegDirection, A) && !parallel(root.doglegDirection, c.planeXAxis))
          root.doglegDirection = A;
        ++l;
        continue;
      }
      KvDbMLeaderAnnotContextImpl::MovedLine moved;
      moved.line = line;
      moved.direction = -D;
      moved.connectionPoint = root.connectionPoint + S;
      queued.pushBack(moved);
      root.lines.removeAt(l);
    }
    if (c.leaderRoots[r].lines.isEmpty())
      c.leaderRoots.removeAt(r);
    else
      ++r;
  }
  c.attachLinesByDirection(*this, queued);
  return changed;
}

// --- placing -----------------------------------------------------------------------------------

void KvDbMLeaderImpl::placeContentAtConnection(const KvDbMLeader* leader,
                                               KvDbMLeaderAnnotContextImpl& c, const KvGePoint3d& P,
                                               const KvGeVector3d& d, const MLeaderRoot* root) {
  // A given root hangs the content by its own dogleg, which is in the context's sizes; the
  // entity's length serves only where no root is named.
  const double dogleg = root ? root->doglegLength : doglegLength;
  if (MLContent_Block* block = c.contentType == 1 ? c.blockContent() : nullptr) {
    KvDbMLeaderStylePtr style = openStyleStrict(styleId);
    if (!style) style = buildSubstituteStyle(leader);
    block->location = KvGePoint3d();
    const KvSmartPtr<KvDbBlockReference> reference = blockContentReference(c, style.get());
    if (!reference) {
      block->location = P + d * dogleg;
      return;
    }
    if (c.blockConnectionType == 0) {
      KvGeExtents3d box;
      const KvGePoint3d from = reference->geometricExtents(box) == eOk && wellFormed(box)
                                   ? middle(box.minPoint, box.maxPoint)
                                   : c.planeOrigin;
      const KvGePoint3d Q = kvdbFarthestRayIntersection(reference.get(), from, -d);
      block->location = P - (Q.asVector() - d * dogleg);
    } else if (doglegEnabled && std::fabs(dogleg) > 1e-8 && leaderType != 2) {
      const KvGePoint3d Q =
          kvdbFarthestRayIntersection(reference.get(), reference->fetchPosition(), -d);
      block->location = P - (Q.asVector() - d * dogleg);
    } else {
      block->location = P + d * dogleg;
    }
    return;
  }
  MLContent_Text* text = c.contentType == 2 ? c.textContent() : nullptr;
  if (!text) {
    if (c.content) c.content->location = P;
    return;
  }
  text->location = P;
  const KvSmartPtr<KvDbMText> mtext = mtextContentEntity(leader, c, false);
  if (!mtext) return;
  const KvGeVector3d dir = unitOr(mtext->fetchDirection(), KvGeVector3d(1.0, 0.0, 0.0));
  const KvGeVector3d up = unitOr(mtext->fetchNormal().cross(dir), KvGeVector3d(0.0, 1.0, 0.0));
  const double w = mtext->fetchActualWidth();
  if (textAttachmentDirection == 0) {
    const double g = dogleg + c.landingGap;
    const bool left = d.dotProduct(dir) < 0.0;
    if (left)
      text->location = text->location - dir * (w + g);
    else
      text->location += dir * g;
    if (c.textAlignmentType == 1) text->location += dir * (0.5 * w);
    if (c.textAlignmentType == 2) text->location += dir * w;
    const int16_t type = root ? rootAttachmentType(c, *root, mtext.get(), nullptr)
                              : (left ? c.textRightAttachment : c.textLeftAttachment);
    KvGeVector3d offset;
    kvdbMLeaderTextAttachmentOffset(offset, up, mtext.get(), type, false, true, false);
    text->location = text->location - offset;
  } else if (d.dotProduct(up) >= 0.0) {
    text->location = text->location - up * c.landingGap;
  } else {
    text->location += up * (c.landingGap + c.textHeight);
  }
}

void KvDbMLeaderImpl::layoutBlockContent(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& c,
                                         KvDbBlockReference* reference, bool updateBase,
                                         bool updateRoots) {
  MLContent_Block* block = c.blockContent();
  if (!block || contentType != 1 || !reference) return;
  KvGeExtents3d box;
  if (reference->geometricExtents(box) != eOk || !wellFormed(box))
    box = KvGeExtents3d(reference->fetchPosition(), reference->fetchPosition());
  const bool formed = wellFormed(box) && !box.minPoint.isEqualTo(box.maxPoint);
  const KvGePoint3d C = middle(box.minPoint, box.maxPoint);
  KvGeVector3d d = -c.planeXAxis;
  const bool mirrored = block->scale.sx < 0.0 || block->scale.sz < 0.0;
  if ((overrideFlags & kContentTypeOverride) && mirrored && std::fabs(block->rotation) <= kTiny)
    d = c.planeXAxis;
  if (updateBase) {
    if (c.blockConnectionType != 0 && !doglegEnabled)
      c.contentBasePoint = block->location;
    else
      c.contentBasePoint = kvdbFarthestRayIntersection(
          reference, c.blockConnectionType != 0 ? block->location : C, d);
  }
  if (updateRoots) {
    const KvGePoint3d P0 = c.blockConnectionType != 0 || !formed ? block->location : C;
    for (int32_t i = 0; i < c.leaderRoots.length(); ++i) {
      MLeaderRoot& root = c.leaderRoots.writableAt(i);
      const KvGeVector3d r = -root.doglegDirection;
      if (c.blockConnectionType == 1 && !doglegEnabled)
        root.connectionPoint = P0 + r * root.doglegLength;
      else
        root.connectionPoint =
            kvdbFarthestRayIntersection(reference, P0, r) + r * root.doglegLength;
      if (mirrored && !parallel(c.planeXAxis, KvGeVector3d(1.0, 0.0, 0.0)) &&
          !parallel(c.planeXAxis, KvGeVector3d(0.0, 1.0, 0.0))) {
        // A turned-over block on a slanted plane is hung from the new point as the placement
        // hangs it; the point moves by what that placement would move the block, and the block
        // stays.
        const KvGePoint3d kept = block->location;
        placeContentAtConnection(leader, c, root.connectionPoint, root.doglegDirection, &root);
        const KvGeVector3d shift = block->location - kept;
        block->location = kept;
        root.connectionPoint = root.connectionPoint - shift;
      }
    }
  }
  block->transform = KvGeMatrix3d::translationMatrix(block->location.asVector()) *
                     KvGeMatrix3d::scaleMatrix(block->scale) *
                     KvGeMatrix3d::ocsToWcsMatrix(block->normal) *
                     KvGeMatrix3d::rotationMatrix(block->rotation, KvGeVector3d(0.0, 0.0, 1.0));
}

// --- the update --------------------------------------------------------------------------------

bool KvDbMLeaderImpl::updateLeaderLayout(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& c,
                                         uint32_t flags) {
  if (flags & kLayoutSkip) return false;
  bool changed;
  if (!(flags & kLayoutKeepGrouping)) {
    changed = correctLeaderSides(leader, c, false);
  } else if (flags & kLayoutReattachText) {
    reattachText(leader, c);
    return true;
  } else {
    changed = (flags & kLayoutChanged) != 0;
  }

  MLContent_Text* text = c.contentType == 2 ? c.textContent() : nullptr;
  MLContent_Block* block = c.contentType == 1 ? c.blockContent() : nullptr;
  KvSmartPtr<KvDbMText> mtext;
  KvArray<KvGePoint3d> frame;
  if (text) {
    mtext = mtextContentEntity(leader, c, false);
    if (mtext) frame = kvdbMLeaderTextFrame(mtext.get());
    if (frame.length() < 4) text = nullptr;
  }
  KvSmartPtr<KvDbBlockReference> reference;
  if (block) {
    KvDbMLeaderStylePtr style = openStyleStrict(styleId);
    reference = blockContentReference(c, style.get());
  }

  bool regrouped = false;
  if (!(flags & kLayoutKeepGrouping) && (text || reference)) {
    KvGeVector3d X;
    KvGePoint3d P;
    if (text) {
      const KvGeVector3d dir = unitOr(mtext->fetchDirection(), KvGeVector3d(1.0, 0.0, 0.0));
      X = textAttachmentDirection == 0
              ? dir
              : unitOr(mtext->fetchNormal().cross(dir), KvGeVector3d(0.0, 1.0, 0.0));
      P = middle(frame[0], frame[2]);
    } else {
      X = c.planeXAxis;
      KvGeExtents3d box;
      P = c.blockConnectionType == 0 && reference->geometricExtents(box) == eOk && wellFormed(box)
              ? middle(box.minPoint, box.maxPoint)
              : block->location;
    }
    KvArray<MLeaderLine> behind, ahead;
    c.splitLinesBySide(X, P, behind, ahead);
    regrouped = !behind.isEmpty() || !ahead.isEmpty();
    if (text && textAttachmentDirection == 1) {
      c.attachLinesToOpposingRoot(*this, behind, X);
      c.attachLinesToOpposingRoot(*this, ahead, -X);
    } else {
      c.attachLinesToOpposingRoot(*this, behind, -X);
      c.attachLinesToOpposingRoot(*this, ahead, X);
    }
    c.removeEmptyRoots();
  }

  if (text) {
    const KvGeVector3d dir = unitOr(mtext->fetchDirection(), KvGeVector3d(1.0, 0.0, 0.0));
    const KvGeVector3d normal = mtext->fetchNormal();
    const KvGeVector3d up = unitOr(normal.cross(dir), KvGeVector3d(0.0, 1.0, 0.0));
    const bool cornerAttach = flags & kLayoutFrameCorners;
    const bool empty = mtext->fetchContents().isEmpty();
    bool reversed = sameDirection(normal, c.plane.unitNormal());
    if (doglegEnabled && (frame[2] - frame[0]).x < 0.0) reversed = !reversed;
    const bool shortcut = !regrouped && !changed && reversed == (c.textAlignmentType != 0);
    for (int32_t i = 0; i < c.leaderRoots.length(); ++i) {
      // Each root is placed on the text as it stands after the roots before it.
      if (i > 0) {
        mtext = mtextContentEntity(leader, c, false);
        frame = kvdbMLeaderTextFrame(mtext.get());
        if (frame.length() < 4) break;
      }
      MLeaderRoot& root = c.leaderRoots.writableAt(i);
      const bool right = root.doglegDirection.dotProduct(text->direction) >= 0.0;
      KvGePoint3d P;
      if (textAttachmentDirection == 1) {
        c.contentBasePoint = middle(frame[2], frame[3]) - up * c.landingGap;
        P = right ? c.contentBasePoint : middle(frame[0], frame[1]) + up * c.landingGap;
      } else {
        P = cornerAttach ? kvdbMLeaderTextSidePoint(frame, c.planeXAxis, text->direction, right)
                         : (right ? frame[0] : frame[1]);
        bool withOffset = true;
        if (!right && empty && frame[0] == frame[1] && frame[2] == frame[3] &&
            !(overrideFlags & kTextAlignmentOverride) && c.textAlignmentType == 2) {
          P = frame[2];
          withOffset = false;
        }
        KvGeVector3d E;
        if (!doglegEnabled && !parallel(root.doglegDirection, dir)) {
          E = right ? dir : -dir;
        } else if (parallel(root.doglegDirection, up) && textAngleType == 1 && !cornerAttach) {
          E = dir;
        } else {
          E = root.doglegDirection;
        }
        P = P - E * c.landingGap - root.doglegDirection * root.doglegLength;
        if (withOffset) {
          const int16_t type = right ? c.textLeftAttachment : c.textRightAttachment;
          bool underlineFirst = isUnderlineAttachment(c, type, right);
          // Right or centred text underlined from its start in a TrueType style meets its
          // leader without the first line's underline; SHX styles (and text without a style)
          // keep it.
          if (!right && startsWithUnderline(text->text) && (text->alignment - 1) % 3 != 0 &&
              !styleIsShx(mtext->fetchTextStyle()))
            underlineFirst = false;
          const KvGeVector3d axis =
              cornerAttach ? unitOr(normal.cross(KvGeVector3d(1.0, 0.0, 0.0)), up) : up;
          KvGeVector3d offset;
          kvdbMLeaderTextAttachmentOffset(offset, axis, mtext.get(), type, false, underlineFirst,
                                          false);
          P += offset;
        }
      }
      if (P.isEqualTo(root.connectionPoint, KvGeTolerance{1e-4, 1e-4}) &&
          !P.isEqualTo(root.connectionPoint)) {
        // A point that drifted by rounding stays where it was; the text follows it.
        text->location += root.connectionPoint - P;
        continue;
      }
      if (i == 0 && shortcut) {
        bool keep = false;
        if (!right && annotationScaleEnabled) {
          keep = std::fabs(c.contentScale - 1.0) > kTiny;
        } else if (!annotationScaleEnabled && reversed && doglegEnabled &&
                   frame[0].x > frame[2].x) {
          keep = true;
        } else if (!annotationScaleEnabled && reversed && doglegEnabled && empty &&
                   frame[0].x == frame[1].x && frame[1].x == frame[2].x &&
                   frame[2].x == frame[3].x && frame[0].y == frame[1].y &&
                   frame[2].y == frame[3].y && frame[2].y < frame[0].y) {
          keep = !(c.textAlignmentType == 2 && !root.connectionPoint.isEqualTo(frame[2]));
        } else if (right && !annotationScaleEnabled && c.textAlignmentType == 2) {
          keep = !leader || !leader->hasId() || !leader->fieldId(KvString(u"TEXT")).isNull();
        }
        if (keep) continue;
      }
      root.connectionPoint = P;
    }
  } else if (reference) {
    layoutBlockContent(leader, c, reference.get(), false, true);
  }

  if (c.isDefault && &c != &contextData) contextData.copyFrom(c);
  return changed;
}

void KvDbMLeaderImpl::keepFirstRootAfterLayout(const KvDbMLeader* leader,
                                               KvDbMLeaderAnnotContextImpl& c,
                                               const KvGeVector3d& baseOffset) {
  if (c.leaderRoots.isEmpty()) return;
  const KvGePoint3d P0 = c.leaderRoots[0].connectionPoint;
  if (c.leaderRoots[0].attachmentDirection == 1) c.leaderRoots.writableAt(0).doglegLength = 0.0;
  const bool corners = layoutFlags & kLayoutFrameCorners;
  updateLeaderLayout(leader, c,
                     corners ? kLayoutKeepGrouping | kLayoutFrameCorners : kLayoutKeepGrouping);
  if (c.leaderRoots.isEmpty()) return;
  // With corner attachment the first root is pinned the same way: the layout has already put
  // it at the frame corner the text hangs by, so no further turned landing-gap correction is
  // made before the text follows the pin.
  KvGeVector3d d = P0 - c.leaderRoots[0].connectionPoint;
  if (corners) layoutFlags = kLayoutKeepGrouping | kLayoutReattachText;
  MLContent_Text* text = c.textContent();
  if (!text || d.isNotLongerThan(kTiny)) return;
  c.leaderRoots.writableAt(0).connectionPoint = P0;
  text->location += d;
  c.contentBasePoint = text->location + baseOffset;
}

void KvDbMLeaderImpl::reattachText(const KvDbMLeader* leader, KvDbMLeaderAnnotContextImpl& c) {
  if (c.contentType != 2 || !c.textContent() || c.leaderRoots.isEmpty()) return;
  const KvSmartPtr<KvDbMText> mtext = mtextContentEntity(leader, c, false);
  if (!mtext) return;
  const int16_t type =
      mtext->fetchHorizontalMode() == 2 ? c.textRightAttachment : c.textLeftAttachment;
  const KvGeVector3d offset = kvdbMLeaderTextBaseOffset(c, type, mtext.get(), false, true, false);
  keepFirstRootAfterLayout(leader, c, offset);
}

// --- contexts and the close --------------------------------------------------------------------

KvArray<KvDbMLeaderAnnotContextImpl*> KvDbMLeaderImpl::allContexts() {
  KvArray<KvDbMLeaderAnnotContextImpl*> all;
  all.pushBack(&contextData);
  if (!annotationScaleEnabled) return all;
  KvDbObjectContextDataManager* manager = contextDataManager();
  KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!scales) return all;
  for (const KvDbContextDataEntry& entry : scales->entries()) {
    const KvDbMLeaderObjectContextDataPtr data =
        KvDbMLeaderObjectContextData::query(entry.data.get());
    if (!data) throw KvError(eNotThatKindOfClass);
    all.pushBack(&data->mleaderDataImpl()->context);
  }
  return all;
}

void KvDbMLeaderImpl::updateOnClose(const KvDbMLeader* leader) {
  const uint32_t flags = layoutFlags;
  layoutFlags = 0;
  KvArray<KvDbMLeaderAnnotContextImpl*> contexts = allContexts();
  if (!annotationScaleEnabled) {
    updateLeaderLayout(leader, contextData, flags);
    return;
  }
  // Each scale is laid out in its own sizes; the embedded record follows its default scale.
  // The record is handed to the layout itself, so the drawing's current scale is not switched
  // to each record's scale and back: that would announce scale changes to every reactor.
  for (int32_t i = 1; i < contexts.length(); ++i)
    updateLeaderLayout(leader, *contexts[i], flags);
  if (contexts.length() == 1) updateLeaderLayout(leader, contextData, flags);
}

void KvDbMLeader::beforeClose() {
  KvDbMLeaderImpl* impl = mleaderImpl();
  KvDbDatabase* db = impl->database_;
  // A load rebuilds nothing, and a conversion's own rewrites (the vertical text of an older
  // save) must reach the file as they are: only edits lay the multileader out again.
  const bool idle = !db || (!db->isLoading() && !db->isConverting());
  // A clone's copy is read back through a filer, so this keeps its geometry through the clone's
  // own close; the clones set no skip bit, which would outlive that close and swallow the layout
  // of the copy's first edit.
  const bool restored = impl->readSinceOpen;
  impl->readSinceOpen = false;
  if (idle && !restored && isOpenForWrite() && !isBeingUndone() && !isUndoRecordingOff()) {
    const bool fresh = testState0x200();
    if (db && !impl->styleId.isNull() && (fresh || eraseStateChangedSinceOpen())) {
      KvDbObjectPtr object;
      if (impl->styleId.openCore(object, KvDb::openForWriting) == eOk &&
          KvDbMLeaderStyle::query(object.get())) {
        if (isMarkedErased())
          object->detachPersistentReactor(id());
        else if (hasId() && !object->hasPersistentReactor(id()))
          object->attachPersistentReactor(id());
      }
    }
    if ((fresh || testState0x20000Or0x80()) && !isMarkedErased()) {
      try {
        impl->updateOnClose(this);
      } catch (const KvError&) {
        // A layout that cannot be made leaves the geometry as it was stored.
      }
      // A close must not fail: breaks that cannot be recut keep their stored gaps.
      try {
        if (db && hasId()) recomputeBreaks();
      } catch (const KvError&) {
      }
    }
  }
  KvDbEntity::beforeClose();
}

// --- scale -------------------------------------------------------------------------------------

void KvDbMLeaderAnnotContextImpl::rescale(KvDbMLeaderImpl& leader, const KvDbMLeader* entity,
                                          double newScale, bool keepBlockPosition) {
  if (std::fabs(contentScale) <= kTiny) contentScale = 1.0;
  const double d = newScale / contentScale;
  contentScale = newScale;
  arrowheadSize *= d;
  textHeight *= d;
  landingGap *= d;
  if (MLContent_Block* block = blockContent())
    block->scale = KvGeScale3d(block->scale.sx * d, block->scale.sy * d, block->scale.sz * d);
  const int32_t n = leaderRoots.length();
  const bool moves = std::fabs(d - 1.0) > kTiny;
  for (int32_t i = 0; i < n; ++i) {
    MLeaderRoot& root = leaderRoots.writableAt(i);
    root.doglegLength *= d;
    if (!moves) continue;
    if (MLContent_Text* text = textContent()) {
      const KvGePoint3d u = n == 1 ? root.connectionPoint : contentBasePoint;
      const auto about = [&](const KvGePoint3d& p) { return u + (p - u) * d; };
      if (i == 0) {
        root.connectionPoint = about(root.connectionPoint);
        contentBasePoint = about(contentBasePoint);
        text->location = about(text->location);
        if (n > 1 && entity) {
          const KvGePoint3d pinned = root.connectionPoint;
          leader.updateLeaderLayout(entity, *this, KvDbMLeaderImpl::kLayoutKeepGrouping);
          if (leaderRoots.isEmpty()) return;
          MLeaderRoot& first = leaderRoots.writableAt(0);
          text->location += pinned - first.connectionPoint;
          first.connectionPoint = pinned;
          return;
        }
      } else if (!entity && i == n - 1 &&
                 (root.connectionPointSet ||
                  (!root.lines.isEmpty() && root.lines[0].vertices.isEmpty()))) {
        root.connectionPoint +=
            root.doglegDirection * ((1.0 - 1.0 / d) * (root.doglegLength + landingGap));
      }
    } else if (blockContent() && entity && keepBlockPosition && i == n - 1) {
      const KvGePoint3d before = root.connectionPoint;
      leader.updateLeaderLayout(entity, *this, KvDbMLeaderImpl::kLayoutKeepGrouping);
      if (i >= leaderRoots.length()) return;
      MLeaderRoot& last = leaderRoots.writableAt(i);
      blockContent()->location += before - last.connectionPoint;
      last.connectionPoint = before;
    }
  }
}

KvResult KvDbMLeaderImpl::putScaleFactor(const KvDbMLeader* leader, double scale) {
  if (scale < kTiny) return eInvalidInput;
  if (annotationScaleEnabled) return eInvalidContext;
  overrideFlags |= kScaleOverride;
  if (std::fabs(scaleFactor) > kTiny) doglegLength = scale / scaleFactor * doglegLength;
  scaleFactor = scale;
  contextInUse().rescale(*this, leader, scale, false);
  return eOk;
}

KvResult KvDbMLeader::putScaleFactor(double scale) {
  if (scale < 1e-10) return eInvalidInput;
  if (mleaderImpl()->annotationScaleEnabled) return eInvalidContext;
  requireOpenForWrite();
  return mleaderImpl()->putScaleFactor(this, scale);
}

double KvDbMLeader::fetchScaleFactor() const {
  requireOpenForRead();
  return mleaderImpl()->scaleFactor;
}

bool KvDbMLeader::isOverridden(int32_t bit) const {
  requireOpenForRead();
  if (bit < 0 || bit > 30) return false;
  return (mleaderImpl()->overrideFlags >> bit) & 1u;
}

KvResult KvDbMLeader::planeOf(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  const KvDbMLeaderAnnotContextImpl& c = mleaderImpl()->contextInUse();
  KvDbMLeaderAnnotContextImpl copy;
  copy.planeOrigin = c.planeOrigin;
  copy.planeXAxis = c.planeXAxis;
  copy.planeYAxis = c.planeYAxis;
  copy.rebuildPlane();
  plane = copy.plane;
  planarity = 1;
  return eOk;
}
