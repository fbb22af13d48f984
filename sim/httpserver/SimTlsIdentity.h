#pragma once
// TLS for the simulated web peers: a certificate authority made afresh for
// one test run and a server certificate it signed for 127.0.0.1 and
// "localhost". Clients trust the authority through its PEM file, so the
// product verifies the peer exactly as it would a real site.
#include <filesystem>
#include <string>

namespace sim {

struct SimTlsIdentity {
  std::string caCertPem;  // the authority's certificate
  std::string certPem;    // the server's certificate, signed by the authority
  std::string keyPem;     // the server's private key

  // Makes a new authority and server certificate (P-256 keys, valid from an
  // hour ago for two days). Throws std::runtime_error when OpenSSL fails.
  static SimTlsIdentity Make();
  // Writes the authority's certificate to `file`; false when it cannot.
  bool WriteCaFile(const std::filesystem::path& file) const;
};

}  // namespace sim
