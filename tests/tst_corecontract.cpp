/*
 * Checks the value behaviour and the published names of the core types. A Statistics record filled
 * by makeRecord is copied, moved, assigned to itself or carried in an event, and verifyRecord
 * compares what arrives with the figures put in. The remaining tests pin key strings, parameter
 * defaults, paths taken from the environment, and the codes and payloads of events. The test class
 * has no data members, so each test builds what it needs.
 */
#include <QtTest>

#include <type_traits>

#include <korvo/UConversion.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/Zelmar.h>

#include "TestSupport.h"

using namespace zelmar;

namespace {

// The caller owns the returned image and must release it with cvReleaseImage.
IplImage* makeImage(int width, int height, int channels, unsigned char fill)
{
    IplImage* image = cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, channels);
    // imageSize spans whole rows, padding included, so one memset sets every channel of every
    // pixel to the same value.
    std::memset(image->imageData, fill, static_cast<size_t>(image->imageSize));
    return image;
}

Statistics makeRecord()
{
    Statistics s;
    s.setExtended(true);
    s.setRefImageId(12);
    s.setLoopClosureId(3);
    IplImage* ref = makeImage(8, 6, 3, 100);
    IplImage* loop = makeImage(4, 4, 3, 50);
    s.setRefImage(ref);
    s.setLoopClosureImage(loop);
    // Both originals are freed before the record is returned, so the setters must have kept pixels
    // of their own; verifyRecord reads them later. cvReleaseImage also nulls the local pointers.
    cvReleaseImage(&ref);
    cvReleaseImage(&loop);
    // Word 1 appears twice: a container that merged duplicate ids would hold 2 entries, not the 3
    // that verifyRecord expects.
    s.setRefWords({{1, cv::KeyPoint(1, 2, 3)}, {1, cv::KeyPoint(4, 5, 6)}, {7, cv::KeyPoint(7, 8, 9)}});
    s.setLoopWords({{7, cv::KeyPoint(3, 3, 3)}});
    s.setPosterior({{1, 0.5f}, {3, 0.25f}});
    s.setLikelihood({{1, 1.5f}});
    s.setWeights({{1, 2}});
    s.setActions({{1.0f, 2.0f}});
    s.addStatistic(Statistics::kLoopHighest_hypothesis_id(), 3);
    return s;
}

// What makeRecord() holds.
void verifyRecord(const Statistics& s)
{
    // Must come first, since the next checks dereference both pointers; a failed QVERIFY returns
    // from this function.
    QVERIFY(s.refImage() && s.loopClosureImage());
    QCOMPARE(s.refImage()->width, 8);
    // With three channels, byte 5 is the last channel of the second pixel (1 * 3 + 2). imageData
    // is plain char, and the casts give QCOMPARE the same type on both sides.
    QCOMPARE(static_cast<unsigned char>(s.refImage()->imageData[5]), static_cast<unsigned char>(100));
    QCOMPARE(s.loopClosureImage()->width, 4);
    QCOMPARE(s.refWords().size(), size_t(3));
    QCOMPARE(s.refWords().count(1), size_t(2));
    QCOMPARE(s.loopWords().size(), size_t(1));
    QCOMPARE(s.posterior().at(3), 0.25f);
    QCOMPARE(s.likelihood().at(1), 1.5f);
    QCOMPARE(s.weights().at(1), 2);
    QCOMPARE(s.value(Statistics::kLoopHighest_hypothesis_id()), 3.0f);
    QCOMPARE(s.refImageId(), 12);
    QCOMPARE(s.loopClosureId(), 3);
    QVERIFY(s.extended());
}

} // namespace

// Each private slot runs as a test. A slot ending in _data fills a table, and the slot of the same
// name without that ending runs once per row, reading it with QFETCH.
class TestCoreContract : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copyOutlivesTheSourceRecord()
    {
        // On the heap so that the source can be destroyed before its copies are read.
        Statistics* source = new Statistics(makeRecord());
        Statistics copy(*source);
        Statistics assigned;
        assigned = *source;
        // Only the address is kept, for comparison after the delete; it is not dereferenced.
        const IplImage* sourceImage = source->refImage();
        delete source;
        for (const Statistics* s : {&copy, &assigned}) {
            // A copy that merely shared the pointer would fail here, before verifyRecord touches
            // the pixels.
            QVERIFY(s->refImage() != sourceImage);
            verifyRecord(*s);
        }
    }

    // A moved record hands its images over, neither copied nor freed, and
    // the record assigned to lets its own go (leak-checked builds tell).
    void moveHandsTheImagesOver()
    {
        Statistics source = makeRecord();
        const IplImage* ref = source.refImage();
        const IplImage* loop = source.loopClosureImage();
        Statistics moved(std::move(source));
        // Equal addresses tell a move from a deep copy, which would pass verifyRecord just as
        // well.
        QCOMPARE(moved.refImage(), ref);
        verifyRecord(moved);
        // Starts with two images of its own, so the move assignment has something to replace.
        Statistics assigned = makeRecord();
        assigned = std::move(moved);
        QCOMPARE(assigned.refImage(), ref);
        QCOMPARE(assigned.loopClosureImage(), loop);
        verifyRecord(assigned);
        Statistics event = makeRecord();
        ZelmarEvent carried(std::move(event));
        verifyRecord(carried.getStats());
    }

    void selfAssignmentKeepsEverything()
    {
        Statistics s = makeRecord();
        Statistics& alias = s;
        s = alias;
        // The setters receive the record's own members. One that cleared or freed its old value
        // before copying the argument would lose the data checked below.
        s.setPosterior(s.posterior());
        s.setRefImage(s.refImage());
        QVERIFY(s.refImage());
        QCOMPARE(s.refImage()->height, 6);
        QCOMPARE(s.posterior().size(), size_t(2));
    }

    void nullImageClears()
    {
        Statistics s = makeRecord();
        s.setRefImage(nullptr);
        QVERIFY(!s.refImage());
        QVERIFY(s.loopClosureImage());
    }

    void missingKeyReadsAsZero()
    {
        Statistics s = makeRecord();
        QCOMPARE(s.value(Statistics::kLoopHighest_hypothesis_id()), 3.0f);
        // makeRecord never sets this key, and the next line asks a record with no statistics at
        // all; both read as zero.
        QCOMPARE(s.value(Statistics::kLoopRejectedHypothesis()), 0.0f);
        QCOMPARE(Statistics().value(Statistics::kHypothesis_reactivated()), 0.0f);
    }

    // A key is group, name and unit joined by slashes. An empty part keeps its slash, as in
    // "/Parent_id/", which has neither group nor unit.
    void keyFunctionsFollowTheKeyFormat_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("closure id") << QString::fromStdString(Statistics::kLoopClosure_id()) << "Loop/Closure_id/";
        QTest::newRow("unit") << QString::fromStdString(Statistics::kTimingTotal()) << "Timing/Total/ms";
        QTest::newRow("MB") << QString::fromStdString(Statistics::kMemoryDatabase_size()) << "Memory/Database_size/MB";
        QTest::newRow("no group") << QString::fromStdString(Statistics::kParent_id()) << "/Parent_id/";
        QTest::newRow("words") << QString::fromStdString(Statistics::kKeypointDictionary_size())
                               << "Keypoint/Dictionary_size/words";
    }
    void keyFunctionsFollowTheKeyFormat()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(key, expected);
    }

    void defaultDataHoldsEveryPublishedKey()
    {
        const auto data = Statistics::defaultData();
        // Adding or removing a published key means changing this count.
        QCOMPARE(data.size(), size_t(34));
        for (const auto& [key, value] : data) {
            QCOMPARE(std::count(key.begin(), key.end(), '/'), 2L);
            QVERIFY2(key.find(' ') == std::string::npos, key.c_str());
            QCOMPARE(value, 0.0f);
        }
        QVERIFY(data.count("Loop/Highest_hypothesis_value/"));
        QVERIFY(data.count("/Source_image_id/"));
        QVERIFY(data.count("/Hypothesis_reactivated/"));
        QVERIFY(data.count("Keypoint/Response_threshold/"));
        QVERIFY(data.count("Memory/Images_dropped/"));
    }

    // Byte order puts capitals before small letters, so "SURF" comes before "Star" ('U' is 85, 't'
    // is 116), and "Db/" before "DbSqlite3/" because '/' is 47 and 'S' is 83.
    void defaultParametersCoverTheCatalogueInByteOrder()
    {
        const ParametersMap parameters = Parameters::getDefaultParameters();
        QCOMPARE(parameters.size(), size_t(68));
        QStringList groups;
        for (const auto& [key, value] : parameters) {
            const QString group = QString::fromStdString(key).section('/', 0, 0);
            // Only the last group is compared, so a group whose keys were not adjacent would be
            // listed twice and fail the comparison.
            if (groups.isEmpty() || groups.last() != group)
                groups << group;
        }
        QCOMPARE(groups, QStringList({"Bayes", "Db", "DbSqlite3", "Kp", "Mem", "SIFT", "SURF", "Star", "Vh", "VhEp",
                                      "Zelmar"}));
    }

    void defaultTextsReadBackAsTheTypedDefaults()
    {
        const ParametersMap p = Parameters::getDefaultParameters();
// ZELMAR_PARAMETERS expands this once per catalogue entry. Group Kp and name MinDist give
// checkDefault(p, Parameters::kKpMinDist(), Parameters::defaultKpMinDist()), so a new entry is
// checked without an edit here.
#define CHECK_DEFAULT(GROUP, NAME, TYPE, DEFAULT, MINIMUM, MAXIMUM) checkDefault(p, Parameters::k##GROUP##NAME(), Parameters::default##GROUP##NAME());
        ZELMAR_PARAMETERS(CHECK_DEFAULT)
#undef CHECK_DEFAULT
        QCOMPARE(p.at("Kp/MinDist"), std::string("0.05"));
        // Exact texts are pinned as well, because the numeric comparison would also accept another
        // spelling such as "0.0066670".
        QCOMPARE(p.at("SIFT/Threshold"), std::string("0.006667"));
        QCOMPARE(p.at("Bayes/PredictionLC"), std::string("0.1 0.24 0.18 0.1 0.04 0.01"));
        QCOMPARE(p.at("Kp/DictionaryPath"), std::string());
        QCOMPARE(p.at("Zelmar/WorkingDirectory"), Parameters::getDefaultWorkingDirectory());
    }

    void parameterTypes()
    {
        // The inner parentheses keep the comma of the template arguments from splitting the
        // macro's argument.
        QVERIFY((std::is_same_v<decltype(Parameters::defaultSIFTThreshold()), double>));
        QVERIFY((std::is_same_v<decltype(Parameters::defaultKpMinDist()), float>));
        QVERIFY((std::is_same_v<decltype(Parameters::defaultZelmarTimeThr()), float>));
        QVERIFY((std::is_same_v<decltype(Parameters::defaultKpNNStrategy()), int>));
        QVERIFY((std::is_same_v<decltype(Parameters::defaultMemIncrementalMemory()), bool>));
        QCOMPARE(Parameters::kKpMinDist(), std::string("Kp/MinDist"));
        QCOMPARE(Parameters::kZelmarLoopThr(), std::string("Zelmar/LoopThr"));
        QCOMPARE(Parameters::defaultZelmarTimeThr(), 0.7f);
    }

    void workingDirectoryAndSettingsPathFollowTheEnvironment()
    {
        const QByteArray savedDir = qgetenv("ZELMAR_WORKING_DIR");
        const QByteArray savedIni = qgetenv("ZELMAR_INI");
        // The same getters are called again after the variables are unset, so they must read the
        // environment on every call and not cache the first answer.
        qputenv("ZELMAR_WORKING_DIR", "/tmp/elsewhere");
        qputenv("ZELMAR_INI", "/tmp/elsewhere/x.ini");
        QCOMPARE(Parameters::getDefaultWorkingDirectory(), std::string("/tmp/elsewhere"));
        QCOMPARE(Zelmar::getIniFilePath(), std::string("/tmp/elsewhere/x.ini"));
        qunsetenv("ZELMAR_WORKING_DIR");
        qunsetenv("ZELMAR_INI");
        const std::string home = qgetenv("HOME").toStdString();
        QCOMPARE(Parameters::getDefaultWorkingDirectory(), home + "/Zelmar");
        // Only the tail of the path is pinned, not the directory it lies in.
        QVERIFY(Zelmar::getIniFilePath().rfind("/zelmar/zelmar.ini") != std::string::npos);
        qputenv("ZELMAR_WORKING_DIR", savedDir);
        qputenv("ZELMAR_INI", savedIni);
        QVERIFY(!Zelmar::getVersion().empty());
    }

    void eventsCarryTheirNamesCodesAndPayloads()
    {
        const ZelmarEvent stats(makeRecord());
        QCOMPARE(stats.getClassName(), std::string("ZelmarEvent"));
        QCOMPARE(stats.getStats().refImageId(), 12);
        QVERIFY(stats.getStats().refImage());

        const ZelmarEventInit init(ZelmarEventInit::kError, "no camera");
        QCOMPARE(init.getClassName(), std::string("ZelmarEventInit"));
        // The literal pins the numeric value of kError; renumbering the enum would fail here. The
        // literals for getCmd and getCommand below do the same.
        QCOMPARE(init.getStatus(), 3);
        QCOMPARE(init.getInfo(), std::string("no camera"));

        const ZelmarEventCmd graph(ZelmarEventCmd::kCmdGenerateGraph, "/tmp/a graph.dot");
        QCOMPARE(graph.getClassName(), std::string("ZelmarEventCmd"));
        QCOMPARE(graph.getCode(), 0);
        QCOMPARE(int(graph.getCmd()), 3);
        QCOMPARE(graph.getStr(), std::string("/tmp/a graph.dot"));
        QCOMPARE(ZelmarEventCmd(ZelmarEventCmd::kCmdDeleteMemory).getStr(), std::string());

        const ParamEvent param(ParametersMap{{"Kp/MinDist", "0.1"}});
        QCOMPARE(param.getClassName(), std::string("ParamEvent"));
        QCOMPARE(param.getParameters().at("Kp/MinDist"), std::string("0.1"));

        const CameraEvent pause(CameraEvent::kCmdPause, -1, false);
        QCOMPARE(pause.getClassName(), std::string("CameraEvent"));
        QCOMPARE(pause.getCode(), int(CameraEvent::kCodeCommand));
        QCOMPARE(int(pause.getCommand()), 1);
        const CameraEvent change(CameraEvent::kCmdChangeParam, 2.5f, true);
        QCOMPARE(change.getImageRate(), 2.5f);
        QVERIFY(change.getAutoRestart());
        // A default-constructed camera event announces the end of the images, with command 0 and
        // rate -1.
        const CameraEvent end;
        QCOMPARE(end.getCode(), int(CameraEvent::kCodeNoMoreImages));
        QCOMPARE(int(end.getCommand()), 0);
        QCOMPARE(end.getImageRate(), -1.0f);
    }

private:
    // T is deduced from the typed default and selects the converter; text defaults fall through to
    // the plain comparison. The branches need if constexpr, since a plain if would have to compile
    // every comparison for every T.
    template <typename T>
    static void checkDefault(const ParametersMap& p, const std::string& key, const T& value)
    {
        // Comes before p.at(key), which throws when the key is absent; the failure message names
        // the key.
        QVERIFY2(p.count(key), key.c_str());
        const std::string& text = p.at(key);
        if constexpr (std::is_same_v<T, bool>)
            QCOMPARE(uStr2Bool(text), value);
        else if constexpr (std::is_same_v<T, int>)
            QCOMPARE(uStr2Int(text), value);
        else if constexpr (std::is_same_v<T, float>)
            QCOMPARE(uStr2Float(text), value);
        else if constexpr (std::is_same_v<T, double>)
            QCOMPARE(uStr2Double(text), value);
        else
            QCOMPARE(text, value);
    }
};

ZELMAR_TEST_MAIN(TestCoreContract)
#include "tst_corecontract.moc"
