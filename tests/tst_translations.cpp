// The French interface: every text of the forms and sources has its
// translation, and Qt's own texts (standard buttons) follow the language.
#include <QtTest>

#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QProcess>
#include <QPushButton>
#include <QXmlStreamReader>

#include "InstalledData.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

// "context: source" of every message of a catalogue without a finished,
// non-empty translation.
QStringList untranslated(const QString& tsFile)
{
    QFile file(tsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {"cannot read " + tsFile};
    QStringList missing;
    QXmlStreamReader xml(&file);
    QString context, source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const bool unfinished = xml.attributes().value("type") == QLatin1String("unfinished");
            if (unfinished || xml.readElementText().trimmed().isEmpty())
                missing << context + ": " + source;
        }
    }
    if (xml.hasError())
        missing << QString("%1 line %2: %3").arg(tsFile).arg(xml.lineNumber()).arg(xml.errorString());
    return missing;
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The catalogue brought up to date with the sources, as lupdate would
    // do it, in a copy: a text added to a form or a source without its
    // French shows here, named.
    void everyTextOfTheFormsAndSourcesIsTranslated()
    {
        const QString sources = qEnvironmentVariable("ZELMAR_SOURCE_DIR");
        QVERIFY2(!sources.isEmpty(), "ZELMAR_SOURCE_DIR is not set");
        const QString lupdate = QLibraryInfo::path(QLibraryInfo::BinariesPath) + "/lupdate";
        QVERIFY2(QFileInfo(lupdate).isExecutable(), qPrintable(lupdate + " is missing (qt6-l10n-tools)"));
        QTemporaryDir dir;
        const QString copy = dir.filePath("zelmar_fr.ts");
        QVERIFY(QFile::copy(sources + "/guilib/translations/zelmar_fr.ts", copy));
        QProcess process;
        process.start(lupdate, {"-no-obsolete", "-silent", sources + "/guilib/src", sources + "/app", "-ts", copy});
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QVERIFY2(QFileInfo(copy).size() > 0, "lupdate wrote nothing");
        const QStringList missing = untranslated(copy);
        QVERIFY2(missing.isEmpty(), qPrintable("Untranslated texts (run lupdate on guilib/translations/zelmar_fr.ts "
                                               "and translate them):\n  " +
                                               missing.join("\n  ")));
    }

    // Last: the translators stay installed for the rest of the process.
    void qtsOwnTextsFollowTheLanguage()
    {
        QVERIFY(installGuiTranslation(QLocale(QLocale::French, QLocale::France)));
        QDialogButtonBox box(QDialogButtonBox::RestoreDefaults | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
        QVERIFY2(box.button(QDialogButtonBox::RestoreDefaults)->text() != "Restore Defaults",
                 qPrintable(box.button(QDialogButtonBox::RestoreDefaults)->text()));
        QVERIFY2(box.button(QDialogButtonBox::Apply)->text() != "Apply",
                 qPrintable(box.button(QDialogButtonBox::Apply)->text()));
        QCOMPARE(QCoreApplication::translate("mainWindow", "Export session..."),
                 QStringLiteral("Exporter la session..."));
    }
};

ZELMAR_TEST_MAIN(TestTranslations)
#include "tst_translations.moc"
