#include "AnswerHeaders.h"

#include <limits>

#include "TextRules.h"

namespace {

constexpr QByteArrayView kContentLength = "Content-Length: ";
constexpr QByteArrayView kContentRange = "Content-Range:";
constexpr QByteArrayView kEtag = "ETag:";
constexpr QByteArrayView kLastModified = "Last-Modified:";

bool beginsWith(QByteArrayView line, QByteArrayView name) {
    return line.size() >= name.size() &&
           line.first(name.size()).compare(name, Qt::CaseInsensitive) == 0;
}

// Digits only, up to the signed 64-bit range: a larger value is refused
// rather than wrapped.
std::optional<qint64> parseCount(QByteArrayView digits) {
    return parseBoundedDecimal(digits, std::numeric_limits<qint64>::max());
}

}  // namespace

std::optional<qint64> ParseContentLengthValue(QByteArrayView line) {
    if (!beginsWith(line, kContentLength)) return std::nullopt;
    return parseCount(trimmedBlankAndControl(line.sliced(kContentLength.size())));
}

std::optional<ContentRange> ParseContentRangeValue(QByteArrayView line) {
    if (!beginsWith(line, kContentRange)) return std::nullopt;
    QByteArrayView rest = trimmedBlankAndControl(line.sliced(kContentRange.size()));
    if (!beginsWith(rest, "bytes")) return std::nullopt;
    rest = trimmedBlankAndControl(rest.sliced(5));
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0) return std::nullopt;
    const QByteArrayView span = rest.first(slash);
    const QByteArrayView total = rest.sliced(slash + 1);

    ContentRange range;
    if (total != "*") {
        range.total = parseCount(total);
        if (!range.total) return std::nullopt;
    }
    if (span == "*") {
        // Nothing served, so the total is all this line can say.
        if (!range.total) return std::nullopt;
        return range;
    }
    const qsizetype dash = span.indexOf('-');
    if (dash < 0) return std::nullopt;
    range.first = parseCount(span.first(dash));
    range.last = parseCount(span.sliced(dash + 1));
    if (!range.first || !range.last || *range.last < *range.first) return std::nullopt;
    if (range.total && *range.last >= *range.total) return std::nullopt;
    return range;
}

// "HTTP/1.x NNN reason": the three digits after the first blank.
std::optional<int> ParseStatusCode(QByteArrayView line) {
    if (!line.startsWith("HTTP/")) return std::nullopt;
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0 || line.size() < blank + 4) return std::nullopt;
    const QByteArrayView digits = line.sliced(blank + 1, 3);
    if (line.size() > blank + 4 && !isBlankOrControl(static_cast<unsigned char>(line[blank + 4])))
        return std::nullopt;
    const std::optional<qint64> code = parseCount(digits);
    if (!code) return std::nullopt;
    return static_cast<int>(*code);
}

AnswerHeaders::LineOutcome AnswerHeaders::take(const QByteArray& line) {
    if (line == "\r\n") return LineOutcome::BlockEnded;
    if (!FStatusLineTaken) {
        FStatusLineTaken = true;
        FStatusCode = ParseStatusCode(line);
        if (FStatusCode) return LineOutcome::ReadOn;
    }
    // A validator goes back to the server in a request line and into the
    // copy's side file, one per line: one with a control character in it
    // (a bare LF) could add lines to either.
    if (beginsWith(line, kEtag)) {
        FEtag = trimmedBlankAndControl(QByteArrayView(line).sliced(kEtag.size())).toByteArray();
        return hasControlCharacter(FEtag) ? LineOutcome::Malformed : LineOutcome::ReadOn;
    }
    if (beginsWith(line, kLastModified)) {
        FLastModified =
            trimmedBlankAndControl(QByteArrayView(line).sliced(kLastModified.size())).toByteArray();
        return hasControlCharacter(FLastModified) ? LineOutcome::Malformed : LineOutcome::ReadOn;
    }
    if (beginsWith(line, kContentLength)) {
        FContentLength = ParseContentLengthValue(line);
        if (!FContentLength) return LineOutcome::Malformed;
    } else if (FAnswer == Answer::RangedGet && beginsWith(line, kContentRange)) {
        FRangeAnswered = true;
        FContentRange = ParseContentRangeValue(line);
    }
    return LineOutcome::ReadOn;
}
