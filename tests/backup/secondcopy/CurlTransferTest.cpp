/*
 * Checks CurlFailureText, which turns a libcurl code and curl's own error words into a Chinese
 * reason. The reason names the target's host and port, and SecondCopyAccess supplies the time
 * bounds, the key path and the access key id that some reasons quote. One sftp target and one s3
 * target cover both transports, so the same code is shown worded for each.
 */
#include <gtest/gtest.h>

#include "CurlTransfer.h"
#include "QtPrinters.h"

// libcurl's failures as every transport says them: each cause in Chinese
// with the server, and the bound that ran out. The live failures are met
// in SftpCopyTest; these are the codes a test on 127.0.0.1 cannot bring
// about (a name that is not found, a full disk the server names as such).

TEST(CurlTransferTest, EachFailureSaysItsCause) {
    // The URL supplies user backup, host nas.lan and port 2222, which the sftp reasons quote.
    // value() assumes the parse succeeds.
    const SecondCopyTarget sftp =
        ParseSecondCopyTarget("sftp://backup@nas.lan:2222/srv/copies").value();
    // The host and port come from the endpoint given second, so s3 reasons say s3.example.com:9000
    // and never the bucket.
    const SecondCopyTarget s3 =
        ParseSecondCopyTarget("s3://bucket/night", "https://s3.example.com:9000").value();
    // The two bounds differ, 7 and 30, so a timeout reason shows which one ran out.
    SecondCopyAccess access;
    access.connectSeconds = 7;
    access.silenceSeconds = 30;
    access.sshPrivateKey = "/root/.ssh/id_ed25519";
    access.s3AccessKeyId = "AKIDEXAMPLE";
    // target refers to the two locals above, which outlive the table.
    const struct {
        const char* label;
        const SecondCopyTarget& target;
        CURLcode code;
        const char* words;
        QString reason;
    } cases[] = {
        {"name not found", sftp, CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: nas.lan",
         "找不到服务器 nas.lan（名称解析失败）"},
        {"name not found, s3", s3, CURLE_COULDNT_RESOLVE_HOST, "",
         "找不到服务器 s3.example.com（名称解析失败）"},
        {"refused", sftp, CURLE_COULDNT_CONNECT, "", "无法连接 nas.lan:2222（连接被拒绝或不可达）"},
        {"no answer", sftp, CURLE_OPERATION_TIMEDOUT,
         "Operation timed out after 7001 milliseconds with 0 bytes received",
         "连接 nas.lan:2222 超时（7 秒内没有响应）"},
        {"silent", s3, CURLE_OPERATION_TIMEDOUT,
         "Operation too slow. Less than 1 bytes/sec transferred the last 30 seconds",
         "与 s3.example.com:9000 的传输超时（30 秒内没有数据往来）"},
        {"disk full", sftp, CURLE_REMOTE_DISK_FULL, "",
         "第二份备份位置 sftp://backup@nas.lan:2222/srv/copies 磁盘已满"},
        {"key refused", sftp, CURLE_LOGIN_DENIED, "Authentication failure",
         "登录被拒绝：服务器 nas.lan:2222 不接受用户 backup 的密钥 /root/.ssh/id_ed25519"
         "（请把对应的公钥加入服务器上该用户的 authorized_keys）"},
        {"access key refused", s3, CURLE_LOGIN_DENIED, "",
         "登录被拒绝：服务器 s3.example.com:9000 不接受访问密钥 AKIDEXAMPLE"},
        {"certificate", s3, CURLE_PEER_FAILED_VERIFICATION,
         "SSL certificate problem: self-signed certificate",
         "服务器 s3.example.com:9000 的证书未通过验证：SSL certificate problem: self-signed "
         "certificate"},
        {"permission", sftp, CURLE_REMOTE_ACCESS_DENIED, "",
         "权限不足：nas.lan:2222 拒绝访问第二份备份位置 sftp://backup@nas.lan:2222/srv/copies"},
        {"cancelled", sftp, CURLE_ABORTED_BY_CALLBACK, "", "第二份备份已取消"},
        {"broken", sftp, CURLE_RECV_ERROR, "Connection reset by peer",
         "与 nas.lan:2222 的连接中断：Connection reset by peer"},
        {"other, with curl's words", sftp, CURLE_SSH, "",
         "与 nas.lan:2222 的传输失败：Error in the SSH layer"},
    };
    // The same CURLE_OPERATION_TIMEDOUT gives a connect reason or a silence reason depending on
    // curl's words. With the words empty, as for CURLE_SSH, the reason carries a text for the code
    // itself instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CurlFailureText(c.code, c.words, c.target, access), c.reason);
    }
}
