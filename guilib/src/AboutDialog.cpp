#include "AboutDialog.h"

#include <QUrl>

#include "InstalledData.h"
#include "ProductInfo.h"
#include "ui_aboutDialog.h"

#include <zelmar/core/Zelmar.h>

namespace zelmar {

namespace {

// A link to installed documentation, or the bare text when it is not installed.
QString link(const char* installedPath, const QString& text)
{
    const QString path = installedDataFile(QString::fromLatin1(installedPath));
    if (path.isEmpty())
        return text.toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), _ui(new Ui_aboutDialog)
{
    _ui->setupUi(this);
    // The product settings are not translated; the link texts are.
    _ui->label_8->setText(QString::fromLatin1(product::kAuthors));
    _ui->label_5->setText(QString::fromLatin1(product::kOwnerNotice).toHtmlEscaped() + QStringLiteral(" ") +
                          link(product::kLicencePath, tr("Licence")));
    _ui->label_5->setOpenExternalLinks(true);
    _ui->label_HomePage_2->setText(link(product::kSourcePagePath, _ui->label_HomePage_2->text()));
    _ui->label_HomePage_3->setText(link(product::kHomePagePath, _ui->label_HomePage_3->text()));
    _ui->label_version->setText(QString::fromStdString(Zelmar::getVersion()));
}

AboutDialog::~AboutDialog()
{
    delete _ui;
}

} // namespace zelmar
