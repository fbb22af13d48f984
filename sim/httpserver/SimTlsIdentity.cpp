/*
 * Builds a throwaway certificate authority and a server certificate in memory with OpenSSL and
 * hands them out as PEM text. Each certificate gets its names, key and extensions first and its
 * signature last, because the signature covers them all. Check() turns a failed step into an
 * exception, and the owning pointers release what exists by then.
 */
#include "sim/httpserver/SimTlsIdentity.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

namespace sim {
namespace {

// One deleter with an overload per OpenSSL type, so that unique_ptr frees each with its matching
// function even when Check() throws.
struct Free {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(X509* cert) const { X509_free(cert); }
  void operator()(BIO* bio) const { BIO_free(bio); }
  void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

Key NewKey() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // OpenSSL takes the issuer before the subject. The context lets "hash" read the subject's public
  // key and "keyid" the issuer's key identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  // X509_add_ext() stores a copy, so `ext` is still freed here; -1 appends it after the existing
  // extensions.
  Check(ext != nullptr && X509_add_ext(cert, ext.get(), -1) == 1, "an extension");
}

// A certificate for `key` named `commonName`; self-signed when `issuer` is
// null. Extensions are added by the caller before signing.
Cert NewCert(EVP_PKEY* key, const char* commonName, long serial) {
  // The issuer name and the signature are not set here; Make() adds both to the returned
  // certificate.
  Cert cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // Versions count from zero, so 2 means X.509 version 3, the one that has extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // 2 * 24 * 3600 = 172800 seconds from now; with the hour before now the certificate is valid for
  // 49 hours.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tarvo test peers"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  Check(X509_set_pubkey(cert.get(), key) == 1, "X509_set_pubkey");
  return cert;
}

std::string Pem(const std::function<int(BIO*)>& write) {
  std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
  Check(bio != nullptr && write(bio.get()) == 1, "PEM output");
  char* data = nullptr;
  // `data` points into the BIO's own memory, so the string must be copied out before the BIO is
  // freed on return.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

SimTlsIdentity SimTlsIdentity::Make() {
  const Key caKey = NewKey();
  const Cert ca = NewCert(caKey.get(), "Tarvo test authority", 1);
  // Its own subject as issuer, together with a signature by its own key, makes the authority
  // self-signed.
  Check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) == 1, "issuer");
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // The server certificate's "keyid:always" copies this identifier, so that extension would fail
  // without it.
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // X509_sign() returns the signature's size, not 1, hence the test for a positive value.
  Check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "signing the authority");

  const Key serverKey = NewKey();
  const Cert server = NewCert(serverKey.get(), "127.0.0.1", 2);
  Check(X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) == 1, "issuer");
  AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  // An address is matched against IP entries and a host name against DNS entries, so reaching the
  // server both ways takes both.
  AddExtension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  AddExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
  AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  // Signed with the authority's key, not the server's own; that links it to caCertPem.
  Check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "signing the server certificate");

  // The authority's private key is not exported, so nothing more can be signed by it once Make()
  // returns.
  SimTlsIdentity identity;
  identity.caCertPem = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, ca.get()); });
  identity.certPem = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()); });
  identity.keyPem = Pem([&](BIO* bio) {
    // Without a cipher the key is written unencrypted and can be loaded without a passphrase.
    return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return identity;
}

bool SimTlsIdentity::WriteCaFile(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << caCertPem;
  // Flushing brings a buffered write error to light before the result is taken; a failed open also
  // leaves the stream false.
  return static_cast<bool>(out.flush());
}

}  // namespace sim
