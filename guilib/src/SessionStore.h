#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <opencv2/core/types.hpp>

struct sqlite3;

namespace zelmar {

class Statistics;
class StatisticsTable;
struct LoopClosureCandidate;

// What the window shows of one record beyond its numbers, kept for the last
// records only: a few tens of kilobytes each.
struct RecordDetails {
    std::vector<std::pair<int, cv::KeyPoint>> refWords;
    std::vector<std::pair<int, cv::KeyPoint>> loopWords;
    std::vector<std::pair<int, float>> posterior;
    std::vector<std::pair<int, float>> likelihood;
    std::vector<std::pair<int, int>> weights;
    // The highest word id before this record, and the words of the record
    // before it: the overlay's colours depend on them.
    int maxWordIdBefore = 0;
    std::vector<int> previousWordIds;
};

// One record as the window judged it, beside its statistics' columns.
struct SessionRecord {
    int imageId = 0;
    int loopClosureId = 0;
    int highestHypothesisId = 0;
    float loopThr = 0;
    float retrievalThr = 0;
    std::int8_t verdict = 0; // LoopVerdict
    bool extended = false;
    bool reactivated = false;
};

// A run as the window holds it: every statistic of every record in columns
// (a float each, NaN where a record lacks it), the verdict of every record,
// the details of the last records and the images by id in a bounded cache,
// least recently used first out, read back from the memory database once
// evicted. Figures, the export and the views read it; nothing else keeps a
// copy.
class SessionStore {
public:
    SessionStore();
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    // ---- records ----
    // Appends a record; its statistics are then set with setValue().
    int append(const SessionRecord& record);
    void clear();
    int size() const { return int(_records.size()); }
    bool isEmpty() const { return _records.empty(); }
    const SessionRecord& record(int index) const { return _records[std::size_t(index)]; }
    // The index of the record of that image id, else the last one before
    // it; -1 when none.
    int indexOfImage(int imageId) const;

    // ---- statistics ----
    // The column of a statistic key (the name the toolbox shows), made on
    // first use; coreKey is the key of the core's record, empty for the
    // window's own statistics.
    int column(const QString& key, const std::string& coreKey = std::string());
    // -1 when no record had that statistic.
    int findColumn(const QString& key) const;
    QStringList keys() const { return _keys; }
    int columnCount() const { return int(_keys.size()); }
    void setValue(int column, float value);
    // NaN when the record had no such statistic.
    float value(int column, int index) const { return _columns[std::size_t(column)][std::size_t(index)]; }
    const std::vector<float>& columnValues(int column) const { return _columns[std::size_t(column)]; }
    const std::string& coreKey(int column) const { return _coreKeys[std::size_t(column)]; }
    // The records as the core's table of statistics, made for the moment.
    StatisticsTable toTable() const;
    // What the precision-recall curve needs of the records.
    std::vector<LoopClosureCandidate> candidates() const;

    // ---- details of the last records ----
    void setDetailsKept(int records);
    int detailsKept() const { return _detailsKept; }
    void setDetails(int index, RecordDetails details);
    // Null once the record is too old.
    const RecordDetails* details(int index) const;

    // ---- images ----
    void setImageCacheBytes(qint64 bytes);
    qint64 imageCacheBytes() const { return _cacheLimit; }
    qint64 imageCacheUsed() const { return _cacheUsed; }
    int cachedImages() const { return int(_images.size()); }
    // Keeps the image encoded (JPEG) under its id, replacing one kept.
    void insertImage(int id, const QImage& image);
    void insertEncodedImage(int id, const QByteArray& bytes);
    bool hasCachedImage(int id) const { return _images.count(id) != 0; }
    // The memory database evicted images are read back from; empty for none.
    void setDatabasePath(const QString& path);
    // The image of that id: from the cache, else from the memory database
    // (and cached again); null when neither has it.
    QImage image(int id);
    void clearImages();

    // Bytes the store holds per record beyond its statistics' floats.
    static constexpr std::size_t recordOverheadBytes() { return sizeof(SessionRecord); }

private:
    struct CachedImage {
        QByteArray bytes;
        std::list<int>::iterator use;
    };
    void evict();
    QByteArray readFromDatabase(int id);
    void closeDatabase();

    std::vector<SessionRecord> _records;
    QStringList _keys;
    std::vector<std::string> _coreKeys;
    QHash<QString, int> _columnOf;
    std::vector<std::vector<float>> _columns;

    int _detailsKept = 200;
    // Index of the first record whose details are in _details.
    int _detailsFirst = 0;
    std::deque<RecordDetails> _details;

    qint64 _cacheLimit = 0;
    qint64 _cacheUsed = 0;
    std::list<int> _uses; // most recent first
    std::unordered_map<int, CachedImage> _images;
    QString _databasePath;
    sqlite3* _database = nullptr;
};

} // namespace zelmar
