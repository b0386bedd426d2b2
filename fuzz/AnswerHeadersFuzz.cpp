// The header lines of an update server's answer, one per "\n"-ended piece of
// the input, read as a HEAD answer and as a ranged GET answer. Whatever the
// server sends, a length is a whole number of bytes and a range is one the
// file can hold; a length read back from its own decimal text is the same.

#include "AnswerHeaders.h"
#include "FuzzCheck.h"
#include "HttpRequests.h"

namespace {

void checkRange(const std::optional<ContentRange>& range) {
    if (!range) return;
    FUZZ_CHECK(range->first.has_value() == range->last.has_value());
    if (!range->first) {
        FUZZ_CHECK(range->total.has_value());
        return;
    }
    FUZZ_CHECK(*range->first >= 0 && *range->first <= *range->last);
    if (range->total) FUZZ_CHECK(*range->last < *range->total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    AnswerHeaders head(AnswerHeaders::Answer::Head);
    AnswerHeaders ranged(AnswerHeaders::Answer::RangedGet);
    bool malformed = false;
    qsizetype start = 0;
    while (start < input.size()) {
        const qsizetype newline = input.indexOf('\n', start);
        const qsizetype end = newline < 0 ? input.size() : newline + 1;
        const QByteArray line = input.mid(start, end - start);
        start = end;

        const std::optional<qint64> length = ParseContentLengthValue(line);
        if (length) {
            FUZZ_CHECK(*length >= 0);
            FUZZ_CHECK(ParseContentLengthValue("content-length: " + QByteArray::number(*length)) ==
                       length);
        }
        checkRange(ParseContentRangeValue(line));

        for (AnswerHeaders* headers : {&head, &ranged}) {
            const AnswerHeaders::LineOutcome outcome = headers->take(line);
            if (outcome == AnswerHeaders::LineOutcome::BlockEnded) FUZZ_CHECK(line == "\r\n");
            malformed = malformed || outcome == AnswerHeaders::LineOutcome::Malformed;
            if (headers->contentLength()) FUZZ_CHECK(*headers->contentLength() >= 0);
            checkRange(headers->contentRange());
        }
        FUZZ_CHECK(!head.rangeAnswered() && !head.contentRange());
        if (const std::optional<int> code = ParseStatusCode(line))
            FUZZ_CHECK(*code >= 0 && *code <= 999);
    }
    // A validator of an answer that was read whole goes back to the server in
    // the next request's If-Range line: it must stay that one line.
    if (!malformed) {
        for (const QByteArray& validator : {ranged.etag(), ranged.lastModified()}) {
            const QList<QByteArray> headers =
                RangedGetRequestHeaders(QStringLiteral("h"), 1, validator);
            FUZZ_CHECK(headers.size() == (validator.isEmpty() ? 4 : 5));
            for (const QByteArray& header : headers)
                FUZZ_CHECK(!header.contains('\n') && !header.contains('\r'));
        }
    }
    return 0;
}
