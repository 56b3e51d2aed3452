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
#include <zelmar/core/Zelmar.h>

#include "BusRecorder.h"

using namespace zelmar;

namespace {

using Truth = std::map<int, std::vector<int>>;
using Merges = std::map<int, int>;

// A small route keeps the tests quick. The seed is a parameter so that a test can compare equal
// and different seeds with all else unchanged.
PhotoRoute::Options shortRoute(unsigned int seed = 1)
{
    PhotoRoute::Options options;
    options.images = 140;
    options.maxPhotos = 6;
    options.seed = seed;
    return options;
}

// Ids start at 1. An image that revisits nothing still gets an entry with an empty list, so
// comparing two truths also compares which images are new.
Truth truthOf(const PhotoRoute& route)
{
    Truth truth;
    for (int id = 1; id <= route.imagesCount(); ++id)
        truth[id] = route.revisitedIds(id);
    return truth;
}

} // namespace

// The data-driven test needs these types as metatypes. The aliases are required because the comma
// inside std::map<...> would split the macro's argument in two.
Q_DECLARE_METATYPE(Truth)
Q_DECLARE_METATYPE(Merges)

class TestPhotoRoute : public QObject {
    Q_OBJECT

    std::vector<std::string> _photos;

    // Returns a bool instead of skipping by itself, since QSKIP only returns from the function it
    // stands in. The warning names what is missing.
    bool photosInstalled()
    {
        const std::string missing = PhotoRoute::missingPhotosMessage();
        if (!missing.empty())
            qWarning("No route through real photographs: %s", missing.c_str());
        return missing.empty();
    }

private Q_SLOTS:
    // Qt Test runs this once before the other tests, which share the list. The tests that use it
    // call photosInstalled() first.
    void initTestCase()
    {
        ULogger::setType(0);
        _photos = PhotoRoute::installedPhotos();
    }

    void routeDependsOnTheSeedAlone()
    {
        if (!photosInstalled())
            QSKIP("the photographs of mate-backgrounds and plasma-workspace-wallpapers are not installed");
        // Two routes with the same seed and one with another: equality alone would also hold if
        // the seed were ignored.
        const PhotoRoute a(_photos, shortRoute(1)), b(_photos, shortRoute(1)), other(_photos, shortRoute(2));
        QCOMPARE(a.imagesCount(), 140);
        QCOMPARE(truthOf(a), truthOf(b));
        QVERIFY(truthOf(a) != truthOf(other));
        // The first, a middle and the last image are compared; a largest difference of 0 means
        // that every pixel is equal.
        for (int id : {1, 70, 140})
            QCOMPARE(cv::norm(a.image(id), b.image(id), cv::NORM_INF), 0.0);
        // Ids 0 and 141 lie just outside the valid range 1 to 140 and give an empty image.
        QVERIFY(a.image(0).empty());
        QVERIFY(a.image(141).empty());
    }

    void groundTruthNamesEarlierViewsOfTheSameScene()
    {
        if (!photosInstalled())
            QSKIP("the photographs of mate-backgrounds and plasma-workspace-wallpapers are not installed");
        // More images and photographs than in the short route, so that there are enough revisits
        // and mirrored scenes to check.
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
            revisits += ids.empty() ? 0 : 1;
            lookAlikes += scene.find("(mirrored)") != std::string::npos ? 1 : 0;
            for (int j : ids) {
                // An image can only revisit what came before it, never itself or a later image.
                QVERIFY(j < id);
                // A mirrored look-alike is never the photograph it mirrors.
                QCOMPARE(route.sceneName(j), scene);
                // Sharing the scene is not enough: the two views must overlap by at least a third
                // to count as a revisit.
                QVERIFY(route.overlap(id, j) >= 1.0 / 3.0);
                revisited.insert(scene);
            }
        }
        QVERIFY2(revisits > 50, qPrintable(QString::number(revisits)));
        QVERIFY(lookAlikes > 0);
        // Each revisited scene is also in seen, so a smaller set means that at least one scene is
        // never revisited. Such scenes give the detector places with nothing to find.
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
        // The folder does not exist yet; write() has to create it.
        const std::string images = dir.filePath("images").toStdString();
        std::string error;
        QVERIFY2(route.write(images, error), error.c_str());
        Truth read;
        QVERIFY2(DemoSequence::readGroundTruth(images + "/" + DemoSequence::groundTruthFileName(), read, error),
                 error.c_str());
        // The comparison includes the images with an empty list, so these must survive the file as
        // well.
        QCOMPARE(read, truthOf(route));
        QVERIFY(QFileInfo::exists(dir.filePath("images/30.jpg")));

        // A folder holding a foreign file must be refused, and the file must still be there
        // afterwards.
        QFile other(dir.filePath("mine.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QVERIFY(!route.write(dir.path().toStdString(), error));
        QVERIFY(error.find("already holds files") != std::string::npos);
        QVERIFY(other.exists());
    }

    // Needs no installed photographs, so it is not skipped. A route without a readable photograph
    // is invalid but can still be asked for images and revisits.
    void unreadablePhotographsMakeAnEmptyRoute()
    {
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
        // Image 9 revisits 2, which went into 3 and then into 4, so all three ids are right
        // answers. The merge of 6 into 7 concerns no listed image, and image 10 must not gain a
        // revisit.
        QTest::newRow("chain of merges")
            << Truth{{9, {2}}, {10, {}}} << Merges{{2, 3}, {3, 4}, {6, 7}}
            << Truth{{9, {2, 3, 4}}, {10, {}}};
        // 3 is already listed, so following the merge of 2 must not add it twice.
        QTest::newRow("merges into images already listed")
            << Truth{{9, {2, 3}}} << Merges{{2, 3}} << Truth{{9, {2, 3}}};
    }

    // Merges maps the id of a place that was merged to the id of the place that took it over.
    void mergedPlacesCarryTheTruthOfTheirImages()
    {
        QFETCH(Truth, truth);
        QFETCH(Merges, mergedInto);
        QFETCH(Truth, expected);
        QCOMPARE(truthOfMergedPlaces(truth, mergedInto), expected);
    }

    // The real pipeline on a short route with mild changes. The floor keeps
    // a margin under what the detector reaches (recall 0.76, 58 of 76).
    void detectorFindsRevisitsOfRealPhotographs()
    {
        if (!photosInstalled())
            QSKIP("the photographs of mate-backgrounds and plasma-workspace-wallpapers are not installed");
        const PhotoRoute route(_photos, shortRoute());
        QTemporaryDir dir;
        std::string error;
        QVERIFY2(route.write(dir.filePath("images").toStdString(), error), error.c_str());

        // A short route: hypotheses from a small memory on. The dictionary's
        // index is rebuilt in line, so that every run quantizes alike.
        ParametersMap parameters{{Parameters::kZelmarWorkingDirectory(), dir.filePath("memory").toStdString()},
                                 {Parameters::kMemMaxStMemSize(), "5"},
                                 {Parameters::kZelmarMinMemorySizeForLoopDetection(), "10"},
                                 {Parameters::kKpParallelized(), "0"}};
        // The keypoint treatment gets the full set, defaults overlaid with the values above, while
        // the core gets the overrides alone; both therefore run with the same overrides.
        ParametersMap all = Parameters::getDefaultParameters();
        for (const auto& p : parameters)
            all[p.first] = p.second;
        CameraImages camera(dir.filePath("images").toStdString());
        QVERIFY(camera.init());
        CamKeypointTreatment keypointTreatment(all);
        // The recorder exists before the core starts, so the record of the first image is not
        // missed.
        test::BusRecorder recorder;
        Zelmar core(parameters);
        UEventsManager::addHandler(&core);
        core.start();
        size_t posted = 0;
        for (;;) {
            int id = 0;
            const cv::Mat image = camera.takeImage(&id);
            if (image.empty())
                break;
            std::vector<cv::KeyPoint> keypoints;
            cv::Mat descriptors;
            keypointTreatment.process(image, keypoints, descriptors);
            UEventsManager::post(new ImageEvent(image, id, keypoints, descriptors));
            // The next image is posted only once the core has published the record of this one, so
            // images cannot pile up and the result does not depend on the speed of the machine.
            QVERIFY(recorder.waitRecords(++posted));
        }
        // The core leaves the bus before its thread is stopped, so no event is delivered to it
        // while it ends.
        UEventsManager::removeHandler(&core);
        core.kill();
        // An empty image ends the loop, so one that could not be read midway would show here as
        // too low a count.
        QCOMPARE(posted, static_cast<size_t>(route.imagesCount()));

        std::map<int, int> loops, mergedInto;
        for (const Statistics& s : recorder.records()) {
            if (s.loopClosureId() > 0)
                loops[s.refImageId()] = s.loopClosureId();
            // A value of 0 means no merge. Otherwise the current image took over the place named
            // by the value, hence the older id is the key.
            if (const int parent = static_cast<int>(s.value(Statistics::kParent_id())))
                mergedInto[parent] = s.refImageId();
        }
        // The truth is widened by the merges first: the detector can only name the place that
        // survived, which may carry a later id than the image really revisited.
        const LoopClosureScore score = scoreLoopClosures(truthOfMergedPlaces(truthOf(route), mergedInto), loops);
        const QString figures = QString("precision %1, recall %2 (%3 of %4 revisits)")
                                    .arg(score.precision())
                                    .arg(score.recall())
                                    .arg(score.detectedRevisits)
                                    .arg(score.revisits);
        qInfo("%s", qPrintable(figures));
        // Guards the two checks below against passing on a route with hardly any revisits.
        QVERIFY2(score.revisits > 20, qPrintable(figures));
        // A single false loop closure fails the test, while missed ones are tolerated down to the
        // recall floor.
        QVERIFY2(score.precision() == 1.0, qPrintable(figures));
        // With 76 revisits the floor is 57 found, since 57 / 76 is exactly 0.75; 56 would fail.
        QVERIFY2(score.recall() >= 0.75, qPrintable(figures));
    }
};

// No window is opened, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPhotoRoute)
#include "tst_photoroute.moc"
