/*
 * Implements the DES block cipher on 8-byte blocks, with text helpers on top. DesMakeSubkeys turns
 * an 8-byte key into sixteen 48-bit round keys. DesCryptBlock runs sixteen rounds, taking those
 * keys forward to encrypt and backward to decrypt. DesEncryptText pads text with zero bytes to
 * whole blocks and encrypts each block alone. DesDecryptText reverses this and strips trailing
 * zero bytes, and the hex helpers wrap both in upper-case hex text. All bit work goes through
 * getBit and setBit, counting from bit 1 as the most significant bit.
 */
#include "EncryptDes.h"

namespace {

// Tables of FIPS 46-3, entries are 1-based bit numbers (bit 1 = MSB of byte 0).
// The tables keep the grid they have in the standard.
// clang-format off
constexpr std::uint8_t kIP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr std::uint8_t kFP[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr std::uint8_t kE[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr std::uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr std::uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                   23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                   41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                   44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr std::uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0,  14, 9,  14, 11, 2,  12, 4, 7,
     13, 1,  5, 0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5, 11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5, 2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1, 7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0, 11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};
// clang-format on

bool getBit(const std::uint8_t* bytes, int bit /* 1-based */) {
    // Example: bit 10 is i = 9, which is byte 1 shifted right by 6, the second-highest bit of that
    // byte.
    const int i = bit - 1;
    return (bytes[i / 8] >> (7 - i % 8)) & 1;
}

void setBit(std::uint8_t* bytes, int bit /* 1-based */, bool value) {
    const int i = bit - 1;
    const std::uint8_t mask = std::uint8_t(0x80 >> (i % 8));
    if (value)
        bytes[i / 8] |= mask;
    else
        bytes[i / 8] &= std::uint8_t(~mask);
}

// out bit k = in bit table[k-1]; out must hold count bits, zeroed here.
void permute(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* table, int count) {
    for (int i = 0; i < (count + 7) / 8; ++i) out[i] = 0;
    for (int k = 1; k <= count; ++k) setBit(out, k, getBit(in, table[k - 1]));
}

// Rotate a 28-bit half (bits 1..28 of a 4-byte buffer) left by n.
void rotate28(std::uint8_t* half, int n) {
    std::uint8_t copy[4];
    for (int i = 0; i < 4; ++i) copy[i] = half[i];
    // Bit k takes old bit (k-1+n) mod 28 + 1, so with n = 2 bit 27 takes bit 1 and bit 28 takes
    // bit 2. The copy is needed because later bits read values that earlier steps have already
    // overwritten.
    for (int k = 1; k <= 28; ++k) setBit(half, k, getBit(copy, (k - 1 + n) % 28 + 1));
}

void cipherFunction(const std::uint8_t r[4], const std::array<std::uint8_t, 6>& k,
                    std::uint8_t out[4]) {
    std::uint8_t expanded[6];
    // The 32-bit half is expanded to 48 bits so that it can be combined with the 48-bit round key.
    permute(r, expanded, kE, 48);
    for (int i = 0; i < 6; ++i) expanded[i] ^= k[i];
    std::uint8_t joined[4] = {0, 0, 0, 0};
    for (int group = 0; group < 8; ++group) {
        int six = 0;
        // The 48 bits split into eight groups of six, each read most significant bit first.
        for (int b = 1; b <= 6; ++b) six = (six << 1) | getBit(expanded, group * 6 + b);
        // The outer two bits pick the row and the inner four the column. Example: six = 37
        // (100101) gives row 3 and column 2, which is entry 3 * 16 + 2 = 50 of this group's box.
        const int row = ((six >> 4) & 2) | (six & 1);
        const int column = (six >> 1) & 0xF;
        const std::uint8_t value = kS[group][row * 16 + column];
        // Each box yields four bits. Even groups fill the high half of a byte and odd groups the
        // low half, so groups 0 and 1 share joined[0].
        joined[group / 2] |= (group % 2 == 0) ? std::uint8_t(value << 4) : value;
    }
    permute(joined, out, kP, 32);
}

DesBlock keyFromString(const QByteArray& keyString) {
    DesBlock key{};  // a shorter key string is filled with zero bytes
    // Only the first eight bytes of a longer key string are used.
    for (int i = 0; i < 8 && i < keyString.size(); ++i) key[i] = std::uint8_t(keyString[i]);
    return key;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw DesError("Error: not a Hex String");
}

}  // namespace

DesSubkeys DesMakeSubkeys(const DesBlock& key) {
    std::uint8_t cd[7];
    // 56 key bits are gathered into cd, then split into two 28-bit halves, c and d.
    permute(key.data(), cd, kPC1, 56);
    std::uint8_t c[4] = {0, 0, 0, 0}, d[4] = {0, 0, 0, 0};
    for (int k = 1; k <= 28; ++k) {
        setBit(c, k, getBit(cd, k));
        setBit(d, k, getBit(cd, k + 28));
    }
    DesSubkeys subkeys{};
    for (int round = 0; round < 16; ++round) {
        // The rotations add up across rounds, so each round's key comes from halves shifted by the
        // sum of kShifts up to that round.
        rotate28(c, kShifts[round]);
        rotate28(d, kShifts[round]);
        std::uint8_t joined[7] = {0, 0, 0, 0, 0, 0, 0};
        for (int k = 1; k <= 28; ++k) {
            setBit(joined, k, getBit(c, k));
            setBit(joined, k + 28, getBit(d, k));
        }
        permute(joined, subkeys[round].data(), kPC2, 48);
    }
    return subkeys;
}

void DesCryptBlock(int direction, const DesSubkeys& subkeys, const DesBlock& in, DesBlock& out) {
    std::uint8_t block[8];
    permute(in.data(), block, kIP, 64);
    std::uint8_t l[4], r[4];
    for (int i = 0; i < 4; ++i) {
        l[i] = block[i];
        r[i] = block[i + 4];
    }
    for (int round = 0; round < 16; ++round) {
        // Decryption runs the same rounds with the subkeys in reverse order, so round 0 uses
        // subkey 15.
        const auto& k = subkeys[direction == DesEncrypt ? round : 15 - round];
        std::uint8_t f[4];
        cipherFunction(r, k, f);
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t newR = l[i] ^ f[i];
            l[i] = r[i];
            r[i] = newR;
        }
    }
    // After sixteen rounds the halves go out swapped, right half first, before the final
    // permutation. Without this swap, decryption with reversed keys would not undo encryption.
    for (int i = 0; i < 4; ++i) {  // R16 L16
        block[i] = r[i];
        block[i + 4] = l[i];
    }
    permute(block, out.data(), kFP, 64);
}

QByteArray DesEncryptText(const QByteArray& text, const QByteArray& keyString) {
    // This is refused because DesDecryptText strips every trailing zero byte, so a text ending in
    // one could not come back unchanged.
    if (!text.isEmpty() && text.back() == '\0')
        throw DesError("Error: the last char is NULL char.");
    const DesSubkeys subkeys = DesMakeSubkeys(keyFromString(keyString));
    // Example: a 5-byte text gets 3 zero bytes and becomes one 8-byte block, while an empty text
    // yields an empty result.
    QByteArray padded = text;
    while (padded.size() % 8 != 0) padded.append('\0');
    QByteArray result;
    result.reserve(padded.size());
    // Each block is encrypted on its own with the same subkeys, so equal 8-byte blocks give equal
    // output.
    for (qsizetype at = 0; at < padded.size(); at += 8) {
        DesBlock in, out;
        for (int i = 0; i < 8; ++i) in[i] = std::uint8_t(padded[at + i]);
        DesCryptBlock(DesEncrypt, subkeys, in, out);
        result.append(reinterpret_cast<const char*>(out.data()), 8);
    }
    return result;
}

QByteArray DesDecryptText(const QByteArray& data, const QByteArray& keyString) {
    const DesSubkeys subkeys = DesMakeSubkeys(keyFromString(keyString));
    QByteArray result;
    // A trailing part shorter than eight bytes is ignored. After the loop, every trailing zero
    // byte is stripped, which removes the padding and also any zero bytes the text itself ended
    // with.
    for (qsizetype at = 0; at + 8 <= data.size(); at += 8) {
        DesBlock in, out;
        for (int i = 0; i < 8; ++i) in[i] = std::uint8_t(data[at + i]);
        DesCryptBlock(DesDecrypt, subkeys, in, out);
        result.append(reinterpret_cast<const char*>(out.data()), 8);
    }
    while (!result.isEmpty() && result.back() == '\0') result.chop(1);
    return result;
}

QByteArray DesEncryptToHex(const QByteArray& text, const QByteArray& keyString) {
    // The output has two upper-case hex digits per byte, so one block becomes 16 characters.
    return DesEncryptText(text, keyString).toHex().toUpper();
}

QByteArray DesDecryptFromHex(const QByteArray& hex, const QByteArray& keyString) {
    QByteArray data;
    data.reserve(hex.size() / 2);
    // Each pair of characters becomes one byte. An odd last character is ignored, and a non-hex
    // character throws DesError from hexDigitValue.
    for (qsizetype i = 0; i < hex.size() / 2; ++i)
        data.append(char(HexTextToInt(hex.mid(2 * i, 2))));
    return DesDecryptText(data, keyString);
}

std::int32_t HexTextToInt(const QByteArray& text) {
    std::uint32_t value = 0;
    // The value builds up in unsigned 32 bits, so digits beyond eight wrap around instead of
    // overflowing a signed int; two digits give 0 to 255.
    for (char c : text) value = value * 16 + std::uint32_t(hexDigitValue(c));
    return std::int32_t(value);
}
