/*
 * Holds a session in memory: one record per image, with the statistics in separate float columns
 * that are kept exactly as long as the record list. A row is begun with append() and then filled
 * with setValue(), which writes to the newest row only. Details are kept for a sliding window of
 * recent records. Images are cached as encoded bytes within a byte budget, and image() falls back
 * to a read-only SQLite look-up when the cache has no entry. Nothing here takes a lock, so calls
 * must not overlap between threads.
 */
#include "SessionStore.h"

#include <algorithm>
#include <limits>

#include <QBuffer>
#include <QImageReader>

#include <sqlite3.h>

#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DatabaseSchema.h>
#include <zelmar/core/PrecisionRecall.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/StatisticsTable.h>

namespace zelmar {

namespace {

// NaN is the one float that differs from itself, so the tests v == v further down mean "a value is
// present".
constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// A stored image, its size checked before anything is decoded; null when
// refused.
QImage decodeStored(const QByteArray& bytes, int id)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is read from the image header, so an oversized picture is turned away before memory
    // is allocated for its pixels. A format that cannot tell its size is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > int(Camera::kMaxImageSide) || size.height() > int(Camera::kMaxImageSide)) {
        UWARN("The stored image %d is refused (%dx%d)", id, size.width(), size.height());
        return QImage();
    }
    QImage image;
    if (!reader.read(&image))
        UWARN("The stored image %d cannot be decoded", id);
    return image;
}

} // namespace

SessionStore::SessionStore() = default;

SessionStore::~SessionStore()
{
    closeDatabase();
}

// Each column gets a missing value along with the new record, which keeps row i of every column
// matched to record i. The index returned is that of the new record.
int SessionStore::append(const SessionRecord& record)
{
    _records.push_back(record);
    for (std::vector<float>& values : _columns)
        values.push_back(kMissing);
    return int(_records.size()) - 1;
}

// The image cache, the database path and the open connection survive this; clearImages() and
// setDatabasePath() deal with those.
void SessionStore::clear()
{
    _records.clear();
    _records.shrink_to_fit();
    _keys.clear();
    _coreKeys.clear();
    _columnOf.clear();
    _columns.clear();
    _details.clear();
    _detailsFirst = 0;
}

int SessionStore::indexOfImage(int imageId) const
{
    // Ids grow along a run: a binary search finds it, a linear one catches
    // a source that started over.
    const auto it = std::lower_bound(_records.begin(), _records.end(), imageId,
                                     [](const SessionRecord& r, int id) { return r.imageId < id; });
    if (it != _records.end() && it->imageId == imageId)
        return int(it - _records.begin());
    for (int i = size() - 1; i >= 0; --i) {
        if (_records[std::size_t(i)].imageId == imageId)
            return i;
    }
    // An unknown id yields the record just before its place: with ids 1, 3 and 5, asking for 4
    // gives index 1 and asking for 0 gives -1. A caller that needs an exact match must compare the
    // id of the record found.
    return it == _records.begin() ? -1 : int(it - _records.begin()) - 1;
}

// The four containers grow together and share one index. A column first seen late in the run is
// filled with missing values for the earlier rows. For a known key the coreKey passed is ignored.
int SessionStore::column(const QString& key, const std::string& coreKey)
{
    const auto found = _columnOf.constFind(key);
    if (found != _columnOf.constEnd())
        return found.value();
    const int index = int(_keys.size());
    _keys.append(key);
    _coreKeys.push_back(coreKey);
    _columnOf.insert(key, index);
    _columns.emplace_back(_records.size(), kMissing);
    return index;
}

int SessionStore::findColumn(const QString& key) const
{
    return _columnOf.value(key, -1);
}

void SessionStore::setValue(int column, float value)
{
    if (_records.empty() || column < 0 || column >= columnCount())
        return;
    // Only the newest record can be written. An index of -1 from findColumn has already been
    // turned away above.
    _columns[std::size_t(column)].back() = value;
}

std::vector<LoopClosureCandidate> SessionStore::candidates() const
{
    // The lookup turns underscores into spaces, so columns must have been registered under that
    // spelling to be found.
    const int value = findColumn(QString::fromStdString(Statistics::kLoopHighest_hypothesis_value()).replace('_', ' '));
    const int rejected = findColumn(QString::fromStdString(Statistics::kLoopRejectedHypothesis()).replace('_', ' '));
    std::vector<LoopClosureCandidate> result;
    result.reserve(_records.size());
    for (std::size_t i = 0; i < _records.size(); ++i) {
        LoopClosureCandidate candidate;
        candidate.imageId = _records[i].imageId;
        candidate.hypothesisId = _records[i].highestHypothesisId;
        const float v = value >= 0 ? _columns[std::size_t(value)][i] : kMissing;
        // A missing value counts as 0 and a missing rejection flag as not rejected, so each record
        // still yields one candidate.
        candidate.value = v == v ? double(v) : 0.0;
        const float r = rejected >= 0 ? _columns[std::size_t(rejected)][i] : kMissing;
        candidate.rejected = r == r && r != 0.0f;
        result.push_back(candidate);
    }
    return result;
}

StatisticsTable SessionStore::toTable() const
{
    StatisticsTable table;
    for (std::size_t i = 0; i < _records.size(); ++i) {
        Statistics stats;
        stats.setRefImageId(_records[i].imageId);
        stats.setLoopClosureId(_records[i].loopClosureId);
        for (std::size_t c = 0; c < _columns.size(); ++c) {
            const float v = _columns[c][i];
            // Columns without a core key exist only in this store and are left out. Missing values
            // are not added, so they do not turn into zeros in the table.
            if (!_coreKeys[c].empty() && v == v)
                stats.addStatistic(_coreKeys[c], v);
        }
        table.append(stats);
    }
    return table;
}

// At least one record is kept. _detailsFirst is the record index of the front slot and must
// advance with each slot dropped, or the details would shift to other records.
void SessionStore::setDetailsKept(int records)
{
    _detailsKept = std::max(1, records);
    while (int(_details.size()) > _detailsKept) {
        _details.pop_front();
        ++_detailsFirst;
    }
}

void SessionStore::setDetails(int index, RecordDetails details)
{
    if (index < 0 || index >= size())
        return;
    // Example with three kept and slots for records 4 to 6: setting record 8 adds slots 7 and 8,
    // fills 8, then drops 4 and 5, so the window starts at 6.
    if (_details.empty())
        _detailsFirst = index;
    // Records without details in between keep an empty slot.
    while (_detailsFirst + int(_details.size()) <= index)
        _details.emplace_back();
    // The window never grows backwards: details for a record older than its first slot are
    // dropped.
    if (index < _detailsFirst)
        return;
    _details[std::size_t(index - _detailsFirst)] = std::move(details);
    while (int(_details.size()) > _detailsKept) {
        _details.pop_front();
        ++_detailsFirst;
    }
}

// A non-null result may still be an empty slot for a record that had no details. The pointer leads
// into the window and must not be kept across setDetails(), setDetailsKept() or clear().
const RecordDetails* SessionStore::details(int index) const
{
    if (index < _detailsFirst || index >= _detailsFirst + int(_details.size()))
        return nullptr;
    return &_details[std::size_t(index - _detailsFirst)];
}

// Zero or a negative size turns the cache off: evict() empties it and later inserts return at
// once.
void SessionStore::setImageCacheBytes(qint64 bytes)
{
    _cacheLimit = std::max<qint64>(0, bytes);
    evict();
}

void SessionStore::insertImage(int id, const QImage& image)
{
    if (image.isNull() || _cacheLimit <= 0)
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    insertEncodedImage(id, bytes);
}

void SessionStore::insertEncodedImage(int id, const QByteArray& bytes)
{
    if (bytes.isEmpty() || _cacheLimit <= 0)
        return;
    // An earlier entry under the same id is taken out completely, so its bytes are not counted
    // twice and the id appears once in the use list.
    auto it = _images.find(id);
    if (it != _images.end()) {
        _cacheUsed -= it->second.bytes.size();
        _uses.erase(it->second.use);
        _images.erase(it);
    }
    // The id goes to the front first because the cache entry stores the iterator to it.
    _uses.push_front(id);
    _images.emplace(id, CachedImage{bytes, _uses.begin()});
    _cacheUsed += bytes.size();
    evict();
}

void SessionStore::evict()
{
    // The newest image stays even when larger than the whole budget.
    while (_cacheUsed > _cacheLimit && !_uses.empty()) {
        const int oldest = _uses.back();
        // With a limit of 100 and images of 60 and then 70 bytes, the older one goes and 70
        // remain. A single image of 150 stays, but a limit of 0 removes even the last.
        if (_uses.size() == 1 && _cacheLimit > 0)
            break;
        _uses.pop_back();
        const auto it = _images.find(oldest);
        _cacheUsed -= it->second.bytes.size();
        _images.erase(it);
    }
}

void SessionStore::clearImages()
{
    _images.clear();
    _uses.clear();
    _cacheUsed = 0;
}

// The connection is closed here and opened again by the next look-up. Cached images stay, so call
// clearImages() when the ids mean other images in the new database.
void SessionStore::setDatabasePath(const QString& path)
{
    if (path == _databasePath)
        return;
    closeDatabase();
    _databasePath = path;
}

void SessionStore::closeDatabase()
{
    if (_database)
        sqlite3_close(_database);
    _database = nullptr;
}

// An empty result covers a missing path, a failed open or query, and an id without data alike. The
// connection is opened on first use and kept for later calls.
QByteArray SessionStore::readFromDatabase(int id)
{
    if (_databasePath.isEmpty())
        return QByteArray();
    if (!_database) {
        // Read only: the core owns the file and writes it meanwhile.
        const QByteArray path = _databasePath.toUtf8();
        if (sqlite3_open_v2(path.constData(), &_database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it has to be closed.
            closeDatabase();
            return QByteArray();
        }
        // Waits up to 200 ms for a lock held by the writer instead of failing at once.
        sqlite3_busy_timeout(_database, 200);
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_database, db::kSelectImageData, -1, &statement, nullptr) != SQLITE_OK) {
        // No memory database there (yet): try again at the next look-up.
        sqlite3_finalize(statement);
        closeDatabase();
        return QByteArray();
    }
    sqlite3_bind_int(statement, 1, id);
    QByteArray bytes;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const int size = sqlite3_column_bytes(statement, 0);
        // The bytes are copied here because SQLite's pointer is no longer valid once the statement
        // is finalized.
        if (size > 0)
            bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)), size);
    }
    sqlite3_finalize(statement);
    return bytes;
}

QImage SessionStore::image(int id)
{
    const auto it = _images.find(id);
    QImage image;
    if (it != _images.end()) {
        // The splice moves the entry to the front of the use list without invalidating the
        // iterator kept with the image.
        _uses.splice(_uses.begin(), _uses, it->second.use);
        if (!image.loadFromData(it->second.bytes))
            UWARN("The image %d kept could not be decoded", id);
        return image;
    }
    const QByteArray stored = readFromDatabase(id);
    if (stored.isEmpty())
        return QImage();
    image = decodeStored(stored, id);
    if (image.isNull())
        return image;
    // The first call returns the picture as stored; later ones decode the JPEG copy made here,
    // which can differ slightly.
    insertImage(id, image);
    return image;
}

} // namespace zelmar
