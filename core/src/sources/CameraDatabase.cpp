#include <sqlite3.h>

#include <opencv2/imgcodecs.hpp>

#include <korvo/UFile.h>
#include <korvo/ULogger.h>

#include "zelmar/core/Camera.h"
#include "zelmar/core/DatabaseSchema.h"

namespace zelmar {

// The read-only connection and the statement reading one image.
struct CameraDatabase::Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* selectData = nullptr;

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
    shutdown();
}

bool CameraDatabase::init()
{
    _db.reset();
    _ids.clear();
    _next = 0;
    // Read-only: a missing file must not be created as an empty database.
    if (!UFile::exists(_path)) {
        UERROR("Database \"%s\" does not exist", _path.c_str());
        return false;
    }
    auto connection = std::make_unique<Connection>();
    if (sqlite3_open_v2(_path.c_str(), &connection->db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        UERROR("Cannot open the database \"%s\": %s", _path.c_str(), sqlite3_errmsg(connection->db));
        return false;
    }
    sqlite3_stmt* selectIds = nullptr;
    int rc = sqlite3_prepare_v2(connection->db, db::kSelectImageIds, -1, &selectIds, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(connection->db, db::kSelectImageData, -1, &connection->selectData, nullptr);
    if (rc != SQLITE_OK) {
        if (rc == SQLITE_NOTADB)
            UERROR("\"%s\" is not a database", _path.c_str());
        else
            UERROR("\"%s\" is not a memory database: %s", _path.c_str(), sqlite3_errmsg(connection->db));
        sqlite3_finalize(selectIds);
        return false;
    }
    sqlite3_bind_int(selectIds, 1, _ignoreChildren ? 1 : 0);
    while ((rc = sqlite3_step(selectIds)) == SQLITE_ROW)
        _ids.push_back(sqlite3_column_int(selectIds, 0));
    sqlite3_finalize(selectIds);
    if (rc != SQLITE_DONE) {
        UERROR("Cannot read the images of the database \"%s\": %s", _path.c_str(), sqlite3_errmsg(connection->db));
        _ids.clear();
        return false;
    }
    if (_ids.empty()) {
        UERROR("Database \"%s\" contains no image%s", _path.c_str(), _ignoreChildren ? " (children ignored)" : "");
        return false;
    }
    _db = std::move(connection);
    UINFO("Database \"%s\": %d images", _path.c_str(), static_cast<int>(_ids.size()));
    return true;
}

bool CameraDatabase::rewind()
{
    if (!_db)
        return init();
    _next = 0;
    return true;
}

cv::Mat CameraDatabase::captureImage(int& id)
{
    while (_db && _next < _ids.size()) {
        const int imageId = _ids[_next++];
        sqlite3_stmt* stmt = _db->selectData;
        sqlite3_reset(stmt);
        sqlite3_bind_int(stmt, 1, imageId);
        cv::Mat image;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const void* data = sqlite3_column_blob(stmt, 0);
            const int size = sqlite3_column_bytes(stmt, 0);
            if (data && size > 0) {
                // imdecode copies out of the buffer, which the reset below frees.
                const cv::Mat bytes(1, size, CV_8UC1, const_cast<void*>(data));
                image = cv::imdecode(bytes, cv::IMREAD_ANYCOLOR);
            }
        } else {
            UWARN("Cannot read the image %d of \"%s\": %s", imageId, _path.c_str(), sqlite3_errmsg(_db->db));
        }
        sqlite3_reset(stmt);
        if (image.empty()) {
            UWARN("The image %d of \"%s\" cannot be decoded: skipped", imageId, _path.c_str());
            continue;
        }
        id = imageId;
        return image;
    }
    return cv::Mat();
}

} // namespace zelmar
