#include <gtest/gtest.h>

#include <QProcess>

#include "Ed25519.h"
#include "TempFolder.h"

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Runs the openssl tool; its standard output, or a failure.
QByteArray openssl(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start("openssl", arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

}  // namespace

// The vectors of RFC 8032, section 7.1: the same key gives the same public key
// and the same signature, which verifies.
TEST(Ed25519Test, MatchesThePublishedVectors) {
    struct Vector {
        const char* privateKey;
        const char* publicKey;
        const char* message;
        const char* signature;
    } vectors[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39"
         "701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f361"
         "3d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.publicKey);
        EXPECT_EQ(Ed25519PublicKeyOf(hex(v.privateKey)), hex(v.publicKey));
        EXPECT_EQ(SignEd25519(hex(v.privateKey), hex(v.message)), hex(v.signature));
        EXPECT_TRUE(VerifyEd25519(hex(v.publicKey), hex(v.message), hex(v.signature)));
    }
}

// Any change of message, signature or key fails; lengths that are not a key's
// or a signature's fail without an exception.
TEST(Ed25519Test, VerifiesOnlyTheExactBytesUnderTheirKey) {
    const Ed25519KeyPair pair = GenerateEd25519KeyPair();
    const Ed25519KeyPair other = GenerateEd25519KeyPair();
    ASSERT_NE(pair.publicKey, other.publicKey);
    const QByteArray message = "[a.dll]\r\nsha256=00\r\n";
    const QByteArray signature = SignEd25519(pair.privateKey, message);
    ASSERT_TRUE(VerifyEd25519(pair.publicKey, message, signature));

    QByteArray flippedMessage = message;
    flippedMessage[3] = char(flippedMessage[3] ^ 1);
    QByteArray flippedSignature = signature;
    flippedSignature[10] = char(flippedSignature[10] ^ 0x80);
    EXPECT_FALSE(VerifyEd25519(pair.publicKey, flippedMessage, signature));
    EXPECT_FALSE(VerifyEd25519(pair.publicKey, message + "\r\n", signature));
    EXPECT_FALSE(VerifyEd25519(pair.publicKey, message, flippedSignature));
    EXPECT_FALSE(VerifyEd25519(other.publicKey, message, signature));
    EXPECT_FALSE(VerifyEd25519(pair.publicKey, message, signature.left(63)));
    EXPECT_FALSE(VerifyEd25519(pair.publicKey.left(31), message, signature));
    EXPECT_FALSE(VerifyEd25519(QByteArray(), message, signature));
    EXPECT_THROW(SignEd25519(pair.privateKey.left(16), message), Ed25519Error);
}

// The private key file is the PEM form the openssl tool writes and reads:
// each side reads the other's key with the same public key.
TEST(Ed25519Test, PrivateKeyPemIsTheOneOpensslUses) {
    const Ed25519KeyPair pair = GenerateEd25519KeyPair();
    const QByteArray pem = Ed25519PrivateKeyToPem(pair.privateKey);
    EXPECT_TRUE(pem.startsWith("-----BEGIN PRIVATE KEY-----\n")) << pem.toStdString();
    EXPECT_EQ(Ed25519PrivateKeyFromPem(pem), pair.privateKey);
    const QByteArray publicDer = openssl({"pkey", "-pubout", "-outform", "DER"}, pem);
    EXPECT_EQ(publicDer.right(32), pair.publicKey);

    const QByteArray opensslPem = openssl({"genpkey", "-algorithm", "ed25519"});
    const QByteArray privateKey = Ed25519PrivateKeyFromPem(opensslPem);
    ASSERT_EQ(privateKey.size(), 32);
    EXPECT_EQ(openssl({"pkey", "-pubout", "-outform", "DER"}, opensslPem).right(32),
              Ed25519PublicKeyOf(privateKey));
}

// Anything but an unenciphered Ed25519 key gives nothing; an enciphered one
// is refused without a passphrase being asked for.
TEST(Ed25519Test, PemWithoutAPlainEd25519KeyGivesNothing) {
    const QByteArray other = openssl({"genpkey", "-algorithm", "x25519"});
    const QByteArray enciphered =
        openssl({"genpkey", "-algorithm", "ed25519", "-aes-128-cbc", "-pass", "pass:secret"});
    QByteArray cut = Ed25519PrivateKeyToPem(GenerateEd25519KeyPair().privateKey);
    cut.chop(40);
    for (const QByteArray& pem : {QByteArray(), QByteArray("not a key"), other, enciphered, cut}) {
        SCOPED_TRACE(pem.toStdString());
        EXPECT_TRUE(Ed25519PrivateKeyFromPem(pem).isEmpty());
    }
}
