// ctest-labels: endtoend
// The window and the reference core together on a short generated sequence,
// driven as the host program drives them.
#include <algorithm>

#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QSettings>

#include <korvo/UEventsManager.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/Zelmar.h>

#include "HostOptions.h"
#include "HostSession.h"
#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "RunSummary.h"
#include "TestSupport.h"

using namespace zelmar;
using namespace zelmar::host;

class TestEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowShowsTheRunOfTheCoreUntilTheEndOfTheImages()
    {
        QTemporaryDir dir;
        const QString images = dir.filePath("images");
        DemoSequence::Options demo;
        demo.imagesPerLap = 30;
        const DemoSequence sequence(demo);
        std::string error;
        QVERIFY2(sequence.write(images.toStdString(), error), error.c_str());

        HostOptions options;
        options.imagesDirectory = images;
        options.workingDirectory = dir.filePath("work");
        options.start = true;
        options.exitAtEnd = true;
        HostSession session(options);
        QString message;
        QVERIFY2(session.prepare(message), qPrintable(message));
        {
            QSettings settings(QString::fromStdString(Zelmar::getIniFilePath()), QSettings::IniFormat);
            // As fast as the core goes: the images source waits for it, so that
            // no image is skipped however busy the machine is.
            settings.setValue("Camera/imgRate", 0.0);
            // A short sequence: hypotheses from a smaller memory on.
            settings.setValue("Core/Mem/MaxStMemSize", 10);
            settings.setValue("Core/Zelmar/MinMemorySizeForLoopDetection", 10);
            // No time limit per image: on a loaded machine the memory would
            // shed places and the result would depend on the machine's speed.
            settings.setValue("Core/Zelmar/TimeThr", 0);
        }

        RunSummary summary;
        UEventsManager::addHandler(&summary);
        Zelmar core(ParametersMap{{Parameters::kZelmarWorkingDirectory(), session.workingDirectory().toStdString()}});
        UEventsManager::addHandler(&core);
        auto* window = new MainWindow(new PreferencesDialog());
        UEventsManager::addHandler(window);
        window->show();
        core.start();
        EndOfRunWatcher watcher(&core, true);
        UEventsManager::addHandler(&watcher);
        QSignalSpy finished(&watcher, &EndOfRunWatcher::runFinished);

        auto* start = window->findChild<QAction*>("actionStart");
        QVERIFY(start);
        start->trigger();
        QVERIFY(finished.wait(120000));

        // The run ended by itself: the window is idle again and shows the last image.
        QTRY_VERIFY(start->isEnabled());
        const auto label = [window](const char* name) {
            auto* l = window->findChild<QLabel*>(name);
            return l ? l->text() : QString("<missing %1>").arg(name);
        };
        QTRY_COMPARE(label("label_stats_imageNumber"), QString::number(sequence.imagesCount()));
        QCOMPARE(summary.processed(), sequence.imagesCount());
        QVERIFY2(summary.accepted() > 0, "the second lap closed no loop");
        QCOMPARE(label("label_stats_loopClosuresDetected").toInt(), summary.accepted());
        QCOMPARE(label("label_stats_loopClosuresRejected").toInt(), summary.rejected());
        std::map<int, std::vector<int>> truth;
        QVERIFY(DemoSequence::readGroundTruth(session.workingDirectory().toStdString() + "/../images/"
                                                  + DemoSequence::groundTruthFileName(),
                                              truth, error));
        const auto accepted = summary.acceptedClosures();
        QString wrong;
        for (const auto& closure : accepted) {
            const auto expected = truth.find(closure.first);
            if (expected == truth.end() ||
                std::find(expected->second.begin(), expected->second.end(), closure.second) == expected->second.end())
                wrong += QStringLiteral(" %1->%2").arg(closure.first).arg(closure.second);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("false loop closures:") + wrong));

        UEventsManager::removeHandler(&watcher);
        UEventsManager::removeHandler(window);
        delete window;
        UEventsManager::removeHandler(&core);
        core.kill();
        UEventsManager::removeHandler(&summary);
        UEventsManager::flush();
    }
};

ZELMAR_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
