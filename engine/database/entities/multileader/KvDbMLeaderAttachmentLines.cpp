// Short lines that tie a multileader's unframed text to its leaders: the underline or overline
// of the horizontal attachment types 5, 6 and 8 and the line under or over the text box of the
// vertical type 10. Drawn after the text, in the leader colour the drawing set, under the
// frame's marker; nothing is stored.
#include <cmath>

#include "KvDbDatabase.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderDrawing.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderLayout.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"

namespace {

constexpr double kTiny = 1e-10;

bool same(const KvGeVector3d& a, const KvGeVector3d& b) { return a.equalsComponentwise(b, kTiny); }

bool parallel(const KvGeVector3d& a, const KvGeVector3d& b,
              const KvGeTolerance& tol = kvgeDefaultTolerance) {
  KvGe::ErrorCondition status;
  return a.parallelWithin(b, tol, status);
}

bool holdsBreak(const KvString& s) {
  for (int32_t i = 0; i + 1 < s.length(); ++i)
    if (s[i] == u'\\' && (s[i + 1] == u'P' || s[i + 1] == u'p')) return true;
  return false;
}

struct Segment {
  bool set = false;
  KvGePoint3d from, to;
  void assign(const KvGePoint3d& a, const KvGePoint3d& b) {
    set = true;
    from = a;
    to = b;
  }
};

}  // namespace

void KvDbMLeaderImpl::drawTextAttachmentLines(const KvDbMLeader* leader, KvGiGeometry& geometry,
                                              KvGiCommonDraw& draw, const KvDbMText* mtext,
                                              const KvDbMLeaderAnnotContextImpl& c,
                                              const MLContent_Text& text,
                                              const KvDbMLeaderStyle* style) const {
  if (!mtext) return;
  KvGeVector3d D = mtext->fetchDirection().unitCopy();
  const KvGeVector3d normal = mtext->fetchNormal();
  const KvGeVector3d U = normal.cross(D).unitCopy();
  double W = mtext->fetchActualWidth();
  const double Wd = mtext->fetchWidth();
  const double H = mtext->fetchActualHeight();
  const double G = c.landingGap;
  const KvGePoint3d B0 = c.contentBasePoint;
  const KvGeVector3d X = headerXDirection(leader ? leader->owningDatabase() : database_);
  const bool P = holdsBreak(mtext->fetchContents());
  const KvGeVector3d planeNormal = c.plane.unitNormal();
  const int32_t roots = c.leaderRoots.length();
  const KvGeTolerance loose{0.01, 0.01};
  bool sides = false;
  int32_t sideBits = 0;
  Segment A, B;

  for (const MLeaderRoot& root : c.leaderRoots) {
    KvGeVector3d r = root.doglegDirection.isNotLongerThan(kTiny) ? root.doglegDirection
                                                                 : root.doglegDirection.unitCopy();
    const KvGeVector3d rp = c.planeXAxis * root.doglegDirection.x +
                            c.planeYAxis * root.doglegDirection.y +
                            planeNormal * root.doglegDirection.z;
    KvGePoint3d cp = root.connectionPoint;
    KvGePoint3d S = B0;
    const MLeaderLine* last = root.lines.isEmpty() ? nullptr : &root.lines.last();
    const bool lastHasVertices = last && !last->vertices.isEmpty();

    if (root.attachmentDirection == 0) {
      bool L = false;
      const int16_t t = rootAttachmentType(c, root, mtext, &L);
      KvGeVector3d o;
      kvdbMLeaderTextAttachmentOffset(o, U, mtext, t, false, true, false);
      const bool level = std::fabs(o.dotProduct(cp - B0)) <= kTiny;
      if (textAttachmentDirection == 0 && textAngleType == 1 && !parallel(r, X, loose) &&
          parallel(c.planeXAxis, X, loose)) {
        r = r.dotProduct(X) < 0.0 ? -X : X;
        if (std::fabs(Wd) > kTiny) r = -r;
      }
      bool Q = false;
      if (L) {
        const KvGePoint3d& loc = text.location;
        Q = std::fabs(cp.y - loc.y) <= kTiny || (std::fabs(cp.y - o.y - loc.y) <= kTiny &&
                                                 c.textLeftAttachment != c.textRightAttachment);
        Q = Q && (level || sides);
        if (level && same(r, -D) && t == 5) Q = false;
        if (sides) Q = Q && std::fabs((cp + o - B0).dotProduct(o)) <= kTiny;
        if (Q) cp = cp + o;
      }
      S = cp + r * root.doglegLength;
      const bool open = lastHasVertices && !isLandingDrawn(root, last, c);

      if (textAngleType == 1 && !sides && !Q && lastHasVertices && !open && parallel(r, D)) {
        const auto ruleM = [&]() {
          S = B0;
          r = D;
        };
        const auto ruleH = [&]() {
          S = B0;
          if ((sides || roots > 1 || root.lines.length() > 1) && std::fabs(Wd) <= kTiny &&
              c.textAlignmentType == 0)
            return;
          if (roots == 1)
            S = B0 + D * G;
          else
            W += G;
          r = D;
        };
        if (t == 5 || t == 8) {
          if (L && same(r, -D) && (level || P))
            ruleH();
          else if (!L && same(r, D))
            ruleM();
        } else if (t == 6) {
          sides = true;
          if (L && same(r, -D) && level) {
            ruleH();
          } else if (!L) {
            ruleM();
          } else if (!((same(r, -D) && (roots > 1 || (!annotationScaleEnabled &&
                                                      std::fabs(c.contentScale - 1.0) <= kTiny))) ||
                       c.textAlignmentType == 2)) {
            ruleM();
          }
        }
      }
      if (textAngleType == 2 && !(t == 5 && c.textAlignmentType == 0 && parallel(r, D))) {
        if (!sides && !Q && lastHasVertices && parallel(r, D) &&
            ((L && open && annotationScaleEnabled) || (!L && same(r, D)))) {
          S = B0 + r * (G + W);
          D = -D;
          r = D;
        }
      }
      if ((textAngleType == 0 || textAngleType == 2) && open && !parallel(r, D)) {
        r = root.doglegDirection.dotProduct(D) < 0.0 ? -D : D;
        sides = true;
      }
      if (t == 5) {
        KvGePoint3d Z = S;
        if (!sides && c.textAlignmentType == 0 && !L && roots == 1) {
          S = B0;
          if (!same(r, D)) {
            r = D;
            S = B0 + D * G;
          }
          Z = Q ? S + o : S;
        }
        B.assign(Z, Z + r * (G + W));
      } else if (t == 6 && !sides && !Q && roots == 1 && (!level || std::fabs(Wd) > kTiny)) {
        const KvGeVector3d d = same(rp, D) ? rp : r;
        B.assign(B0, B0 + d * (root.doglegLength + W));
      } else if ((t == 6 || t == 8) && !A.set) {
        A.assign(S, S + r * (G + W));
      }
      continue;
    }

    if (c.textTopAttachment != 10 && c.textBottomAttachment != 10) continue;
    const KvArray<KvGePoint3d> frame = kvdbMLeaderTextFrame(mtext);
    if (frame.length() < 4) continue;
    const KvGePoint3d T = frame[0] + (frame[1] - frame[0]) * 0.5;
    const KvGePoint3d N = frame[3] + (frame[2] - frame[3]) * 0.5;
    if (annotationScaleEnabled && std::fabs(S.x - T.x) > W / 4.0) S.x = T.x;
    S = S - r * (W / 2.0);
    if (N.distanceTo(cp) <= T.distanceTo(cp)) {
      if (c.textBottomAttachment == 10) {
        if (sides)
          sideBits |= 8;
        else
          B.assign(S, S + r * W);
      }
    } else if (c.textTopAttachment == 10) {
      if (sides) {
        sideBits |= 2;
      } else {
        const KvGePoint3d start = S + U * (H + 2.0 * G);
        A.assign(start, start + r * W);
      }
    }
  }

  if (!A.set && !B.set && sideBits == 0) return;
  KvGiSubEntityTraits& traits = draw.traits();
  const bool exploding = draw.regenKind() == KvGiDrawObjectForExplode::kExplodeKind;
  const KvDbMLeaderStyleImpl* s = style ? style->styleImpl() : nullptr;
  const KvDbDatabase* db = leader ? leader->owningDatabase() : nullptr;
  const KvDbObjectId linetype =
      (overrideFlags & kLeaderLinetypeOverride) || !s ? leaderLinetypeId : s->leaderLinetypeId;
  if (!linetype.isNull() && (!db || exploding || linetype != db->byBlockLinetypeId()))
    traits.assignLineType(linetype.stub());
  const int32_t weight =
      (overrideFlags & kLeaderLineweightOverride) || !s ? leaderLineweight : s->leaderLineweight;
  if (exploding || weight != -2) traits.assignLineWeight(weight);
  traits.assignSelectionMarker(15002);
  const KvGeVector3d& n = text.normal;
  for (const Segment* seg : {&A, &B}) {
    if (!seg->set) continue;
    const KvGePoint3d points[2] = {seg->from, seg->to};
    geometry.emitPolyline(2, points, &n, 0);
  }
  if (sideBits) drawTextFrame(geometry, sideBits, G, mtext);
}
