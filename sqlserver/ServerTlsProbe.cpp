/*
 * Connects to the server, sends a prelogin that asks for encryption, and when the server offers it
 * runs a TLS handshake inside prelogin packets to read and judge the server's certificate.
 * ProbeServerTls drives it all: ConnectToServer gives the socket, SendAll and ReadMessage carry
 * whole TDS messages, and OpenSSL works on memory BIOs, so each flight it writes is wrapped by
 * PreloginPackets and each reply payload is fed back with BIO_write. The ServerTls is filled step
 * by step, so answered, handshakeDone and trust show how far the probe got.
 */
#include "ServerTlsProbe.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "TlsFailure.h"

namespace {

constexpr unsigned char kPreloginPacket = 0x12;
// The driver's packet size until the login settles another.
constexpr qsizetype kPacketSize = 4096;

// Turns an OpenSSL free function into a unique_ptr deleter, so each handle below is released on
// every return path of ProbeServerTls.
template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using SslContext = std::unique_ptr<SSL_CTX, Freer<SSL_CTX, SSL_CTX_free>>;
using Ssl = std::unique_ptr<SSL, Freer<SSL, SSL_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Store = std::unique_ptr<X509_STORE, Freer<X509_STORE, X509_STORE_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Freer<X509_STORE_CTX, X509_STORE_CTX_free>>;

// Tells an IP literal from a name: a name gets SNI and host-name matching, an address is matched
// as an IP. Sixteen bytes hold an IPv6 address.
bool IsAddress(const QString& host) {
    const QByteArray text = host.toLatin1();
    unsigned char address[16];
    return ::inet_pton(AF_INET, text.constData(), address) == 1 ||
           ::inet_pton(AF_INET6, text.constData(), address) == 1;
}

// Closes the probe's connection on whichever return ends it.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

// Time left for one poll, capped at 60000 ms; an expired deadline gives 0, so poll returns at
// once.
int WaitMs(const QDeadlineTimer& deadline) {
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, 60000));
}

// Retries poll after a signal; false on time-out or a poll error, and the send or recv that
// follows reports any socket error.
bool Wait(int fd, short events, const QDeadlineTimer& deadline) {
    pollfd waiting{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, WaitMs(deadline));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Sends on a nonblocking socket until every byte is out, waiting for room when the buffer is full;
// MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE.
bool SendAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t sent =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent > 0) {
            done += sent;
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (!Wait(fd, POLLOUT, deadline)) return false;
    }
    return true;
}

// Fills exactly length bytes; a close (recv gives 0) before that is failure, so a cut-off message
// never looks whole.
bool ReceiveExact(int fd, char* into, qsizetype length, const QDeadlineTimer& deadline) {
    qsizetype done = 0;
    while (done < length) {
        const ssize_t got = ::recv(fd, into + done, size_t(length - done), 0);
        if (got > 0) {
            done += got;
            continue;
        }
        if (got == 0) return false;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (!Wait(fd, POLLIN, deadline)) return false;
    }
    return true;
}

// The payload of the next whole TDS message, whatever its type.
std::optional<QByteArray> ReadMessage(int fd, const QDeadlineTimer& deadline) {
    QByteArray payload;
    for (;;) {
        unsigned char header[8];
        if (!ReceiveExact(fd, reinterpret_cast<char*>(header), 8, deadline)) return std::nullopt;
        // Bytes 2 and 3 hold the packet length, big-endian, header included: 0x10 0x00 is 4096,
        // leaving 4088 bytes of payload.
        const qsizetype length = (qsizetype(header[2]) << 8) | header[3];
        // A length under 8 cannot hold its own header; once the payload passes 1 MiB, a server
        // that never ends its message stops being read.
        if (length < 8 || payload.size() > (1 << 20)) return std::nullopt;
        QByteArray part(length - 8, '\0');
        if (!ReceiveExact(fd, part.data(), part.size(), deadline)) return std::nullopt;
        payload += part;
        // Bit 0 of the status byte marks a message's last packet; until it comes, packets are
        // appended.
        if (header[1] & 0x01) return payload;
    }
}

// Splits data into numbered prelogin packets of at most kPacketSize bytes: 5000 bytes go as 4088
// then 912, only the second with the end-of-message bit.
QByteArray PreloginPackets(const QByteArray& data) {
    QByteArray out;
    const qsizetype room = kPacketSize - 8;
    unsigned char id = 1;
    // The at == 0 term lets empty data through once as a header-only packet; the break below ends
    // that pass.
    for (qsizetype at = 0; at < data.size() || at == 0; at += room) {
        const QByteArray chunk = data.mid(at, room);
        const bool last = at + room >= data.size();
        const qsizetype length = chunk.size() + 8;
        const char header[8] = {char(kPreloginPacket),
                                char(last ? 0x01 : 0x00),
                                char(length >> 8),
                                char(length & 0xFF),
                                0,
                                0,
                                char(id++),
                                0};
        out += QByteArray(header, 8) + chunk;
        if (data.isEmpty()) break;
    }
    return out;
}

// VERSION and ENCRYPTION, as few options as a server answers.
QByteArray PreloginRequest(PreloginEncryption asked) {
    // Each entry is a token, a big-endian offset and a length; two five-byte entries and the 0xFF
    // terminator take 11 bytes, so the data starts there, VERSION as six zero bytes.
    const char options[] = {0x00,      0x00, 11, 0x00, 6,  // VERSION at 11, 6 bytes
                            0x01,      0x00, 17, 0x00, 1,  // ENCRYPTION at 17, 1 byte
                            char(0xFF)};
    QByteArray payload(options, sizeof options);
    payload += QByteArray(6, '\0');
    payload += char(asked);
    return payload;
}

// Walks the server's option list until 0xFF or too few bytes for an entry, and returns the byte at
// the ENCRYPTION entry's offset; nullopt when no such entry is found.
std::optional<PreloginEncryption> AnsweredEncryption(const QByteArray& payload) {
    for (qsizetype at = 0; at + 5 <= payload.size() && uchar(payload[at]) != 0xFF; at += 5) {
        const int offset = (uchar(payload[at + 1]) << 8) | uchar(payload[at + 2]);
        const int length = (uchar(payload[at + 3]) << 8) | uchar(payload[at + 4]);
        if (payload[at] == 0x01 && length >= 1 && offset < payload.size())
            return PreloginEncryption(uchar(payload[offset]));
    }
    return std::nullopt;
}

// Takes the oldest queued OpenSSL error and clears the rest, so a later failure is not reported
// with a stale one.
QString OpenSslError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return QStringLiteral("TLS handshake failed");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// All bytes pending in a memory BIO; an empty BIO gives an empty array.
QByteArray Drain(BIO* bio) {
    QByteArray bytes(int(BIO_ctrl_pending(bio)), '\0');
    if (!bytes.isEmpty()) BIO_read(bio, bytes.data(), int(bytes.size()));
    return bytes;
}

// SHA-256 of the certificate as colon-separated upper-case hex, e.g. "AB:CD:…"; empty if hashing
// fails.
QString Fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(':').toUpper();
}

// Subject in RFC 2253 form, with non-ASCII characters kept as UTF-8 because ASN1_STRFLGS_ESC_MSB
// is taken out of the flags.
QString Subject(X509* certificate) {
    const Bio out(BIO_new(BIO_s_mem()));
    X509_NAME_print_ex(out.get(), X509_get_subject_name(certificate), 0,
                       XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    return QString::fromUtf8(Drain(out.get()));
}

QByteArray Pem(X509* certificate) {
    const Bio out(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(out.get(), certificate);
    return Drain(out.get());
}

// The certificate checked for host against the store, the way the driver's
// check goes: chain, dates and name.
CertificateTrust Check(X509* certificate, STACK_OF(X509) * chain, const QString& host,
                       X509_STORE* store, QString* reason) {
    // chain supplies the peer's intermediates; only certificates in store serve as anchors.
    const StoreContext context(X509_STORE_CTX_new());
    X509_STORE_CTX_init(context.get(), store, certificate, chain);
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    // Sets the host name or IP check on the context, so a mismatch fails verification with a name
    // error.
    if (!IsAddress(host))
        X509_VERIFY_PARAM_set1_host(parameters, host.toUtf8().constData(), 0);
    else
        X509_VERIFY_PARAM_set1_ip_asc(parameters, host.toUtf8().constData());
    if (X509_verify_cert(context.get()) == 1) return CertificateTrust::Trusted;
    const int error = X509_STORE_CTX_get_error(context.get());
    // Clears the queue the failed verification left, so OpenSslError never reports it later.
    ERR_clear_error();
    *reason = QString::fromUtf8(X509_verify_cert_error_string(error));
    // Expiry and name errors get their own verdict; every other verify error, and one
    // TlsFailureOfVerifyResult cannot map, is reported as Untrusted.
    switch (TlsFailureOfVerifyResult(error).value_or(TlsFailure::Other)) {
        case TlsFailure::Expired:
            return CertificateTrust::Expired;
        case TlsFailure::WrongName:
            return CertificateTrust::WrongName;
        case TlsFailure::UntrustedIssuer:
        case TlsFailure::NotTls:
        case TlsFailure::Other:
            break;
    }
    return CertificateTrust::Untrusted;
}

}  // namespace

// Matches by subject text alone, so it holds only after a handshake has filled subject.
bool IsServerFallbackCertificate(const ServerTls& tls) {
    return tls.subject.contains(QStringLiteral("CN=SSL_Self_Signed_Fallback"));
}

ServerTls ProbeServerTls(const QList<ResolvedAddress>& addresses, quint16 port, const QString& host,
                         PreloginEncryption asked, const QString& trustFile,
                         const QDeadlineTimer& deadline) {
    ServerTls tls;
    // -1 means no address connected in time, and tls goes back with answered still false.
    Socket socket{ConnectToServer(addresses, port, deadline)};
    if (socket.fd < 0) return tls;
    // One request and its whole reply; a failed send or read gives nullopt.
    const auto exchange = [&](const QByteArray& packets) -> std::optional<QByteArray> {
        if (!SendAll(socket.fd, packets, deadline)) return std::nullopt;
        return ReadMessage(socket.fd, deadline);
    };
    const std::optional<QByteArray> answer = exchange(PreloginPackets(PreloginRequest(asked)));
    if (!answer) return tls;
    const std::optional<PreloginEncryption> encryption = AnsweredEncryption(*answer);
    // A reply without an encryption option counts as no answer.
    if (!encryption) return tls;
    tls.answered = true;
    tls.serverEncryption = *encryption;
    // No encryption means no certificate to read; serverEncryption already says why.
    if (*encryption == PreloginEncryption::NotSupported) return tls;

    const SslContext context(SSL_CTX_new(TLS_client_method()));
    // Checked below, against the same trust the driver is given, so that a
    // certificate that fails still shows what it is.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    const Ssl ssl(SSL_new(context.get()));
    BIO* incoming = BIO_new(BIO_s_mem());
    BIO* outgoing = BIO_new(BIO_s_mem());
    // SSL_set_bio gives ssl both BIOs, so they are freed with it and have no owner of their own
    // here.
    SSL_set_bio(ssl.get(), incoming, outgoing);
    SSL_set_connect_state(ssl.get());
    // SNI takes names only, so an IP literal is not sent.
    if (!IsAddress(host)) SSL_set_tlsext_host_name(ssl.get(), host.toUtf8().constData());
    // Each pass advances the handshake, sends what OpenSSL wrote, and unless done reads one whole
    // message and feeds it in.
    for (;;) {
        const int step = SSL_do_handshake(ssl.get());
        const QByteArray flight = Drain(outgoing);
        if (!flight.isEmpty() && !SendAll(socket.fd, PreloginPackets(flight), deadline)) {
            tls.reason = QString::fromUtf16(u"加密握手时服务器关闭了连接");
            return tls;
        }
        // Checked only after sending, because the last client flight comes out on the very call
        // that completes the handshake.
        if (step == 1) break;
        // Any need other than more input, such as an alert from the server, ends the probe with
        // OpenSSL's reason.
        if (SSL_get_error(ssl.get(), step) != SSL_ERROR_WANT_READ) {
            tls.reason = OpenSslError();
            return tls;
        }
        const std::optional<QByteArray> records = ReadMessage(socket.fd, deadline);
        if (!records) {
            tls.reason = QString::fromUtf16(u"加密握手时服务器关闭了连接");
            return tls;
        }
        BIO_write(incoming, records->constData(), int(records->size()));
    }
    tls.handshakeDone = true;
    tls.tlsVersion = QString::fromLatin1(SSL_get_version(ssl.get()));
    // get1 takes a reference of its own, which Certificate releases.
    const Certificate certificate(SSL_get1_peer_certificate(ssl.get()));
    if (!certificate) return tls;
    tls.certificatePem = Pem(certificate.get());
    tls.subject = Subject(certificate.get());
    tls.fingerprint = Fingerprint(certificate.get());
    // Judged by X509_check_issued of the certificate against itself.
    tls.selfSigned = X509_check_issued(certificate.get(), certificate.get()) == X509_V_OK;
    const Store trusted(X509_STORE_new());
    // An empty trustFile means the system's default paths; otherwise only the file's certificates
    // are trusted.
    const bool loaded = trustFile.isEmpty()
                            ? X509_STORE_set_default_paths(trusted.get()) == 1
                            : X509_STORE_load_file(trusted.get(), trustFile.toLocal8Bit()) == 1;
    // Clears errors left by loading, so they never surface as a later handshake or parse error.
    ERR_clear_error();
    if (!loaded)
        tls.reason = QString::fromUtf16(u"无法读取已信任的证书文件 %1").arg(trustFile);
    else
        tls.trust = Check(certificate.get(), SSL_get_peer_cert_chain(ssl.get()), host,
                          trusted.get(), &tls.reason);
    // With the self-signed certificate as its own only anchor, passing means trust alone was
    // missing; nameFits says its name and dates fit host.
    if (tls.selfSigned) {
        const Store itself(X509_STORE_new());
        X509_STORE_add_cert(itself.get(), certificate.get());
        QString ignored;
        tls.nameFits = Check(certificate.get(), nullptr, host, itself.get(), &ignored) ==
                       CertificateTrust::Trusted;
    }
    return tls;
}

// Fingerprint of a certificate given as PEM, in the same form as ServerTls::fingerprint; empty if
// the text does not parse.
QString PemFingerprint(const QByteArray& pem) {
    const Bio in(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    const Certificate certificate(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return certificate ? Fingerprint(certificate.get()) : QString();
}
