// The route through real photographs: its ground truth, and the detector
// finding its revisits through the real pipeline (images source, keypoint
// treatment, core). Needs the photographs of the wallpaper packages.
#include <QtTest>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/PhotoRoute.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/StatisticsLog.h>
#include <zelmar/core/Zelmar.h>

#include "BusRecorder.h"

using namespace zelmar;

namespace {

using Truth = std::map<int, std::vector<int>>;
using Merges = std::map<int, int>;

// Options for 140 images drawn from at most six photographs. Fields not set here keep the defaults
// of PhotoRoute::Options, and a test that needs another length changes the copy it gets back.
PhotoRoute::Options shortRoute(unsigned int seed = 1, PhotoRoute::Changes changes = PhotoRoute::kMild)
{
    PhotoRoute::Options options;
    options.images = 140;
    options.maxPhotos = 6;
    options.seed = seed;
    options.changes = changes;
    return options;
}

// Asks for the truth of each id from 1 to imagesCount() inclusive. An image without revisits gets
// an entry with an empty list, so comparing two maps also compares the images that revisit
// nothing.
Truth truthOf(const PhotoRoute& route)
{
    Truth truth;
    for (int id = 1; id <= route.imagesCount(); ++id)
        truth[id] = route.revisitedIds(id);
    return truth;
}

} // namespace

// The aliases are needed here: a macro would split std::map<int, int> at its comma. Declared as
// metatypes, the maps can be stored in test data columns and fetched again with QFETCH.
Q_DECLARE_METATYPE(Truth)
Q_DECLARE_METATYPE(Merges)

class TestPhotoRoute : public QObject {
    Q_OBJECT

    std::vector<std::string> _photos;

    // Answers a bool instead of skipping by itself, because QSKIP leaves only the function it is
    // written in. Each test that needs the photographs therefore asks first and skips on its own;
    // the warning tells what is missing.
    bool photosInstalled()
    {
        const std::string missing = PhotoRoute::missingPhotosMessage();
        if (!missing.empty())
            qWarning("No route through real photographs: %s", missing.c_str());
        return missing.empty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        ULogger::setType(0);
        // Read once, before the first test, and shared by all the routes built below from
        // installed photographs.
        _photos = PhotoRoute::installedPhotos();
    }

    void routeDependsOnTheSeedAlone()
    {
        if (!photosInstalled())
            QSKIP("the photographs of mate-backgrounds and plasma-workspace-wallpapers are not installed");
        // Two routes from the same options and a third that differs in its seed alone. The first
        // two must agree in truth and in pixels, the third must differ in truth.
        const PhotoRoute a(_photos, shortRoute(1)), b(_photos, shortRoute(1)), other(_photos, shortRoute(2));
        QCOMPARE(a.imagesCount(), 140);
        QCOMPARE(truthOf(a), truthOf(b));
        QVERIFY(truthOf(a) != truthOf(other));
        // The first, a middle and the last image. NORM_INF is the largest difference of any pixel,
        // so 0.0 means that the images are identical, not merely alike.
        for (int id : {1, 70, 140})
            QCOMPARE(cv::norm(a.image(id), b.image(id), cv::NORM_INF), 0.0);
        // Ids run from 1 to 140. One step outside at either end gives an empty image.
        QVERIFY(a.image(0).empty());
        QVERIFY(a.image(141).empty());
    }

    void groundTruthNamesEarlierViewsOfTheSameScene()
    {
        if (!photosInstalled())
            QSKIP("the photographs of mate-backgrounds and plasma-workspace-wallpapers are not installed");
        // The counts at the end of this test are for this longer route of 250 images from up to
        // twelve photographs, with seed 1 and mild changes.
        PhotoRoute::Options options = shortRoute();
        options.images = 250;
        options.maxPhotos = 12;
        const PhotoRoute route(_photos, options);
        int revisits = 0, lookAlikes = 0;
        std::set<std::string> seen, revisited;
        for (int id = 1; id <= route.imagesCount(); ++id) {
            const std::vector<int> ids = route.revisitedIds(id);
            const std::string scene = route.sceneName(id);
            seen.insert(scene);
            // Counts images that have at least one earlier view, not pairs: an image listing five
            // earlier ids adds one.
            revisits += ids.empty() ? 0 : 1;
            // A mirrored photograph carries the mark in its scene name, so it also enters the set
            // of seen scenes as a scene of its own.
            lookAlikes += scene.find("(mirrored)") != std::string::npos ? 1 : 0;
            for (int j : ids) {
                QVERIFY(j < id);
                // A mirrored look-alike is never the photograph it mirrors.
                QCOMPARE(route.sceneName(j), scene);
                // Being of the same scene is not enough to be listed as a revisit: the two views
                // must share at least a third.
                QVERIFY(route.overlap(id, j) >= 1.0 / 3.0);
                revisited.insert(scene);
            }
        }
        QVERIFY2(revisits > 50, qPrintable(QString::number(revisits)));
        QVERIFY(lookAlikes > 0);
        // Each revisited scene is also in the seen set, so a smaller size means that at least one
        // scene was passed only once.
        QVERIFY2(revisited.size() < seen.size(), "some scenes are never revisited");
    }

    void writtenGroundTruthReadsBack()
    {
        if (!photosInstalled())
            QSKIP("the photographs of mate-backgrounds and plasma-workspace-wallpapers are not installed");
        PhotoRoute::Options options = shortRoute();
        options.images = 30;
        const PhotoRoute route(_photos, options);
        QTemporaryDir dir;
        // The folder does not exist yet; write() has to make it, then put the images and the
        // ground truth file in it.
        const std::string images = dir.filePath("images").toStdString();
        std::string error;
        QVERIFY2(route.write(images, error), error.c_str());
        Truth read;
        QVERIFY2(DemoSequence::readGroundTruth(images + "/" + DemoSequence::groundTruthFileName(), read, error),
                 error.c_str());
        // Equality of the whole maps means that images without revisits must survive the trip
        // through the file as well, with their empty lists.
        QCOMPARE(read, truthOf(route));
        QVERIFY(QFileInfo::exists(dir.filePath("images/30.jpg")));

        // A file that the route did not write. Writing into the folder that holds it must be
        // refused with a message, and the file must still be there afterwards.
        QFile other(dir.filePath("mine.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QVERIFY(!route.write(dir.path().toStdString(), error));
        QVERIFY(error.find("already holds files") != std::string::npos);
        QVERIFY(other.exists());
    }

    void unreadablePhotographsMakeAnEmptyRoute()
    {
        // A photograph that cannot be read gives a route of zero images. Asking it for image 1 or
        // its revisits is still allowed and answers with empty values.
        const PhotoRoute route({"/nonexistent/photo.jpg"}, shortRoute());
        QVERIFY(!route.isValid());
        QCOMPARE(route.imagesCount(), 0);
        QVERIFY(route.image(1).empty());
        QVERIFY(route.revisitedIds(1).empty());
    }

    void mergedPlacesCarryTheTruthOfTheirImages_data()
    {
        QTest::addColumn<Truth>("truth");
        QTest::addColumn<Merges>("mergedInto");
        QTest::addColumn<Truth>("expected");
        QTest::newRow("no merge") << Truth{{9, {2, 3}}} << Merges{} << Truth{{9, {2, 3}}};
        // Image 9 revisits 2. Place 2 went into 3 and 3 into 4, so a loop onto 3 or 4 is right as
        // well and 9 gets {2, 3, 4}. The merge of 6 into 7 touches no listed id, and 10 keeps its
        // empty list.
        QTest::newRow("chain of merges")
            << Truth{{9, {2}}, {10, {}}} << Merges{{2, 3}, {3, 4}, {6, 7}}
            << Truth{{9, {2, 3, 4}}, {10, {}}};
        // Place 2 went into 3, which image 9 lists already: 3 must not appear twice.
        QTest::newRow("merges into images already listed")
            << Truth{{9, {2, 3}}} << Merges{{2, 3}} << Truth{{9, {2, 3}}};
    }

    void mergedPlacesCarryTheTruthOfTheirImages()
    {
        QFETCH(Truth, truth);
        QFETCH(Merges, mergedInto);
        QFETCH(Truth, expected);
        QCOMPARE(truthOfMergedPlaces(truth, mergedInto), expected);
    }

    // The real pipeline on short routes, default parameters but for a
    // memory small enough for such a route. The floors keep a margin under
    // what the detector reaches.
    void detectorFindsRevisitsOfRealPhotographs_data()
    {
        QTest::addColumn<int>("changes");
        QTest::addColumn<double>("recall");
        // 0.75 reached, 57 of 76 revisits.
        QTest::newRow("mild changes") << int(PhotoRoute::kMild) << 0.72;
        // 0.64 reached, 49 of 76: the few words left of a revisit count when
        // they lie as in the place (0.59 when they did not).
        QTest::newRow("strong changes") << int(PhotoRoute::kStrong) << 0.62;
    }

    void detectorFindsRevisitsOfRealPhotographs()
    {
        QFETCH(int, changes);
        QFETCH(double, recall);
        if (!photosInstalled())
            QSKIP("the photographs of mate-backgrounds and plasma-workspace-wallpapers are not installed");
        const PhotoRoute route(_photos, shortRoute(1, static_cast<PhotoRoute::Changes>(changes)));
        QTemporaryDir dir;
        std::vector<Statistics> records;
        QVERIFY(runRoute(route, dir, records));
        // Both maps are filled from the records. loops goes from an image to the place it closed a
        // loop with, mergedInto from a place to the image that took it over.
        std::map<int, int> loops, mergedInto;
        for (const Statistics& s : records) {
            // An id of zero or less stands for no loop closure, and the image is left out of the
            // map.
            if (s.loopClosureId() > 0)
                loops[s.refImageId()] = s.loopClosureId();
            // A parent id of 0 stands for no merge. Otherwise the parent is the key and the
            // current image the value, the direction that truthOfMergedPlaces follows along a
            // chain.
            if (const int parent = static_cast<int>(s.value(Statistics::kParent_id())))
                mergedInto[parent] = s.refImageId();
        }
        // The truth is widened by the merges first. Without that, a loop reported under the later
        // id of a merged place would count as wrong.
        const LoopClosureScore score = scoreLoopClosures(truthOfMergedPlaces(truthOf(route), mergedInto), loops);
        const QString figures = QString("precision %1, recall %2 (%3 of %4 revisits)")
                                    .arg(score.precision())
                                    .arg(score.recall())
                                    .arg(score.detectedRevisits)
                                    .arg(score.revisits);
        qInfo("%s", qPrintable(figures));
        // Keeps the two ratios below from resting on a handful of revisits.
        QVERIFY2(score.revisits > 20, qPrintable(figures));
        // A single wrong loop closure fails the test, whatever the recall.
        QVERIFY2(score.precision() == 1.0, qPrintable(figures));
        // With 76 revisits, the floor of 0.72 asks for at least 55 found (54.72 rounded up) and
        // 0.62 for at least 48 (47.12 rounded up).
        QVERIFY2(score.recall() >= recall, qPrintable(figures));
    }

    // Indexes built in the background are taken in at fixed images: two runs
    // over the same images log the same results, whatever the machine's pace.
    void twoRunsLogTheSameResults()
    {
        if (!photosInstalled())
            QSKIP("the photographs of mate-backgrounds and plasma-workspace-wallpapers are not installed");
        const PhotoRoute route(_photos, shortRoute());
        // Each run has its own folder, so the second starts from no memory of the first.
        QTemporaryDir first, second;
        std::vector<Statistics> records;
        QVERIFY(runRoute(route, first, records));
        QVERIFY(runRoute(route, second, records));
        const QStringList a = resultsOfLog(first), b = resultsOfLog(second);
        // One line for each image and the header line: 141 for this route of 140 images.
        QCOMPARE(a.size(), route.imagesCount() + 1);
        for (int line = 0; line < a.size(); ++line)
            QVERIFY2(a[line] == b[line], qPrintable(QString("line %1:\n%2\n%3").arg(line).arg(a[line], b[line])));
    }

private:
    // Runs the route through the images source, the keypoint treatment and
    // the core, one image at a time, into the memory of dir; appends the
    // records.
    static bool runRoute(const PhotoRoute& route, const QTemporaryDir& dir, std::vector<Statistics>& records)
    {
        std::string error;
        if (!route.write(dir.filePath("images").toStdString(), error)) {
            qWarning("%s", error.c_str());
            return false;
        }
        // A short route: hypotheses from a small memory on.
        ParametersMap parameters{{Parameters::kZelmarWorkingDirectory(), dir.filePath("memory").toStdString()},
                                 {Parameters::kMemMaxStMemSize(), "5"},
                                 {Parameters::kZelmarMinMemorySizeForLoopDetection(), "10"}};
        // The keypoint treatment is built from the full set of parameters, defaults with the
        // overrides laid on top. The core is given the overrides alone.
        ParametersMap all = Parameters::getDefaultParameters();
        for (const auto& p : parameters)
            all[p.first] = p.second;
        CameraImages camera(dir.filePath("images").toStdString());
        if (!camera.init())
            return false;
        CamKeypointTreatment keypointTreatment(all);
        test::BusRecorder recorder;
        Zelmar core(parameters);
        UEventsManager::addHandler(&core);
        core.start();
        size_t posted = 0;
        bool answered = true;
        // Images go in lockstep: one is posted, then the loop waits until as many records as
        // posted images have come. It ends when the source is exhausted or when an answer fails to
        // come.
        for (; answered;) {
            int id = 0;
            const cv::Mat image = camera.takeImage(&id);
            if (image.empty())
                break;
            std::vector<cv::KeyPoint> keypoints;
            cv::Mat descriptors;
            keypointTreatment.process(image, keypoints, descriptors);
            UEventsManager::post(new ImageEvent(image, id, keypoints, descriptors));
            answered = recorder.waitRecords(++posted);
        }
        // The handler is taken off the bus before its thread is stopped, so no further event is
        // handed to a core that is ending.
        UEventsManager::removeHandler(&core);
        core.kill();
        const std::vector<Statistics> received = recorder.records();
        records.insert(records.end(), received.begin(), received.end());
        // The records are appended even when this is false. True needs an answer to each image and
        // as many posted images as the route holds, so an image that the source passes over is
        // noticed.
        return answered && posted == static_cast<size_t>(route.imagesCount());
    }

    // The lines of the memory's statistics log without the timings, the
    // process' memory and the database file's size (written meanwhile on the
    // saver's thread), which differ from run to run.
    static QStringList resultsOfLog(const QTemporaryDir& dir)
    {
        QFile file(dir.filePath(QString("memory/") + StatisticsLog::fileName()));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
        // The first line names the columns. Its leading character is skipped, and the names are
        // then matched to the values of each line by position.
        const QStringList columns = lines.value(0).mid(1).trimmed().split(' ');
        QStringList results;
        for (const QString& line : lines) {
            const QStringList values = line.split(' ');
            QStringList kept;
            for (int c = 0; c < values.size(); ++c) {
                // value() gives an empty name past the last column, so a surplus value is kept and
                // compared instead of being dropped.
                const QString column = columns.value(c);
                if (!column.startsWith("Timing/") &&
                    column != QString::fromStdString(Statistics::kMemoryProcess_memory_used()) &&
                    column != QString::fromStdString(Statistics::kMemoryDatabase_size()))
                    kept << values[c];
            }
            results << kept.join(' ');
        }
        return results;
    }
};

// Runs the tests with a core application only, so no display is needed. The generated .moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPhotoRoute)
#include "tst_photoroute.moc"
