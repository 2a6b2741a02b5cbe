// The well-known dictionaries of a drawing: each is found under its key in the named objects
// dictionary, and the database header caches its id. Whatever makes, checks, files or repairs
// one of them takes its key from here.
#ifndef KV_DB_DATABASE_DICTIONARIES_H
#define KV_DB_DATABASE_DICTIONARIES_H

#include "KvDbHeaderVariables.h"
#include "KvString.h"

struct KvDbWellKnownDictionary {
  const KvChar* key;
  KvDbObjectId KvDbHeader::DatabaseIds::*cache;
};

namespace KvDbWellKnownDictionaries {
inline constexpr KvDbWellKnownDictionary kGroup{u"ACAD_GROUP",
                                                &KvDbHeader::DatabaseIds::groupDictionary};
inline constexpr KvDbWellKnownDictionary kMlineStyle{
    u"ACAD_MLINESTYLE", &KvDbHeader::DatabaseIds::mlineStyleDictionary};
inline constexpr KvDbWellKnownDictionary kLayout{u"ACAD_LAYOUT",
                                                 &KvDbHeader::DatabaseIds::layoutDictionary};
inline constexpr KvDbWellKnownDictionary kPlotSettings{
    u"ACAD_PLOTSETTINGS", &KvDbHeader::DatabaseIds::plotSettingsDictionary};
inline constexpr KvDbWellKnownDictionary kPlotStyleName{
    u"ACAD_PLOTSTYLENAME", &KvDbHeader::DatabaseIds::plotStyleNameDictionary};
inline constexpr KvDbWellKnownDictionary kColor{u"ACAD_COLOR",
                                                &KvDbHeader::DatabaseIds::colorDictionary};
inline constexpr KvDbWellKnownDictionary kMaterial{u"ACAD_MATERIAL",
                                                   &KvDbHeader::DatabaseIds::materialDictionary};
inline constexpr KvDbWellKnownDictionary kVisualStyle{
    u"ACAD_VISUALSTYLE", &KvDbHeader::DatabaseIds::visualStyleDictionary};
inline constexpr KvDbWellKnownDictionary kTableStyle{
    u"ACAD_TABLESTYLE", &KvDbHeader::DatabaseIds::tableStyleDictionary};
inline constexpr KvDbWellKnownDictionary kMleaderStyle{
    u"ACAD_MLEADERSTYLE", &KvDbHeader::DatabaseIds::mleaderStyleDictionary};
inline constexpr KvDbWellKnownDictionary kScaleList{u"ACAD_SCALELIST",
                                                    &KvDbHeader::DatabaseIds::scaleListDictionary};
inline constexpr KvDbWellKnownDictionary kDetailViewStyle{
    u"ACAD_DETAILVIEWSTYLE", &KvDbHeader::DatabaseIds::detailViewStyleDictionary};
inline constexpr KvDbWellKnownDictionary kSectionViewStyle{
    u"ACAD_SECTIONVIEWSTYLE", &KvDbHeader::DatabaseIds::sectionViewStyleDictionary};
inline constexpr const KvDbWellKnownDictionary* kAll[] = {
    &kGroup,     &kMlineStyle,      &kLayout,          &kPlotSettings, &kPlotStyleName,
    &kColor,     &kMaterial,        &kVisualStyle,     &kTableStyle,   &kMleaderStyle,
    &kScaleList, &kDetailViewStyle, &kSectionViewStyle};
}  // namespace KvDbWellKnownDictionaries

#endif  // KV_DB_DATABASE_DICTIONARIES_H
