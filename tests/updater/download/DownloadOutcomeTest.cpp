#include <gtest/gtest.h>

#include "DownloadOutcome.h"

namespace {

// What the status line says for each way a download can end: the file and a
// reason a user can act on, and nothing where the run shows nothing.
TEST(DownloadOutcomeTest, FailureStatusNamesTheFileAndTheReason) {
    const QString name = QString::fromUtf8("中文.dll");
    const std::vector<std::pair<DownloadCode, const char*>> cases = {
        {DownloadCode::ConnectFailed, "中文.dll下载失败：连接不上升级服务器"},
        {DownloadCode::ConnectionBroken, "中文.dll下载失败：与升级服务器的连接中断"},
        {DownloadCode::TimedOut, "中文.dll下载失败：升级服务器没有响应"},
        {DownloadCode::BodyCutShort, "中文.dll下载失败：文件没有下载完整"},
        {DownloadCode::CopyUnwritable, "中文.dll下载失败：无法写入临时文件"},
        {DownloadCode::BadAddress, "中文.dll下载失败：升级地址有误"},
        {DownloadCode::ValidatorsChanged, "中文.dll下载失败：服务器上的文件正在更换"},
        {DownloadCode::HeaderTooLong, "中文.dll下载失败：升级服务器的应答无法使用"},
        {DownloadCode::MalformedAnswer, "中文.dll下载失败：升级服务器的应答无法使用"},
        {DownloadCode::NoLength, "中文.dll下载失败：升级服务器的应答无法使用"},
        {DownloadCode::RangeMismatch, "中文.dll下载失败：升级服务器的应答无法使用"},
        {DownloadCode::NoRangeTotal, "中文.dll下载失败：升级服务器的应答无法使用"},
    };
    for (const auto& [outcome, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DownloadFailureStatus(name, DownloadOutcome(outcome, std::nullopt, {})),
                  QString::fromUtf8(text));
    }
    EXPECT_EQ(DownloadFailureStatus(name, DownloadOutcome(DownloadCode::ServerError, 503, {})),
              QString::fromUtf8("中文.dll下载失败：升级服务器返回错误503"));
    EXPECT_EQ(DownloadFailureStatus(name, DownloadOutcome()), std::nullopt);
    // The user closed the window: nothing to explain.
    EXPECT_EQ(
        DownloadFailureStatus(name, DownloadOutcome(DownloadCode::Aborted, std::nullopt, {})),
        std::nullopt);
}

// The log keeps libcurl's own words beside the user's; the status line only
// the user's.
TEST(DownloadOutcomeTest, TheLogReasonAddsLibcurlsWords) {
    const DownloadOutcome refused(
        DownloadCode::ConnectFailed, std::nullopt,
        QStringLiteral("Failed to connect to 127.0.0.1 port 9: Connection refused"));
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.reason(), QString::fromUtf8("连接不上升级服务器"));
    EXPECT_EQ(refused.logReason(),
              QString::fromUtf8("连接不上升级服务器（Failed to connect to 127.0.0.1 port 9: "
                                "Connection refused）"));
    EXPECT_TRUE(DownloadOutcome().ok());
    EXPECT_EQ(DownloadOutcome().logReason(), QString());
}

}  // namespace
