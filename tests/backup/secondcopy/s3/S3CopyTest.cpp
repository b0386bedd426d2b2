// The second copy on an S3-compatible service that checks signatures: what a
// put leaves on the service, what the listing and the deletion see.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "PatternBytes.h"
#include "QtPrinters.h"
#include "S3Listing.h"
#include "S3Server.h"
#include "S3TestTargets.h"
#include "SecondCopyStore.h"
#include "TempFolder.h"

namespace {

// Raw 32-byte SHA-256 digest, the form the put is given as proof and reports back.
QByteArray Sha256Of(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Each test gets its own service with the test bucket created, and a target pointing at it.
class S3CopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // If the service did not start, the test fails with its reason, and SetUp stops before
        // touching the bucket.
        if (!FServer.isRunning()) GTEST_FAIL() << FServer.startFailure().toStdString();
        ASSERT_TRUE(FServer.createBucket(kTestBucket));
        // The target is built only after the endpoint is known, since the endpoint depends on the
        // running service.
        FTarget = S3TargetAt(FServer.endpoint());
    }

    // Puts bytes as name through a file, as a proven backup is put.
    Result<SecondCopyPlaced> put(const QString& name, const QByteArray& bytes,
                                 const SecondCopyProgress& progress = {}) {
        // Puts to the fixture's target; putOn lets a test write under another folder on the same
        // service.
        return putOn(FTarget, name, bytes, progress);
    }

    Result<SecondCopyPlaced> putOn(const SecondCopyTarget& target, const QString& name,
                                   const QByteArray& bytes,
                                   const SecondCopyProgress& progress = {}) {
        // The same file name is overwritten on every call, so each put reads only the bytes given
        // to it.
        FFiles.write(QStringLiteral("source.bak"), bytes);
        // The expected digest is taken from the bytes in memory, so the put must read back the
        // same content to succeed.
        return PutSecondCopy(target, S3AccessWith(), FFiles.file(QStringLiteral("source.bak")),
                             name, Sha256Of(bytes), progress);
    }

    // Looks up the stored object by the raw, unencoded key, which is the folder followed by the
    // name.
    std::optional<QByteArray> onServer(const QString& name) const {
        return FServer.object(kTestBucket, FTarget.path + name);
    }

    S3Server FServer;
    SecondCopyTarget FTarget;
    TempFolder FFiles;
};

// One put scenario. The label becomes the test name, the size is in bytes, and the name is given
// as UTF-8.
struct PutCase {
    const char* label;
    qint64 size;
    const char* name;
};

class S3PutSizesTest : public S3CopyTest, public ::testing::WithParamInterface<PutCase> {};

// Several parts with a short last one, a file smaller than one part, and a
// name that needs encoding in the key's path.
TEST_P(S3PutSizesTest, TheObjectUnderTheKeyIsTheSourceAndTheProofIsItsDigest) {
    const QByteArray source = patternBytes(GetParam().size, int(GetParam().size % 97));
    const QString name = QString::fromUtf8(GetParam().name);
    QList<std::pair<qint64, qint64>> progress;
    // Every progress report is recorded to check its order and its total.
    const Result<SecondCopyPlaced> placed = put(name, source, [&](qint64 done, qint64 total) {
        progress.append({done, total});
    });

    ASSERT_TRUE(placed.ok()) << placed.reason().toStdString();
    // The location uses the unencoded name, even when the key itself needed escaping.
    EXPECT_EQ(placed.value().location, QStringLiteral("s3://dormivo-copies/nightly/") + name);
    EXPECT_EQ(placed.value().size, source.size());
    EXPECT_EQ(placed.value().sha256, Sha256Of(source));
    const std::optional<QByteArray> stored = onServer(name);
    ASSERT_TRUE(stored.has_value());
    // The object is compared whole; on a mismatch only its length is printed, not its bytes.
    EXPECT_TRUE(*stored == source) << "the service holds " << stored->size() << " bytes";

    // The bytes sent and then read back, never backwards, the whole file
    // sent half-way, ending at twice the size.
    ASSERT_FALSE(progress.isEmpty());
    for (qsizetype i = 0; i < progress.size(); ++i) {
        // The total is twice the file size: one pass to send and one to read back.
        EXPECT_EQ(progress[i].second, 2 * source.size());
        if (i > 0) {
            EXPECT_GE(progress[i].first, progress[i - 1].first);
        }
    }
    // A report exactly at the file's size must exist, marking the moment the last byte was sent.
    EXPECT_TRUE(progress.contains(std::pair(source.size(), 2 * source.size())))
        << "no report when the last byte was sent";
    // The final report covers both passes.
    EXPECT_EQ(progress.last().first, 2 * source.size());
}

// The case 20 MiB + 12345 gives parts of 8, 8 and 4 MiB + 12345. The case 16 MiB splits exactly
// into two parts. The case 100 KiB + 7 fits in one part. The last name needs a non-ASCII escape, a
// space, '+', parentheses, '&' and '='.
INSTANTIATE_TEST_SUITE_P(
    Sizes, S3PutSizesTest,
    ::testing::Values(PutCase{"ThreePartsTheLastShort", 20 * kMiB + 12345, "DB_20260101_0200.bak"},
                      PutCase{"ExactlyTwoParts", 16 * kMiB, "DB_20260102_0200.bak"},
                      PutCase{"LessThanOnePart", 100 * 1024 + 7, "DB_20260103_0200.bak"},
                      PutCase{"NameToEncode", 3000, "库 备份+1 (a)&b=c.bak"}),
    [](const ::testing::TestParamInfo<PutCase>& info) { return std::string(info.param.label); });

TEST_F(S3CopyTest, PuttingAgainReplacesTheObject) {
    const QString name = QStringLiteral("DB_20260104_0200.bak");
    // The first copy is 9 MiB, so it goes as two parts; the second is 5 MiB and goes as one.
    ASSERT_TRUE(put(name, patternBytes(9 * kMiB, 1)).ok());
    const QByteArray second = patternBytes(5 * kMiB, 2);
    // The shorter second copy must not keep any tail of the longer first one.
    const Result<SecondCopyPlaced> placed = put(name, second);

    ASSERT_TRUE(placed.ok()) << placed.reason().toStdString();
    EXPECT_TRUE(onServer(name) == second);
}

TEST_F(S3CopyTest, ListingShowsTheCopiesDirectlyUnderThePrefixWithTheirSizes) {
    ASSERT_TRUE(put(QStringLiteral("a.bak"), patternBytes(10, 1)).ok());
    ASSERT_TRUE(put(QStringLiteral("b 空格.bak"), patternBytes(9 * kMiB, 2)).ok());
    // Neither a deeper folder nor a key beside the prefix is one of its copies.
    SecondCopyTarget deeper = FTarget;
    deeper.path = QStringLiteral("nightly/older/");
    ASSERT_TRUE(putOn(deeper, QStringLiteral("c.bak"), patternBytes(30, 3)).ok());
    SecondCopyTarget beside = FTarget;
    // "nightly-other/" shares the text "nightly" but not "nightly/", so it lies beside the prefix
    // and not under it.
    beside.path = QStringLiteral("nightly-other/");
    ASSERT_TRUE(putOn(beside, QStringLiteral("d.bak"), patternBytes(40, 4)).ok());

    const Result<QList<SecondCopyItem>> listed = ListSecondCopies(FTarget, S3AccessWith());

    ASSERT_TRUE(listed.ok()) << listed.reason().toStdString();
    QList<std::pair<QString, qint64>> seen;
    for (const SecondCopyItem& item : listed.value()) seen.append({item.name, item.size});
    // The listing's order is not part of the contract, so both sides are sorted before comparing.
    std::sort(seen.begin(), seen.end());
    const QList<std::pair<QString, qint64>> expected = {{QStringLiteral("a.bak"), 10},
                                                        {QStringLiteral("b 空格.bak"), 9 * kMiB}};
    EXPECT_EQ(seen, expected);
}

// Five keys listed two to a page give pages of 2, 2 and 1.
TEST_F(S3CopyTest, ListingFollowsEveryPage) {
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        names << QStringLiteral("page-%1.bak").arg(i);
        ASSERT_TRUE(put(names.last(), patternBytes(100 + i, i)).ok());
    }

    // Two keys a page: three pages, the service's continuation tokens followed.
    const Result<QList<SecondCopyItem>> listed = ListS3Objects(FTarget, S3AccessWith(), 2);

    // The names seen across all pages must be exactly the five, none lost and none repeated.
    ASSERT_TRUE(listed.ok()) << listed.reason().toStdString();
    QStringList seen;
    for (const SecondCopyItem& item : listed.value()) seen << item.name;
    seen.sort();
    EXPECT_EQ(seen, names);
}

// A prefix with no keys under it lists as success with no items, not as an error.
TEST_F(S3CopyTest, ListingAnEmptyPrefixIsEmpty) {
    const Result<QList<SecondCopyItem>> listed = ListSecondCopies(FTarget, S3AccessWith());

    ASSERT_TRUE(listed.ok()) << listed.reason().toStdString();
    EXPECT_TRUE(listed.value().isEmpty());
}

TEST_F(S3CopyTest, DeletingRemovesTheObjectAndAMissingOneIsDoneToo) {
    const QString name = QStringLiteral("DB_20260105_0200.bak");
    ASSERT_TRUE(put(name, patternBytes(1000, 5)).ok());
    ASSERT_TRUE(put(QStringLiteral("kept.bak"), patternBytes(1000, 6)).ok());

    const Outcome deleted = DeleteSecondCopy(FTarget, S3AccessWith(), name);
    // Deleting a key that is already gone still succeeds, so a repeated deletion is harmless.
    const Outcome again = DeleteSecondCopy(FTarget, S3AccessWith(), name);

    EXPECT_TRUE(deleted.ok()) << deleted.reason().toStdString();
    EXPECT_TRUE(again.ok()) << again.reason().toStdString();
    EXPECT_FALSE(onServer(name).has_value());
    // The deletion removes only the named key; its neighbour under the same prefix stays.
    EXPECT_TRUE(onServer(QStringLiteral("kept.bak")).has_value());
}

}  // namespace
