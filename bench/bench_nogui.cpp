// Runs the host program without a window on a long generated sequence (2,400
// images by default) with its ground truth, at full rate, and prints the
// wall time, the rate, the peak memory of the run and the program's summary.
// Usage: bench_nogui [images per lap] [laps]; ZELMAR_BENCH_DIR keeps the
// sequence between runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <zelmar/core/DemoSequence.h>

using namespace zelmar;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DemoSequence::Options options;
    options.imagesPerLap = argc > 1 ? std::atoi(argv[1]) : 160;
    options.laps = argc > 2 ? std::atoi(argv[2]) : 15;
    const DemoSequence sequence(options);

    QTemporaryDir temporary;
    const QString root = qEnvironmentVariableIsSet("ZELMAR_BENCH_DIR") ? qEnvironmentVariable("ZELMAR_BENCH_DIR")
                                                                       : temporary.path();
    const QString images = QDir(root).filePath(QString("images-%1x%2").arg(options.laps).arg(options.imagesPerLap));
    const QString truth = QDir(images).filePath(QString::fromStdString(DemoSequence::groundTruthFileName()));
    if (!QFileInfo::exists(truth)) {
        std::printf("Writing %d images into %s...\n", sequence.imagesCount(), qPrintable(images));
        std::fflush(stdout);
        std::string error;
        if (!sequence.write(images.toStdString(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    const QString work = QDir(root).filePath("work");
    QDir(work).removeRecursively();
    const QString ini = QDir(root).filePath("bench.ini");
    QFile::remove(ini);

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    const auto start = std::chrono::steady_clock::now();
    program.start(QStringLiteral(ZELMAR_PROGRAM), {"--no-gui", "--ini", ini, "--working-dir", work, "--images", images,
                                                   "--ground-truth", truth});
    if (!program.waitForFinished(-1) || program.exitCode() != 0) {
        std::fprintf(stderr, "the run failed (exit code %d)\n", program.exitCode());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%d images in %.1f s: %.1f images/s, peak resident memory %.0f MB\n", sequence.imagesCount(), seconds,
                sequence.imagesCount() / seconds, usage.ru_maxrss / 1024.0);
    return 0;
}
