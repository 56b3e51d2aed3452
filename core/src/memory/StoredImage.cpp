/*
 * Runs a prepared select for one id and passes its blob to the decoder.
 */
#include "memory/StoredImage.h"

#include <sqlite3.h>

#include "zelmar/core/GuardedImageDecoder.h"

namespace zelmar {

cv::Mat loadStoredImage(sqlite3_stmt* selectData, int id, const GuardedImageDecoder& decoder, std::string& reason)
{
    reason.clear();
    sqlite3_reset(selectData);
    sqlite3_bind_int(selectData, 1, id);
    cv::Mat image;
    const int rc = sqlite3_step(selectData);
    if (rc == SQLITE_ROW) {
        // SQLite owns these bytes only until the next step or reset, so they are decoded before
        // the reset below.
        const void* data = sqlite3_column_blob(selectData, 0);
        const int size = sqlite3_column_bytes(selectData, 0);
        image = decoder.decode(static_cast<const unsigned char*>(data), size > 0 ? static_cast<std::size_t>(size) : 0,
                               reason);
    } else if (rc != SQLITE_DONE) {
        reason = sqlite3_errmsg(sqlite3_db_handle(selectData));
    }
    // Ends the read, so the idle statement does not keep a read transaction open.
    sqlite3_reset(selectData);
    return image;
}

} // namespace zelmar
