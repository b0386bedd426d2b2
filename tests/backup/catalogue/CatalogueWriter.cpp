// Records one catalogue row after another in the program folder given, and
// prints the id of each as soon as its transaction is committed, until it is
// killed.
//   catalogue_writer PROGRAM_FOLDER
#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

#include "BackupCatalogue.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    const BackupCatalogue catalogue(QString::fromLocal8Bit(argv[1]));
    for (int night = 0;; ++night) {
        CatalogueEntry row;
        row.mode = BackupMode::Access;
        row.database = QStringLiteral("QV_Lodvik");
        row.path = QStringLiteral("/bak/QV_Lodvik(%1).dat").arg(night, 12, 10, QLatin1Char('0'));
        row.started = row.finished = QDateTime::currentDateTime();
        row.size = night;
        row.sha256 = QByteArray(32, char(night));
        row.proof = BackupProof::Proven;
        row.runner = BackupRunner::Nightly;
        const Result<qint64> recorded = catalogue.record(row);
        if (!recorded.ok()) {
            std::fprintf(stderr, "%s\n", recorded.reason().toUtf8().constData());
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(recorded.value()));
        std::fflush(stdout);
    }
}
