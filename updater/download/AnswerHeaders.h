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

    explicit AnswerHeaders(Answer answer) : answer_(answer) {}

    // One line as received, CR LF included. The status line is taken like any
    // other line and matches no header.
    LineOutcome take(const QByteArray& line);

    // The status code of the answer's first line ("HTTP/1.1 206 ..."); nothing
    // when that line is not a status line.
    const std::optional<int>& statusCode() const { return statusCode_; }
    const std::optional<qint64>& contentLength() const { return contentLength_; }
    // "ETag:" and "Last-Modified:" values, trimmed; empty when not given.
    const QByteArray& etag() const { return etag_; }
    const QByteArray& lastModified() const { return lastModified_; }
    // Set by any "Content-Range:" line of a ranged GET answer.
    bool rangeAnswered() const { return rangeAnswered_; }
    // The last "Content-Range:" line read; nothing when it could not be read.
    const std::optional<ContentRange>& contentRange() const { return contentRange_; }

  private:
    Answer answer_;
    bool statusLineTaken_ = false;
    std::optional<int> statusCode_;
    QByteArray etag_;
    QByteArray lastModified_;
    std::optional<qint64> contentLength_;
    bool rangeAnswered_ = false;
    std::optional<ContentRange> contentRange_;
};
