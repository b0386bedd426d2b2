// The rules of the updater's client that need no server: where its trusted
// certificates come from, which redirects it follows, and how a refused TLS
// connection is named.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <QMap>

#include "CertificateStore.h"
#include "RedirectRule.h"
#include "CurlTlsFailure.h"

namespace {

const CertificateStore kLibcurlDefault{"/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/certs"};

TEST(CertificateStoreTest, FindsTheStoreAsTheCurlCommandDoes) {
    struct Case {
        const char* name;
        QString caBundle;
        QMap<QByteArray, QByteArray> environment;
        CertificateStore expected;
    };
    const Case cases[] = {
        {"nothing set: libcurl's own bundle and folder", {}, {}, kLibcurlDefault},
        {"SSL_CERT_FILE names the bundle",
         {},
         {{"SSL_CERT_FILE", "/office/ca.pem"}},
         {"/office/ca.pem", "/etc/ssl/certs"}},
        {"SSL_CERT_DIR names the folder",
         {},
         {{"SSL_CERT_DIR", "/office/certs"}},
         {"/etc/ssl/certs/ca-certificates.crt", "/office/certs"}},
        {"SSL_CERT_DIR goes before SSL_CERT_FILE, which is then left unread",
         {},
         {{"SSL_CERT_DIR", "/office/certs"}, {"SSL_CERT_FILE", "/office/ca.pem"}},
         {"/etc/ssl/certs/ca-certificates.crt", "/office/certs"}},
        {"CURL_CA_BUNDLE goes before SSL_CERT_FILE",
         {},
         {{"CURL_CA_BUNDLE", "/curl/ca.pem"}, {"SSL_CERT_FILE", "/office/ca.pem"}},
         {"/curl/ca.pem", "/etc/ssl/certs"}},
        {"a caller's bundle alone",
         "/test/ca.pem",
         {{"SSL_CERT_FILE", "/office/ca.pem"}},
         {"/test/ca.pem", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CertificateStore store = CertificateStoreFor(
            c.caBundle, [&](const char* name) { return c.environment.value(name); },
            kLibcurlDefault);
        EXPECT_EQ(store.bundleFile, c.expected.bundleFile);
        EXPECT_EQ(store.folder, c.expected.folder);
    }
}

TEST(CertificateStoreTest, LinkedLibcurlNamesTheSystemBundle) {
    // What "nothing set" falls back to on this machine: never nothing, which
    // would trust no authority at all.
    EXPECT_FALSE(CertificateStoreFor(QString()).bundleFile.isEmpty());
}

TEST(RedirectRuleTest, FollowsHttpsAndPlainHttpOnTheSameServerOnly) {
    struct Case {
        const char* from;
        const char* to;
        RedirectVerdict expected;
    };
    const Case cases[] = {
        {"http://h:8080/a", "http://h:8080/b", RedirectVerdict::Follow},
        {"http://H/a", "http://h:80/b", RedirectVerdict::Follow},
        {"http://h/a", "https://h/a", RedirectVerdict::Follow},
        {"http://h/a", "https://elsewhere/a", RedirectVerdict::Follow},
        {"https://h/a", "https://elsewhere/a", RedirectVerdict::Follow},
        {"http://h/a", "http://elsewhere/a", RedirectVerdict::Insecure},
        {"http://h:8080/a", "http://h:8081/a", RedirectVerdict::Insecure},
        {"https://h/a", "http://h/a", RedirectVerdict::Insecure},
        {"http://h/a", "http://h/a", RedirectVerdict::Loop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(JudgeRedirect(c.from, c.to, {c.from}, 5), c.expected);
    }
}

TEST(RedirectRuleTest, ABackAndForthIsALoopAndALongChainTooMany) {
    EXPECT_EQ(JudgeRedirect("http://h/b", "http://h/a", {"http://h/a", "http://h/b"}, 5),
              RedirectVerdict::Loop);
    const QList<QByteArray> six{"http://h/1", "http://h/2", "http://h/3",
                                "http://h/4", "http://h/5", "http://h/6"};
    EXPECT_EQ(JudgeRedirect("http://h/6", "http://h/7", six, 5), RedirectVerdict::TooMany);
}

TEST(TlsFailureTest, NamesEachRefusalAUserCanActOn) {
    struct Case {
        int code;
        long verifyResult;
        const char* words;
        std::optional<TlsFailure> expected;
    };
    const Case cases[] = {
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_CERT_HAS_EXPIRED, "", TlsFailure::Expired},
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_CERT_NOT_YET_VALID, "", TlsFailure::Expired},
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_OK,
         "SSL: no alternative certificate subject name matches target host name",
         TlsFailure::WrongName},
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_UNSPECIFIED,
         "SSL: no alternative certificate subject name matches target host name",
         TlsFailure::WrongName},
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_CERT_REVOKED, "", TlsFailure::Other},
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "",
         TlsFailure::UntrustedIssuer},
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, "",
         TlsFailure::UntrustedIssuer},
        {CURLE_SSL_CONNECT_ERROR, X509_V_OK, "error:0A00010B:SSL routines::wrong version number",
         TlsFailure::NotTls},
        {CURLE_SSL_CONNECT_ERROR, X509_V_OK, "handshake failure", TlsFailure::Other},
        {CURLE_COULDNT_CONNECT, X509_V_OK, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.verifyResult);
        EXPECT_EQ(TlsFailureOf(c.code, c.verifyResult, QString::fromUtf8(c.words)), c.expected);
    }
}

}  // namespace
