// The window's session store: statistics in columns, the details of the last
// records, and images in a bounded cache backed by the memory database.
#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <zelmar/core/DatabaseSchema.h>
#include <zelmar/core/PrecisionRecall.h>
#include <zelmar/core/StatisticsTable.h>

#include "SessionStore.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

QImage filled(int side, const QColor& colour)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The buffer writes straight into bytes, so the encoded image never touches the disk.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A memory database as the core leaves it, with the images given by id.
bool writeDatabase(const QString& path, const QMap<int, QByteArray>& images)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db, db::kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Testing ok in the loop condition stops at the first insert that fails, and that failure
    // becomes the result.
    for (auto it = images.cbegin(); ok && it != images.cend(); ++it) {
        sqlite3_stmt* insert = nullptr;
        ok = sqlite3_prepare_v2(db, "INSERT INTO Image (id, data) VALUES (?1, ?2)", -1, &insert, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_int(insert, 1, it.key());
            // Parameters count from 1, and SQLITE_TRANSIENT makes SQLite take its own copy of the
            // blob.
            sqlite3_bind_blob(insert, 2, it.value().constData(), int(it.value().size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(insert) == SQLITE_DONE;
        }
        // Finalizing a null statement does nothing, so this also suits a failed prepare. It must
        // come before sqlite3_close, which refuses to close while statements are open.
        sqlite3_finalize(insert);
    }
    sqlite3_close(db);
    return ok;
}

bool near(const QColor& a, const QColor& b)
{
    // Each channel may differ by up to 15; a difference of 16 in one of them is enough to fail.
    return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 &&
           std::abs(a.blue() - b.blue()) < 16;
}

} // namespace

// Each slot builds its own store, so no test depends on what another one left behind.
class TestSessionStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void columnsHoldEveryRecordAndMarkWhatIsMissing()
    {
        SessionStore store;
        for (int id = 1; id <= 3; ++id) {
            SessionRecord record;
            record.imageId = id * 10;
            store.append(record);
            store.setValue(store.column("Loop/Value/", "Loop/Value/"), float(id) / 10);
            // This column first appears at the second record, so the store has to fill in the
            // first record as missing, and the third as well, which sets no value for it.
            if (id == 2)
                store.setValue(store.column("Timing/Late/ms"), 7.5f);
        }
        QCOMPARE(store.size(), 3);
        QCOMPARE(store.keys(), QStringList({"Loop/Value/", "Timing/Late/ms"}));
        const int late = store.findColumn("Timing/Late/ms");
        // A missing value is NaN, which equals nothing, itself included, so it is tested with
        // isnan and not compared.
        QVERIFY(std::isnan(store.value(late, 0)));
        QCOMPARE(store.value(late, 1), 7.5f);
        QVERIFY(std::isnan(store.value(late, 2)));
        QCOMPARE(store.value(store.findColumn("Loop/Value/"), 2), 0.3f);
        QCOMPARE(store.findColumn("Nothing"), -1);
        // By image id, else the record just before it.
        QCOMPARE(store.indexOfImage(20), 1);
        // The ids are 10, 20 and 30: 25 falls back to the record of 20, at index 1, while 5 comes
        // before the first record and gives -1.
        QCOMPARE(store.indexOfImage(25), 1);
        QCOMPARE(store.indexOfImage(5), -1);
        // The core's table holds the core's statistics only.
        const StatisticsTable table = store.toTable();
        QCOMPARE(table.rowsCount(), std::size_t(3));
        QVERIFY(SessionStore::recordOverheadBytes() <= 64);
    }

    void detailsAreKeptForTheLastRecordsOnly()
    {
        SessionStore store;
        store.setDetailsKept(3);
        for (int i = 0; i < 6; ++i) {
            store.append(SessionRecord{});
            RecordDetails details;
            details.posterior = {{1, float(i)}};
            store.setDetails(i, std::move(details));
        }
        // With six records and three kept, indexes 3 to 5 still have details; 2 has lost them and
        // 6 lies past the end.
        QVERIFY(!store.details(2));
        QVERIFY(store.details(3));
        QCOMPARE(store.details(5)->posterior.front().second, 5.0f);
        QVERIFY(!store.details(6));
    }

    void cacheDropsTheLeastRecentlyUsedImages()
    {
        SessionStore store;
        const QByteArray bytes(1000, 'x');
        // Room for exactly three images of 1000 bytes, so a fourth has to push one out.
        store.setImageCacheBytes(3000);
        for (int id = 1; id <= 3; ++id)
            store.insertEncodedImage(id, bytes);
        // Image 1 is looked at: image 2 is now the oldest in use.
        store.image(1);
        store.insertEncodedImage(4, bytes);
        QVERIFY(store.hasCachedImage(1));
        QVERIFY(!store.hasCachedImage(2));
        QVERIFY(store.hasCachedImage(4));
        QCOMPARE(store.imageCacheUsed(), qint64(3000));
        // A smaller budget evicts at once; the same id replaces its bytes.
        store.insertEncodedImage(4, QByteArray(500, 'y'));
        // The 1000 bytes of image 4 give way to 500: 3000 - 1000 + 500 = 2500.
        QCOMPARE(store.imageCacheUsed(), qint64(2500));
        // Images 3 and 1 hold 1000 bytes each and image 4 holds 500. Dropping just one of the
        // larger two leaves 1500, still over the budget, so both go and image 4 stays.
        store.setImageCacheBytes(1000);
        QVERIFY(store.imageCacheUsed() <= 1000);
        QCOMPARE(store.cachedImages(), 1);
    }

    void evictedImagesAreReadBackFromTheMemoryDatabase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("LTM.db");
        QVERIFY(writeDatabase(path, {{7, png(filled(32, Qt::green))}, {8, QByteArray("not an image")}}));
        SessionStore store;
        // No encoded image fits in a budget of one byte, so lookups have to go to the database.
        store.setImageCacheBytes(1);
        store.setDatabasePath(path);
        const QImage image = store.image(7);
        QVERIFY(!image.isNull());
        QVERIFY(near(image.pixelColor(4, 4), Qt::green));
        // Bytes that are no image, an id not stored: nothing, no crash.
        QVERIFY(store.image(8).isNull());
        QVERIFY(store.image(9).isNull());
        // The file is only read.
        const QDateTime before = QFileInfo(path).lastModified();
        // A second read goes by the same path; the modification time is taken from a new
        // QFileInfo, so it is not a cached one.
        store.image(7);
        QCOMPARE(QFileInfo(path).lastModified(), before);
        // No database yet (the core has not written it): nothing either.
        SessionStore elsewhere;
        elsewhere.setDatabasePath(dir.filePath("missing/LTM.db"));
        QVERIFY(elsewhere.image(7).isNull());
        // A lookup in a database that is absent must not create its folder on the way.
        QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
    }

    void candidatesFollowTheCoreStatistics()
    {
        SessionStore store;
        SessionRecord record;
        record.imageId = 4;
        record.highestHypothesisId = 2;
        store.append(record);
        // The record carries the two ids, while the value and the rejected flag of a candidate
        // come from these two columns.
        store.setValue(store.column("Loop/Highest hypothesis value/"), 0.7f);
        store.setValue(store.column("Loop/RejectedHypothesis/"), 1.0f);
        const std::vector<LoopClosureCandidate> candidates = store.candidates();
        QCOMPARE(candidates.size(), std::size_t(1));
        QCOMPARE(candidates[0].imageId, 4);
        QCOMPARE(candidates[0].hypothesisId, 2);
        // Widened to double, 0.7f is about 0.69999999, too far from the double 0.7 for QCOMPARE,
        // so the expected value is widened in the same way.
        QCOMPARE(candidates[0].value, double(0.7f));
        QVERIFY(candidates[0].rejected);
    }
};

ZELMAR_TEST_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
