/*
 * Finds installed data files relative to the loaded library or the running program, and loads
 * translations into the application. Candidate share directories are tried in order and the first
 * that holds the file wins; an empty string means none does.
 */
#include "InstalledData.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

namespace zelmar {

QString guiLibraryDirectory()
{
    Dl_info info{};
    // The function's own address tells the loader which binary holds it.
    if (dladdr(reinterpret_cast<void*>(&guiLibraryDirectory), &info) == 0 || !info.dli_fname)
        return QString();
    // Symbolic links are resolved, so the relative steps start from the real directory.
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
}

QString installedDataFile(const QString& relativePath)
{
    QStringList shareDirectories;
    const QString library = guiLibraryDirectory();
    if (!library.isEmpty()) {
#ifdef ZELMAR_LIBDIR_TO_DATADIR
        // The offset set at build time goes first and so wins over the usual layout.
        shareDirectories << library + QStringLiteral("/" ZELMAR_LIBDIR_TO_DATADIR);
#endif
        shareDirectories << library + QStringLiteral("/../share");
    }
    // The program's directory is known only once an application object exists.
    if (QCoreApplication::instance())
        shareDirectories << QCoreApplication::applicationDirPath() + QStringLiteral("/../share");
    for (const QString& share : shareDirectories) {
        // Folds the "..": /usr/lib/../share/a becomes /usr/share/a.
        const QString path = QDir::cleanPath(share + QLatin1Char('/') + relativePath);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

bool installGuiTranslation(const QLocale& locale)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    // Qt's own texts (standard buttons, file and message dialogs) come with
    // the system's Qt (Debian's qt6-translations-l10n).
    auto* qtTexts = new QTranslator(app);
    // Failing to find Qt's texts is not an error; only the interface's own translation decides the
    // result.
    if (qtTexts->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    // The translations are compiled into the library: nothing to find on disk.
    auto* translator = new QTranslator(app);
    if (!translator->load(locale, QStringLiteral("zelmar"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
        delete translator;
        return false;
    }
    // Qt searches the translator installed last first, so the interface's texts take precedence
    // over Qt's.
    return QCoreApplication::installTranslator(translator);
}

bool installGuiTranslation()
{
    return installGuiTranslation(QLocale());
}

} // namespace zelmar
