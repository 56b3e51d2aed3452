// Runs the reference detector with its long-term memory on a generated
// sequence of 2,000 images (or ZELMAR_LTM_BENCH_IMAGES) and prints the
// per-image processing time against "Zelmar/TimeThr", the working memory
// size, the places transferred and retrieved, the database size, and the
// precision and recall of the loop closures against the ground truth. Extra
// arguments Group/Name=value change parameters. Exits 1 when an image took
// longer than the limit (after the first ones, while the memory is empty).
// --open-checks MB measures the checks a memory's open makes on a file of
// that size instead.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include <korvo/UConversion.h>
#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <korvo/UTimer.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/Zelmar.h>

#include <sqlite3.h>

#include "memory/LtmDatabase.h"
#include "RecordCollector.h"

using namespace zelmar;

namespace {

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

} // namespace

// --open-checks MB: the cost of the checks a memory's open makes, on a file
// of that size (images of random bytes and a million words, as a long run
// leaves): the page check alone, the check of every word's length, and the
// open as a run makes it (which skips the page check past its bound).
int measureOpenChecks(long long megabytes)
{
    namespace fs = std::filesystem;
    std::string directory = (fs::temp_directory_path() / "zelmar_bench_open_XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so directory holds the real name only
    // after this call, and path has to be built from it afterwards.
    if (!mkdtemp(directory.data()))
        return 2;
    const std::string path = directory + "/LTM.db";
    std::string error;
    {
        // This open creates the file with the tables that the raw inserts below fill. The scope
        // ends the object before a second connection takes the same file.
        LtmDatabase db;
        if (!db.open(path, {}, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }
    UTimer timer;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Without a journal or syncs a crash could ruin the file, which is acceptable for a throwaway
    // one and makes the fill much faster. The BEGIN keeps the million inserts in one transaction
    // instead of one commit per row.
    sqlite3_exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
    constexpr int kWords = 1000000;
    constexpr int kDimension = 64;
    std::vector<float> descriptor(kDimension);
    sqlite3_stmt* word = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Word (id, descriptor_size, descriptor) VALUES (?1, ?2, ?3)", -1, &word, nullptr);
    for (int id = 1; id <= kWords; ++id) {
        for (float& v : descriptor)
            v = static_cast<float>(std::rand()) / RAND_MAX;
        sqlite3_bind_int(word, 1, id);
        sqlite3_bind_int(word, 2, kDimension);
        // SQLITE_STATIC means SQLite reads the vector in place, so it must stay unchanged until
        // the step has run; the next refill comes after the reset. The blob is 64 * 4 = 256 bytes,
        // the length the query further down expects.
        sqlite3_bind_blob(word, 3, descriptor.data(), kDimension * 4, SQLITE_STATIC);
        sqlite3_step(word);
        sqlite3_reset(word);
    }
    sqlite3_finalize(word);
    // The dimension stored here has to agree with kDimension, so that the dictionary described by
    // Admin matches the rows just written.
    sqlite3_exec(db, "UPDATE Admin SET dictionary_kind = 'incremental', dictionary_dimension = 64", nullptr, nullptr, nullptr);
    std::vector<unsigned char> image(1 << 20);
    sqlite3_stmt* node = nullptr;
    sqlite3_stmt* blob = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Node (id, weight, memory) VALUES (?1, 0, 0)", -1, &node, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO Image (id, data) VALUES (?1, ?2)", -1, &blob, nullptr);
    // The size is read from disk, where pages still in SQLite's cache do not count yet, so the
    // file can end somewhat above the target. The words alone take 256 MB, so an argument of 100
    // adds no images.
    for (int id = 1; static_cast<long long>(fs::file_size(path)) < megabytes * 1000000LL; ++id) {
        for (unsigned char& b : image)
            b = static_cast<unsigned char>(std::rand());
        sqlite3_bind_int(node, 1, id);
        sqlite3_step(node);
        sqlite3_reset(node);
        sqlite3_bind_int(blob, 1, id);
        sqlite3_bind_blob(blob, 2, image.data(), static_cast<int>(image.size()), SQLITE_STATIC);
        sqlite3_step(blob);
        sqlite3_reset(blob);
        // Commits about every 268 MB of images (256 of 1,048,576 bytes) and opens the next
        // transaction at once, so one is still open when the loop ends.
        if (id % 256 == 0)
            sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
    }
    // Statements must be finalized before the connection closes, otherwise sqlite3_close refuses
    // with a busy result and the file stays open.
    sqlite3_finalize(node);
    sqlite3_finalize(blob);
    // The COMMIT has to come first, because SQLite cannot change the journal mode as asked while a
    // transaction is open.
    sqlite3_exec(db, "COMMIT; PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    std::printf("file of %.0f MB (%d words) written in %.1f s\n", static_cast<double>(fs::file_size(path)) / 1e6, kWords,
                timer.ticks());

    timer.start();
    sqlite3_exec(db, "PRAGMA quick_check", nullptr, nullptr, nullptr);
    const double quickCheck = timer.ticks();
    timer.start();
    // No row matches, since each word was written with size 64 and 256 bytes. LIMIT 1 therefore
    // never ends the search early, and the time is that of a full pass over the million words.
    sqlite3_exec(db, "SELECT id FROM Word WHERE descriptor_size <> 64 OR length(descriptor) <> 256 LIMIT 1", nullptr,
                 nullptr, nullptr);
    const double words = timer.ticks();
    // Closed before the last timing, so that the open is measured without another connection on
    // the file.
    sqlite3_close(db);
    timer.start();
    LtmDatabase opened;
    const bool ok = opened.open(path, {}, error);
    const double open = timer.ticks();
    // The temporary string behind c_str() lives until the end of this whole call, so the failure
    // text is still valid when printf reads it.
    std::printf("PRAGMA quick_check %.2f s (%.0f MB/s); word lengths %.3f s; open as a run makes it %.3f s%s "
                "(page check at every open up to %lld MB)\n",
                quickCheck, static_cast<double>(fs::file_size(path)) / 1e6 / quickCheck, words, open,
                ok ? "" : (" FAILED: " + error).c_str(), LtmDatabase::kQuickCheckBytes / 1000000);
    opened.close();
    std::error_code ec;
    // The error_code overload does not report a failed removal by throwing, so the exit status
    // depends on the open alone.
    fs::remove_all(directory, ec);
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    ParametersMap parameters;
    for (int i = 1; i < argc; ++i) {
        // Starts the other measurement at once and ignores the remaining arguments. Given last,
        // without a size, the option falls through to the usage message.
        if (std::strcmp(argv[i], "--open-checks") == 0 && i + 1 < argc)
            return measureOpenChecks(std::atoll(argv[i + 1]));
        // Splits at the first equals sign, so a value may contain more of them. A name given twice
        // keeps its last value.
        if (const char* eq = std::strchr(argv[i], '=')) {
            parameters[std::string(argv[i], static_cast<size_t>(eq - argv[i]))] = eq + 1;
        } else {
            std::fprintf(stderr, "usage: %s [--open-checks MB] [Group/Name=value ...]\n", argv[0]);
            return 2;
        }
    }
    ULogger::setType(1);
    ULogger::level_ = ULogger::kWarning;

    namespace fs = std::filesystem;
    std::string directory = (fs::temp_directory_path() / "zelmar_bench_ltm_XXXXXX").string();
    if (!mkdtemp(directory.data())) {
        std::fprintf(stderr, "cannot create a working directory\n");
        return 2;
    }
    parameters.emplace(Parameters::kZelmarWorkingDirectory(), directory);
    // The defaults overlaid with the arguments, so that at() finds the time limit even when it was
    // not given. The detector itself receives only the overrides.
    ParametersMap all = Parameters::getDefaultParameters();
    for (const auto& p : parameters)
        all[p.first] = p.second;
    // The parameter is in seconds and the timings are compared in milliseconds: 0.7 becomes 700.
    const double limitMs = uStr2Double(all.at(Parameters::kZelmarTimeThr())) * 1000.0;

    DemoSequence::Options options;
    options.laps = 2;
    options.imagesPerLap = 1000;
    // The variable counts images over both laps, so it is halved: 501 gives 250 per lap. Zero, one
    // or text that is no number still gives one image per lap, which keeps the totals from being
    // empty.
    if (const char* images = std::getenv("ZELMAR_LTM_BENCH_IMAGES"))
        options.imagesPerLap = std::max(1, std::atoi(images) / 2);
    const DemoSequence demo(options);
    std::map<int, std::vector<int>> truth;
    for (int id = 1; id <= demo.imagesCount(); ++id)
        truth[id] = demo.revisitedIds(id);
    std::map<int, int> accepted;

    CamKeypointTreatment keypointTreatment(all);
    RecordCollector collector;
    // Registered before the detector starts, so the collector is already listening when the first
    // statistics are sent.
    UEventsManager::addHandler(&collector);
    UTimer wall;
    wall.start();
    double stopMs = 0;
    std::vector<double> totals;
    float maxWm = 0, removed = 0, reactivated = 0, databaseMB = 0;
    int loops = 0, over = 0;
    Statistics slowest;
    // Below any real time, so the first image always becomes the slowest so far.
    double slowestMs = -1;
    {
        Zelmar core(parameters);
        UEventsManager::addHandler(&core);
        core.start();
        for (int id = 1; id <= demo.imagesCount(); ++id) {
            const cv::Mat image = demo.image(id);
            cv::Mat descriptors;
            std::vector<cv::KeyPoint> keypoints;
            keypointTreatment.process(image, keypoints, descriptors);
            UEventsManager::post(new ImageEvent(image, id, keypoints, descriptors));
            // Waiting here keeps one image in flight at a time: the next is not posted until this
            // one's statistics arrive, so no queue builds up in front of the detector.
            const Statistics s = collector.waitNext();
            const double total = s.value(Statistics::kTimingTotal());
            totals.push_back(total);
            if (total > slowestMs) {
                slowestMs = total;
                slowest = s;
            }
            // Reads as (limit set and exceeded) ? 1 : 0. A limit of zero or less counts nothing,
            // and a time equal to the limit is not over it.
            over += limitMs > 0 && total > limitMs ? 1 : 0;
            maxWm = std::max(maxWm, s.value(Statistics::kMemoryWorking_memory_size()));
            removed += s.value(Statistics::kMemorySignatures_removed());
            reactivated += s.value(Statistics::kMemorySignatures_reactivated());
            // Overwritten for each image rather than summed, so after the loop it holds the size
            // before the final save.
            databaseMB = s.value(Statistics::kMemoryDatabase_size());
            loops += s.loopClosureId() > 0 ? 1 : 0;
            if (s.loopClosureId() > 0)
                accepted[s.refImageId()] = s.loopClosureId();
            if (id % 250 == 0)
                std::printf("%5d images: total %.1f ms, WM %.0f places, removed %.0f, reactivated %.0f, database %.1f "
                            "MB\n",
                            id, total, s.value(Statistics::kMemoryWorking_memory_size()), removed, reactivated,
                            databaseMB);
        }
        // Taken off the event manager before the kill, so no further events are delivered to a
        // detector that is shutting down.
        UEventsManager::removeHandler(&core);
        UTimer stop;
        stop.start();
        core.kill(); // saves the memory
        stopMs = stop.ticks() * 1000.0;
    }
    std::printf(
        "images %d, time limit %.0f ms: per image median %.1f ms, p99 %.1f ms, max %.1f ms, over the limit %d\n",
        demo.imagesCount(), limitMs, percentile(totals, 0.5), percentile(totals, 0.99),
        *std::max_element(totals.begin(), totals.end()), over);
    std::printf("working memory at most %.0f places; %.0f transferred, %.0f retrieved; %d loop closures\n", maxWm,
                removed, reactivated, loops);
    const LoopClosureScore score = scoreLoopClosures(truth, accepted);
    std::printf("revisits %d, loop closures correct %d of %d: precision %.3f, recall %.3f\n", score.revisits,
                score.correct, score.accepted, score.precision(), score.recall());
    std::printf("database %.1f MB (%.1f MB after the final save, %.0f ms); run %.0f s\n", databaseMB,
                static_cast<double>(fs::file_size(directory + "/LTM.db")) / 1e6, stopMs, wall.ticks());
    std::printf("slowest image %d (%.1f ms):", slowest.refImageId(), slowestMs);
    // Keeps the entries whose key starts with the 7 characters of "Timing/" and that took at least
    // 1 ms, then prints the key without that prefix.
    for (const auto& entry : slowest.data())
        if (entry.first.rfind("Timing/", 0) == 0 && entry.second >= 1.0f)
            std::printf(" %s %.1f", entry.first.c_str() + 7, static_cast<double>(entry.second));
    std::printf("\n");
    std::error_code ec;
    fs::remove_all(directory, ec);
    return over == 0 ? 0 : 1;
}
