// libcrypto for the crypto sources of the runtime, opened the first time a password is hashed or
// a certificate or signature is read or made, so that a conversion that does neither leaves it
// unloaded. Include it in those sources only, after nothing else of OpenSSL: from here on the
// library's function names stand for the entries of its table.
#ifndef KV_CRYPTO_LIBRARY_H
#define KV_CRYPTO_LIBRARY_H

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <iterator>

#include "KvPlatformLibrary.h"

static_assert(OPENSSL_VERSION_MAJOR == 3, "the table is opened as libcrypto.so.3");

struct KvCryptoLibrary {
  decltype(&::ASN1_OBJECT_free) ASN1_OBJECT_free;
  decltype(&::ASN1_OCTET_STRING_free) ASN1_OCTET_STRING_free;
  decltype(&::ASN1_OCTET_STRING_new) ASN1_OCTET_STRING_new;
  decltype(&::ASN1_OCTET_STRING_set) ASN1_OCTET_STRING_set;
  decltype(&::ASN1_STRING_get0_data) ASN1_STRING_get0_data;
  decltype(&::ASN1_STRING_length) ASN1_STRING_length;
  decltype(&::ASN1_STRING_to_UTF8) ASN1_STRING_to_UTF8;
  decltype(&::ASN1_TIME_to_tm) ASN1_TIME_to_tm;
  decltype(&::ASN1_TYPE_free) ASN1_TYPE_free;
  decltype(&::BIO_ctrl) BIO_ctrl;
  decltype(&::BIO_f_null) BIO_f_null;
  decltype(&::BIO_free) BIO_free;
  decltype(&::BIO_new) BIO_new;
  decltype(&::BIO_new_file) BIO_new_file;
  decltype(&::BIO_pop) BIO_pop;
  decltype(&::BIO_push) BIO_push;
  decltype(&::BIO_s_mem) BIO_s_mem;
  decltype(&::BIO_write) BIO_write;
  decltype(&::CMS_ContentInfo_free) CMS_ContentInfo_free;
  decltype(&::CMS_SignerInfo_cert_cmp) CMS_SignerInfo_cert_cmp;
  decltype(&::CMS_add1_signer) CMS_add1_signer;
  decltype(&::CMS_final) CMS_final;
  decltype(&::CMS_get0_SignerInfos) CMS_get0_SignerInfos;
  decltype(&::CMS_get0_signers) CMS_get0_signers;
  decltype(&::CMS_get0_type) CMS_get0_type;
  decltype(&::CMS_get1_certs) CMS_get1_certs;
  decltype(&::CMS_sign) CMS_sign;
  decltype(&::CMS_unsigned_add1_attr) CMS_unsigned_add1_attr;
  decltype(&::CMS_unsigned_get_attr) CMS_unsigned_get_attr;
  decltype(&::CMS_unsigned_get_attr_by_OBJ) CMS_unsigned_get_attr_by_OBJ;
  decltype(&::CMS_verify) CMS_verify;
  decltype(&::CRYPTO_free) CRYPTO_free;
  decltype(&::ERR_clear_error) ERR_clear_error;
  decltype(&::ERR_get_error) ERR_get_error;
  decltype(&::EVP_Digest) EVP_Digest;
  decltype(&::EVP_PKEY_free) EVP_PKEY_free;
  decltype(&::EVP_PKEY_up_ref) EVP_PKEY_up_ref;
  decltype(&::EVP_get_digestbyname) EVP_get_digestbyname;
  decltype(&::EVP_md5) EVP_md5;
  decltype(&::OBJ_find_sigid_algs) OBJ_find_sigid_algs;
  decltype(&::OBJ_nid2sn) OBJ_nid2sn;
  decltype(&::OBJ_obj2nid) OBJ_obj2nid;
  decltype(&::OBJ_obj2txt) OBJ_obj2txt;
  decltype(&::OBJ_txt2obj) OBJ_txt2obj;
  decltype(&::OPENSSL_sk_free) OPENSSL_sk_free;
  decltype(&::OPENSSL_sk_new_null) OPENSSL_sk_new_null;
  decltype(&::OPENSSL_sk_num) OPENSSL_sk_num;
  decltype(&::OPENSSL_sk_pop_free) OPENSSL_sk_pop_free;
  decltype(&::OPENSSL_sk_push) OPENSSL_sk_push;
  decltype(&::OPENSSL_sk_value) OPENSSL_sk_value;
  decltype(&::PEM_X509_INFO_read_bio) PEM_X509_INFO_read_bio;
  decltype(&::PKCS12_free) PKCS12_free;
  decltype(&::PKCS12_parse) PKCS12_parse;
  decltype(&::X509_ATTRIBUTE_count) X509_ATTRIBUTE_count;
  decltype(&::X509_ATTRIBUTE_free) X509_ATTRIBUTE_free;
  decltype(&::X509_ATTRIBUTE_get0_object) X509_ATTRIBUTE_get0_object;
  decltype(&::X509_ATTRIBUTE_get0_type) X509_ATTRIBUTE_get0_type;
  decltype(&::X509_ATTRIBUTE_new) X509_ATTRIBUTE_new;
  decltype(&::X509_ATTRIBUTE_set1_data) X509_ATTRIBUTE_set1_data;
  decltype(&::X509_ATTRIBUTE_set1_object) X509_ATTRIBUTE_set1_object;
  decltype(&::X509_INFO_free) X509_INFO_free;
  decltype(&::X509_NAME_ENTRY_get_data) X509_NAME_ENTRY_get_data;
  decltype(&::X509_NAME_entry_count) X509_NAME_entry_count;
  decltype(&::X509_NAME_get_entry) X509_NAME_get_entry;
  decltype(&::X509_NAME_get_index_by_NID) X509_NAME_get_index_by_NID;
  decltype(&::X509_STORE_CTX_free) X509_STORE_CTX_free;
  decltype(&::X509_STORE_CTX_init) X509_STORE_CTX_init;
  decltype(&::X509_STORE_CTX_new) X509_STORE_CTX_new;
  decltype(&::X509_STORE_CTX_set_purpose) X509_STORE_CTX_set_purpose;
  decltype(&::X509_STORE_free) X509_STORE_free;
  decltype(&::X509_STORE_new) X509_STORE_new;
  decltype(&::X509_STORE_set_default_paths) X509_STORE_set_default_paths;
  decltype(&::X509_check_private_key) X509_check_private_key;
  decltype(&::X509_free) X509_free;
  decltype(&::X509_get0_notAfter) X509_get0_notAfter;
  decltype(&::X509_get0_notBefore) X509_get0_notBefore;
  decltype(&::X509_get0_serialNumber) X509_get0_serialNumber;
  decltype(&::X509_get_issuer_name) X509_get_issuer_name;
  decltype(&::X509_get_signature_nid) X509_get_signature_nid;
  decltype(&::X509_get_subject_name) X509_get_subject_name;
  decltype(&::X509_up_ref) X509_up_ref;
  decltype(&::X509_verify_cert) X509_verify_cert;
  decltype(&::d2i_ASN1_OCTET_STRING) d2i_ASN1_OCTET_STRING;
  decltype(&::d2i_ASN1_TYPE) d2i_ASN1_TYPE;
  decltype(&::d2i_CMS_ContentInfo) d2i_CMS_ContentInfo;
  decltype(&::d2i_PKCS12_bio) d2i_PKCS12_bio;
  decltype(&::i2d_ASN1_OCTET_STRING) i2d_ASN1_OCTET_STRING;
  decltype(&::i2d_ASN1_TYPE) i2d_ASN1_TYPE;
  decltype(&::i2d_CMS_ContentInfo) i2d_CMS_ContentInfo;
};

inline const KvCryptoLibrary& kvCryptoLibrary() {
  static const KvCryptoLibrary table = [] {
    KvCryptoLibrary bound{};
    const KvPlatformFunction functions[] = {
        KV_PLATFORM_FUNCTION(bound, ASN1_OBJECT_free),
        KV_PLATFORM_FUNCTION(bound, ASN1_OCTET_STRING_free),
        KV_PLATFORM_FUNCTION(bound, ASN1_OCTET_STRING_new),
        KV_PLATFORM_FUNCTION(bound, ASN1_OCTET_STRING_set),
        KV_PLATFORM_FUNCTION(bound, ASN1_STRING_get0_data),
        KV_PLATFORM_FUNCTION(bound, ASN1_STRING_length),
        KV_PLATFORM_FUNCTION(bound, ASN1_STRING_to_UTF8),
        KV_PLATFORM_FUNCTION(bound, ASN1_TIME_to_tm),
        KV_PLATFORM_FUNCTION(bound, ASN1_TYPE_free),
        KV_PLATFORM_FUNCTION(bound, BIO_ctrl),
        KV_PLATFORM_FUNCTION(bound, BIO_f_null),
        KV_PLATFORM_FUNCTION(bound, BIO_free),
        KV_PLATFORM_FUNCTION(bound, BIO_new),
        KV_PLATFORM_FUNCTION(bound, BIO_new_file),
        KV_PLATFORM_FUNCTION(bound, BIO_pop),
        KV_PLATFORM_FUNCTION(bound, BIO_push),
        KV_PLATFORM_FUNCTION(bound, BIO_s_mem),
        KV_PLATFORM_FUNCTION(bound, BIO_write),
        KV_PLATFORM_FUNCTION(bound, CMS_ContentInfo_free),
        KV_PLATFORM_FUNCTION(bound, CMS_SignerInfo_cert_cmp),
        KV_PLATFORM_FUNCTION(bound, CMS_add1_signer),
        KV_PLATFORM_FUNCTION(bound, CMS_final),
        KV_PLATFORM_FUNCTION(bound, CMS_get0_SignerInfos),
        KV_PLATFORM_FUNCTION(bound, CMS_get0_signers),
        KV_PLATFORM_FUNCTION(bound, CMS_get0_type),
        KV_PLATFORM_FUNCTION(bound, CMS_get1_certs),
        KV_PLATFORM_FUNCTION(bound, CMS_sign),
        KV_PLATFORM_FUNCTION(bound, CMS_unsigned_add1_attr),
        KV_PLATFORM_FUNCTION(bound, CMS_unsigned_get_attr),
        KV_PLATFORM_FUNCTION(bound, CMS_unsigned_get_attr_by_OBJ),
        KV_PLATFORM_FUNCTION(bound, CMS_verify),
        KV_PLATFORM_FUNCTION(bound, CRYPTO_free),
        KV_PLATFORM_FUNCTION(bound, ERR_clear_error),
        KV_PLATFORM_FUNCTION(bound, ERR_get_error),
        KV_PLATFORM_FUNCTION(bound, EVP_Digest),
        KV_PLATFORM_FUNCTION(bound, EVP_PKEY_free),
        KV_PLATFORM_FUNCTION(bound, EVP_PKEY_up_ref),
        KV_PLATFORM_FUNCTION(bound, EVP_get_digestbyname),
        KV_PLATFORM_FUNCTION(bound, EVP_md5),
        KV_PLATFORM_FUNCTION(bound, OBJ_find_sigid_algs),
        KV_PLATFORM_FUNCTION(bound, OBJ_nid2sn),
        KV_PLATFORM_FUNCTION(bound, OBJ_obj2nid),
        KV_PLATFORM_FUNCTION(bound, OBJ_obj2txt),
        KV_PLATFORM_FUNCTION(bound, OBJ_txt2obj),
        KV_PLATFORM_FUNCTION(bound, OPENSSL_sk_free),
        KV_PLATFORM_FUNCTION(bound, OPENSSL_sk_new_null),
        KV_PLATFORM_FUNCTION(bound, OPENSSL_sk_num),
        KV_PLATFORM_FUNCTION(bound, OPENSSL_sk_pop_free),
        KV_PLATFORM_FUNCTION(bound, OPENSSL_sk_push),
        KV_PLATFORM_FUNCTION(bound, OPENSSL_sk_value),
        KV_PLATFORM_FUNCTION(bound, PEM_X509_INFO_read_bio),
        KV_PLATFORM_FUNCTION(bound, PKCS12_free),
        KV_PLATFORM_FUNCTION(bound, PKCS12_parse),
        KV_PLATFORM_FUNCTION(bound, X509_ATTRIBUTE_count),
        KV_PLATFORM_FUNCTION(bound, X509_ATTRIBUTE_free),
        KV_PLATFORM_FUNCTION(bound, X509_ATTRIBUTE_get0_object),
        KV_PLATFORM_FUNCTION(bound, X509_ATTRIBUTE_get0_type),
        KV_PLATFORM_FUNCTION(bound, X509_ATTRIBUTE_new),
        KV_PLATFORM_FUNCTION(bound, X509_ATTRIBUTE_set1_data),
        KV_PLATFORM_FUNCTION(bound, X509_ATTRIBUTE_set1_object),
        KV_PLATFORM_FUNCTION(bound, X509_INFO_free),
        KV_PLATFORM_FUNCTION(bound, X509_NAME_ENTRY_get_data),
        KV_PLATFORM_FUNCTION(bound, X509_NAME_entry_count),
        KV_PLATFORM_FUNCTION(bound, X509_NAME_get_entry),
        KV_PLATFORM_FUNCTION(bound, X509_NAME_get_index_by_NID),
        KV_PLATFORM_FUNCTION(bound, X509_STORE_CTX_free),
        KV_PLATFORM_FUNCTION(bound, X509_STORE_CTX_init),
        KV_PLATFORM_FUNCTION(bound, X509_STORE_CTX_new),
        KV_PLATFORM_FUNCTION(bound, X509_STORE_CTX_set_purpose),
        KV_PLATFORM_FUNCTION(bound, X509_STORE_free),
        KV_PLATFORM_FUNCTION(bound, X509_STORE_new),
        KV_PLATFORM_FUNCTION(bound, X509_STORE_set_default_paths),
        KV_PLATFORM_FUNCTION(bound, X509_check_private_key),
        KV_PLATFORM_FUNCTION(bound, X509_free),
        KV_PLATFORM_FUNCTION(bound, X509_get0_notAfter),
        KV_PLATFORM_FUNCTION(bound, X509_get0_notBefore),
        KV_PLATFORM_FUNCTION(bound, X509_get0_serialNumber),
        KV_PLATFORM_FUNCTION(bound, X509_get_issuer_name),
        KV_PLATFORM_FUNCTION(bound, X509_get_signature_nid),
        KV_PLATFORM_FUNCTION(bound, X509_get_subject_name),
        KV_PLATFORM_FUNCTION(bound, X509_up_ref),
        KV_PLATFORM_FUNCTION(bound, X509_verify_cert),
        KV_PLATFORM_FUNCTION(bound, d2i_ASN1_OCTET_STRING),
        KV_PLATFORM_FUNCTION(bound, d2i_ASN1_TYPE),
        KV_PLATFORM_FUNCTION(bound, d2i_CMS_ContentInfo),
        KV_PLATFORM_FUNCTION(bound, d2i_PKCS12_bio),
        KV_PLATFORM_FUNCTION(bound, i2d_ASN1_OCTET_STRING),
        KV_PLATFORM_FUNCTION(bound, i2d_ASN1_TYPE),
        KV_PLATFORM_FUNCTION(bound, i2d_CMS_ContentInfo),
    };
    kvrxBindPlatformLibrary("libcrypto.so.3", "digests and signatures", functions,
                            std::size(functions));
    return bound;
  }();
  return table;
}

// The crypto sources name the library functions as its headers do and call them through the table.
#define ASN1_OBJECT_free (kvCryptoLibrary().ASN1_OBJECT_free)
#define ASN1_OCTET_STRING_free (kvCryptoLibrary().ASN1_OCTET_STRING_free)
#define ASN1_OCTET_STRING_new (kvCryptoLibrary().ASN1_OCTET_STRING_new)
#define ASN1_OCTET_STRING_set (kvCryptoLibrary().ASN1_OCTET_STRING_set)
#define ASN1_STRING_get0_data (kvCryptoLibrary().ASN1_STRING_get0_data)
#define ASN1_STRING_length (kvCryptoLibrary().ASN1_STRING_length)
#define ASN1_STRING_to_UTF8 (kvCryptoLibrary().ASN1_STRING_to_UTF8)
#define ASN1_TIME_to_tm (kvCryptoLibrary().ASN1_TIME_to_tm)
#define ASN1_TYPE_free (kvCryptoLibrary().ASN1_TYPE_free)
#define BIO_ctrl (kvCryptoLibrary().BIO_ctrl)
#define BIO_f_null (kvCryptoLibrary().BIO_f_null)
#define BIO_free (kvCryptoLibrary().BIO_free)
#define BIO_new (kvCryptoLibrary().BIO_new)
#define BIO_new_file (kvCryptoLibrary().BIO_new_file)
#define BIO_pop (kvCryptoLibrary().BIO_pop)
#define BIO_push (kvCryptoLibrary().BIO_push)
#define BIO_s_mem (kvCryptoLibrary().BIO_s_mem)
#define BIO_write (kvCryptoLibrary().BIO_write)
#define CMS_ContentInfo_free (kvCryptoLibrary().CMS_ContentInfo_free)
#define CMS_SignerInfo_cert_cmp (kvCryptoLibrary().CMS_SignerInfo_cert_cmp)
#define CMS_add1_signer (kvCryptoLibrary().CMS_add1_signer)
#define CMS_final (kvCryptoLibrary().CMS_final)
#define CMS_get0_SignerInfos (kvCryptoLibrary().CMS_get0_SignerInfos)
#define CMS_get0_signers (kvCryptoLibrary().CMS_get0_signers)
#define CMS_get0_type (kvCryptoLibrary().CMS_get0_type)
#define CMS_get1_certs (kvCryptoLibrary().CMS_get1_certs)
#define CMS_sign (kvCryptoLibrary().CMS_sign)
#define CMS_unsigned_add1_attr (kvCryptoLibrary().CMS_unsigned_add1_attr)
#define CMS_unsigned_get_attr (kvCryptoLibrary().CMS_unsigned_get_attr)
#define CMS_unsigned_get_attr_by_OBJ (kvCryptoLibrary().CMS_unsigned_get_attr_by_OBJ)
#define CMS_verify (kvCryptoLibrary().CMS_verify)
#define CRYPTO_free (kvCryptoLibrary().CRYPTO_free)
#define ERR_clear_error (kvCryptoLibrary().ERR_clear_error)
#define ERR_get_error (kvCryptoLibrary().ERR_get_error)
#define EVP_Digest (kvCryptoLibrary().EVP_Digest)
#define EVP_PKEY_free (kvCryptoLibrary().EVP_PKEY_free)
#define EVP_PKEY_up_ref (kvCryptoLibrary().EVP_PKEY_up_ref)
#define EVP_get_digestbyname (kvCryptoLibrary().EVP_get_digestbyname)
#define EVP_md5 (kvCryptoLibrary().EVP_md5)
#define OBJ_find_sigid_algs (kvCryptoLibrary().OBJ_find_sigid_algs)
#define OBJ_nid2sn (kvCryptoLibrary().OBJ_nid2sn)
#define OBJ_obj2nid (kvCryptoLibrary().OBJ_obj2nid)
#define OBJ_obj2txt (kvCryptoLibrary().OBJ_obj2txt)
#define OBJ_txt2obj (kvCryptoLibrary().OBJ_txt2obj)
#define OPENSSL_sk_free (kvCryptoLibrary().OPENSSL_sk_free)
#define OPENSSL_sk_new_null (kvCryptoLibrary().OPENSSL_sk_new_null)
#define OPENSSL_sk_num (kvCryptoLibrary().OPENSSL_sk_num)
#define OPENSSL_sk_pop_free (kvCryptoLibrary().OPENSSL_sk_pop_free)
#define OPENSSL_sk_push (kvCryptoLibrary().OPENSSL_sk_push)
#define OPENSSL_sk_value (kvCryptoLibrary().OPENSSL_sk_value)
#define PEM_X509_INFO_read_bio (kvCryptoLibrary().PEM_X509_INFO_read_bio)
#define PKCS12_free (kvCryptoLibrary().PKCS12_free)
#define PKCS12_parse (kvCryptoLibrary().PKCS12_parse)
#define X509_ATTRIBUTE_count (kvCryptoLibrary().X509_ATTRIBUTE_count)
#define X509_ATTRIBUTE_free (kvCryptoLibrary().X509_ATTRIBUTE_free)
#define X509_ATTRIBUTE_get0_object (kvCryptoLibrary().X509_ATTRIBUTE_get0_object)
#define X509_ATTRIBUTE_get0_type (kvCryptoLibrary().X509_ATTRIBUTE_get0_type)
#define X509_ATTRIBUTE_new (kvCryptoLibrary().X509_ATTRIBUTE_new)
#define X509_ATTRIBUTE_set1_data (kvCryptoLibrary().X509_ATTRIBUTE_set1_data)
#define X509_ATTRIBUTE_set1_object (kvCryptoLibrary().X509_ATTRIBUTE_set1_object)
#define X509_INFO_free (kvCryptoLibrary().X509_INFO_free)
#define X509_NAME_ENTRY_get_data (kvCryptoLibrary().X509_NAME_ENTRY_get_data)
#define X509_NAME_entry_count (kvCryptoLibrary().X509_NAME_entry_count)
#define X509_NAME_get_entry (kvCryptoLibrary().X509_NAME_get_entry)
#define X509_NAME_get_index_by_NID (kvCryptoLibrary().X509_NAME_get_index_by_NID)
#define X509_STORE_CTX_free (kvCryptoLibrary().X509_STORE_CTX_free)
#define X509_STORE_CTX_init (kvCryptoLibrary().X509_STORE_CTX_init)
#define X509_STORE_CTX_new (kvCryptoLibrary().X509_STORE_CTX_new)
#define X509_STORE_CTX_set_purpose (kvCryptoLibrary().X509_STORE_CTX_set_purpose)
#define X509_STORE_free (kvCryptoLibrary().X509_STORE_free)
#define X509_STORE_new (kvCryptoLibrary().X509_STORE_new)
#define X509_STORE_set_default_paths (kvCryptoLibrary().X509_STORE_set_default_paths)
#define X509_check_private_key (kvCryptoLibrary().X509_check_private_key)
#define X509_free (kvCryptoLibrary().X509_free)
#define X509_get0_notAfter (kvCryptoLibrary().X509_get0_notAfter)
#define X509_get0_notBefore (kvCryptoLibrary().X509_get0_notBefore)
#define X509_get0_serialNumber (kvCryptoLibrary().X509_get0_serialNumber)
#define X509_get_issuer_name (kvCryptoLibrary().X509_get_issuer_name)
#define X509_get_signature_nid (kvCryptoLibrary().X509_get_signature_nid)
#define X509_get_subject_name (kvCryptoLibrary().X509_get_subject_name)
#define X509_up_ref (kvCryptoLibrary().X509_up_ref)
#define X509_verify_cert (kvCryptoLibrary().X509_verify_cert)
#define d2i_ASN1_OCTET_STRING (kvCryptoLibrary().d2i_ASN1_OCTET_STRING)
#define d2i_ASN1_TYPE (kvCryptoLibrary().d2i_ASN1_TYPE)
#define d2i_CMS_ContentInfo (kvCryptoLibrary().d2i_CMS_ContentInfo)
#define d2i_PKCS12_bio (kvCryptoLibrary().d2i_PKCS12_bio)
#define i2d_ASN1_OCTET_STRING (kvCryptoLibrary().i2d_ASN1_OCTET_STRING)
#define i2d_ASN1_TYPE (kvCryptoLibrary().i2d_ASN1_TYPE)
#define i2d_CMS_ContentInfo (kvCryptoLibrary().i2d_CMS_ContentInfo)

#endif  // KV_CRYPTO_LIBRARY_H
