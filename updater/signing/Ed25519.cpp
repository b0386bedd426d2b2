/*
 * Wraps OpenSSL's EVP calls for Ed25519 key generation, signing, verification and PEM conversion,
 * working on raw key and signature bytes. Each OpenSSL object is owned by a unique_ptr with its
 * matching free call, so every throw or early return releases it. Key generation, signing,
 * deriving a public key and PEM writing throw Ed25519Error on failure. Verification answers false
 * and PEM reading answers an empty array instead.
 */
#include "Ed25519.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// Deleters that let unique_ptr release OpenSSL objects with OpenSSL's own free calls; the aliases
// below pair each with its type.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// OpenSSL takes unsigned byte pointers; this views the QByteArray's data as such without copying
// it.
const unsigned char* bytesOf(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// The length is checked first, so a wrong-sized key gets the named error rather than OpenSSL's
// bare refusal; the bytes then become an EVP_PKEY for signing, deriving the public key or writing
// PEM.
Pkey privateKeyFrom(const QByteArray& rawKey) {
    if (rawKey.size() != kEd25519PrivateKeyBytes)
        throw Ed25519Error("an Ed25519 private key has 32 bytes");
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytesOf(rawKey),
                                          size_t(rawKey.size())));
    if (!key) throw Ed25519Error("OpenSSL did not take the Ed25519 private key");
    return key;
}

// length goes in as the buffer's capacity and comes back as the bytes written; anything but 32 is
// a failure, so the returned array is always exactly 32 bytes.
QByteArray rawPublicKey(EVP_PKEY* key) {
    QByteArray raw(kEd25519PublicKeyBytes, Qt::Uninitialized);
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) !=
            1 ||
        length != size_t(kEd25519PublicKeyBytes))
        throw Ed25519Error("OpenSSL did not give the Ed25519 public key");
    return raw;
}

}  // namespace

// EVP_PKEY_Q_keygen draws a new key; the raw private bytes are read out and the public half is
// derived from the same key object, so the pair always matches.
Ed25519KeyPair GenerateEd25519KeyPair() {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) throw Ed25519Error("OpenSSL could not make an Ed25519 key");
    Ed25519KeyPair pair;
    pair.privateKey = QByteArray(kEd25519PrivateKeyBytes, Qt::Uninitialized);
    size_t length = size_t(pair.privateKey.size());
    if (EVP_PKEY_get_raw_private_key(
            key.get(), reinterpret_cast<unsigned char*>(pair.privateKey.data()), &length) != 1 ||
        length != size_t(kEd25519PrivateKeyBytes))
        throw Ed25519Error("OpenSSL did not give the Ed25519 private key");
    pair.publicKey = rawPublicKey(key.get());
    return pair;
}

// Rebuilds the key object from the raw private bytes and reads its public half back out.
QByteArray Ed25519PublicKeyOf(const QByteArray& privateKey) {
    return rawPublicKey(privateKeyFrom(privateKey).get());
}

QByteArray SignEd25519(const QByteArray& privateKey, const QByteArray& message) {
    const Pkey key = privateKeyFrom(privateKey);
    const MdCtx context(EVP_MD_CTX_new());
    // Ed25519 hashes the message itself, so no digest is named.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        throw Ed25519Error("OpenSSL could not start an Ed25519 signature");
    // Ed25519 signatures are fixed at 64 bytes, so the buffer is sized up front and any other
    // written length counts as failure.
    QByteArray signature(kEd25519SignatureBytes, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       bytesOf(message), size_t(message.size())) != 1 ||
        length != size_t(kEd25519SignatureBytes))
        throw Ed25519Error("OpenSSL could not sign with Ed25519");
    return signature;
}

// Wrong lengths are turned away before OpenSSL sees them, and any OpenSSL failure, an unusable key
// included, also yields false, so the result says only whether the signature holds.
bool VerifyEd25519(const QByteArray& publicKey, const QByteArray& message,
                   const QByteArray& signature) {
    if (publicKey.size() != kEd25519PublicKeyBytes || signature.size() != kEd25519SignatureBytes)
        return false;
    const Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(publicKey),
                                               size_t(publicKey.size())));
    const MdCtx context(EVP_MD_CTX_new());
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // EVP_DigestVerify returns 1 only for a valid signature; both 0 and negative error codes
    // become false here.
    return EVP_DigestVerify(context.get(), bytesOf(signature), size_t(signature.size()),
                            bytesOf(message), size_t(message.size())) == 1;
}

// No cipher and no passphrase are given, so the PEM is written unenciphered.
QByteArray Ed25519PrivateKeyToPem(const QByteArray& privateKey) {
    const Pkey key = privateKeyFrom(privateKey);
    const Bio memory(BIO_new(BIO_s_mem()));
    if (!memory || PEM_write_bio_PrivateKey(memory.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                            nullptr) != 1)
        throw Ed25519Error("OpenSSL could not write the Ed25519 private key");
    // BIO_get_mem_data points into the BIO's own buffer; the bytes are copied into the QByteArray
    // before memory frees that buffer on return.
    char* text = nullptr;
    const long length = BIO_get_mem_data(memory.get(), &text);
    return QByteArray(text, qsizetype(length));
}

// Every failure here returns an empty array rather than throwing.
QByteArray Ed25519PrivateKeyFromPem(const QByteArray& pem) {
    const Bio memory(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!memory) return {};
    // An enciphered key is refused rather than asked for on the terminal.
    pem_password_cb* noPassphrase = [](char*, int, int, void*) { return -1; };
    const Pkey key(PEM_read_bio_PrivateKey(memory.get(), nullptr, noPassphrase, nullptr));
    // A PEM holding another key type parses, but is turned away by its id.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return {};
    QByteArray rawKey(kEd25519PrivateKeyBytes, Qt::Uninitialized);
    size_t length = size_t(rawKey.size());
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(rawKey.data()),
                                     &length) != 1 ||
        length != size_t(kEd25519PrivateKeyBytes))
        return {};
    return rawKey;
}
