// The header lines of an update server's answer, one per "\n"-ended piece of
// the input, read as a HEAD answer and as a ranged GET answer. Whatever the
// server sends, a length is a whole number of bytes and a range is one the
// file can hold; a length read back from its own decimal text is the same.

#include "AnswerHeaders.h"
#include "FuzzCheck.h"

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
            if (headers->contentLength()) FUZZ_CHECK(*headers->contentLength() >= 0);
            checkRange(headers->contentRange());
        }
        FUZZ_CHECK(!head.rangeAnswered() && !head.contentRange());
    }
    return 0;
}
