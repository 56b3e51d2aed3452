/*
 * Runs a session export twice into the same folder, the second time with or without a cap on file
 * size, and compares the folder before and after. FileSizeLimit sets the cap for the whole
 * process, so it is held just around the second write. With no cap the new summary must replace
 * the old one; with a cap of 512 bytes the write must report an error and leave each file as it
 * was.
 */
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

#include <zelmar/core/Statistics.h>
#include <zelmar/core/StatisticsTable.h>

#include "SessionExport.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// For its life, no file of the process may grow past bytes: a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_before);
        // By default SIGXFSZ ends the process; once it is ignored, a write past the limit fails
        // with an error the export can report.
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _before;
        // Just the soft limit is lowered, since an unprivileged process could not raise a lowered
        // hard limit again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _handler);
    }

private:
    rlimit _before{};
    void (*_handler)(int) = nullptr;
};

} // namespace

class TestSessionExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An export that fails part way (a full disk) leaves the files of an
    // earlier one as they were, and no half-written file.
    void failedExportKeepsTheEarlierFiles_data()
    {
        QTest::addColumn<int>("limit"); // bytes a file may grow to; 0: none
        QTest::newRow("room enough") << 0;
        QTest::newRow("full disk") << 512;
    }
    void failedExportKeepsTheEarlierFiles()
    {
        QFETCH(int, limit);
        QTemporaryDir dir;
        StatisticsTable table;
        for (int id = 1; id <= 200; ++id) {
            Statistics s;
            s.setRefImageId(id);
            s.addStatistic(Statistics::kMemoryWorking_memory_size(), float(id));
            table.append(s);
        }
        SessionExport session;
        session.setStatistics(&table);
        session.setSummary(QString("Images processed: 200\n").repeated(40));
        QStringList written;
        QString error;
        QVERIFY2(session.write(dir.path(), written, error), qPrintable(error));
        QMap<QString, QByteArray> before;
        for (const QString& file : QDir(dir.path()).entryList(QDir::Files))
            before[file] = readAll(dir.filePath(file));
        // The statistics must outgrow the 512-byte cap, or the second write would meet no failure.
        QVERIFY(before.value(SessionExport::statisticsFileName()).size() > 1024);

        // These 20 bytes fit under the cap while the statistics do not, so a summary replaced
        // before the statistics failed would show up here.
        session.setSummary("Images processed: 1\n");
        bool ok = false;
        {
            std::unique_ptr<FileSizeLimit> full(limit > 0 ? new FileSizeLimit(rlim_t(limit)) : nullptr);
            ok = session.write(dir.path(), written, error);
        }
        QCOMPARE(ok, limit == 0);
        QMap<QString, QByteArray> after;
        // Hidden files are listed here but not in before, so a leftover temporary file also makes
        // the maps differ.
        for (const QString& file : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            after[file] = readAll(dir.filePath(file));
        if (ok) {
            QCOMPARE(after.value(SessionExport::summaryFileName()), QByteArray("Images processed: 1\n"));
            return;
        }
        QVERIFY2(!error.isEmpty(), "the failure is said");
        QCOMPARE(after, before);
    }
};

ZELMAR_TEST_MAIN(TestSessionExport)
#include "tst_sessionexport.moc"
