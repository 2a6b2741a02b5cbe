// The tone operator parameters of views, viewport records and viewport entities. They are no
// fields of the object: they live in one or two xrecords of its extension dictionary, so every
// file version with extension dictionaries carries them.
#ifndef KV_DB_TONE_OPERATOR_XRECORDS_H
#define KV_DB_TONE_OPERATOR_XRECORDS_H

#include "KvRxObject.h"

class KvDbObject;
class KvGiToneOperatorParameters;
class KvGiViewportTraits;

// The parameters stored with the object: photographic ones when the photographic xrecord
// exists, else general ones. False, with parameters untouched, when neither xrecord exists.
// Stored values that a setter refuses leave the default; a damaged xrecord gives what could be
// decoded of it.
bool kvdbReadToneOperatorXrecords(KvSmartPtr<KvGiToneOperatorParameters>& parameters,
                                  const KvDbObject* object);
// Replaces the general xrecord's data and, for photographic parameters, the photographic one's,
// making the extension dictionary and the xrecords when missing.
void kvdbWriteToneOperatorXrecords(KvDbObject* object,
                                   const KvGiToneOperatorParameters& parameters);
// Copies the stored parameters into the caller's (kvgiCopyToneOperatorParameters), or the
// defaults when none are stored. The object must be open.
void kvdbFetchToneOperatorParameters(const KvDbObject* object,
                                     KvGiToneOperatorParameters& parameters);
// Writes the xrecords of an object open for write (eNotOpenForWrite otherwise).
void kvdbPutToneOperatorParameters(KvDbObject* object,
                                   const KvGiToneOperatorParameters& parameters);
// Hands the stored parameters, or the defaults, to the traits.
void kvdbApplyToneOperatorToTraits(const KvDbObject* object, KvGiViewportTraits* traits);

#endif  // KV_DB_TONE_OPERATOR_XRECORDS_H
