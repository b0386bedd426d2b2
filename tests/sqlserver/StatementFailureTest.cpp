// The reason shown for a failed statement, from the driver's records.
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "StatementFailure.h"

namespace {

// Progress records with number 3211 and state 01000, which IsProgressMessage counts as progress
// whatever their text.
const DiagnosticRecord kProgress10{"01000", 3211, "[FreeTDS][SQL Server]10 percent processed."};
const DiagnosticRecord kProgress20{"01000", 3211, "[FreeTDS][SQL Server]20 percent processed."};
// An error record with state 42000. The expected reason drops the "[FreeTDS][SQL Server]" tag and
// joins the errors, in order, with a single space.
const DiagnosticRecord kCannotOpen{
    "42000", 3201,
    "[FreeTDS][SQL Server]Cannot open backup device 'D:\\x.bak'. Operating system error 3(The "
    "system cannot find the path specified.)."};
const DiagnosticRecord kTerminating{"42000", 3013,
                                    "[FreeTDS][SQL Server]BACKUP DATABASE is terminating "
                                    "abnormally."};
// FreeTDS gives an end of the stream as a mere message, then an error
// without a reason.
const DiagnosticRecord kEof{"01000", 20017, "[FreeTDS][SQL Server]Unexpected EOF from the server"};
// The reasonless error that follows kEof. Together they must read as a lost connection, not as
// "Unknown error".
const DiagnosticRecord kUnknown{"S1000", 0, "[FreeTDS][SQL Server]Unknown error"};
// State 08S01, following only progress, must also read as a lost connection.
const DiagnosticRecord kLinkFailure{"08S01", 0, "[FreeTDS][SQL Server]Communication link failure"};
// A completion message numbered 3014: it is not progress, so when there is no error it becomes the
// reason.
const DiagnosticRecord kDone{"01000", 3014,
                             "[FreeTDS][SQL Server]BACKUP DATABASE successfully processed 304 "
                             "pages in 0.051 seconds (24.415 MB/sec)."};
// Progress numbered 0, recognised by its wording alone, here in two languages.
const DiagnosticRecord kOldProgress{"01000", 0, "[FreeTDS][SQL Server]30 percent backed up."};
const DiagnosticRecord kChineseProgress{"01000", 0, "[FreeTDS][SQL Server]已处理百分之 40。"};

// The driver's records in, and the exact reason FailureReason must return.
struct ReasonCase {
    const char* name;
    QList<DiagnosticRecord> records;
    QString reason;
};

class FailureReasonTest : public ::testing::TestWithParam<ReasonCase> {};

// Progress never appears in the reason, whatever else the records hold.
TEST_P(FailureReasonTest, ShowsTheErrorsAndNoProgress) {
    EXPECT_EQ(FailureReason(GetParam().records), GetParam().reason);
}

// The rows cover errors among progress, a lost link with and without kEof, messages only, progress
// only and no records, where the last two expect an empty reason.
INSTANTIATE_TEST_SUITE_P(
    Records, FailureReasonTest,
    ::testing::Values(
        ReasonCase{"ErrorsAmongProgress",
                   {kProgress10, kProgress20, kCannotOpen, kTerminating},
                   "Cannot open backup device 'D:\\x.bak'. Operating system error 3(The system "
                   "cannot find the path specified.). BACKUP DATABASE is terminating abnormally."},
        // The lost link says so in plain words, whatever else came before.
        ReasonCase{
            "ConnectionLost", {kProgress10, kProgress20, kEof, kUnknown}, ConnectionLostText()},
        ReasonCase{"LinkFailure", {kProgress10, kLinkFailure}, ConnectionLostText()},
        // With no error record, the server's other messages are the reason,
        // without its progress in any wording.
        ReasonCase{"OnlyMessages",
                   {kProgress10, kOldProgress, kChineseProgress, kDone},
                   "BACKUP DATABASE successfully processed 304 pages in 0.051 seconds (24.415 "
                   "MB/sec)."},
        ReasonCase{"OnlyProgress", {kProgress10, kProgress20}, ""}, ReasonCase{"Nothing", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A message's number and text, and whether IsProgressMessage must count it as progress.
struct ProgressCase {
    int number;
    const char* text;
    bool progress;
};

class ProgressMessageTest : public ::testing::TestWithParam<ProgressCase> {};

// Number 3211 is progress with any text. With number 0, only a message that is just a percentage
// of at most 100 counts: 101, a page count, or a percentage inside a longer sentence does not.
TEST_P(ProgressMessageTest, IsNumber3211OrOnePercentFigure) {
    EXPECT_EQ(IsProgressMessage({"01000", GetParam().number, QString::fromUtf8(GetParam().text)}),
              GetParam().progress)
        << GetParam().text;
}

// No name generator here, so GoogleTest names these rows by their index.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProgressMessageTest,
    ::testing::Values(ProgressCase{3211, "anything", true},
                      ProgressCase{0, "100 percent restored.", true},
                      ProgressCase{0, "百分之 7 已处理。", true},
                      ProgressCase{0, "101 percent processed.", false},
                      ProgressCase{0,
                                   "Processed 152 pages for database 'QV_Lodvik', file "
                                   "'QV_Lodvik_Data' on file 1.",
                                   false},
                      ProgressCase{0, "Write failed at 10 percent of 200 MB.", false}));

// Every leading bracketed tag goes, the double space becomes one, and the trailing newline is
// removed.
TEST(WithoutDriverTagsTest, DropsTheTagsAndCollapsesBlanks) {
    EXPECT_EQ(WithoutDriverTags("[unixODBC][FreeTDS][SQL Server]Login  failed.\n"),
              "Login failed.");
}

}  // namespace
