#include "memory/LtmDatabase.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <chrono>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include <korvo/UConversion.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>

#include "zelmar/core/DatabaseSchema.h"
#include "zelmar/core/GuardedImageDecoder.h"

#include "memory/StoredImage.h"

namespace zelmar {

namespace {

// A prepared statement finalized when it goes out of scope.
class Statement {
public:
    // When the SQL does not compile, _stmt stays null and ok() is false; finalizing null does
    // nothing, so the destructor needs no test. Check ok() first where the reason for a failure
    // matters, since error() reads the connection's last message, which a later call on the same
    // connection replaces.
    Statement(sqlite3* db, const char* sql) : _db(db) { _rc = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return _rc == SQLITE_OK; }
    int rc() const { return _rc; }
    sqlite3_stmt* get() const { return _stmt; }
    const char* error() const { return sqlite3_errmsg(_db); }
    int step() { return sqlite3_step(_stmt); }
    // Runs to the end; true when it succeeded.
    bool run()
    {
        // The result is taken before the reset so that the statement can be bound and run again at
        // once. The reset keeps the bindings: a loop that reuses the statement must bind each
        // parameter that changes, or the value of the previous row is written again.
        const int rc = sqlite3_step(_stmt);
        sqlite3_reset(_stmt);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    void reset()
    {
        // SQLite refuses to bind a statement that is still in the middle of its rows, so a reading
        // loop calls this before the next key. Unlike run(), it also sets the parameters back to
        // NULL.
        sqlite3_reset(_stmt);
        sqlite3_clear_bindings(_stmt);
    }
    void bind(int i, int v) { sqlite3_bind_int(_stmt, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(_stmt, i, v); }
    void bindNull(int i) { sqlite3_bind_null(_stmt, i); }
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may
    // change or go away before the statement runs.
    void bindBlob(int i, const void* data, int size) { sqlite3_bind_blob(_stmt, i, data, size, SQLITE_TRANSIENT); }

private:
    sqlite3* _db;
    sqlite3_stmt* _stmt = nullptr;
    int _rc;
};

// Indexed by Options::journalMode: 0 is DELETE, 1 is TRUNCATE, 4 is OFF. The 0..4 tests in open()
// and setPragmas() guard this index and must follow the table when it changes.
const char* const kJournalModes[] = {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "OFF"};

// A file that cannot be read counts as 0 bytes, which check() treats as small enough for the page
// check.
long long fileBytes(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : 0;
}

// Renaming a file over another needs write access to the directory, not only to the file.
// "maps/a.db" tests "maps", "/a.db" tests "/", and "a.db", which has no slash, tests ".".
bool directoryWritable(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return access(dir.c_str(), W_OK) == 0;
}

// Must be called before the connection is closed, since the message belongs to it.
std::string describe(sqlite3* db, const std::string& what)
{
    return what + ": " + sqlite3_errmsg(db);
}

// Appends the word of the current row (its descriptor size in column, the
// floats in the next one) to rows; false when its size is out of range, does
// not match its bytes, the rows before it or the memory's dimension.
bool appendWord(Statement& stmt, int column, cv::Mat& rows, int dimension)
{
    // Read as 64 bits and checked before it is narrowed to int, so a huge stored value cannot wrap
    // into a plausible one. The byte test keeps the matrix header below from reading past the
    // blob: a size of 64 needs exactly 256 bytes.
    const sqlite3_int64 size = sqlite3_column_int64(stmt.get(), column);
    const std::size_t bytes = static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), column + 1));
    if (size <= 0 || size > LtmDatabase::kMaxDescriptorSize ||
        bytes != static_cast<std::size_t>(size) * sizeof(float) || (dimension > 0 && size != dimension) ||
        (!rows.empty() && size != rows.cols))
        return false;
    const int cols = static_cast<int>(size);
    if (rows.empty())
        rows.create(0, cols, CV_32F);
    // The temporary matrix only points at SQLite's memory, which is valid until the next step or
    // reset; push_back copies the row, so rows stays good after the statement moves on. The
    // const_cast is there for the cv::Mat constructor, nothing writes through it.
    rows.push_back(cv::Mat(1, cols, CV_32F, const_cast<void*>(sqlite3_column_blob(stmt.get(), column + 1))));
    return true;
}

} // namespace

LtmDatabase::~LtmDatabase()
{
    close();
}

std::vector<uchar> LtmDatabase::encodeImage(const cv::Mat& image, ImageFormat format)
{
    // Quality 90 keeps the keypoints of an image replayed by the database
    // camera and its look in the window.
    constexpr int kJpegQuality = 90;
    std::vector<uchar> encoded;
    // JPEG takes only 8-bit images of 1 or 3 channels here; others, such as 16-bit depth or 4
    // channels, go to PNG even when JPEG was asked for, so no value is lost. An empty result means
    // that the image was empty or could not be encoded, and saveEntries() turns that into an
    // error.
    const bool jpeg = format == kJpeg && image.depth() == CV_8U && (image.channels() == 1 || image.channels() == 3);
    const bool ok =
        !image.empty() && (jpeg ? cv::imencode(".jpg", image, encoded, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality})
                                : cv::imencode(".png", image, encoded, {cv::IMWRITE_PNG_COMPRESSION, 1}));
    if (!ok)
        encoded.clear();
    return encoded;
}

bool LtmDatabase::quickCheck(sqlite3* db, std::string& error) const
{
    Statement integrity(db, "PRAGMA quick_check");
    // An intact file gives a single row, "ok". Otherwise the first row describes the first
    // problem, and it goes into the error text; when the statement itself failed, the connection's
    // message takes its place.
    if (!integrity.ok() || integrity.step() != SQLITE_ROW ||
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(integrity.get(), 0))) != "ok") {
        error = "\"" + _path + "\" is corrupt (" +
                (integrity.ok() && sqlite3_column_text(integrity.get(), 0)
                     ? std::string(reinterpret_cast<const char*>(sqlite3_column_text(integrity.get(), 0)))
                     : std::string(integrity.error())) +
                ")";
        return false;
    }
    return true;
}

bool LtmDatabase::check(sqlite3* db, bool closedCleanly, std::string& error) const
{
    // The first read of the header tells a file that is no database at all.
    Statement tables(db, "SELECT count(*) FROM sqlite_master");
    const int rc = tables.ok() ? tables.step() : tables.rc();
    // Told apart from damage because a lock goes away: the same file may open well later, while
    // the errors below would stay.
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        error = "\"" + _path + "\" is locked by another program past the busy timeout (" + tables.error() + ")";
        return false;
    }
    if (rc != SQLITE_ROW) {
        error = "\"" + _path + "\" is not a memory database or is corrupt (" + tables.error() + ")";
        return false;
    }
    if (sqlite3_column_int(tables.get(), 0) == 0)
        return true; // empty: the schema is created
    // The page check reads the whole file: always after a session that did
    // not close, and at every open up to a size it takes a few seconds for.
    if ((!closedCleanly || fileBytes(_path) <= kQuickCheckBytes) && !quickCheck(db, error))
        return false;
    // Comes after the page check, so that the version is read from pages already verified when
    // that check ran. The version must match exactly: an older or a newer one is refused, and
    // upgradeAdmin() only adds columns within the same version.
    Statement version(db, "SELECT version FROM Admin");
    if (!version.ok() || version.step() != SQLITE_ROW) {
        error = "\"" + _path + "\" is not a memory database (" + version.error() + ")";
        return false;
    }
    const int found = sqlite3_column_int(version.get(), 0);
    if (found != db::kSchemaVersion) {
        error = "\"" + _path + "\" is a memory database of version " + uNumber2Str(found) +
                ", this core reads version " + uNumber2Str(db::kSchemaVersion);
        return false;
    }
    return true;
}

bool LtmDatabase::open(const std::string& path, const Options& options, std::string& error)
{
    // Comes before _path and _options are replaced: closing a database held in RAM writes it back
    // using the old path and options. With the new ones it would go over the wrong file, or not be
    // written at all.
    close();
    _corrupt = false;
    _path = path;
    _options = options;
    if (options.journalMode < 0 || options.journalMode > 4) {
        error = "journal mode " + uNumber2Str(options.journalMode) + " is not one of 0..4";
        return false;
    }
    sqlite3* db = nullptr;
    const bool exists = UFile::exists(path);
    // Read before the open, which may recover and remove the journal.
    const bool closedCleanly = !UFile::exists(path + "-wal") && !UFile::exists(path + "-journal");
    // In memory mode the file is only the source of a copy, so it is opened read-only; its
    // replacement is made later by writeBack().
    const int flags = options.inMemory ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // The reader leaves before the checks, the schema and the upgrade, which are the writing
    // connection's work. The writer therefore has to be opened first, on the same file.
    if (options.reader)
        return openReader(error);
    // With inMemory and no file yet, this block is skipped and db stays null: the copy below is
    // skipped too, the schema is created in RAM, and the file first appears when close() writes
    // it.
    if (exists || !options.inMemory) {
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            error = describe(db, "Cannot open the database \"" + path + "\"");
            sqlite3_close(db);
            return false;
        }
        sqlite3_busy_timeout(db, options.busyTimeoutMs);
        // Refused now rather than at the first save: no place could be kept.
        // In memory, the copy is written beside the file and renamed over it.
        const bool readOnly = options.inMemory ? access(path.c_str(), W_OK) != 0 || !directoryWritable(path)
                                               : sqlite3_db_readonly(db, "main") == 1;
        // SQLite may open a file without write access as read-only and still report success, so
        // the open above is no proof that saving will work.
        if (readOnly) {
            error = "\"" + path + "\" is read-only";
            sqlite3_close(db);
            return false;
        }
        if (!check(db, closedCleanly, error)) {
            sqlite3_close(db);
            return false;
        }
    }
    if (options.inMemory) {
        sqlite3* memory = nullptr;
        if (sqlite3_open(":memory:", &memory) != SQLITE_OK) {
            error = describe(memory, "Cannot create the database in memory");
            sqlite3_close(memory);
            sqlite3_close(db);
            return false;
        }
        if (db) {
            // A step of -1 copies all the pages in one go, and only SQLITE_DONE means that the
            // copy is whole. The backup is finished before either connection is closed, since it
            // uses both.
            sqlite3_backup* backup = sqlite3_backup_init(memory, "main", db, "main");
            const int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE) {
                error = describe(memory, "Cannot read \"" + path + "\" into memory");
                sqlite3_close(memory);
                sqlite3_close(db);
                return false;
            }
            sqlite3_close(db);
        }
        db = memory;
    }
    _db = db;
    bool empty = false;
    {
        // The inner block finalizes this statement before what follows: sqlite3_close() refuses a
        // connection that still has statements, and the error paths below close it.
        Statement tables(_db, "SELECT count(*) FROM sqlite_master");
        empty = tables.step() == SQLITE_ROW && sqlite3_column_int(tables.get(), 0) == 0;
    }
    std::string why;
    // In one transaction, which waits for a lock as any write does: a
    // schema half created never reaches the file.
    if (empty && !transaction(why, [this](std::string& e) { return exec(db::kSchema, e); })) {
        error = "Cannot create the memory database \"" + path + "\": " + why;
        sqlite3_close(_db);
        _db = nullptr;
        return false;
    }
    // Set after the schema exists and outside any transaction, because SQLite does not change the
    // synchronous setting or leave a journal mode properly in the middle of one.
    if (!setPragmas(options.cacheSize, options.journalMode, error)) {
        sqlite3_close(_db);
        _db = nullptr;
        return false;
    }
    // The order matters: readDimension() selects the columns that upgradeAdmin() adds, so on an
    // older file the reverse order would fail to compile the query.
    if (!upgradeAdmin(why) || !readDimension(why)) {
        error = "\"" + path + "\" cannot be used: " + why;
        sqlite3_close(_db);
        _db = nullptr;
        return false;
    }
    // Refused now rather than at the first save: another connection that
    // holds the write lock past the timeout. (A reader only delays commits.)
    if (!options.inMemory) {
        const bool writable = exec("BEGIN IMMEDIATE", why);
        std::string ignored;
        // The result is dropped on purpose: when BEGIN failed there is no transaction to end, and
        // this call fails as well. When it succeeded, the lock is given back with nothing changed.
        exec("ROLLBACK", ignored);
        if (!writable) {
            error = "\"" + path + "\" cannot be written: " + why;
            sqlite3_close(_db);
            _db = nullptr;
            return false;
        }
    }
    return true;
}

bool LtmDatabase::upgradeAdmin(std::string& error)
{
    // Testing one column is enough because the three are added in a single transaction: either all
    // are there or none. Rows already present get NULL in them, which dictionaryIdentity() reports
    // as an unknown kind with dimension 0.
    Statement columns(_db, "SELECT count(*) FROM pragma_table_info('Admin') WHERE name = 'dictionary_kind'");
    if (!columns.ok() || columns.step() != SQLITE_ROW) {
        error = columns.error();
        return false;
    }
    if (sqlite3_column_int(columns.get(), 0) > 0)
        return true;
    return transaction(error, [this](std::string& e) {
        return exec("ALTER TABLE Admin ADD COLUMN dictionary_kind TEXT;"
                    "ALTER TABLE Admin ADD COLUMN dictionary_dimension INTEGER;"
                    "ALTER TABLE Admin ADD COLUMN dictionary_checksum TEXT;",
                    e);
    });
}

bool LtmDatabase::readDimension(std::string& error)
{
    DictionaryIdentity identity;
    if (!dictionaryIdentity(identity, error))
        return false;
    // Leaves _dimension at 0 when neither Admin nor the Word table gives a length; saveWords()
    // then fixes it from the first batch of words. Setting it here also drops the value of a
    // database opened before with the same object.
    _dimension = identity.dimension;
    if (_dimension > 0)
        return checkWords(error);
    // An older memory: its first word tells.
    Statement first(_db, "SELECT descriptor_size FROM Word ORDER BY id LIMIT 1");
    const int rc = first.ok() ? first.step() : first.rc();
    if (rc == SQLITE_DONE)
        return true;
    if (rc != SQLITE_ROW) {
        error = first.error();
        return false;
    }
    const sqlite3_int64 size = sqlite3_column_int64(first.get(), 0);
    if (size <= 0 || size > kMaxDescriptorSize) {
        error = "its first word has a descriptor of " + std::to_string(size) + " values";
        return false;
    }
    _dimension = static_cast<int>(size);
    return checkWords(error);
}

bool LtmDatabase::checkWords(std::string& error) const
{
    // Every word has the memory's length and its bytes (a pass over the
    // table, not over the descriptors: their length is in the row's header).
    Statement odd(_db, "SELECT id, descriptor_size FROM Word WHERE descriptor_size <> ?1 OR length(descriptor) <> ?2 "
                       "LIMIT 1");
    if (!odd.ok()) {
        error = odd.error();
        return false;
    }
    // Looks for one offending row, so finishing without a row is the good result. With a dimension
    // of 64, each word must have descriptor_size 64 and a blob of 256 bytes. Both are tested
    // because the stored size and the bytes could disagree.
    odd.bind(1, _dimension);
    odd.bind(2, _dimension * static_cast<int>(sizeof(float)));
    const int rc = odd.step();
    if (rc == SQLITE_DONE)
        return true;
    if (rc == SQLITE_ROW)
        error = "the word " + std::to_string(sqlite3_column_int64(odd.get(), 0)) + " has a descriptor of " +
                std::to_string(sqlite3_column_int64(odd.get(), 1)) +
                " values or bytes of another length, the memory's have " + std::to_string(_dimension) + " values";
    else
        error = odd.error();
    return false;
}

bool LtmDatabase::dictionaryIdentity(DictionaryIdentity& identity, std::string& error) const
{
    identity = DictionaryIdentity();
    if (!_db) {
        error = "the database is not open";
        return false;
    }
    Statement admin(_db, "SELECT dictionary_kind, dictionary_dimension, dictionary_checksum FROM Admin LIMIT 1");
    const int rc = admin.ok() ? admin.step() : admin.rc();
    if (rc != SQLITE_ROW) {
        error = rc == SQLITE_DONE ? std::string("it has no Admin row") : std::string(admin.error());
        return false;
    }
    const unsigned char* kind = sqlite3_column_text(admin.get(), 0);
    const unsigned char* checksum = sqlite3_column_text(admin.get(), 2);
    // A NULL kind means that no identity was recorded: it is reported as not known and taken as
    // incremental. Any text other than "fixed" is incremental too. A NULL dimension reads as 0,
    // meaning not set, and a NULL checksum as an empty string.
    identity.known = kind != nullptr;
    identity.incremental = !kind || std::string(reinterpret_cast<const char*>(kind)) != "fixed";
    const sqlite3_int64 dimension = sqlite3_column_int64(admin.get(), 1);
    if (dimension < 0 || dimension > kMaxDescriptorSize) {
        error = "its dictionary has descriptors of " + std::to_string(dimension) + " values";
        return false;
    }
    identity.dimension = static_cast<int>(dimension);
    identity.checksum = checksum ? reinterpret_cast<const char*>(checksum) : "";
    return true;
}

bool LtmDatabase::setDictionaryIdentity(const DictionaryIdentity& identity, std::string& error)
{
    // The callback leaves its error argument empty, so transaction() reports SQLite's own message.
    // A dimension of 0 or less and an empty checksum are stored as NULL, which
    // dictionaryIdentity() reads back as 0 and empty.
    return transaction(error, [&](std::string&) {
        Statement update(_db,
                         "UPDATE Admin SET dictionary_kind = ?1, dictionary_dimension = ?2, dictionary_checksum = ?3");
        if (!update.ok())
            return false;
        sqlite3_bind_text(update.get(), 1, identity.incremental ? "incremental" : "fixed", -1, SQLITE_STATIC);
        if (identity.dimension > 0)
            update.bind(2, identity.dimension);
        else
            update.bindNull(2);
        if (identity.checksum.empty())
            update.bindNull(3);
        else
            sqlite3_bind_text(update.get(), 3, identity.checksum.c_str(), -1, SQLITE_TRANSIENT);
        if (!update.run())
            return false;
        // An identity without a dimension does not erase a length already learned from the stored
        // words.
        _dimension = identity.dimension > 0 ? identity.dimension : _dimension;
        return true;
    });
}

bool LtmDatabase::openReader(std::string& error)
{
    sqlite3* db = nullptr;
    // Without the CREATE flag a missing file is an error, instead of becoming an empty database
    // that has no schema.
    if (sqlite3_open_v2(_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = describe(db, "Cannot open the database \"" + _path + "\"");
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, _options.busyTimeoutMs);
    _db = db;
    // For a reader, setPragmas() applies the cache size only: the synchronous and journal settings
    // are left to the connection that writes.
    return setPragmas(_options.cacheSize, _options.journalMode, error) && readDimension(error);
}

bool LtmDatabase::setPragmas(int cacheSize, int journalMode, std::string& error)
{
    if (!_db) {
        error = "the database is not open";
        return false;
    }
    if (journalMode < 0 || journalMode > 4) {
        error = "journal mode " + uNumber2Str(journalMode) + " is not one of 0..4";
        return false;
    }
    // Pragmas take no bound values; both come from an int and a fixed table.
    std::string sql = "PRAGMA cache_size = " + uNumber2Str(cacheSize) + ";";
    // A commit survives the process (not a power loss) without waiting for the disk.
    if (!_options.inMemory && !_options.reader)
        sql += "PRAGMA synchronous = NORMAL;";
    if (!exec(sql.c_str(), error))
        return false;
    // Both options are remembered only after SQLite accepted them, so a failed change leaves
    // _options with the previous values.
    if (!_options.inMemory && !_options.reader && !setJournalMode(kJournalModes[journalMode], error))
        return false;
    _options.cacheSize = cacheSize;
    _options.journalMode = journalMode;
    return true;
}

bool LtmDatabase::setJournalMode(const std::string& mode, std::string& error)
{
    // Changing the mode takes a lock the busy handler does not wait for:
    // tried again until the busy timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_options.busyTimeoutMs);
    const std::string sql = "PRAGMA journal_mode = " + mode;
    for (;;) {
        Statement pragma(_db, sql.c_str());
        const int rc = pragma.ok() ? pragma.step() : pragma.rc();
        if (rc == SQLITE_ROW &&
            uToLower(reinterpret_cast<const char*>(sqlite3_column_text(pragma.get(), 0))) == uToLower(mode))
            return true;
        if (rc != SQLITE_ROW && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            error = describe(_db, "Cannot set the journal mode of \"" + _path + "\" to " + mode);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Another connection keeps the file in its mode: it works all the same.
            UWARN("The journal mode of \"%s\" stays as it is, not %s: the file is in use", _path.c_str(), mode.c_str());
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool LtmDatabase::close(std::string* error)
{
    if (!_db)
        return true;
    // The connection is released even when the write back fails, so a false result cannot be
    // retried by calling close() again: the next call finds no database and returns true.
    const bool ok = !_options.inMemory || writeBack(error);
    sqlite3_close(_db);
    _db = nullptr;
    return ok;
}

bool LtmDatabase::writeBack(std::string* error)
{
    // Written beside the file, then renamed over it: a failure leaves the
    // file as it was, and a reader of the old file keeps reading it.
    const std::string temporary = _path + ".saving";
    // A file left by an earlier save that did not finish would otherwise be opened as an existing
    // database and used as the target of the copy.
    std::remove(temporary.c_str());
    sqlite3* file = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(file, _options.busyTimeoutMs);
        sqlite3_backup* backup = sqlite3_backup_init(file, "main", _db, "main");
        // From here rc is SQLITE_DONE only if the file was opened and every page copied. A failed
        // open keeps its own code, which is not SQLITE_DONE either, so one test below covers both.
        rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
        sqlite3_backup_finish(backup);
    }
    std::string why;
    bool keep = false;
    if (rc != SQLITE_DONE) {
        why = sqlite3_errmsg(file);
    } else if (UFile::exists(_path + "-wal") || UFile::exists(_path + "-journal")) {
        // That journal would be played into the new file.
        why = "another connection has it open; the memory is left in \"" + temporary + "\"";
        // The finished copy is the only one on disk with the new content, so it stays under its
        // temporary name. The message in why also stops the rename.
        keep = true;
    } else {
        // The rename would give the database the permissions of a newly created file, so those of
        // the old one are copied first. The mask drops the file type: 0100640 becomes 0640. When
        // there is no old file, the new one keeps its defaults.
        struct stat status;
        if (stat(_path.c_str(), &status) == 0)
            chmod(temporary.c_str(), status.st_mode & 07777);
    }
    // Closed before the rename, so that the connection is finished with the file while it still
    // has the name it was opened under. The error text was copied into why beforehand, as it
    // belongs to this connection.
    sqlite3_close(file);
    if (why.empty() && std::rename(temporary.c_str(), _path.c_str()) != 0)
        why = std::strerror(errno);
    if (why.empty())
        return true;
    if (!keep)
        std::remove(temporary.c_str());
    if (error)
        *error = "Cannot write the memory to \"" + _path + "\": " + why;
    return false;
}

bool LtmDatabase::exec(const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message ? message : sqlite3_errmsg(_db);
    // The message is allocated by SQLite and has to be freed by it, after it was copied into
    // error; null is accepted.
    sqlite3_free(message);
    return false;
}

bool LtmDatabase::transaction(std::string& error, const std::function<bool(std::string& workError)>& work)
{
    // All or nothing: work either returns true and is committed, or leaves no trace in the file.
    // work must not call transaction() itself, since SQLite does not nest BEGIN. It may leave its
    // error text empty, and the connection's message is used then.
    if (!_db) {
        error = "the database is not open";
        return false;
    }
    // Nothing more goes into a file found damaged.
    if (_corrupt) {
        error = "\"" + _path + "\" is corrupt: nothing more is written into it";
        return false;
    }
    // The write lock at once: a deferred transaction could not wait for it.
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    std::string workError;
    const bool ok = work(workError);
    if (!ok || !exec("COMMIT", error)) {
        // The code and the message are read before the ROLLBACK below, which would replace them.
        // Once _corrupt is set, each later transaction is refused until open() clears it.
        const int code = sqlite3_errcode(_db);
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            _corrupt = true;
        if (!ok)
            error = workError.empty() ? std::string(sqlite3_errmsg(_db)) : workError;
        // SQLite may already have rolled back by itself after some errors, so a failure here says
        // nothing new and must not hide the first error.
        std::string ignored;
        exec("ROLLBACK", ignored);
        return false;
    }
    return true;
}

bool LtmDatabase::save(const std::vector<Entry>& entries, const cv::Mat& words, int firstWordId, bool rawDataKept,
                       std::string& error, const std::vector<std::pair<int, int>>& children)
{
    // The rows are written as raw float bytes, so another element type would be stored as
    // nonsense. Without an open database the test is skipped, and transaction() gives the clearer
    // error.
    if (_db && !words.empty() && words.type() != CV_32F) {
        error = "words must be rows of floats";
        return false;
    }
    return transaction(error, [&](std::string& workError) {
        // markChildren() has to come last: saving an entry in full resets its parent_id to NULL,
        // which would undo a merge marked earlier in the same call. The && chain stops at the
        // first failure, and the transaction then drops the parts already done.
        return saveEntries(entries, rawDataKept, workError) && saveWords(words, firstWordId) && markChildren(children);
    });
}

bool LtmDatabase::saveEntries(const std::vector<Entry>& entries, bool rawDataKept, std::string& error)
{
    // Two kinds of entry are saved. One with wordsStored false is written whole, and its row is
    // updated in place when the id exists. One with wordsStored true changes only weight, memory
    // and links of a place already there, and leaves a merged place alone because of the parent_id
    // test.
    Statement node(_db, "INSERT INTO Node (id, weight, parent_id, memory) VALUES (?1, ?2, NULL, ?3) "
                        "ON CONFLICT (id) DO UPDATE SET weight = excluded.weight, parent_id = NULL, "
                        "memory = excluded.memory");
    Statement update(_db, "UPDATE Node SET weight = ?2, memory = ?3 WHERE id = ?1 AND parent_id IS NULL");
    Statement clearWords(_db, "DELETE FROM Map_Node_Word WHERE node_id = ?1");
    Statement mapWord(_db, "INSERT INTO Map_Node_Word (node_id, word_id, pos_x, pos_y, size, angle, response) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    Statement clearLinks(_db, "DELETE FROM Link WHERE from_id = ?1");
    Statement link(_db, "INSERT OR REPLACE INTO Link (from_id, to_id, type) VALUES (?1, ?2, ?3)");
    Statement image(_db, "INSERT OR REPLACE INTO Image (id, data) VALUES (?1, ?2)");
    bool ok = node.ok() && update.ok() && clearWords.ok() && mapWord.ok() && clearLinks.ok() && link.ok() && image.ok();
    // Nodes first: the links and updates of the entries then find every node.
    for (size_t e = 0; ok && e < entries.size(); ++e) {
        if (entries[e].wordsStored)
            continue;
        const Signature& s = *entries[e].signature;
        node.bind(1, s.id);
        node.bind(2, s.weight);
        node.bind(3, static_cast<int>(entries[e].place));
        ok = node.run();
    }
    std::vector<uchar> encoded;
    for (size_t e = 0; ok && e < entries.size(); ++e) {
        const Signature& s = *entries[e].signature;
        if (entries[e].wordsStored) {
            update.bind(1, s.id);
            update.bind(2, s.weight);
            update.bind(3, static_cast<int>(entries[e].place));
            ok = update.run();
            // No row changed means that there is no live place with this id, so its links are not
            // written: they would start from a place that load() does not find. A failed update
            // also passes here, and ok then ends the loop.
            if (!ok || sqlite3_changes(_db) == 0)
                continue; // never stored, or merged away meanwhile
        } else {
            clearWords.bind(1, s.id);
            ok = clearWords.run();
            for (auto w = s.words.begin(); ok && w != s.words.end(); ++w) {
                mapWord.bind(1, s.id);
                mapWord.bind(2, w->first);
                mapWord.bind(3, static_cast<double>(w->second.pt.x));
                mapWord.bind(4, static_cast<double>(w->second.pt.y));
                mapWord.bind(5, static_cast<double>(w->second.size));
                mapWord.bind(6, static_cast<double>(w->second.angle));
                mapWord.bind(7, static_cast<double>(w->second.response));
                ok = mapWord.run();
            }
        }
        // Only links leaving this place are replaced, as they are all its signature knows. Those
        // arriving from others belong to the entries of the others. Clearing first makes links
        // dropped in memory disappear from the file too.
        clearLinks.bind(1, s.id);
        ok = ok && clearLinks.run();
        auto addLinks = [&](const std::set<int>& ids, int type) {
            for (auto to = ids.begin(); ok && to != ids.end(); ++to) {
                link.bind(1, s.id);
                link.bind(2, *to);
                link.bind(3, type);
                ok = link.run();
            }
        };
        addLinks(s.neighbors, db::kLinkNeighbor);
        addLinks(s.loopClosureIds, db::kLinkLoopClosure);
        // An image is written only with a full entry, and bytes encoded beforehand are preferred,
        // which spares the encoding while the write lock is held. An entry without an image is no
        // error, and one stored earlier stays. An image that cannot be encoded fails the whole
        // transaction.
        if (ok && rawDataKept && !entries[e].wordsStored && (entries[e].encodedImage || !s.image.empty())) {
            encoded = entries[e].encodedImage ? *entries[e].encodedImage : encodeImage(s.image, kPng);
            if (encoded.empty()) {
                error = "cannot encode the image of place " + uNumber2Str(s.id);
                return false;
            }
            image.bind(1, s.id);
            image.bindBlob(2, encoded.data(), static_cast<int>(encoded.size()));
            ok = image.run();
        }
    }
    return ok;
}

bool LtmDatabase::saveWords(const cv::Mat& words, int firstWordId)
{
    if (words.empty())
        return true;
    // Every stored word has the length of the first one.
    if (_dimension > 0 && words.cols != _dimension)
        return false;
    // Row r gets the id firstWordId + r: three rows from 100 are the words 100, 101 and 102. Ids
    // already stored are ignored, so handing over the same batch twice is harmless, but a changed
    // descriptor under an old id is not written.
    Statement word(_db, "INSERT OR IGNORE INTO Word (id, descriptor_size, descriptor) VALUES (?1, ?2, ?3)");
    bool ok = word.ok();
    if (ok && _dimension == 0) {
        // The first words ever saved set the length for the whole memory. It is recorded in Admin
        // in the same transaction as the words.
        Statement dimension(_db, "UPDATE Admin SET dictionary_dimension = ?1");
        dimension.bind(1, words.cols);
        ok = dimension.ok() && dimension.run();
        if (ok)
            _dimension = words.cols;
    }
    for (int r = 0; ok && r < words.rows; ++r) {
        word.bind(1, firstWordId + r);
        word.bind(2, words.cols);
        // Taken row by row through ptr(), so a matrix that is a view with gaps between its rows is
        // stored correctly.
        word.bindBlob(3, words.ptr<float>(r), static_cast<int>(words.cols * sizeof(float)));
        ok = word.run();
    }
    return ok;
}

bool LtmDatabase::load(int id, Signature& signature, std::string& error, bool withImage) const
{
    if (!_db) {
        error = "the database is not open";
        return false;
    }
    // A place merged into another has a parent_id and is reported as not in the database, although
    // its row is still there.
    Statement node(_db, "SELECT weight FROM Node WHERE id = ?1 AND parent_id IS NULL");
    Statement words(_db, "SELECT word_id, pos_x, pos_y, size, angle, response FROM Map_Node_Word WHERE node_id = ?1");
    Statement links(_db, "SELECT to_id, type FROM Link WHERE from_id = ?1");
    if (!node.ok() || !words.ok() || !links.ok()) {
        error = sqlite3_errmsg(_db);
        return false;
    }
    node.bind(1, id);
    if (node.step() != SQLITE_ROW) {
        error = "place " + uNumber2Str(id) + " is not in the database";
        return false;
    }
    // Filled apart and moved into the caller's object at the end, so signature is untouched by the
    // failures above and while the words are read.
    Signature s;
    s.id = id;
    s.weight = sqlite3_column_int(node.get(), 0);
    std::vector<std::pair<int, cv::KeyPoint>> found;
    words.bind(1, id);
    int rc;
    while ((rc = words.step()) == SQLITE_ROW) {
        auto column = [&](int i) { return static_cast<float>(sqlite3_column_double(words.get(), i)); };
        found.emplace_back(sqlite3_column_int(words.get(), 0),
                           cv::KeyPoint(column(1), column(2), column(3), column(4), column(5)));
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(_db);
        return false;
    }
    s.setWords(WordKeypoints(std::move(found)));
    links.bind(1, id);
    while ((rc = links.step()) == SQLITE_ROW) {
        const int to = sqlite3_column_int(links.get(), 0);
        if (sqlite3_column_int(links.get(), 1) == db::kLinkLoopClosure)
            s.loopClosureIds.insert(to);
        else
            s.neighbors.insert(to);
    }
    // A missing or refused image does not make the load fail: the place comes back with an empty
    // one.
    if (withImage)
        s.image = loadImage(id);
    signature = std::move(s);
    return true;
}

cv::Mat LtmDatabase::loadImage(int id) const
{
    if (!_db)
        return cv::Mat();
    Statement image(_db, db::kSelectImageData);
    if (!image.ok())
        return cv::Mat();
    std::string reason;
    const cv::Mat decoded = loadStoredImage(image.get(), id, GuardedImageDecoder(cv::IMREAD_UNCHANGED), reason);
    // A place without an image is no news; one whose image is refused is.
    if (decoded.empty() && !reason.empty())
        UWARN("The image of place %d of \"%s\" is not shown: %s", id, _path.c_str(), reason.c_str());
    return decoded;
}

std::vector<int> LtmDatabase::ids(Place place) const
{
    std::vector<int> found;
    if (!_db)
        return found;
    // Sorted by id, so the result does not depend on the order of the rows in the file. Merged
    // places are left out, as in load().
    Statement stmt(_db, "SELECT id FROM Node WHERE memory = ?1 AND parent_id IS NULL ORDER BY id");
    stmt.bind(1, static_cast<int>(place));
    while (stmt.step() == SQLITE_ROW)
        found.push_back(sqlite3_column_int(stmt.get(), 0));
    return found;
}

std::map<int, int> LtmDatabase::places() const
{
    std::map<int, int> found;
    if (!_db)
        return found;
    Statement stmt(_db, "SELECT id, weight FROM Node WHERE parent_id IS NULL");
    while (stmt.step() == SQLITE_ROW)
        found[sqlite3_column_int(stmt.get(), 0)] = sqlite3_column_int(stmt.get(), 1);
    return found;
}

std::vector<LtmDatabase::Link> LtmDatabase::links() const
{
    std::vector<Link> found;
    if (!_db)
        return found;
    Statement stmt(_db, "SELECT from_id, to_id, type FROM Link ORDER BY from_id, to_id");
    while (stmt.step() == SQLITE_ROW)
        found.push_back(
            {sqlite3_column_int(stmt.get(), 0), sqlite3_column_int(stmt.get(), 1), sqlite3_column_int(stmt.get(), 2)});
    return found;
}

int LtmDatabase::lastId() const
{
    if (!_db)
        return 0;
    // Merged places are counted here, unlike in places() and ids(): their rows keep their ids, and
    // a new place numbered from a lower maximum could overwrite one of them. An empty table gives
    // 0.
    Statement stmt(_db, "SELECT coalesce(max(id), 0) FROM Node");
    return stmt.step() == SQLITE_ROW ? sqlite3_column_int(stmt.get(), 0) : 0;
}

int LtmDatabase::wordsCount() const
{
    if (!_db)
        return 0;
    Statement stmt(_db, "SELECT count(*) FROM Word");
    return stmt.step() == SQLITE_ROW ? sqlite3_column_int(stmt.get(), 0) : 0;
}

bool LtmDatabase::markChildren(const std::vector<std::pair<int, int>>& children)
{
    // Run in this order for each pair: the links to the child are copied to the parent before
    // unlink deletes them. With 7 merged into 5, a link 6 to 7 becomes 6 to 5, while 5 to 7 is not
    // copied, as it would link 5 to itself. Links leaving the child are deleted, not copied. Its
    // Node row stays, marked with the parent.
    Statement child(_db, "UPDATE Node SET parent_id = ?2 WHERE id = ?1");
    Statement relink(_db, "INSERT OR IGNORE INTO Link (from_id, to_id, type) "
                          "SELECT from_id, ?2, type FROM Link WHERE to_id = ?1 AND from_id <> ?2");
    Statement unlink(_db, "DELETE FROM Link WHERE from_id = ?1 OR to_id = ?1");
    Statement words(_db, "DELETE FROM Map_Node_Word WHERE node_id = ?1");
    bool ok = child.ok() && relink.ok() && unlink.ok() && words.ok();
    for (const auto& c : children) {
        for (Statement* s : {&child, &relink, &unlink, &words}) {
            if (!ok)
                return false;
            s->bind(1, c.first);
            // These two statements have a single parameter, so there is no second one to bind.
            if (s != &unlink && s != &words)
                s->bind(2, c.second);
            ok = s->run();
        }
    }
    return ok;
}

long long LtmDatabase::sizeBytes() const
{
    if (!_db)
        return 0;
    Statement count(_db, "PRAGMA page_count");
    Statement size(_db, "PRAGMA page_size");
    if (count.step() != SQLITE_ROW || size.step() != SQLITE_ROW)
        return 0;
    // Counts the pages of the database, free ones included, and works for one in RAM, which has no
    // file to measure: 1,000 pages of 4,096 bytes give 4,096,000. A result of 0 also stands for a
    // size that could not be read.
    return sqlite3_column_int64(count.get(), 0) * sqlite3_column_int64(size.get(), 0);
}

int LtmDatabase::lastWordId() const
{
    if (!_db)
        return 0;
    // The highest id, not the number of words: with the words 1, 2 and 9 stored it gives 9, while
    // wordsCount() gives 3.
    Statement stmt(_db, "SELECT coalesce(max(id), 0) FROM Word");
    return stmt.step() == SQLITE_ROW ? sqlite3_column_int(stmt.get(), 0) : 0;
}

bool LtmDatabase::loadWords(const std::vector<int>& ids, std::vector<int>& found, cv::Mat& rows,
                            std::string& error) const
{
    found.clear();
    rows = cv::Mat();
    if (!_db) {
        error = "the database is not open";
        return false;
    }
    Statement stmt(_db, "SELECT descriptor_size, descriptor FROM Word WHERE id = ?1");
    if (!stmt.ok()) {
        error = stmt.error();
        return false;
    }
    for (const int id : ids) {
        stmt.reset();
        stmt.bind(1, id);
        const int rc = stmt.step();
        // An id that is not stored is skipped without an error, so callers must go by found and
        // not by ids: row i of rows is the word found[i]. Asking for 3, 9 and 12 when 9 is missing
        // gives found 3, 12 and two rows. After a failure both may hold a part of the answer.
        if (rc == SQLITE_DONE)
            continue;
        if (rc != SQLITE_ROW) {
            error = stmt.error();
            return false;
        }
        if (!appendWord(stmt, 0, rows, _dimension)) {
            error = "the word " + uNumber2Str(id) + " of \"" + _path + "\" has a descriptor of another size than " +
                    uNumber2Str(_dimension > 0 ? _dimension : rows.cols) + " values";
            return false;
        }
        found.push_back(id);
    }
    return true;
}

bool LtmDatabase::longTermPostings(const std::vector<int>& words, int limit, std::vector<std::vector<int>>& postings,
                                   std::string& error) const
{
    postings.assign(words.size(), {});
    if (!_db) {
        error = "the database is not open";
        return false;
    }
    // DISTINCT because a place has one row for each keypoint, and several of them may share a
    // word. There is no ORDER BY, so when more places hold the word than the limit lets through,
    // which of them are returned is not defined.
    Statement stmt(_db, "SELECT DISTINCT Map_Node_Word.node_id FROM Map_Node_Word "
                        "JOIN Node ON Node.id = Map_Node_Word.node_id "
                        "WHERE Map_Node_Word.word_id = ?1 AND Node.memory = ?2 AND Node.parent_id IS NULL LIMIT ?3");
    if (!stmt.ok()) {
        error = stmt.error();
        return false;
    }
    for (size_t i = 0; i < words.size(); ++i) {
        stmt.reset();
        stmt.bind(1, words[i]);
        stmt.bind(2, static_cast<int>(kLongTerm));
        // One more than the limit, so the caller can tell a word held by exactly limit places from
        // a more common one without counting them all: with a limit of 50, a list of 51 means too
        // many. postings keeps one list per word, in the order of words, empty when no long-term
        // place holds it.
        stmt.bind(3, limit + 1);
        int rc;
        while ((rc = stmt.step()) == SQLITE_ROW)
            postings[i].push_back(sqlite3_column_int(stmt.get(), 0));
        if (rc != SQLITE_DONE) {
            error = stmt.error();
            return false;
        }
    }
    return true;
}

int LtmDatabase::longTermCount() const
{
    if (!_db)
        return 0;
    Statement stmt(_db, "SELECT count(*) FROM Node WHERE memory = ?1 AND parent_id IS NULL");
    stmt.bind(1, static_cast<int>(kLongTerm));
    return stmt.step() == SQLITE_ROW ? sqlite3_column_int(stmt.get(), 0) : 0;
}

} // namespace zelmar
