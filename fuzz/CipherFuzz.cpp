// The password cipher reads whatever MySet.ini holds in QV_PW. Any text must
// decipher or fail with the cipher's own error, and every text without a
// trailing zero byte must come back unchanged from its own cipher text.
#include <fuzzer/FuzzedDataProvider.h>

#include "EncryptDes.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string keyBytes = input.ConsumeRandomLengthString(16);
    const std::string textBytes = input.ConsumeRemainingBytesAsString();
    const QByteArray key = QByteArray::fromStdString(keyBytes);
    const QByteArray text = QByteArray::fromStdString(textBytes);

    try {
        DesDecryptFromHex(text, key);
    } catch (const DesError&) {
    }
    try {
        HexTextToInt(text);
    } catch (const DesError&) {
    }

    if (text.endsWith('\0')) return 0;
    const QByteArray hex = DesEncryptToHex(text, key);
    if (DesDecryptFromHex(hex, key) != text) FUZZ_CHECK(false);
    if (DesDecryptFromHex(hex.toLower(), key) != text) FUZZ_CHECK(false);
    return 0;
}
