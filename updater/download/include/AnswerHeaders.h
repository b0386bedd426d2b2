#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// The header lines of an answer that the download relies on. A header counts
// when its line begins with the name, compared without regard to case; when a
// header comes more than once, the last line counts.

// "Content-Length: " (with its one space): the rest of the line, trimmed of
// blanks and control characters, as a whole number of bytes. Nothing when the
// value is not a non-negative decimal number within the signed 64-bit range.
std::optional<qint64> ParseContentLengthValue(QByteArrayView line);

// What a "Content-Range:" line says: "bytes first-last/total", where the total
// may be "*" (unknown), or "bytes */total" for a range the file cannot serve.
struct ContentRange {
    std::optional<qint64> first;  // both absent for "*/total"
    std::optional<qint64> last;
    std::optional<qint64> total;
};
std::optional<ContentRange> ParseContentRangeValue(QByteArrayView line);

// The code of a status line "HTTP/1.1 206 Partial Content".
std::optional<int> ParseStatusCode(QByteArrayView line);

class AnswerHeaders {
  public:
    enum class Answer { Head, RangedGet };
    enum class LineOutcome { ReadOn, BlockEnded, Malformed };

    explicit AnswerHeaders(Answer answer) : FAnswer(answer) {}

    // One line as received, CR LF included. The status line is taken like any
    // other line and matches no header.
    LineOutcome take(const QByteArray& line);

    // The status code of the answer's first line ("HTTP/1.1 206 ..."); nothing
    // when that line is not a status line.
    const std::optional<int>& statusCode() const { return FStatusCode; }
    const std::optional<qint64>& contentLength() const { return FContentLength; }
    // "ETag:" and "Last-Modified:" values, trimmed; empty when not given.
    const QByteArray& etag() const { return FEtag; }
    const QByteArray& lastModified() const { return FLastModified; }
    // Set by any "Content-Range:" line of a ranged GET answer.
    bool rangeAnswered() const { return FRangeAnswered; }
    // The last "Content-Range:" line read; nothing when it could not be read.
    const std::optional<ContentRange>& contentRange() const { return FContentRange; }

  private:
    Answer FAnswer;
    bool FStatusLineTaken = false;
    std::optional<int> FStatusCode;
    QByteArray FEtag;
    QByteArray FLastModified;
    std::optional<qint64> FContentLength;
    bool FRangeAnswered = false;
    std::optional<ContentRange> FContentRange;
};
