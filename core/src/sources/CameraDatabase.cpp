/*
 * Delivers the images stored in a memory database, one per captureImage() call. init() opens the
 * file, checks its version, lists the image ids and prepares the statement that reads one image;
 * captureImage() then walks the list with _next and loads each image when its turn comes. rewind()
 * restarts the walk. An empty image tells Camera that the list is finished.
 */
#include <sqlite3.h>

#include <opencv2/imgcodecs.hpp>

#include <korvo/UFile.h>
#include <korvo/ULogger.h>

#include "zelmar/core/Camera.h"
#include "zelmar/core/DatabaseSchema.h"

#include "zelmar/core/GuardedImageDecoder.h"

#include "memory/StoredImage.h"

namespace zelmar {

// The read-only connection and the statement reading one image.
struct CameraDatabase::Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* selectData = nullptr;

    // The statement goes first, because sqlite3_close() refuses to close a connection that still
    // has statements. Both calls accept null, so a half-built connection can be destroyed too.
    ~Connection()
    {
        sqlite3_finalize(selectData);
        sqlite3_close(db);
    }
};

CameraDatabase::CameraDatabase(const std::string& path, bool ignoreChildren, float imageRate, bool autoRestart,
                               unsigned int imageWidth, unsigned int imageHeight)
    : Camera(imageRate, autoRestart, imageWidth, imageHeight), _path(path), _ignoreChildren(ignoreChildren)
{
}

CameraDatabase::~CameraDatabase()
{
    // Called here although ~Camera() does it too: by then _db and _ids are destroyed and
    // captureImage() can no longer be reached through the base.
    shutdown();
}

bool CameraDatabase::init()
{
    if (!beginInit())
        return false;
    _db.reset();
    _ids.clear();
    _next = 0;
    // Read-only: a missing file must not be created as an empty database.
    if (!UFile::exists(_path))
        return failInit("Database \"" + _path + "\" does not exist");
    // Kept local until everything has succeeded: a failed init() closes it on return and leaves
    // _db null.
    auto connection = std::make_unique<Connection>();
    if (sqlite3_open_v2(_path.c_str(), &connection->db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return failInit("Cannot open the database \"" + _path + "\": " + sqlite3_errmsg(connection->db));
    // A newer memory may keep its images otherwise: refused rather than misread.
    sqlite3_stmt* version = nullptr;
    // A file where this query fails or gives no row is not refused here; the queries below decide.
    if (sqlite3_prepare_v2(connection->db, "SELECT version FROM Admin", -1, &version, nullptr) == SQLITE_OK &&
        sqlite3_step(version) == SQLITE_ROW && sqlite3_column_int(version, 0) > db::kSchemaVersion) {
        const int found = sqlite3_column_int(version, 0);
        sqlite3_finalize(version);
        return failInit("\"" + _path + "\" is a memory database of version " + std::to_string(found) +
                        ", this program reads version " + std::to_string(db::kSchemaVersion) + " and older");
    }
    sqlite3_finalize(version);
    sqlite3_stmt* selectIds = nullptr;
    int rc = sqlite3_prepare_v2(connection->db, db::kSelectImageIds, -1, &selectIds, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(connection->db, db::kSelectImageData, -1, &connection->selectData, nullptr);
    // SQLite opens files lazily, so a file that is not a database may show up only here, when a
    // statement is prepared.
    if (rc != SQLITE_OK) {
        sqlite3_finalize(selectIds);
        if (rc == SQLITE_NOTADB)
            return failInit("\"" + _path + "\" is not a database");
        return failInit("\"" + _path + "\" is not a memory database: " + sqlite3_errmsg(connection->db));
    }
    sqlite3_bind_int(selectIds, 1, _ignoreChildren ? 1 : 0);
    while ((rc = sqlite3_step(selectIds)) == SQLITE_ROW)
        _ids.push_back(sqlite3_column_int(selectIds, 0));
    sqlite3_finalize(selectIds);
    // Any end but SQLITE_DONE means the reading broke off, and a partial list must not pass for
    // the whole.
    if (rc != SQLITE_DONE) {
        _ids.clear();
        return failInit("Cannot read the images of the database \"" + _path + "\": " +
                        sqlite3_errmsg(connection->db));
    }
    if (_ids.empty())
        return failInit("Database \"" + _path + "\" contains no image" + (_ignoreChildren ? " (children ignored)" : ""));
    _db = std::move(connection);
    UINFO("Database \"%s\": %d images", _path.c_str(), static_cast<int>(_ids.size()));
    return true;
}

bool CameraDatabase::rewind()
{
    // Without a connection, init() is run in full; otherwise the ids already listed serve again.
    if (!_db)
        return init();
    _next = 0;
    return true;
}

cv::Mat CameraDatabase::captureImage(int& id)
{
    // 8-bit grey or BGR, as the other sources deliver.
    const GuardedImageDecoder decoder(cv::IMREAD_ANYCOLOR);
    while (_db && _next < _ids.size()) {
        // _next moves on before the load, so an unreadable image is passed over once and not
        // retried forever.
        const int imageId = _ids[_next++];
        std::string reason;
        const cv::Mat image = loadStoredImage(_db->selectData, imageId, decoder, reason);
        if (image.empty()) {
            UWARN("The image %d of \"%s\" is skipped: %s", imageId, _path.c_str(),
                  reason.empty() ? "it is no longer in the database" : reason.c_str());
            continue;
        }
        id = imageId;
        return image;
    }
    return cv::Mat();
}

} // namespace zelmar
