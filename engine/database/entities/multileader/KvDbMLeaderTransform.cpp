// Moving, rotating, uniformly scaling and mirroring a multileader: every point, direction and
// size of each of its geometry records (the embedded one and every per-scale one) follows the
// matrix. Under a mirror a text stays readable unless the drawing's MIRRTEXT says otherwise: it
// keeps its direction and plane, swaps its left and right alignment and hangs again on its
// first leader on the other side; with MIRRTEXT on it becomes the mirror image, seen from behind.
// A block takes the placement the matrix gives it, turned over or not, and its leaders meet its
// outline again.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvDbBlockReference.h"
#include "KvDbDatabase.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderLayout.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbViewSysVars.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvResBuf.h"

namespace {

constexpr double kTiny = 1e-10;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

KvGePoint3d moved(const KvGeMatrix3d& m, const KvGePoint3d& p) { return m * p; }

KvGeVector3d turned(const KvGeMatrix3d& m, const KvGeVector3d& v) {
  return KvGeMatrix3d::transformVector(m, v);
}

// The arrays hand out writable elements one at a time.
template <class T, class F>
void eachWritable(KvArray<T>& items, F f) {
  for (int32_t i = 0; i < items.length(); ++i)
    f(items.writableAt(i));
}

// A direction after the matrix, unit; a zero direction stays zero.
KvGeVector3d turnedUnit(const KvGeMatrix3d& m, const KvGeVector3d& v) {
  const KvGeVector3d t = turned(m, v);
  return t.isNotLongerThan(kTiny) ? t : t.unitCopy();
}

KvGeVector3d unitOr(const KvGeVector3d& v, const KvGeVector3d& fallback) {
  return v.isNotLongerThan(kTiny) ? fallback : v.unitCopy();
}

bool parallel(const KvGeVector3d& a, const KvGeVector3d& b) {
  KvGe::ErrorCondition status;
  return a.parallelWithin(b, kvgeDefaultTolerance, status);
}

double angleIn0To2Pi(double a) {
  a = std::fmod(a, kTwoPi);
  if (a < 0.0) a += kTwoPi;
  if (std::fabs(a - kTwoPi) <= kTiny) a = 0.0;
  return a;
}

// The largest axis scale of the matrix.
double scaleOf(const KvGeMatrix3d& m) {
  double s = 0.0;
  for (const KvGeVector3d& axis : {KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1)})
    s = std::max(s, turned(m, axis).length());
  return s;
}

// An unscaled turn about Z in the matrix's upper-left block; not when it also turns Y and Z
// over (a half turn about X).
bool isInPlaneRotation(const KvGeMatrix3d& m) {
  if (m.entry[1][1] < 0.0 && m.entry[2][2] < 0.0) return false;
  const double a = std::atan2(m.entry[1][0], m.entry[0][0]);
  const double c = std::cos(a), s = std::sin(a);
  return std::fabs(m.entry[0][0] - c) <= kTiny && std::fabs(m.entry[0][1] + s) <= kTiny &&
         std::fabs(m.entry[1][0] - s) <= kTiny && std::fabs(m.entry[1][1] - c) <= kTiny;
}

// An unscaled mirror about a line through the origin, in the matrix's upper-left block.
bool isInPlaneMirror(const KvGeMatrix3d& m) {
  const double a = std::atan2(m.entry[1][0], m.entry[0][0]);
  const double c = std::cos(a), s = std::sin(a);
  return std::fabs(m.entry[0][0] - c) <= kTiny && std::fabs(m.entry[0][1] - s) <= kTiny &&
         std::fabs(m.entry[1][0] - s) <= kTiny && std::fabs(m.entry[1][1] + c) <= kTiny;
}

// Left and right alignment exchanged (the content's alignment gains or loses 2); false for
// centred text.
bool swapAlignment(KvDbMLeaderAnnotContextImpl& c, MLContent_Text& text) {
  if (c.textAlignmentType == 0) {
    c.textAlignmentType = 2;
    if ((text.alignment - 1) % 3 == 0) text.alignment += 2;
    return true;
  }
  if (c.textAlignmentType == 2) {
    c.textAlignmentType = 0;
    if ((text.alignment - 1) % 3 == 2) text.alignment -= 2;
    return true;
  }
  return false;
}

// The block's placement as a block reference of the content places it.
KvGeMatrix3d placementOf(const MLContent_Block& block) {
  return KvGeMatrix3d::translationMatrix(block.location.asVector()) *
         KvGeMatrix3d::ocsToWcsMatrix(block.normal) *
         KvGeMatrix3d::rotationMatrix(block.rotation, KvGeVector3d(0.0, 0.0, 1.0)) *
         KvGeMatrix3d::scaleMatrix(block.scale);
}

bool turnedOver(const KvGeScale3d& s) { return s.sx < 0.0 || s.sz < 0.0; }

// What one transform pass knows about its matrix and the drawing.
struct Pass {
  const KvDbMLeader* leader = nullptr;
  KvDbMLeaderImpl* impl = nullptr;
  KvGeMatrix3d m;
  double s = 1.0;
  bool copy = false;
  bool hasId = false;
  bool mirrorText = true;
  bool mirror = false;
  bool inPlaneRotation = false;
  bool inPlaneMirror = false;
  KvGeVector3d ucsX{1.0, 0.0, 0.0};
  KvGeVector3d ucsY{0.0, 1.0, 0.0};
  KvDbMLeaderStylePtr style;

  bool reversedX(const KvGeVector3d& axis) const { return axis.dotProduct(ucsX) < 0.0; }
  bool reversedY(const KvGeVector3d& axis) const { return axis.dotProduct(ucsY) < 0.0; }
};

// What the roots tell about the text's attachment before the matrix: the type, whether the
// root takes the left attachment, and that type's offset (the last root's).
struct RootAttachment {
  int16_t type = 0;
  bool left = true;
  KvGeVector3d offset;
};

void transformRoots(const Pass& p, KvDbMLeaderAnnotContextImpl& c, const KvDbMText* mtext,
                    RootAttachment& attachment) {
  const KvGeMatrix3d& m = p.m;
  eachWritable(c.leaderRoots, [&](MLeaderRoot& root) {
    if (mtext) {
      bool right = false;
      attachment.type = p.impl->rootAttachmentType(c, root, mtext, &right);
      attachment.left = !right;
      const KvGeVector3d dir = unitOr(mtext->fetchDirection(), KvGeVector3d(1.0, 0.0, 0.0));
      const KvGeVector3d up = unitOr(mtext->fetchNormal().cross(dir), KvGeVector3d(0.0, 1.0, 0.0));
      attachment.offset = KvGeVector3d();
      kvdbMLeaderTextAttachmentOffset(attachment.offset, up, mtext, attachment.type, false, true,
                                      false);
    }
    root.connectionPoint = moved(m, root.connectionPoint);
    if (std::fabs(root.doglegLength) > kTiny) {
      const KvGeVector3d dogleg = turned(m, root.doglegDirection * root.doglegLength);
      root.doglegLength = dogleg.length();
      root.doglegDirection = dogleg.unitCopy();
    } else {
      root.doglegDirection = turnedUnit(m, root.doglegDirection);
    }
    // The gaps cut into the dogleg and the lines are points on them: they move with them.
    const auto move = [&](KvGePoint3d& q) { q = moved(m, q); };
    eachWritable(root.breakStarts, move);
    eachWritable(root.breakEnds, move);
    eachWritable(root.lines, [&](MLeaderLine& line) {
      eachWritable(line.vertices, move);
      eachWritable(line.breaks, [&](MLeaderLineBreak& b) {
        eachWritable(b.starts, move);
        eachWritable(b.ends, move);
      });
      line.arrowheadSize *= p.s;
      line.workingValue *= p.s;
    });
  });
}

// A text without leaders keeps its distance from where a leader would land: half the difference
// of its height from the style's.
void alignRootlessText(const Pass& p, KvDbMLeaderAnnotContextImpl& c) {
  MLContent_Text* text = c.textContent();
  if (!p.style || (p.impl->overrideFlags & KvDbMLeaderImpl::kLandingGapOverride) ||
      !c.leaderRoots.isEmpty() || !text)
    return;
  const KvGeVector3d up =
      unitOr(text->normal.cross(text->direction), KvGeVector3d(0.0, 1.0, 0.0));
  text->location += up * ((c.textHeight - p.style->styleImpl()->textHeight) * 0.5);
}

void transformText(const Pass& p, KvDbMLeaderAnnotContextImpl& c, MLContent_Text& text,
                   const RootAttachment& attachment, bool definedWidth, bool X0, bool Y0,
                   const KvGeVector3d& oldX, const KvGeVector3d& oldY, const KvGeVector3d& newX,
                   const KvGeVector3d& newY) {
  const KvGeMatrix3d& m = p.m;
  const KvDbMLeader* leader = p.leader;
  KvDbMLeaderImpl* impl = p.impl;
  const bool X1 = p.reversedX(newX);
  const bool Y1 = p.reversedY(newY);
  text.location = moved(m, text.location);
  const KvGeVector3d N = text.normal;
  KvGeVector3d n = turnedUnit(m, N);
  const KvGeVector3d d0 = text.direction;
  KvGeVector3d d = turnedUnit(m, d0);
  MLeaderRoot* R1 = c.leaderRoots.length() == 1 &&
                            !c.leaderRoots[0].doglegDirection.isNotLongerThan(kTiny)
                        ? &c.leaderRoots.writableAt(0)
                        : nullptr;
  const KvGeVector3d worldX(1.0, 0.0, 0.0);
  const KvGePlane planeBefore = c.plane;

  bool keepOldY = false;
  bool mirrorBranch = false;
  bool reattach = false;
  bool mirrorOnlyWithin = false;
  if (!n.equalsComponentwise(N, kTiny) || m.determinant3x3() >= 0.0) {
    text.normal = n;
    c.planeYAxis = newY;
  } else {
    // A mirror in a plane that holds the text's normal.
    mirrorOnlyWithin = true;
    bool mirrorOn = p.mirrorText;
    bool cancelPlacing = false, skipPlacing = false;
    bool switched = false, reversed = false, swapped = false;
    if (p.hasId && !p.inPlaneRotation && newX.equalsComponentwise(oldX, kTiny) &&
        newY.equalsComponentwise(-oldY, kTiny)) {
      // Turned over along its own x axis: the text keeps its plane and hangs on its leader again.
      keepOldY = true;
      mirrorBranch = true;
      cancelPlacing = true;
      if (mirrorOn) n = -n;
      text.normal = n;
      reattach = true;
    }
    if (parallel(d0, worldX)) {
      if (X0 != X1) {
        const int16_t a = c.textAlignmentType;
        bool switchedNow = false;
        if ((a == 0 && (attachment.left || !definedWidth)) ||
            (a == 2 && (!attachment.left || !definedWidth)))
          switchedNow = swapAlignment(c, text);
        if (switchedNow) {
          if (!definedWidth && p.hasId) {
            reversed = true;
          } else {
            switched = true;
            swapped = true;
          }
        } else if (a == 0 || a == 2) {
          switched = true;
        } else {
          reversed = true;
        }
        if (mirrorOn) {
          if (p.copy && switched && X1 != Y1 && R1 && R1->doglegDirection.dotProduct(d0) < 0.0) {
            swapped = false;
            d = -d;
          } else {
            impl->textDirectionNegative = !impl->textDirectionNegative;
            if (switched || reversed) n = -n;
          }
          text.direction = d;
        }
      }
    } else {
      if (Y0 != Y1) {
        if (c.textAlignmentType == 0 || c.textAlignmentType == 2) {
          if (!(p.style && p.style->styleImpl()->textAlignAlwaysLeft)) {
            swapAlignment(c, text);
            cancelPlacing = true;
          }
          reversed = true;
          d = -d;
          text.direction = d;
        }
        mirrorOn = false;
      } else if (X0 != X1) {
        text.direction = d;
        mirrorOn = false;
      }
    }
    text.normal = n;
    const KvSmartPtr<KvDbMText> mtext = impl->mtextContentEntity(leader, c, false);
    const double w = mtext ? mtext->fetchActualWidth() : 0.0;
    const KvGeVector3d dir = unitOr(text.direction, worldX);
    const bool sameNormal = n.equalsComponentwise(N, kTiny);
    bool movedLocation = false;
    KvGeVector3d remembered;
    if (switched || reversed) {
      if (!(sameNormal && swapped))
        c.contentBasePoint += dir * ((2.0 * c.landingGap + w) * (sameNormal ? -1.0 : 1.0));
      if (switched && R1 && (definedWidth || !p.hasId) && mtext) {
        const int16_t t1 = impl->rootAttachmentType(c, *R1, mtext.get(), nullptr);
        if (!swapped) {
          c.contentBasePoint.y = R1->connectionPoint.y;
          if (mirrorOn || !sameNormal) {
            skipPlacing = true;
          } else {
            text.location = text.location - dir * (2.0 * c.landingGap + w);
            remembered = text.location - R1->connectionPoint;
            movedLocation = true;
          }
        } else if (t1 == attachment.type) {
          skipPlacing = true;
          if (mirrorOn && !sameNormal) text.location += dir * (attachment.left ? w : -w);
        } else {
          const KvGeVector3d up =
              unitOr(mtext->fetchNormal().cross(mtext->fetchDirection()), KvGeVector3d(0, 1, 0));
          KvGeVector3d o1;
          kvdbMLeaderTextAttachmentOffset(o1, up, mtext.get(), t1, false, true, false);
          c.contentBasePoint.y = R1->connectionPoint.y + attachment.offset.y - o1.y;
        }
      }
    }
    if (!cancelPlacing && !skipPlacing) {
      alignRootlessText(p, c);
      if (!c.leaderRoots.isEmpty()) {
        const MLeaderRoot first = c.leaderRoots[0];
        impl->placeContentAtConnection(leader, c, first.connectionPoint, first.doglegDirection,
                                       R1 ? R1 : &first);
        if (movedLocation && R1) text.location.x = R1->connectionPoint.x + remembered.x;
      }
    }
  }

  // A text the mirror left reading as it did reads in the plane it read in; only a text that
  // became its mirror image, or was turned, takes the plane the matrix gives.
  // A turn without a mirror carries the text and its plane along whatever axes it reverses.
  const bool readable = mirrorOnlyWithin && text.normal.equalsComponentwise(N, kTiny) &&
                        text.direction.equalsComponentwise(d0, kTiny);
  if (!readable &&
      (!p.mirror || X0 == X1 || (p.inPlaneMirror && !mirrorBranch) || p.inPlaneRotation)) {
    const KvGeVector3d normalBefore = planeBefore.unitNormal();
    c.planeXAxis = newX;
    c.planeYAxis = keepOldY ? oldY : newY;
    c.rebuildPlane();
    if (!newX.equalsComponentwise(oldX, kTiny) ||
        !c.plane.unitNormal().equalsComponentwise(normalBefore, kTiny))
      text.direction = d;
  } else {
    c.rebuildPlane();
  }
  if (reattach) impl->reattachText(leader, c);
}

void transformBlock(const Pass& p, KvDbMLeaderAnnotContextImpl& c, MLContent_Block& block,
                    bool X0) {
  const KvGeMatrix3d& m = p.m;
  KvDbMLeaderImpl* impl = p.impl;
  const KvGeMatrix3d before = placementOf(block);
  const KvDbInsertDecomposition oldPlace = kvdbDecomposeBlockMatrix(before);
  const KvDbInsertDecomposition newPlace = kvdbDecomposeBlockMatrix(m * before);
  const bool wasTurned = turnedOver(block.scale);
  block.location = moved(m, block.location);
  bool scaleChanged = false;
  for (int i = 0; i < 3; ++i)
    scaleChanged = scaleChanged || std::fabs(newPlace.scale[i] - oldPlace.scale[i]) > kTiny;
  if (scaleChanged) {
    // The content's scale, rotation and normal become those that place the block where the
    // matrix puts it.
    block.scale = KvGeScale3d(newPlace.scale[0], newPlace.scale[1], newPlace.scale[2]);
    block.rotation = angleIn0To2Pi(newPlace.rotation);
    block.normal = newPlace.normal;
  } else {
    // A turn keeps the content's own form of its scale and turns its rotation by as much.
    if (std::fabs(newPlace.rotation - oldPlace.rotation) > kTiny)
      block.rotation = angleIn0To2Pi(block.rotation + newPlace.rotation - oldPlace.rotation);
    if (!newPlace.normal.equalsComponentwise(oldPlace.normal, kTiny)) block.normal = newPlace.normal;
  }
  if (wasTurned != turnedOver(block.scale) && c.textAlignmentType != 1) {
    c.textAlignmentType = int16_t(2 - c.textAlignmentType);
    impl->textAlignmentType = c.textAlignmentType;
    impl->overrideFlags |= KvDbMLeaderImpl::kTextAlignmentOverride;
  }
  block.transform = KvGeMatrix3d::translationMatrix(block.location.asVector()) *
                    KvGeMatrix3d::scaleMatrix(block.scale) *
                    KvGeMatrix3d::ocsToWcsMatrix(block.normal) *
                    KvGeMatrix3d::rotationMatrix(block.rotation, KvGeVector3d(0.0, 0.0, 1.0));
  // The block finds its outline again where it now lies; under a mirror within its plane the
  // leaders meet it anew.
  block.location = c.plane.closestPointTo(block.location);
  const KvSmartPtr<KvDbBlockReference> reference = impl->blockContentReference(c, p.style.get());
  const bool mirrorWithin = p.inPlaneMirror && !p.inPlaneRotation;
  impl->layoutBlockContent(p.leader, c, reference.get(), true, mirrorWithin);
  // Turned-over axes are turned back so that the plane keeps reading the drawing's way.
  const bool X1 = p.reversedX(c.planeXAxis);
  const bool Y1 = p.reversedY(c.planeYAxis);
  if (X1 != Y1) {
    if (X0 == X1) {
      c.planeYAxis = -c.planeYAxis;
    } else {
      c.planeXAxis = -c.planeXAxis;
      impl->textDirectionNegative = !impl->textDirectionNegative;
    }
    c.rebuildPlane();
  }
}

void transformContext(const Pass& p, KvDbMLeaderAnnotContextImpl& c) {
  MLContent_Text* text = c.contentType == 2 ? c.textContent() : nullptr;
  MLContent_Block* block = c.contentType == 1 ? c.blockContent() : nullptr;
  KvSmartPtr<KvDbMText> mtext;
  bool definedWidth = false;
  if (text) {
    mtext = p.impl->mtextContentEntity(p.leader, c, false);
    definedWidth = mtext && std::fabs(mtext->fetchWidth()) > kTiny;
  }
  RootAttachment attachment;
  transformRoots(p, c, mtext.get(), attachment);

  const KvGeVector3d oldX = c.planeXAxis;
  const KvGeVector3d oldY = c.planeYAxis;
  const bool X0 = p.reversedX(oldX);
  const bool Y0 = p.reversedY(oldY);
  const KvGeVector3d newX = turnedUnit(p.m, oldX);
  const KvGeVector3d newY = turnedUnit(p.m, oldY);
  c.contentBasePoint = moved(p.m, c.contentBasePoint);
  c.planeOrigin = moved(p.m, c.planeOrigin);
  if (!text) {
    c.planeXAxis = newX;
    c.planeYAxis = newY;
  }
  c.rebuildPlane();
  c.textHeight *= p.s;
  c.arrowheadSize *= p.s;
  c.landingGap *= p.s;

  if (text) {
    // The text box scales with its text, so that the lines break where they did.
    text->boundaryWidth *= p.s;
    text->boundaryHeight *= p.s;
    text->columnWidth *= p.s;
    text->columnGutter *= p.s;
    for (int32_t i = 0; i < text->columnSizes.length(); ++i)
      text->columnSizes.writableAt(i) *= p.s;
    transformText(p, c, *text, attachment, definedWidth, X0, Y0, oldX, oldY, newX, newY);
  } else if (block) {
    transformBlock(p, c, *block, X0);
  } else if (c.content) {
    c.content->location = moved(p.m, c.content->location);
  }
}

// A copy made outside the drawing reads the settings of the drawing it was copied from.
KvResult transformGeometry(KvDbMLeader* leader, const KvGeMatrix3d& matrix, bool copy,
                           KvDbDatabase* db) {
  KvDbMLeaderImpl* impl = leader->mleaderImpl();
  Pass p;
  p.leader = leader;
  p.impl = impl;
  p.m = matrix;
  p.copy = copy;
  p.hasId = leader->hasId();
  p.mirror = matrix.determinant3x3() < 0.0;
  p.inPlaneRotation = isInPlaneRotation(matrix);
  p.inPlaneMirror = !p.inPlaneRotation && isInPlaneMirror(matrix);
  p.mirrorText = !db || db->fetchMIRRTEXT();
  if (db) {
    // The current UCS decides which way an axis reads; a drawing without one reads the world's.
    try {
      const KvResBufPtr x = kvdbSysVarGetUCSXDIR(db);
      const KvResBufPtr y = kvdbSysVarGetUCSYDIR(db);
      if (x && y) {
        p.ucsX = x->point3dValue().asVector();
        p.ucsY = y->point3dValue().asVector();
      }
    } catch (const KvError&) {
    }
  }
  // A style id naming another kind of object is no style here, as in drawing: a transform (of a
  // block's contents, say) must not fail on it.
  KvDbObjectPtr object;
  if (!impl->styleId.isNull() && impl->styleId.openCore(object, KvDb::openForReading) == eOk)
    p.style = KvDbMLeaderStyle::query(object.get());
  p.s = scaleOf(matrix);
  if (std::fabs(p.s - 1.0) > kTiny) impl->overrideFlags |= KvDbMLeaderImpl::kScaleOverride;
  impl->doglegLength *= p.s;
  for (KvDbMLeaderAnnotContextImpl* c : impl->allContexts())
    transformContext(p, *c);
  return eOk;
}

}  // namespace

KvResult KvDbMLeader::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  if (!matrix.isUniformOrthogonal()) return eCannotScaleNonUniformly;
  const KvResult result = transformGeometry(this, matrix, false, owningDatabase());
  if (result == eOk) transformXData(matrix);
  return result;
}

KvResult KvDbMLeader::copyTransformed(const KvGeMatrix3d& matrix, KvSmartPtr<KvDbEntity>& copy) const {
  requireOpenForRead();
  if (!matrix.isUniformOrthogonal()) return eExplodeBeforeTransform;
  const KvRxObjectPtr made = duplicate();
  const KvSmartPtr<KvDbMLeader> clone = KvDbMLeader::query(made.get());
  if (!clone) throw KvError(eNotThatKindOfClass);
  const KvResult result = transformGeometry(clone.get(), matrix, true, owningDatabase());
  if (result != eOk) return result;
  copy = clone;
  clone->transformXData(matrix);
  return eOk;
}
