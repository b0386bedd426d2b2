#pragma once

#include <QByteArray>
#include <stdexcept>

// Ed25519 signatures through OpenSSL: the only place the updater and the
// publisher touch cryptography. Keys and signatures are raw bytes here (a
// 32-byte public key, a 32-byte private key, a 64-byte signature); the file
// and text forms live in ManifestTrust and SigningKeyFiles.

inline constexpr int kEd25519PublicKeyBytes = 32;
inline constexpr int kEd25519PrivateKeyBytes = 32;
inline constexpr int kEd25519SignatureBytes = 64;

// OpenSSL refused an operation that cannot fail on well-formed input (no
// randomness, no memory); what() names the step.
class Ed25519Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Ed25519KeyPair {
    QByteArray privateKey;  // 32 bytes
    QByteArray publicKey;   // 32 bytes
};

// A fresh key pair from the system's random source.
Ed25519KeyPair GenerateEd25519KeyPair();

// The public key that belongs to a private key. Throws Ed25519Error for a
// key of the wrong length.
QByteArray Ed25519PublicKeyOf(const QByteArray& privateKey);

// The signature of message's exact bytes. Throws Ed25519Error for a key of
// the wrong length.
QByteArray SignEd25519(const QByteArray& privateKey, const QByteArray& message);

// Whether signature is a valid signature of message's exact bytes under
// publicKey. False, never an exception, for keys or signatures of the wrong
// length.
bool VerifyEd25519(const QByteArray& publicKey, const QByteArray& message,
                   const QByteArray& signature);

// The private key as a PKCS #8 PEM text, the form `openssl pkey` reads.
QByteArray Ed25519PrivateKeyToPem(const QByteArray& privateKey);

// The 32 raw bytes of an Ed25519 private key in PKCS #8 PEM; empty when the
// text holds no such key (another key type included).
QByteArray Ed25519PrivateKeyFromPem(const QByteArray& pem);
