/*
 * Checks the DES block routines against published known answers and the DES text helpers against
 * the openssl command-line tool, run as a separate process. The text helpers take the key's first
 * 8 bytes and zero-fill a shorter key, and they zero-pad the text to whole 8-byte blocks.
 * Encryption to and decryption from upper-case hex are tested for their lengths and their edge
 * cases. DesError carries the messages for a trailing zero byte and for a non-hex pair. A
 * two-thread test checks that concurrent calls with different keys do not disturb each other.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <thread>

#include "EncryptDes.h"

namespace {

// Expects at least 16 hex digits and keeps the first 8 bytes they decode to.
DesBlock blockFromHex(const char* hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    DesBlock block{};
    for (int i = 0; i < 8; ++i) block[i] = std::uint8_t(bytes[i]);
    return block;
}

QByteArray hexOf(const DesBlock& block) {
    return QByteArray(reinterpret_cast<const char*>(block.data()), 8).toHex().toUpper();
}

// DES-ECB of already padded data through the openssl command (DES lives in its
// legacy provider).
QByteArray opensslDesEcb(const QByteArray& key8, const QByteArray& data) {
    QProcess openssl;
    // -nopad makes openssl encrypt exactly the bytes given, so the caller pads beforehand the way
    // DesEncryptText does.
    openssl.start("openssl", {"enc", "-des-ecb", "-nopad", "-K", QString::fromLatin1(key8.toHex()),
                              "-provider", "legacy", "-provider", "default"});
    openssl.write(data);
    openssl.closeWriteChannel();
    EXPECT_TRUE(openssl.waitForFinished(10000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return openssl.readAllStandardOutput();
}

}  // namespace

TEST(DesBlockTest, AgreesWithPublishedKnownAnswers) {
    struct Case {
        const char *key, *plain, *cipher;
    };
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},  // the worked example
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},  // variable plaintext
        {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},  // variable key
        {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},  // sample data
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    };
    for (const Case& c : cases) {
        const DesSubkeys subkeys = DesMakeSubkeys(blockFromHex(c.key));
        DesBlock cipher{}, plain{};
        DesCryptBlock(DesEncrypt, subkeys, blockFromHex(c.plain), cipher);
        EXPECT_EQ(hexOf(cipher), QByteArray(c.cipher)) << c.key;
        DesCryptBlock(DesDecrypt, subkeys, cipher, plain);
        EXPECT_EQ(hexOf(plain), QByteArray(c.plain)) << c.key;
    }
}

TEST(DesTextTest, AgreesWithOpensslOnGeneratedTextsAndKeys) {
    QRandomGenerator random(20261212);
    for (int round = 0; round < 40; ++round) {
        // Key lengths from 0 to 12 cover keys that are zero-filled, exactly 8 bytes, and cut to 8
        // bytes.
        QByteArray key(int(random.bounded(0, 13)), '\0');  // shorter, equal and longer than 8
        for (char& b : key) b = char(random.bounded(256));
        QByteArray text(int(random.bounded(0, 41)), '\0');
        for (char& b : text) b = char(random.bounded(256));
        if (!text.isEmpty() && text.size() > 2) text[text.size() / 2] = '\0';  // a zero inside
        // A text may not end in a zero byte, because encryption refuses it; a zero in the middle
        // is allowed.
        if (!text.isEmpty() && text.back() == '\0') text.back() = 'z';

        QByteArray key8 = key.left(8);
        // For example, a 3-byte key gets 5 zero bytes, and a 12-byte key keeps its first 8 bytes.
        key8.append(QByteArray(8 - key8.size(), '\0'));
        QByteArray padded = text;
        // Zero-pads to a whole number of blocks: 9 bytes gains 7 zero bytes to make 16, and a
        // multiple of 8 gains none.
        padded.append(QByteArray((8 - padded.size() % 8) % 8, '\0'));

        // An empty text gives empty ciphertext, so openssl is not run for it.
        const QByteArray expected = padded.isEmpty() ? QByteArray() : opensslDesEcb(key8, padded);
        EXPECT_EQ(DesEncryptText(text, key), expected) << "round " << round;
        EXPECT_EQ(DesEncryptToHex(text, key), expected.toHex().toUpper());
        // The round trip returns the text without its zero padding, which is why a trailing zero
        // in the text could not come back.
        EXPECT_EQ(DesDecryptFromHex(DesEncryptToHex(text, key), key), text);
    }
}

TEST(DesTextTest, HexLengthFollowsStartedBlocks) {
    const struct {
        int textLength, hexLength;
    } cases[] = {{0, 0}, {1, 16}, {7, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 48}};
    for (const auto& c : cases) {
        const QByteArray hex = DesEncryptToHex(QByteArray(c.textLength, 'a'), "pelwarndoxe");
        EXPECT_EQ(hex.size(), c.hexLength) << c.textLength;
        for (char digit : hex) EXPECT_TRUE(QByteArray("0123456789ABCDEF").contains(digit));
    }
    EXPECT_EQ(DesDecryptFromHex("", "pelwarndoxe"), QByteArray());
}

TEST(DesTextTest, KeyStringBecomesEightBytes) {
    const QByteArray text = "secret";
    // Only the first 8 bytes count; a short key is zero-filled; parity bits are ignored.
    EXPECT_EQ(DesEncryptToHex(text, "pelwarndoxe"), DesEncryptToHex(text, "pelwarndXYZ"));
    EXPECT_EQ(DesEncryptToHex(text, "abc"), DesEncryptToHex(text, QByteArray("abc\0\0\0\0\0", 8)));
    EXPECT_EQ(DesEncryptToHex(text, ""), DesEncryptToHex(text, QByteArray(8, '\0')));
    // Each changed character differs only in its lowest bit, the parity bit DES ignores: 0x61
    // becomes 0x60, 0x63 becomes 0x62, and 0x68 becomes 0x69.
    EXPECT_EQ(DesEncryptToHex(text, "abcdefgh"),
              DesEncryptToHex(text, "`bbdefgi"));  // low bits flipped
    // Changing 0x61 to 0x62 alters a bit that is not a parity bit, so the result differs.
    EXPECT_NE(DesEncryptToHex(text, "abcdefgh"), DesEncryptToHex(text, "bbcdefgh"));
}

TEST(DesTextTest, DecryptionEdgeCases) {
    const QByteArray key = "pelwarndoxe";
    const QByteArray hex = DesEncryptToHex("Pa55word!", key);
    EXPECT_EQ(DesDecryptFromHex(hex.toLower(), key), QByteArray("Pa55word!"));
    // An unpaired last character is ignored unchecked; an incomplete block is dropped.
    EXPECT_EQ(DesDecryptFromHex(hex + "G", key), QByteArray("Pa55word!"));
    // The first 16 digits decrypt as exactly one block.
    EXPECT_EQ(DesDecryptFromHex(hex.left(16), key),
              DesDecryptText(QByteArray::fromHex(hex.left(16)), key));
    // The extra pair makes a 9th byte, an incomplete block, which is dropped.
    EXPECT_EQ(DesDecryptFromHex(hex + "AB", key), QByteArray("Pa55word!"));
    // Another key decrypts to other bytes without failing.
    EXPECT_NE(DesDecryptFromHex(hex, "otherkey"), QByteArray("Pa55word!"));
    // Zero bytes inside survive; a trailing zero is refused.
    const QByteArray inner("a\0b\0c", 5);
    EXPECT_EQ(DesDecryptFromHex(DesEncryptToHex(inner, key), key), inner);
    try {
        DesEncryptToHex(QByteArray("abc\0", 4), key);
        FAIL() << "a text ending in a zero byte must be refused";
    } catch (const DesError& e) {
        EXPECT_STREQ(e.what(), "Error: the last char is NULL char.");
    }
}

TEST(DesTextTest, NonDigitInsideAPairFails) {
    const QByteArray good = DesEncryptToHex("x", "k");
    for (const char* bad : {" ", "G", "-", "+", "g"}) {
        QByteArray hex = good;
        // Position 3 is the second digit of the second pair, so the bad character sits inside a
        // complete pair; signs and spaces count as non-hex too.
        hex[3] = bad[0];
        try {
            DesDecryptFromHex(hex, "k");
            FAIL() << bad;
        } catch (const DesError& e) {
            EXPECT_STREQ(e.what(), "Error: not a Hex String");
        }
    }
    // An empty text reads as 0, and either letter case is accepted.
    EXPECT_EQ(HexTextToInt(""), 0);
    EXPECT_EQ(HexTextToInt("fF"), 255);
    // The value is a signed int, so eight F digits read as -1.
    EXPECT_EQ(HexTextToInt("FFFFFFFF"), -1);
}

// Each thread encrypts 2000 times with its own key. Any result that differs from the one computed
// beforehand for that key counts as a mismatch.
TEST(DesTextTest, TwoThreadsAtOnceKeepTheirOwnKeys) {
    const QByteArray expectedA = DesEncryptToHex("the same text", "key-A");
    const QByteArray expectedB = DesEncryptToHex("the same text", "key-B");
    std::atomic<int> mismatches{0};
    auto run = [&](const QByteArray& key, const QByteArray& expected) {
        for (int i = 0; i < 2000; ++i)
            if (DesEncryptToHex("the same text", key) != expected) ++mismatches;
    };
    std::thread a(run, QByteArray("key-A"), expectedA), b(run, QByteArray("key-B"), expectedB);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}
