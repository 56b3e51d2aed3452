/*
 * Exercises LtmDatabase, a store of signatures and dictionary words in an SQLite file, and checks
 * that file from outside with raw SQLite connections, byte comparisons and CameraDatabase. QtTest
 * runs a slot once per row of its matching _data slot, where there is one, and QFETCH reads the
 * values of that row. Slots share just the temporary directory and a file counter, so they work on
 * separate paths and do not depend on their order. The usual course is to build signatures with
 * the helpers, save them as a chunk, then read them back, often after a close and a second open.
 * Merges go in as the last argument of save, as pairs of child and the place it is merged into.
 */
#include <QtTest>
#include <QRandomGenerator>

#include <algorithm>
#include <numeric>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include <opencv2/core.hpp>

#include <korvo/UFile.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DatabaseSchema.h>

#include "memory/LtmDatabase.h"
#include "HostileImages.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

// Values derive from id and firstWord, so two signatures differ in ways a comparison can see. For
// example makeSignature(7, 4, false) has weight 1, neighbours 6 and 8, loop closure 107 and words
// 4 to 8. Six keypoints cover these five words, because the first word is held twice. The
// neighbours and loop closures need not exist in the database.
Signature makeSignature(int id, int firstWord, bool withImage)
{
    Signature s;
    s.id = id;
    s.weight = id % 3;
    std::multimap<int, cv::KeyPoint> words;
    for (int w = 0; w < 5; ++w)
        words.emplace(firstWord + w, cv::KeyPoint(10.5f + w, 20.25f + id, 3.0f + w, 45.0f, 0.5f + w));
    words.emplace(firstWord, cv::KeyPoint(1.0f, 2.0f, 4.0f, 90.0f, 0.25f)); // a repeated word
    s.setWords(words);
    s.neighbors = {id - 1, id + 1};
    s.loopClosureIds = {id + 100};
    if (withImage) {
        s.image = cv::Mat(24, 32, CV_8UC3);
        cv::randu(s.image, 0, 255);
    }
    return s;
}

// One row per word, with values from -1 up to but not including 1. The rows carry no ids: save
// numbers them from the first id passed beside them, so row r becomes word first + r.
cv::Mat makeWords(int count, int dimension)
{
    cv::Mat words(count, dimension, CV_32F);
    cv::randu(words, -1.0f, 1.0f);
    return words;
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs SQL through a connection of its own, beside or instead of LtmDatabase. sqlite3_open creates
// a file that does not exist, which is how the test with foreign tables gets its database.
bool execOn(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.toLocal8Bit().constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed on failure as well, since SQLite usually hands out a connection even when the open
    // fails, and closing a null one does nothing.
    sqlite3_close(db);
    return ok;
}

// Asks a new read-only connection, so the check can neither create the file nor change its mode.
// Of the journal modes only WAL is recorded in the file; a file in another mode reports "delete"
// here whatever mode its writer uses. An empty string means the question failed.
QString journalModeOf(const QString& path)
{
    sqlite3* db = nullptr;
    QString mode;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(path.toLocal8Bit().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        mode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    // The statement has to go before the connection, because sqlite3_close refuses while
    // statements are open. The text belongs to the statement, so it is copied into mode first.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return mode;
}

// A stored place that is not a child.
bool contains(const LtmDatabase& db, int id)
{
    return db.places().count(id) != 0;
}

// The stored places a place links to, children left out.
std::set<int> linkedIds(const LtmDatabase& db, int id)
{
    // Fetched once, ahead of the loop, instead of once per link. Only links that leave id count: a
    // link stored in the other direction alone does not show here.
    const std::map<int, int> places = db.places();
    std::set<int> found;
    for (const LtmDatabase::Link& link : db.links())
        if (link.from == id && places.count(link.to))
            found.insert(link.to);
    return found;
}

} // namespace

// Needed before these types can be test data columns read by QFETCH. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<unsigned char>)

class TestLtmDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Counts across slots and rows, as QtTest runs them all on the same object. The first path is
    // ltm1.db.
    int _file = 0;

    // Only makes up a name and creates nothing. Each call gives another one, so a test keeps the
    // result when it needs the same file again.
    QString newPath() { return _dir.filePath(QString("ltm%1.db").arg(++_file)); }

private Q_SLOTS:
    // QtTest calls this once before the other slots, and a failure here keeps them from running
    // without a directory.
    void initTestCase()
    {
        ULogger::setType(0);
        QVERIFY(_dir.isValid());
    }

    void signaturesAndWordsSurviveReopening_data()
    {
        QTest::addColumn<bool>("inMemory");
        // The numbers follow the list in journalModeTakesEffectAtTheOpen_data, where 0 is DELETE
        // and 4 is OFF.
        QTest::addColumn<int>("journalMode");
        QTest::newRow("file, delete journal") << false << 0;
        QTest::newRow("file, no journal") << false << 4;
        QTest::newRow("in memory") << true << 0;
    }
    // Saves in two chunks, closes, and compares everything through a second LtmDatabase, so that
    // what is read can only come from the file. In the in-memory row this also covers the load at
    // the open and the write at the close.
    void signaturesAndWordsSurviveReopening()
    {
        QFETCH(bool, inMemory);
        QFETCH(int, journalMode);
        const std::string path = newPath().toStdString();
        LtmDatabase::Options options;
        options.inMemory = inMemory;
        options.journalMode = journalMode;
        const Signature a = makeSignature(3, 1, true);
        const Signature b = makeSignature(7, 4, false);
        const cv::Mat words = makeWords(10, 8);
        std::string error;
        {
            LtmDatabase db;
            QVERIFY2(db.open(path, options, error), error.c_str());
            // Rows 0 to 5 become words 1 to 6. The two signatures go into different states, so the
            // id lists below can tell the states apart.
            QVERIFY2(db.save({{&a, LtmDatabase::kLongTerm}, {&b, LtmDatabase::kWorking}}, words.rowRange(0, 6), 1, true,
                             error),
                     error.c_str());
            // The second chunk adds words 7..10 and keeps 1..6.
            QVERIFY2(db.save({}, words.rowRange(6, 10), 7, true, error), error.c_str());
            // Closed explicitly and not left to the destructor, because only the call reports
            // whether the close succeeded, and with inMemory the close is what writes the file.
            QVERIFY(db.close(&error));
        }
        LtmDatabase db;
        QVERIFY2(db.open(path, options, error), error.c_str());
        QCOMPARE(db.ids(LtmDatabase::kLongTerm), std::vector<int>{3});
        QCOMPARE(db.ids(LtmDatabase::kWorking), std::vector<int>{7});
        // The highest id over both states, here the one in working memory.
        QCOMPARE(db.lastId(), 7);
        // Only ids gets ten elements; found starts empty and is filled by loadWords.
        std::vector<int> ids(10), found;
        std::iota(ids.begin(), ids.end(), 1);
        cv::Mat loadedWords;
        QVERIFY2(db.loadWords(ids, found, loadedWords, error), error.c_str());
        QCOMPARE(found, ids);
        // A largest difference of zero means the floats came back exactly. It also shows the row
        // order: row 0 is word 1 and row 9 is word 10, over both chunks.
        QCOMPARE(cv::norm(loadedWords, words, cv::NORM_INF), 0.0);

        Signature loaded;
        QVERIFY2(db.load(3, loaded, error), error.c_str());
        QCOMPARE(loaded.weight, a.weight);
        QCOMPARE(loaded.wordCounts, a.wordCounts);
        QCOMPARE(loaded.words.size(), a.words.size());
        // Both maps are walked in step, which the size check above makes possible without passing
        // the end of a.words. Keypoints of the same word must keep their order too: word 1 has
        // (10.5, 23.25) first and (1, 2) second.
        auto j = a.words.cbegin();
        for (auto i = loaded.words.cbegin(); i != loaded.words.end(); ++i, ++j) {
            QCOMPARE(i->first, j->first);
            QCOMPARE(i->second.pt, j->second.pt);
            QCOMPARE(i->second.size, j->second.size);
            QCOMPARE(i->second.response, j->second.response);
        }
        QCOMPARE(loaded.neighbors, a.neighbors);
        QCOMPARE(loaded.loopClosureIds, a.loopClosureIds);
        // Exact equality holds only if the image is stored without loss.
        QCOMPARE(cv::norm(loaded.image, a.image, cv::NORM_INF), 0.0);
        QVERIFY(db.load(7, loaded, error));
        QVERIFY(loaded.image.empty());
        // Id 5 lies between the stored ids 3 and 7 but was never saved, so load must fail and say
        // why.
        QVERIFY(!db.load(5, loaded, error));
        QVERIFY(!error.empty());
    }

    // The flag after the first word id decides whether images are kept. With false the signature
    // is stored with its words, and load still succeeds with an empty image.
    void rawDataOffKeepsNoImage()
    {
        const std::string path = newPath().toStdString();
        const Signature a = makeSignature(1, 1, true);
        std::string error;
        LtmDatabase db;
        QVERIFY(db.open(path, {}, error));
        QVERIFY(db.save({{&a, LtmDatabase::kLongTerm}}, cv::Mat(), 1, false, error));
        Signature loaded;
        QVERIFY(db.load(1, loaded, error));
        QVERIFY(loaded.image.empty());
        QCOMPARE(loaded.wordCounts, a.wordCounts);
    }

    // A chunk is stored whole or not at all.
    void failedChunkWritesNothing()
    {
        const std::string path = newPath().toStdString();
        const Signature good = makeSignature(4, 1, true);
        Signature bad = makeSignature(5, 1, false);
        bad.id = 0; // refused by the schema
        std::string error;
        LtmDatabase db;
        QVERIFY(db.open(path, {}, error));
        // The good entry stands before the bad one, so it would remain if entries were committed
        // one by one. The three words belong to the same chunk and must vanish with it.
        QVERIFY(!db.save({{&good, LtmDatabase::kLongTerm}, {&bad, LtmDatabase::kLongTerm}}, makeWords(3, 4), 1, true,
                         error));
        QVERIFY(!error.empty());
        QVERIFY(!contains(db, 4));
        QCOMPARE(db.wordsCount(), 0);
        // The connection is still usable.
        QVERIFY2(db.save({{&good, LtmDatabase::kLongTerm}}, cv::Mat(), 1, true, error), error.c_str());
        QVERIFY(contains(db, 4));
    }

    // Five kinds of file, each opened directly and in memory, make ten rows. The kind selects how
    // the test body prepares the file.
    void unusableFileIsRefusedAndUntouched_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("inMemory");
        for (const bool inMemory : {false, true}) {
            const char* suffix = inMemory ? ", in memory" : "";
            QTest::newRow(qPrintable(QString("not a database%1").arg(suffix))) << QByteArray("garbage") << inMemory;
            QTest::newRow(qPrintable(QString("truncated%1").arg(suffix))) << QByteArray("truncated") << inMemory;
            QTest::newRow(qPrintable(QString("other version%1").arg(suffix))) << QByteArray("version") << inMemory;
            QTest::newRow(qPrintable(QString("other tables%1").arg(suffix))) << QByteArray("foreign") << inMemory;
            // Closed cleanly, then damaged: no journal tells it.
            QTest::newRow(qPrintable(QString("random bytes over pages%1").arg(suffix))) << QByteArray("damaged")
                                                                                      << inMemory;
        }
    }
    // Prepares a file that must be refused, then checks that the refusal names the path, leaves
    // the object closed and does not change a byte of the file.
    void unusableFileIsRefusedAndUntouched()
    {
        QFETCH(QByteArray, kind);
        QFETCH(bool, inMemory);
        const QString path = newPath();
        if (kind == "garbage") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'x'));
        } else if (kind == "foreign") {
            // A valid SQLite file, but without the tables of a memory, so the refusal has to come
            // from looking at the schema.
            QVERIFY(execOn(path, "CREATE TABLE Notes (text TEXT); INSERT INTO Notes VALUES ('mine');"));
        } else {
            {
                LtmDatabase db;
                std::string error;
                QVERIFY(db.open(path.toStdString(), {}, error));
                // Filled completely before any address is taken: a later push_back could move the
                // signatures and leave the entries with dangling pointers.
                std::vector<Signature> many;
                // Forty images of 24 x 32 x 3 = 2304 random bytes hold about 92 KB raw, and noise
                // hardly compresses, so the file passes the size checks below.
                for (int id = 1; id <= 40; ++id)
                    many.push_back(makeSignature(id, 1, true));
                std::vector<LtmDatabase::Entry> entries;
                for (const Signature& s : many)
                    entries.push_back({&s, LtmDatabase::kLongTerm});
                QVERIFY(db.save(entries, makeWords(5, 4), 1, true, error));
            }
            if (kind == "version") {
                // The tables stay as they were; only the recorded version differs.
                QVERIFY(execOn(path, "UPDATE Admin SET version = 99"));
            } else if (kind == "damaged") {
                QFile file(path);
                // ReadWrite keeps the content, where WriteOnly alone would empty the file.
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.size() > 8 * 4096);
                // A fixed seed gives the same noise, and so the same damage, in each run.
                QRandomGenerator random(29);
                QByteArray noise(2 * 4096, '\0');
                for (char& c : noise)
                    c = char(random.bounded(256));
                // Rounds the middle of the file down to a multiple of 4096. With 25 pages, 102400
                // / 2 = 51200 becomes 49152, the start of the thirteenth page. The size check
                // keeps the two overwritten pages clear of the first page and inside the file, so
                // the header stays intact and the length does not change.
                QVERIFY(file.seek(file.size() / 2 / 4096 * 4096));
                QCOMPARE(file.write(noise), qint64(noise.size()));
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.size() > 3 * 4096);
                // The first page survives, so the file still begins like a database while its
                // later pages are gone.
                QVERIFY(file.resize(file.size() / 2));
            }
        }
        // Read once the QFile and LtmDatabase objects above are out of scope, so their writes have
        // reached the file.
        const QByteArray before = readAll(path);

        LtmDatabase db;
        LtmDatabase::Options options;
        options.inMemory = inMemory;
        std::string error;
        QVERIFY(!db.open(path.toStdString(), options, error));
        QVERIFY(!db.isOpen());
        QVERIFY(QString::fromStdString(error).contains(path));
        // Closing after a refused open counts as success. In the in-memory rows it must not write
        // anything back over the file either, which the next comparison checks.
        QVERIFY(db.close());
        QCOMPARE(readAll(path), before);
    }

    // Places 1, 2 and 3 form a chain linked both ways, and 2 is then merged into 3.
    void childLeavesThePlacesButKeepsItsImage()
    {
        const std::string path = newPath().toStdString();
        Signature a = makeSignature(1, 1, true), b = makeSignature(2, 1, true), c = makeSignature(3, 1, true);
        a.neighbors = {2};
        b.neighbors = {1, 3};
        c.neighbors = {2};
        a.loopClosureIds = b.loopClosureIds = c.loopClosureIds = {};
        std::string error;
        {
            LtmDatabase db;
            QVERIFY(db.open(path, {}, error));
            QVERIFY(db.save({{&a, LtmDatabase::kLongTerm}, {&b, LtmDatabase::kLongTerm}, {&c, LtmDatabase::kLongTerm}},
                            cv::Mat(), 1, true, error));
            // A save can consist of a merge alone, with no entries and no words.
            QVERIFY2(db.save({}, cv::Mat(), 1, true, error, {{2, 3}}), error.c_str());
            QCOMPARE(db.ids(LtmDatabase::kLongTerm), (std::vector<int>{1, 3}));
            QVERIFY(!contains(db, 2));
            // Place 1 was linked to 2 and now shows a link to 3, so the chain holds although its
            // middle is no longer a place.
            QCOMPARE(linkedIds(db, 1), std::set<int>{3});
            Signature loaded;
            QVERIFY(!db.load(2, loaded, error));
            QCOMPARE(db.lastId(), 3);
        }
        // The database camera replays the memory's images, children on demand.
        for (const bool ignoreChildren : {false, true}) {
            // Opened after the block above has destroyed the writer. Image 2 is still in the file:
            // the camera lists it unless children are ignored.
            CameraDatabase camera(path, ignoreChildren);
            QVERIFY(camera.init());
            QCOMPARE(camera.imageIds(), ignoreChildren ? (std::vector<int>{1, 3}) : (std::vector<int>{1, 2, 3}));
        }
    }

    void longTermPostingsAndWordsById_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("limit");
        QTest::addColumn<std::vector<int>>("places");
        // Places 1 and 2 hold words 1-5 and are long-term, 3 holds them in
        // working memory, 4 holds 3-7 and was merged into 2.
        QTest::newRow("long-term places only") << 1 << 10 << std::vector<int>{1, 2};
        // Word 6 is held by place 4 alone, whose words are 3 to 7, so the merge leaves no place to
        // find.
        QTest::newRow("a merged place is not found") << 6 << 10 << std::vector<int>{};
        // A search returns at most limit + 1 places per word, so a caller sees from the size that
        // the limit was passed. With limit 0, word 1 gives one of its two places.
        QTest::newRow("limit and one more tell a common word") << 1 << 0 << std::vector<int>{1};
        QTest::newRow("unknown word") << 99 << 10 << std::vector<int>{};
    }
    void longTermPostingsAndWordsById()
    {
        QFETCH(int, word);
        QFETCH(int, limit);
        QFETCH(std::vector<int>, places);
        const std::string path = newPath().toStdString();
        const Signature a = makeSignature(1, 1, false), b = makeSignature(2, 1, false), c = makeSignature(3, 1, false),
                        d = makeSignature(4, 3, false);
        const cv::Mat words = makeWords(7, 8);
        std::string error;
        LtmDatabase db;
        QVERIFY(db.open(path, {}, error));
        QVERIFY(db.save({{&a, LtmDatabase::kLongTerm},
                         {&b, LtmDatabase::kLongTerm},
                         {&c, LtmDatabase::kWorking},
                         {&d, LtmDatabase::kLongTerm}},
                        words, 1, false, error, {{4, 2}}));
        // Four signatures were saved; 3 is in working memory and 4 became a child, which leaves 1
        // and 2.
        QCOMPARE(db.longTermCount(), 2);
        QCOMPARE(db.lastWordId(), 7);
        std::vector<std::vector<int>> postings;
        QVERIFY2(db.longTermPostings({word}, limit, postings, error), error.c_str());
        QCOMPARE(postings.size(), size_t(1));
        // The order of the places found is not part of what is checked, so they are sorted before
        // the comparison.
        std::sort(postings[0].begin(), postings[0].end());
        if (limit == 0)
            QCOMPARE(postings[0].size(), places.size()); // which one is found does not matter
        else
            QCOMPARE(postings[0], places);

        // Words asked by id come back as stored, unknown ids left out.
        std::vector<int> found;
        cv::Mat rows;
        // The ids are asked out of order on purpose of the check: results follow the request, and
        // row i of the matrix belongs to found[i]. Word 6 is therefore row 0 and equals
        // words.row(5), as ids start at 1.
        QVERIFY2(db.loadWords({6, 99, 2}, found, rows, error), error.c_str());
        QCOMPARE(found, (std::vector<int>{6, 2}));
        QCOMPARE(cv::norm(rows.row(0), words.row(5), cv::NORM_INF), 0.0);
        QCOMPARE(cv::norm(rows.row(1), words.row(1), cv::NORM_INF), 0.0);
    }

    // The mode is checked before the file is touched: a refused open leaves no file behind.
    void badJournalModeIsRefused()
    {
        LtmDatabase db;
        std::string error;
        LtmDatabase::Options options;
        options.journalMode = 7;
        const QString path = newPath();
        QVERIFY(!db.open(path.toStdString(), options, error));
        QVERIFY(error.find("journal mode") != std::string::npos);
        QVERIFY(!QFile::exists(path));
    }
    // Uses a second LtmDatabase, opened as a reader while the writer is still open, and then looks
    // at the file after both have closed.
    void fileIsSharedWhileOpenAndPlainOnceClosed()
    {
        const QString path = newPath();
        const Signature a = makeSignature(1, 1, true);
        std::string error;
        {
            LtmDatabase db;
            QVERIFY2(db.open(path.toStdString(), {}, error), error.c_str());
            QVERIFY(db.save({{&a, LtmDatabase::kWorking}}, makeWords(6, 4), 1, true, error));
            // The journal mode chosen holds from the open on.
            QCOMPARE(journalModeOf(path), QString("delete"));
            // What is committed is there for another connection at once.
            LtmDatabase reader;
            LtmDatabase::Options options;
            options.reader = true;
            QVERIFY2(reader.open(path.toStdString(), options, error), error.c_str());
            Signature loaded;
            // The last argument leaves the image out of the load; loadImage then fetches it on its
            // own.
            QVERIFY2(reader.load(1, loaded, error, false), error.c_str());
            QCOMPARE(loaded.wordCounts, a.wordCounts);
            QVERIFY(loaded.image.empty());
            QCOMPARE(cv::norm(reader.loadImage(1), a.image, cv::NORM_INF), 0.0);
            reader.close();
        }
        // Closed, it is the plain file the database camera has always read.
        QCOMPARE(journalModeOf(path), QString("delete"));
        QVERIFY(!QFile::exists(path + "-wal"));
        CameraDatabase camera(path.toStdString(), true);
        QVERIFY(camera.init());
        QCOMPARE(camera.imageIds(), std::vector<int>{1});
    }

    void writeBackReplacesTheFileWhole_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("written");
        QTest::newRow("nobody else") << "" << true;
        // Used to fail at once, leaving an empty file.
        QTest::newRow("a reader in a transaction") << "reader" << true;
        // A journal beside the file would be played into the new one.
        QTest::newRow("a journal beside the file") << "journal" << false;
    }
    // Puts place 1 in the file, opens the file in memory, adds place 2 there and checks what the
    // close does while something else holds or accompanies the file.
    void writeBackReplacesTheFileWhole()
    {
        QFETCH(QString, other);
        QFETCH(bool, written);
        const QString path = newPath();
        const Signature a = makeSignature(1, 1, true), b = makeSignature(2, 1, true);
        std::string error;
        {
            LtmDatabase db;
            QVERIFY(db.open(path.toStdString(), {}, error));
            QVERIFY(db.save({{&a, LtmDatabase::kWorking}}, makeWords(6, 4), 1, true, error));
        }
        const QByteArray before = readAll(path);
        LtmDatabase db;
        LtmDatabase::Options options;
        options.inMemory = true;
        // Bounds the time spent waiting on locks of other connections.
        options.busyTimeoutMs = 300;
        QVERIFY2(db.open(path.toStdString(), options, error), error.c_str());
        QVERIFY(db.save({{&b, LtmDatabase::kWorking}}, cv::Mat(), 7, true, error));
        sqlite3* reader = nullptr;
        if (other == "reader") {
            QCOMPARE(sqlite3_open(path.toLocal8Bit().constData(), &reader), SQLITE_OK);
            // The SELECT is finished when sqlite3_exec returns, but the open transaction keeps its
            // shared lock until the connection closes. A BEGIN alone would take no lock yet.
            QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM Node", nullptr, nullptr, nullptr), SQLITE_OK);
        } else if (other == "journal") {
            QFile journal(path + "-wal");
            // Opening for writing is enough to create the file, which stays empty: its presence
            // alone must stop the close.
            QVERIFY(journal.open(QIODevice::WriteOnly));
        }
        // Cleared so that the text checked below can only come from the close.
        error.clear();
        QCOMPARE(db.close(&error), written);
        // Null in the rows without a reader, where this does nothing.
        sqlite3_close(reader);
        if (written) {
            LtmDatabase reopened;
            QVERIFY2(reopened.open(path.toStdString(), {}, error), error.c_str());
            // Place 1 came from the file at the open and place 2 was added in memory; both have to
            // be in the file written.
            QCOMPARE(reopened.places().size(), size_t(2));
        } else {
            QVERIFY2(error.find(path.toStdString()) != std::string::npos, error.c_str());
            QCOMPARE(readAll(path), before);
            // On refusal the old file keeps its bytes, and a file with the suffix .saving stays
            // beside it.
            QVERIFY(QFile::exists(path + ".saving"));
        }
    }

    // A memory written before the dictionary was recorded and the images
    // compressed: it opens, takes the columns, and its PNG images read back.
    void earlierMemoryStillOpens()
    {
        const QString path = newPath();
        const Signature a = makeSignature(1, 1, true);
        std::string error;
        {
            LtmDatabase db;
            QVERIFY(db.open(path.toStdString(), {}, error));
            QVERIFY(db.save({{&a, LtmDatabase::kWorking}}, makeWords(6, 4), 1, true, error));
        }
        // Replaces Admin by a table that has just a version, 2, and a time. It is built under
        // another name, then renamed once the present Admin is dropped. The other tables keep
        // their content.
        QVERIFY(execOn(path, "CREATE TABLE Earlier (version INTEGER NOT NULL, time_enter DATE NOT NULL DEFAULT "
                             "CURRENT_TIMESTAMP); INSERT INTO Earlier (version) VALUES (2); DROP TABLE Admin; "
                             "ALTER TABLE Earlier RENAME TO Admin;"));
        LtmDatabase db;
        QVERIFY2(db.open(path.toStdString(), {}, error), error.c_str());
        LtmDatabase::DictionaryIdentity identity;
        QVERIFY2(db.dictionaryIdentity(identity, error), error.c_str());
        QVERIFY(!identity.known);
        // Still known although the identity of the dictionary is not: the six stored words have
        // four values each.
        QCOMPARE(db.wordDimension(), 4);
        QCOMPARE(cv::norm(db.loadImage(1), a.image, cv::NORM_INF), 0.0);
    }

    void journalModeTakesEffectAtTheOpen_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("journalKept"); // the "-journal" file stays between commits
        // SQLite deletes the journal at commit in DELETE mode, empties it in TRUNCATE, keeps it
        // with its header overwritten in PERSIST, and writes none to disk in MEMORY and OFF. The
        // file left after a commit therefore shows which kind of mode is in force.
        QTest::newRow("DELETE") << 0 << false;
        QTest::newRow("TRUNCATE") << 1 << true;
        QTest::newRow("PERSIST") << 2 << true;
        QTest::newRow("MEMORY") << 3 << false;
        QTest::newRow("OFF") << 4 << false;
    }
    void journalModeTakesEffectAtTheOpen()
    {
        QFETCH(int, mode);
        QFETCH(bool, journalKept);
        const QString path = newPath();
        const Signature a = makeSignature(1, 1, false);
        LtmDatabase db;
        LtmDatabase::Options options;
        options.journalMode = mode;
        std::string error;
        QVERIFY2(db.open(path.toStdString(), options, error), error.c_str());
        QVERIFY(db.save({{&a, LtmDatabase::kWorking}}, makeWords(6, 4), 1, true, error));
        // Looked at while the database is still open and after a commit, as the difference between
        // the modes lies there.
        QCOMPARE(QFile::exists(path + "-journal"), journalKept);
        QVERIFY(!QFile::exists(path + "-wal"));
    }

    void updateChangesNodeAndLinksButKeepsWordsAndImage()
    {
        const std::string path = newPath().toStdString();
        Signature a = makeSignature(1, 1, true), b = makeSignature(2, 1, true);
        std::string error;
        LtmDatabase db;
        QVERIFY(db.open(path, {}, error));
        QVERIFY(db.save({{&a, LtmDatabase::kWorking}, {&b, LtmDatabase::kWorking}}, makeWords(6, 4), 1, true, error));
        // The places as the memory holds them later: no image, other links,
        // a place left for the long-term memory, one merged into another.
        Signature moved = a;
        moved.image.release();
        moved.weight = 9;
        moved.neighbors = {3};
        Signature unknown = makeSignature(8, 1, false);
        std::vector<LtmDatabase::Entry> updates{{&moved, LtmDatabase::kLongTerm}, {&unknown, LtmDatabase::kLongTerm}};
        // Taken by reference, so the flag is set in the entries themselves. It marks the words as
        // already stored: the update must not add them again, though moved still carries them.
        for (auto& u : updates)
            u.wordsStored = true;
        QVERIFY2(db.save(updates, cv::Mat(), 7, true, error, {{2, 1}}), error.c_str());
        Signature loaded;
        QVERIFY2(db.load(1, loaded, error), error.c_str());
        QCOMPARE(loaded.weight, 9);
        QCOMPARE(loaded.wordCounts, a.wordCounts);
        // The stored neighbours are replaced, not added to: the former 0 and 2 are gone.
        QCOMPARE(loaded.neighbors, (std::set<int>{3}));
        // An empty image in an update means that the stored one stays.
        QCOMPARE(cv::norm(loaded.image, a.image, cv::NORM_INF), 0.0);
        QCOMPARE(db.ids(LtmDatabase::kLongTerm), std::vector<int>{1});
        // An update of a place never stored adds nothing.
        QVERIFY(!contains(db, 8));
        QVERIFY(!contains(db, 2));
    }

    // The first two headers declare 1,600,000,000 and 256,000,000 pixels. The third declares an
    // ordinary size but has no pixels behind it, and the last is no image at all.
    void hostileStoredImageIsRefusedNotDecoded_data()
    {
        QTest::addColumn<std::vector<unsigned char>>("bytes");
        QTest::newRow("bmp header of 40000 a side") << test::bmpHeaderOnly(40000, 40000);
        QTest::newRow("bmp header of 16000 a side") << test::bmpHeaderOnly(16000, 16000);
        QTest::newRow("bmp header without pixels") << test::bmpHeaderOnly(100, 100);
        QTest::newRow("text") << std::vector<unsigned char>{'n', 'o', 'p', 'e'};
    }
    void hostileStoredImageIsRefusedNotDecoded()
    {
        QFETCH(std::vector<unsigned char>, bytes);
        const QString path = newPath();
        const Signature a = makeSignature(1, 1, true);
        std::string error;
        LtmDatabase db;
        QVERIFY(db.open(path.toStdString(), {}, error));
        QVERIFY(db.save({{&a, LtmDatabase::kWorking}}, cv::Mat(), 1, true, error));
        // The bytes are changed through another connection while db stays open, so the reads below
        // must fetch them from the file.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(path.toLocal8Bit().constData(), &other), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(other, "UPDATE Image SET data = ?1 WHERE id = 1", -1, &stmt, nullptr), SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
        sqlite3_bind_blob(stmt, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        sqlite3_close(other);
        // A refused image reads as an empty one. It does not make load fail: the words of the
        // place come back as saved.
        QVERIFY(db.loadImage(1).empty());
        Signature loaded;
        QVERIFY2(db.load(1, loaded, error), error.c_str());
        QVERIFY(loaded.image.empty());
        QCOMPARE(loaded.wordCounts, a.wordCounts);
    }

    // The test waits at most 600 ms for a lock, so one held for 150 ms is outlasted and one held
    // for 1500 ms is not, unless the open does not need to wait for it.
    void openWaitsForALockWithinTheTimeout_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("inMemory");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("opened");
        // EXCLUSIVE keeps others from reading and writing, IMMEDIATE only from writing, and a
        // plain BEGIN with a SELECT holds just a shared lock.
        const QByteArray exclusive = "BEGIN EXCLUSIVE";
        const QByteArray writer = "BEGIN IMMEDIATE";
        const QByteArray reader = "BEGIN; SELECT count(*) FROM sqlite_master";
        for (const bool existing : {false, true}) {
            for (const bool inMemory : {false, true}) {
                if (!existing && inMemory)
                    continue; // nothing is read: no lock to wait for
                const QString name = QString(existing ? "existing" : "new") + (inMemory ? ", in memory" : "");
                QTest::newRow(qPrintable("locked, " + name + ", released in time"))
                    << exclusive << existing << inMemory << 150 << true;
                QTest::newRow(qPrintable("locked, " + name + ", held past the timeout"))
                    << exclusive << existing << inMemory << 1500 << false;
            }
        }
        QTest::newRow("a writer, released in time") << writer << true << false << 150 << true;
        QTest::newRow("a writer past the timeout") << writer << true << false << 1500 << false;
        // Only read: neither stops the memory.
        QTest::newRow("a writer, in memory") << writer << true << true << 1500 << true;
        QTest::newRow("a reader") << reader << true << false << 1500 << true;
    }
    void openWaitsForALockWithinTheTimeout()
    {
        QFETCH(QByteArray, lock);
        QFETCH(bool, existing);
        QFETCH(bool, inMemory);
        QFETCH(int, holdMs);
        QFETCH(bool, opened);
        const QString path = newPath();
        if (existing) {
            LtmDatabase db;
            std::string error;
            QVERIFY(db.open(path.toStdString(), {}, error));
            const Signature a = makeSignature(1, 1, true);
            QVERIFY(db.save({{&a, LtmDatabase::kWorking}}, makeWords(6, 4), 1, true, error));
        }
        sqlite3* other = nullptr;
        // In the rows for a new file this connection creates it, so LtmDatabase meets a locked
        // file that has no tables yet.
        QCOMPARE(sqlite3_open(path.toLocal8Bit().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, lock.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        // The thread uses holdMs and other by reference, so it must be joined before other is
        // closed. No check stands between its start and the join, because a failing QVERIFY
        // returns at once and destroying a thread that is still joinable ends the program.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
        LtmDatabase db;
        LtmDatabase::Options options;
        options.busyTimeoutMs = 600;
        options.inMemory = inMemory;
        std::string error;
        const bool ok = db.open(path.toStdString(), options, error);
        release.join();
        sqlite3_close(other);
        QVERIFY2(ok == opened, error.c_str());
        if (!opened)
            QVERIFY2(error.find("locked") != std::string::npos, error.c_str());
        else if (existing)
            QCOMPARE(db.places().size(), size_t(1));
    }

    void lockIsWaitedForBeforeItFails_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("saved");
        QTest::newRow("released within the timeout") << 200 << true;
        QTest::newRow("held past the timeout") << 3000 << false;
    }
    // Here the wait is in save. With a timeout of 1000 ms, a lock held for 200 ms delays the save
    // and one held for 3000 ms makes it fail.
    void lockIsWaitedForBeforeItFails()
    {
        QFETCH(int, holdMs);
        QFETCH(bool, saved);
        const QString path = newPath();
        const Signature a = makeSignature(1, 1, false);
        std::string error;
        LtmDatabase db;
        LtmDatabase::Options options;
        options.busyTimeoutMs = 1000;
        // Opened before the other connection takes its lock, so the open itself has nothing to
        // wait for.
        QVERIFY(db.open(path.toStdString(), options, error));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(path.toLocal8Bit().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
        // The result is kept and checked only after the join and the close, since an early return
        // would leave the thread running.
        const bool ok = db.save({{&a, LtmDatabase::kWorking}}, cv::Mat(), 1, true, error);
        release.join();
        sqlite3_close(other);
        QCOMPARE(ok, saved);
        if (!saved)
            QVERIFY2(error.find("locked") != std::string::npos, error.c_str());
        // Read once the lock is gone. A save that timed out must leave no trace, and one that
        // waited must be there.
        QCOMPARE(contains(db, 1), saved);
    }
};

ZELMAR_TEST_MAIN(TestLtmDatabase)
#include "tst_ltmdatabase.moc"
