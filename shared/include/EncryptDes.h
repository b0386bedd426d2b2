#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <stdexcept>

// The password cipher of MySet.ini: DES (FIPS 46-3) in ECB mode over the
// zero-padded text, written as upper-case hexadecimal. Texts, keys and cipher
// data are byte strings; the cipher never interprets characters.
//
// Subkeys are computed per call and passed along, so any number of threads may
// use the cipher at once.

// Raised with the cipher's own English message texts.
class DesError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using DesBlock = std::array<std::uint8_t, 8>;
using DesSubkeys = std::array<std::array<std::uint8_t, 6>, 16>;  // K1..K16, 48 bits each

enum DesDirection { DesEncrypt = 0, DesDecrypt = 1 };

// Key schedule of an 8-byte DES key (parity bits ignored).
DesSubkeys DesMakeSubkeys(const DesBlock& key);
// One block through the 16 rounds; output is separate from input.
void DesCryptBlock(int direction, const DesSubkeys& subkeys, const DesBlock& in, DesBlock& out);

// Text layer. The key string is cut or zero-filled to 8 bytes; the text is
// zero-padded to whole blocks. A text ending in a zero byte is refused, since
// decryption strips trailing zeros: "Error: the last char is NULL char."
QByteArray DesEncryptText(const QByteArray& text, const QByteArray& keyString);
// A tail of fewer than 8 bytes is ignored; trailing zero bytes are removed.
QByteArray DesDecryptText(const QByteArray& data, const QByteArray& keyString);

// Two upper-case hex digits per cipher byte.
QByteArray DesEncryptToHex(const QByteArray& text, const QByteArray& keyString);
// Digits in either case; a last unpaired digit is ignored unchecked. A
// non-digit inside a pair raises "Error: not a Hex String".
QByteArray DesDecryptFromHex(const QByteArray& hex, const QByteArray& keyString);

// Hex digits to a number, wrapping like a 32-bit signed integer; empty gives 0.
// A non-digit raises "Error: not a Hex String".
std::int32_t HexTextToInt(const QByteArray& text);
