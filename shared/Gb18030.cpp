#include "Gb18030.h"

#include <QStringEncoder>
#include <stdexcept>

namespace {
// Qt reaches GB18030 through ICU; a Qt built without it cannot share the file.
void requireValid(bool valid) {
    if (!valid) throw std::runtime_error("GB18030 codec is not available in this Qt build");
}
}  // namespace

QByteArray toGb18030(const QString& text) {
    QStringEncoder encoder("GB18030");
    requireValid(encoder.isValid());
    return encoder.encode(text);
}

QStringDecoder gb18030Decoder(QStringConverter::Flags flags) {
    QStringDecoder decoder("GB18030", flags);
    requireValid(decoder.isValid());
    return decoder;
}

QString fromGb18030(const QByteArray& bytes) {
    return gb18030Decoder().decode(bytes);
}
