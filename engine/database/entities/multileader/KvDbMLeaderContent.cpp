// The multileader's content as entities (the MText of a text content, the block reference of a
// block content, both in no database) and the substitute style that stands in for a missing
// multileader style.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbDatabase.h"
#include "KvDbEntityExtensions.h"
#include "KvDbField.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextData.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRawHeader.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGePlane.h"
#include "KvGeMatrix3d.h"

namespace {

constexpr double kTiny = 1e-10;

// A scale whose every component's magnitude lies strictly between 1e-15 and 1e99.
bool isValidScale(const KvGeScale3d& s) {
  for (const double c : {s.sx, s.sy, s.sz}) {
    const double m = std::fabs(c);
    if (!(m > 1e-15 && m < 1e99)) return false;
  }
  return true;
}

KvDbMLeaderStylePtr openStyle(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return {};
  return KvDbMLeaderStyle::query(object.get());
}

// The values the MText setters take, brought into their ranges: content values read from files
// are not checked, and an MText built for drawing or conversion must not fail on them.
double clampedSpacingFactor(double f) { return std::clamp(f, 0.25, 4.0); }
int32_t validFlowDirection(int16_t d) { return d == 1 || d == 3 || d == 5 ? d : 5; }
int32_t validSpacingStyle(int16_t s) { return s == 2 ? 2 : 1; }

// Columns in the MText's form: type 2 dynamic (a count of the sizes unless the height is
// automatic), type 1 static with one column per size.
void applyColumns(KvDbMText& mtext, const MLContent_Text& text) {
  if (text.columnType == 2) {
    mtext.putColumnType(2);
    mtext.putColumnFlowReversed(text.columnFlowReversed);
    mtext.putDynamicColumns(text.columnWidth, text.columnGutter, text.autoHeight);
    if (!text.autoHeight && !text.columnSizes.isEmpty())
      mtext.putColumnCount(std::clamp(text.columnSizes.length(), 1, 100));
  } else if (text.columnType == 1) {
    mtext.putColumnType(1);
    mtext.putColumnFlowReversed(text.columnFlowReversed);
    mtext.putStaticColumns(text.columnWidth, text.columnGutter,
                           int16_t(std::clamp(text.columnSizes.length(), 1, 100)));
  }
}

}  // namespace

void KvDbMLeaderImpl::appendBlockAttributes(const KvDbMLeader* leader,
                                            KvDbBlockReference& reference,
                                            bool referenceWasByBlock, bool strict,
                                            const KvDbMLeaderAnnotContextImpl* drawn,
                                            bool exploding) const {
  KvDbDatabase* db = leader ? leader->owningDatabase() : nullptr;
  const KvGeMatrix3d placement = reference.insertTransform();
  const bool withinPlane = drawn && !exploding;
  const KvGeMatrix3d toWorld =
      withinPlane ? KvGeMatrix3d::planeToWorldMatrix(drawn->plane) : KvGeMatrix3d();
  const KvGeMatrix3d inPlane =
      withinPlane ? KvGeMatrix3d::worldToPlaneMatrix(drawn->plane) * placement : placement;
  for (const MLeaderBlockAttribute& entry : blockAttributes) {
    KvDbObjectPtr object;
    if (entry.attributeDefinitionId.isNull() ||
        entry.attributeDefinitionId.openCore(object, KvDb::openForReading) != eOk)
      continue;
    const KvSmartPtr<KvDbAttributeDefinition> definition =
        KvSmartPtr<KvDbAttributeDefinition>::queryFrom(object.get());
    if (!definition) {
      if (strict) throw KvError(eNotThatKindOfClass);
      continue;
    }
    const KvSmartPtr<KvDbAttribute> attribute = KvDbAttribute::createInstance();
    if (db) attribute->applyDatabaseDefaults(db);
    if (!drawn) {
      if (attribute->setAttributeFromBlock(definition.get(), placement) != eOk) continue;
      attribute->putTextString(entry.text);
      attribute->adjustAlignment(nullptr);
    } else {
      KvGeMatrix3d identity;
      identity.setToIdentity();
      if (attribute->setAttributeFromBlock(definition.get(), identity) != eOk) continue;
      attribute->putTextString(entry.text);
      const double paperScale = annotativeDefinitionScale(definition.get());
      if (paperScale > 0.0 && definition->fetchHeight() > 0.0)
        attribute->putHeight(definition->fetchHeight() * paperScale);
      const bool multiline = attribute->isMTextAttribute();
      if (multiline) attribute->convertIntoMTextAttribute(false);
      const bool upright = withinPlane && inPlane.determinant3x3() > 0.0 &&
                           !(db && db->fetchMIRRTEXT()) &&
                           isHalfTurn(std::fabs(reference.fetchScaleFactors()[0]), inPlane);
      if (upright) {
        if (!placeUpright(*attribute, inPlane, toWorld, drawn->plane, db, multiline,
                          annotativeDefinitionScale(definition.get()) > 0.0))
          continue;
      } else {
        // An exploded attribute is mirrored in Y where a drawn one is mirrored in X: the
        // explode's text stays the one a mirrored block reference's explode makes.
        if (attribute->applyBlockTransform(inPlane, exploding) != eOk) continue;
        if (withinPlane && attribute->transformByMatrix(toWorld) != eOk) continue;
        attribute->adjustAlignment(db);
      }
      if (multiline && (entry.text.indexOf(u"\\P") >= 0 || entry.text.indexOf(u"\\p") >= 0)) {
        // The single-line form kept the text without its codes: the paragraphs come back from
        // the entry.
        attribute->convertIntoMTextAttribute(true);
        attribute->putTextString(entry.text);
      }
    }
    const KvCmColor own = leader ? leader->colorValue() : KvCmColor(KvCmEntityColor::kByLayer);
    if (!own.followsLayer() && !own.followsBlock())
      attribute->setColorValue(own);
    else if (referenceWasByBlock && leader && attribute->layerObjectId() != leader->layerObjectId())
      attribute->putLayerId(leader->layerObjectId(), true, true);
    reference.appendAttribute(attribute.get());
  }
}

bool KvDbMLeaderImpl::isHalfTurn(double scale, const KvGeMatrix3d& m) {
  return std::fabs(m.entry[0][0] + scale) <= kTiny && std::fabs(m.entry[1][1] + scale) <= kTiny &&
         std::fabs(m.entry[0][1]) <= kTiny && std::fabs(m.entry[1][0]) <= kTiny;
}

void KvDbMLeaderImpl::flipAttributeText(KvDbAttribute& attribute) {
  attribute.putMirroredInX(!attribute.isMirroredInX());
  attribute.putMirroredInY(!attribute.isMirroredInY());
  const uint8_t v = attribute.fetchVerticalMode();
  if (v == 1 || v == 3) attribute.putVerticalMode(uint8_t(4 - v));
  const uint8_t h = attribute.fetchHorizontalMode();
  if (h == 0 || h == 2) attribute.putHorizontalMode(uint8_t(2 - h));
}

bool KvDbMLeaderImpl::placeUpright(KvDbAttribute& attribute, const KvGeMatrix3d& inPlane,
                                   const KvGeMatrix3d& toWorld, const KvGePlane& plane,
                                   KvDbDatabase* db, bool wasMultiline, bool annotative) {
  const KvGePoint3d P0 = toWorld * (inPlane * attribute.fetchPosition());
  flipAttributeText(attribute);
  if (attribute.applyBlockTransform(inPlane) != eOk) return false;
  if (attribute.transformByMatrix(toWorld) != eOk) return false;
  attribute.adjustAlignment(db);
  if (std::fabs(attribute.fetchRotation() - std::numbers::pi) > kTiny) return true;
  // The text box at its own size, unturned and unmirrored.
  const KvSmartPtr<KvDbAttribute> measure = KvDbAttribute::createInstance();
  if (db) measure->applyDatabaseDefaults(db);
  measure->putTextStyle(attribute.fetchTextStyle());
  measure->putHeight(attribute.fetchHeight());
  measure->putWidthFactor(attribute.fetchWidthFactor());
  measure->putTextString(attribute.fetchTextString());
  KvGeExtents3d box;
  if (measure->geometricExtents(box) != eOk || !box.isValidExtents()) return true;
  const double w = box.maxPoint.x - box.minPoint.x;
  const double h = box.maxPoint.y - box.minPoint.y;
  const KvGeVector3d X = KvGeMatrix3d::transformVector(toWorld, KvGeVector3d(1.0, 0.0, 0.0));
  const KvGeVector3d Y = plane.unitNormal().cross(X);
  const double k = wasMultiline && annotative && attribute.fetchVerticalMode() == 1 ? 2.0 : 1.0;
  // Mirrored text runs back from its position in x and in y: standing at the box's far corner
  // it covers the box the turned attribute covered.
  KvGePoint3d Q = P0 - X * w - Y * (k * h);
  const KvGePoint3d p = attribute.fetchPosition();
  if (attribute.fetchHorizontalMode() != 2)
    Q = KvGePoint3d::kOrigin + X * X.dotProduct(p.asVector()) + Y * Y.dotProduct(Q.asVector());
  // Moved whole, so that its alignment point goes along and a later alignment keeps it there.
  return attribute.transformByMatrix(KvGeMatrix3d::translationMatrix(Q - p)) == eOk;
}

double KvDbMLeaderImpl::annotativeDefinitionScale(const KvDbAttributeDefinition* definition) {
  const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(definition);
  if (!annotative || !annotative->isAnnotative(definition)) return 0.0;
  double scale = 1.0;
  if (const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(definition))
    if (const KvDbObjectContextDataPtr data =
            pe->defaultContextData(definition, KvString(kvdbAnnotationScalesCollection)))
      if (data->getScale(scale) != eOk || !(scale > kTiny)) scale = 1.0;
  return scale;
}

KvSmartPtr<KvDbBlockReference> KvDbMLeaderImpl::blockContentReference(
    const KvDbMLeaderAnnotContextImpl& context, const KvDbMLeaderStyle* style) const {
  const MLContent_Block* block = context.blockContent();
  if (!block) return {};
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  // A block id that names no block gives no reference: there is nothing to draw.
  try {
    reference->putBlockRecordId(block->blockRecordId);
  } catch (const KvError&) {
    return {};
  }
  const KvDbMLeaderStyleImpl* s = style ? style->styleImpl() : nullptr;
  reference->setColorValue((overrideFlags & kBlockColorOverride) || !s ? block->color
                                                                         : s->blockColor);
  if (!layerId_.isNull()) reference->putLayerId(layerId_, true, true);
  reference->putNormal(block->normal);
  reference->putPosition(block->location);

  bool keep;
  if ((overrideFlags & (kScaleOverride | kBlockScaleOverride)) || !s)
    keep = true;
  else if (!isValidScale(block->scale))
    keep = false;
  else if (!annotationScaleEnabled && isValidScale(s->blockScale))
    keep = (overrideFlags & kContentTypeOverride) &&
           ((overrideFlags & kBlockOverride) || block->scale.sx < 0.0 || block->scale.sz < 0.0);
  else
    keep = true;
  if (keep) {
    reference->putScaleFactors(block->scale.sx, block->scale.sy, block->scale.sz);
  } else {
    const KvGeScale3d product(s->blockScale.sx * scaleFactor, s->blockScale.sy * scaleFactor,
                              s->blockScale.sz * scaleFactor);
    if (isValidScale(product))
      reference->putScaleFactors(product.sx, product.sy, product.sz);
    else
      reference->putScaleFactors(scaleFactor, scaleFactor, scaleFactor);
  }

  if ((overrideFlags & kBlockRotationOverride) || !s)
    reference->putRotation(block->rotation);
  else
    reference->putRotation(std::fabs(block->rotation) > kTiny ? block->rotation
                                                               : s->blockRotation);
  return reference;
}

KvGeVector3d KvDbMLeaderImpl::headerXDirection(const KvDbDatabase* database) {
  const KvGeVector3d x = database ? kvdbRawHeader(database).vars.UCSXDIR : KvGeVector3d();
  return x.isNotLongerThan(kTiny) ? KvGeVector3d(1.0, 0.0, 0.0) : x.unitCopy();
}

KvSmartPtr<KvDbMText> KvDbMLeaderImpl::mtextContentEntity(const KvDbMLeader* leader,
                                                         const KvDbMLeaderAnnotContextImpl& context,
                                                         bool underlineAdded) const {
  if (context.contentType != 2 && context.contentType != 0) return {};
  const auto* text = dynamic_cast<const MLContent_Text*>(context.content.get());
  if (!text) return {};
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  KvGeVector3d normal = text->normal;
  if (normal.isNotLongerThan(kTiny)) normal = KvGeVector3d(0.0, 0.0, 1.0);
  mtext->putNormal(normal);
  KvGeVector3d direction = text->direction;
  if (!doglegEnabled && textAttachmentDirection == 0 && textAngleType == 1) {
    const KvGeVector3d reference =
        headerXDirection(leader ? leader->owningDatabase() : database_);
    const KvGeTolerance loose{0.01, 0.01};
    KvGe::ErrorCondition status;
    const bool directionParallel = direction.parallelWithin(reference, loose, status);
    const bool axisParallel = context.planeXAxis.parallelWithin(reference, loose, status);
    if (!directionParallel && axisParallel)
      direction = direction.dotProduct(reference) >= 0.0 ? reference : -reference;
  }
  // A direction along the normal spans no text plane: the plane's x axis stands in.
  if (direction.isNotLongerThan(kTiny) || direction.cross(normal).isNotLongerThan(kTiny))
    direction = normal.anyPerpendicular();
  mtext->putDirection(direction);
  mtext->putLocation(text->location);
  if (!text->textStyleId.isNull()) mtext->putTextStyle(text->textStyleId);

  KvCmColor color = text->color;
  if (!(overrideFlags & kTextColorOverride))
    if (const KvDbMLeaderStylePtr style = openStyle(styleId))
      color = style->styleImpl()->textColor;
  KvCmColor own;
  try {
    own.setPackedColor(color_.color());
  } catch (const KvError&) {
    own = KvCmColor(KvCmEntityColor::kByLayer);
  }
  const bool ownIsNone = color_.colorMethod() == KvCmEntityColor::kNone;
  if ((color.followsLayer() || color.followsBlock()) && !ownIsNone)
    mtext->setColorValue(own);
  else if (color.methodCode() == KvCmEntityColor::kNone)
    mtext->putColorIndex(KvCmEntityColor::kIndexByLayer);
  else
    mtext->setColorValue(color);

  // The content's alignment is the MText attachment (1 to 9), so it is put as the attachment,
  // which also gives the paragraph alignment of its column.
  const int16_t attachment = text->alignment >= 1 && text->alignment <= 9 ? text->alignment : 1;
  mtext->putAttachment(attachment);
  if (context.textHeight > kTiny) mtext->putTextHeight(context.textHeight);
  mtext->putFlowDirection(validFlowDirection(text->flowDirection));
  mtext->putLineSpacingFactor(clampedSpacingFactor(text->lineSpacingFactor));
  mtext->putLineSpacingStyle(validSpacingStyle(text->lineSpacingStyle));
  if (std::fabs(text->boundaryWidth) > kTiny) mtext->putWidth(std::fabs(text->boundaryWidth));

  KvString contents = text->text;
  if (underlineAdded && textAttachmentDirection == 0 &&
      (context.textLeftAttachment == 8 || context.textRightAttachment == 8) &&
      !contents.isEmpty() && !(contents.length() >= 2 && contents.firstChars(2) == KvString(u"\\L")))
    contents = KvString(u"\\L") + contents;
  mtext->putContents(contents);

  if (leader) transferTextField(leader, mtext.get(), false);

  mtext->putBackgroundFillColor(text->backgroundColor);
  if (text->backgroundScaleFactor > 0.0)
    mtext->putBackgroundScaleFactor(std::clamp(text->backgroundScaleFactor, 1.0, 5.0));
  mtext->putBackgroundTransparency(uint32_t(text->backgroundTransparency));
  mtext->putBackgroundFill(text->backgroundFillOn);
  mtext->putUseBackgroundColor(text->backgroundMaskOn);
  if (!layerId_.isNull()) mtext->putLayerId(layerId_, true, true);

  // Column values come from files unchecked; a set the MText refuses leaves it without columns.
  try {
    applyColumns(*mtext, *text);
  } catch (const KvError&) {
    mtext->putColumnType(0);
  }
  return mtext;
}

void KvDbMLeaderImpl::transferTextField(const KvDbObject* source, KvDbObject* target,
                                        bool copy) {
  if (!source || !target) return;
  const KvDbObjectId fieldId = source->fieldId(KvString(u"TEXT"));
  if (fieldId.isNull()) return;
  KvDbObjectPtr object;
  if (fieldId.openCore(object, KvDb::openForReading) != eOk) return;
  const KvDbFieldPtr field = KvDbField::query(object.get());
  if (!field)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbField::staticClass());
  target->removeFieldByKey(KvString(u"TEXT"));
  // The target takes a copy even when no copy is asked: the field object stays the source's,
  // which a temporary target would otherwise take down with it. The copy gets child fields of
  // its own, so that it never shares the source's children. The copy is not added to the
  // source's drawing here: its owner is a temporary MText, whose fields join a drawing with it.
  (void)copy;
  kvdbCloneTextFieldInto(field.get(), target);
}

KvSmartPtr<KvDbMLeaderStyle> KvDbMLeaderImpl::buildSubstituteStyle(const KvDbMLeader* leader) {
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  KvDbMLeaderStyleImpl* s = style->styleImpl();
  if (KvDbDatabase* database = leader ? leader->owningDatabase() : nullptr) {
    KvDbObjectId currentId = database->fetchCMLEADERSTYLE();
    // A drawing without a current style makes its default one; where it cannot (no style
    // dictionary to hold it), the style's own defaults stand, as without a database.
    if (currentId.isNull()) {
      try {
        currentId = database->multileaderStyleIdLoaded();
      } catch (const KvError&) {
      }
    }
    KvDbObjectPtr current;
    if (!currentId.isNull() && currentId.openCore(current, KvDb::openForReading) == eOk) {
      const KvDbMLeaderStylePtr currentStyle = KvDbMLeaderStyle::query(current.get());
      if (!currentStyle)
        throw KvError_NotThatKindOfClass(current->dynamicClass(), KvDbMLeaderStyle::staticClass());
      style->assignFrom(currentStyle.get());
    }
  }
  const KvDbMLeaderAnnotContextImpl& c = contextInUse();
  const double unscale = std::fabs(c.contentScale) > kTiny ? 1.0 / c.contentScale : 1.0;
  const uint32_t f = overrideFlags;
  if (f & kLeaderTypeOverride) s->leaderType = leaderType;
  if (f & kLeaderColorOverride) s->leaderColor = leaderColor;
  if (f & kLeaderLinetypeOverride) s->leaderLinetypeId = leaderLinetypeId;
  if (f & kLeaderLineweightOverride) s->leaderLineweight = leaderLineweight;
  if (f & kLandingEnabledOverride) s->landingEnabled = landingEnabled;
  if (f & kLandingGapOverride) s->landingGap = c.landingGap * unscale;
  if (f & kDoglegEnabledOverride) s->doglegEnabled = doglegEnabled && textAttachmentDirection == 0;
  if (f & kDoglegLengthOverride) {
    double length = doglegLength / (std::fabs(scaleFactor) > kTiny ? scaleFactor : 1.0);
    if (!c.leaderRoots.isEmpty())
      length = textAttachmentDirection != 0 ? 0.0 : c.leaderRoots[0].doglegLength * unscale;
    s->doglegLength = length;
  }
  if (f & kArrowheadOverride) s->arrowheadId = arrowheadId;
  if (f & kArrowheadSizeOverride) s->arrowheadSize = c.arrowheadSize * unscale;
  if (f & kContentTypeOverride) {
    int16_t kind = 0;
    if (c.contentType != 0)
      kind = c.contentType;
    else if ((contentType == 1 && !c.hasBlockContent) || (contentType == 2 && !c.hasTextContent))
      kind = contentType;
    s->contentType = kind;
  }
  if (f & kTextStyleOverride) s->textStyleId = textStyleId;
  if (f & kTextLeftAttachmentOverride) s->textLeftAttachment = c.textLeftAttachment;
  if (f & kTextAngleTypeOverride) s->textAngleType = textAngleType;
  if (f & kTextAlignmentOverride) s->textAlignmentType = c.textAlignmentType;
  if (f & kTextColorOverride) s->textColor = textColor;
  if (f & kTextHeightOverride) s->textHeight = c.textHeight * unscale;
  if (f & kTextFrameOverride) s->textFrameEnabled = textFrameEnabled;
  if (f & kDefaultTextOverride)
    if (const MLContent_Text* text = c.textContent()) s->defaultText = text->text;
  if (f & kBlockOverride) s->blockId = blockId;
  const MLContent_Block* block = c.blockContent();
  if (f & kBlockColorOverride) s->blockColor = block ? block->color : blockColor;
  if (f & kBlockScaleOverride) {
    s->blockScale = block && !annotationScaleEnabled
                        ? KvGeScale3d(block->scale.sx * unscale, block->scale.sy * unscale,
                                      block->scale.sz * unscale)
                        : blockScale;
  }
  if (f & kBlockRotationOverride)
    s->blockRotation = block && c.blockConnectionType == 0 ? block->rotation : 0.0;
  if (f & kBlockConnectionOverride) s->blockConnectionType = c.blockConnectionType;
  if (f & kScaleOverride) s->scale = annotationScaleEnabled ? 0.0 : scaleFactor;
  if (f & kTextRightAttachmentOverride) s->textRightAttachment = c.textRightAttachment;
  if (f & kTextDirectionOverride) s->textAttachmentDirection = textAttachmentDirection;
  if (f & kTextTopAttachmentOverride) s->textTopAttachment = c.textTopAttachment;
  if (f & kTextBottomAttachmentOverride) s->textBottomAttachment = c.textBottomAttachment;
  if (f & kExtendedToTextOverride) s->leaderExtendedToText = leaderExtendedToText;
  return style;
}
