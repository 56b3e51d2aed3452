// The one parameter codec, read under a French locale: the C library then
// writes 0,7 and stops reading "0.7" at the point.
#include <QtTest>

#include <clocale>

#include <korvo/UConversion.h>
#include <zelmar/core/ParameterCodec.h>

using namespace zelmar;

// Checks that parameter texts are read, normalised, refused and written the same way whatever the
// locale of the process. Qt Test runs initTestCase before the other slots and cleanupTestCase
// after them, so the cases between run under the French locale and share nothing else. A slot with
// a _data twin runs once per row, and its QFETCH names and types must match the columns added
// there. Refusals are judged partly by their message text, so rewording the codec's messages can
// break rows here.
class TestParameterCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The locale is set here, once the application object exists, because on Unix the constructor
    // of QCoreApplication applies the locale of the environment and would replace an earlier
    // choice. setlocale returns null for a locale that is not installed, and a failed initTestCase
    // keeps Qt Test from running the test functions.
    void initTestCase()
    {
        // locales-all (scripts/deps.sh) provides it; without it the C
        // library would parse with "C" and the faults would hide.
        QVERIFY2(std::setlocale(LC_ALL, "fr_FR.UTF-8"), "the fr_FR.UTF-8 locale is not installed (locales-all)");
    }

    void cleanupTestCase() { std::setlocale(LC_ALL, "C"); }

    // Each row gives a key, a spelling it accepts and the one text decode must write for it. The
    // key decides the reading: "2" stays "2" for a combo index but becomes "true" for a check box.
    void acceptedTextsBecomeTheirCanonicalText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("float") << "Zelmar/TimeThr"
                               << "0.7"
                               << "0.7";
        // Blanks around the number and zeros at its end go, so equal values end up as equal texts.
        QTest::newRow("float with blanks and zeros") << "Zelmar/TimeThr"
                                                     << " 0.70 "
                                                     << "0.7";
        // The bound belongs to the range: 0.99 passes here, while 0.995 is refused for the same
        // key.
        QTest::newRow("float at its upper bound") << "Vh/Similarity"
                                                  << "0.99"
                                                  << "0.99";
        QTest::newRow("float in exponent notation") << "Zelmar/LoopThr"
                                                    << "1e-1"
                                                    << "0.1";
        QTest::newRow("double") << "SIFT/Threshold"
                                << "0.006667"
                                << "0.006667";
        QTest::newRow("int") << "Kp/WordsPerImage"
                             << "400"
                             << "400";
        QTest::newRow("combo index") << "Kp/DetectorStrategy"
                                     << "2"
                                     << "2";
        // 2 is the value of Qt::Checked, so a boolean key has to take it as well as 0, 1 and the
        // words.
        QTest::newRow("ticked check box") << "Zelmar/PublishStats"
                                          << "2"
                                          << "true";
        QTest::newRow("bool word") << "Mem/RawDataKept"
                                   << "False"
                                   << "false";
        // Blanks separate the numbers of a list; the two after 0.1 shrink to one.
        QTest::newRow("list") << "Bayes/PredictionLC"
                              << "0.1  0.24 0.18"
                              << "0.1 0.24 0.18";
        // The zeros keep their ".0" through decode, although encodeReals writes 0.0 for this same
        // key as "0".
        QTest::newRow("roi") << "Kp/RoiRatios"
                             << "0.0 0.0 0.0 0.0"
                             << "0.0 0.0 0.0 0.0";
        // A path goes through unchanged: neither its blank nor its comma separates anything.
        QTest::newRow("path") << "Kp/DictionaryPath"
                              << "/tmp/a b,c"
                              << "/tmp/a b,c";
    }

    void acceptedTextsBecomeTheirCanonicalText()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        std::string out, error;
        QVERIFY2(ParameterCodec::decode(key.toStdString(), text.toStdString(), &out, &error), error.c_str());
        QCOMPARE(QString::fromStdString(out), canonical);
    }

    // The range column holds only the part of the message that describes what the key takes; key
    // and text are looked for separately.
    void refusedTextsNameKeyValueAndRange_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("range");
        QTest::newRow("not a number") << "Zelmar/LoopThr"
                                      << "abc"
                                      << "from 0 to 1";
        QTest::newRow("negative") << "Zelmar/LoopThr"
                                  << "-5"
                                  << "from 0 to 1";
        // Comparisons with NaN are false, so a check that only asks whether a value is below the
        // minimum or above the maximum would let it through.
        QTest::newRow("nan") << "Zelmar/LoopThr"
                             << "nan"
                             << "from 0 to 1";
        QTest::newRow("infinite") << "Zelmar/TimeThr"
                                  << "inf"
                                  << "from 0 to 10";
        // Under this locale the C library would read this as 0.7, a value within the range; the
        // codec must refuse it all the same.
        QTest::newRow("decimal comma") << "Zelmar/TimeThr"
                                       << "0,7"
                                       << "from 0 to 10";
        QTest::newRow("above the range") << "Zelmar/LoopThr"
                                         << "1.5"
                                         << "from 0 to 1";
        QTest::newRow("above a float bound") << "Vh/Similarity"
                                             << "0.995"
                                             << "from 0 to 0.99";
        QTest::newRow("empty number") << "Zelmar/LoopThr"
                                      << ""
                                      << "from 0 to 1";
        QTest::newRow("negative words") << "Kp/WordsPerImage"
                                        << "-1"
                                        << "from 0 to 2000";
        // Cutting this down to 4 would give a value within the range, so the fraction itself must
        // cause the refusal.
        QTest::newRow("real for an int") << "Kp/WordsPerImage"
                                         << "4.5"
                                         << "from 0 to 2000";
        // This is beyond 2147483647, the largest 32-bit int, and must be refused with the key's
        // range like a smaller excess.
        QTest::newRow("int beyond int") << "DbSqlite3/CacheSize"
                                        << "99999999999"
                                        << "from 10 to 999999";
        QTest::newRow("unknown strategy") << "Kp/DetectorStrategy"
                                          << "99"
                                          << "from 0 to 2";
        QTest::newRow("not a boolean") << "Mem/RawDataKept"
                                       << "maybe"
                                       << "true or false";
        // Each number is within 0 to 1; only the count, three instead of four, is wrong.
        QTest::newRow("three ratios") << "Kp/RoiRatios"
                                      << "0.1 0.1 0.1"
                                      << "4 numbers from 0 to 1";
        QTest::newRow("one probability") << "Bayes/PredictionLC"
                                         << "0.1"
                                         << "2 to 100 numbers from 0 to 1";
        // The comma is neither a decimal sign nor a separator, so "0,1" is not a number and the
        // text is not read as four of them.
        QTest::newRow("comma in a list") << "Bayes/PredictionLC"
                                         << "0,1 0,2"
                                         << "from 0 to 1";
    }

    void refusedTextsNameKeyValueAndRange()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, range);
        // The output starts with a known text, so a decode that writes before it refuses is
        // noticed.
        std::string out = "untouched", error;
        QVERIFY(!ParameterCodec::decode(key.toStdString(), text.toStdString(), &out, &error));
        QCOMPARE(out, std::string("untouched"));
        const QString message = QString::fromStdString(error);
        QVERIFY2(message.contains('"' + key + '"'), qPrintable(message));
        // The quotes are part of what is searched. For the empty text this looks for two quotes in
        // a row, so the message must show that the value was empty.
        QVERIFY2(message.contains('"' + text + '"'), qPrintable(message));
        QVERIFY2(message.contains(range), qPrintable(message));
    }

    // A default has to be canonical already: decoding it must give back the same characters, not
    // just an equal number. A new parameter whose default is written as "0.70", for instance,
    // would fail here.
    void everyDefaultIsAcceptedAsItIs()
    {
        const ParametersMap defaults = Parameters::getDefaultParameters();
        // The sizes catch a default missing from the catalogue; the at() call in the loop throws
        // for a catalogue key that has no default.
        QCOMPARE(ParameterCodec::catalogue().size(), defaults.size());
        for (const ParameterInfo& info : ParameterCodec::catalogue()) {
            std::string out, error;
            QVERIFY2(ParameterCodec::decode(info.key, info.defaultText, &out, &error), error.c_str());
            QCOMPARE(out, info.defaultText);
            QCOMPARE(info.defaultText, defaults.at(info.key));
        }
    }

    void valuesAreWrittenAsTheirShortestText()
    {
        // A spin box of 2 decimals holds the double nearest 0.7.
        QCOMPARE(ParameterCodec::encode("Zelmar/TimeThr", 0.7), std::string("0.7"));
        // Widened to double, 0.7f is about 0.69999999. The short text comes out only if the value
        // is written with the precision of a float.
        QCOMPARE(ParameterCodec::encode("Zelmar/TimeThr", double(0.7f)), std::string("0.7"));
        QCOMPARE(ParameterCodec::encode("SIFT/Threshold", 0.006667), std::string("0.006667"));
        QCOMPARE(ParameterCodec::encode("SURF/HessianThreshold", 150.0), std::string("150"));
        // The value comes in as a double even for an integer key, and is written without a decimal
        // part.
        QCOMPARE(ParameterCodec::encode("Kp/WordsPerImage", 400.0), std::string("400"));
        QCOMPARE(ParameterCodec::encodeReals("Kp/RoiRatios", {0.1, 0.0, 0.25, 0.5}), std::string("0.1 0 0.25 0.5"));
        double value = 0.0;
        QVERIFY(ParameterCodec::toReal("Zelmar/TimeThr", ParameterCodec::encode("Zelmar/TimeThr", 0.7), value));
        // Compared as floats, since the text need only bring back the same float, not each bit of
        // the double.
        QCOMPARE(float(value), 0.7f);
    }

    void typedReadsCheckTheKeysKind()
    {
        int i = 7;
        std::string error;
        // "1" is a valid integer and within the range of this key, so the refusal comes from the
        // kind of the key alone. The 7 shows that the output is left as it was.
        QVERIFY(!ParameterCodec::toInt("Zelmar/LoopThr", "1", i, &error));
        QCOMPARE(i, 7);
        QVERIFY(error.find("Zelmar/LoopThr") != std::string::npos);
        bool b = false;
        QVERIFY(ParameterCodec::toBool("Kp/NndrUsed", "1", b));
        QVERIFY(b);
        std::vector<double> values;
        QVERIFY(ParameterCodec::toReals("Bayes/PredictionLC", "0.1 0.24 0.18", values));
        QCOMPARE(values.size(), size_t(3));
        QCOMPARE(float(values[1]), 0.24f);
        // An unknown key is refused by name, here with no string given for the canonical text.
        QVERIFY(!ParameterCodec::decode("Zelmar/NoSuchKey", "1", nullptr, &error));
        QVERIFY(error.find("Zelmar/NoSuchKey") != std::string::npos);
    }

    // One change is refused, one is accepted and normalised from "1.50" to "1.5", and one names an
    // unknown key, which must not enter the result.
    void mergeKeepsThePreviousValueOfARefusal()
    {
        const ParametersMap current = Parameters::getDefaultParameters();
        std::vector<std::string> refusals;
        const ParametersMap next = ParameterCodec::merge(
            current, {{"Zelmar/LoopThr", "abc"}, {"Zelmar/TimeThr", "1.50"}, {"Not/AKey", "1"}}, refusals);
        QCOMPARE(next.at("Zelmar/LoopThr"), current.at("Zelmar/LoopThr"));
        QCOMPARE(next.at("Zelmar/TimeThr"), std::string("1.5"));
        QVERIFY(!next.count("Not/AKey"));
        // One refusal for "abc" and one for the unknown key; the accepted change adds none.
        QCOMPARE(refusals.size(), size_t(2));
        // The two messages are joined so that their order does not matter. 0.1 is the default of
        // Zelmar/LoopThr, the value that stays.
        QVERIFY(QString::fromStdString(refusals[0] + refusals[1]).contains("keeping \"0.1\""));
    }

    void withDefaultsFillsAndReplacesRefusals()
    {
        std::vector<std::string> refusals;
        const ParametersMap all =
            ParameterCodec::withDefaults({{"Zelmar/TimeThr", "0,7"}, {"Kp/WordsPerImage", "300"}}, refusals);
        QCOMPARE(all.size(), Parameters::getDefaultParameters().size());
        // This 0.7 is the default, not the refused "0,7" read with a comma; the single refusal
        // counted below tells the two apart.
        QCOMPARE(all.at("Zelmar/TimeThr"), std::string("0.7"));
        QCOMPARE(all.at("Kp/WordsPerImage"), std::string("300"));
        QCOMPARE(refusals.size(), size_t(1));
    }

    // A refused row expects empty key and value, which the fresh strings of the test show only if
    // a failed split writes nothing to them.
    void assignmentsSplitAtTheFirstEqualSign_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "Zelmar/LoopThr=0.15" << true << "Zelmar/LoopThr"
                               << "0.15";
        QTest::newRow("value with =") << "Kp/DictionaryPath=/a=b" << true << "Kp/DictionaryPath"
                                      << "/a=b";
        // An empty value is a valid assignment, unlike a missing equal sign or an empty key.
        QTest::newRow("empty value") << "Kp/DictionaryPath=" << true << "Kp/DictionaryPath"
                                     << "";
        QTest::newRow("no =") << "Zelmar/LoopThr" << false << ""
                              << "";
        QTest::newRow("no key") << "=0.1" << false << ""
                                << "";
    }

    void assignmentsSplitAtTheFirstEqualSign()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, key);
        QFETCH(QString, value);
        std::string k, v, error;
        QCOMPARE(ParameterCodec::splitAssignment(text.toStdString(), k, v, &error), ok);
        QCOMPARE(QString::fromStdString(k), key);
        QCOMPARE(QString::fromStdString(v), value);
        // The error text must be empty exactly when the split succeeds.
        QCOMPARE(error.empty(), ok);
    }

    // The utility conversions the core and its sources call directly.
    void utilityConversionsIgnoreTheLocale()
    {
        QCOMPARE(uStr2Float("0.7"), 0.7f);
        // The conversion takes the number at the start and ignores what follows it.
        QCOMPARE(uStr2Double("0.006667 rest"), 0.006667);
        QCOMPARE(uStr2Int("+12"), 12);
        QCOMPARE(uNumber2Str(0.7f), std::string("0.7"));
        // A plain number conversion may use an exponent: a million becomes "1e+06".
        QCOMPARE(uNumber2Str(1e6), std::string("1e+06"));
        QCOMPARE(uStr2FloatVector("0.1 0.24"), std::vector<float>({0.1f, 0.24f}));
        double d = 3.0;
        // Unlike uStr2Double above, this one does not settle for the leading 0 of "0,5": it fails
        // and leaves the output at 3.0.
        QVERIFY(!uParseNumber("0,5", d));
        QCOMPARE(d, 3.0);
    }
};

QTEST_GUILESS_MAIN(TestParameterCodec)
#include "tst_parametercodec.moc"
