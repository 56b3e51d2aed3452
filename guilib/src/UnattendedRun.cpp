/*
 * Answers modal dialogs in place of an absent user for as long as a single watch object exists.
 * The watch filters the events of the whole application: a dialog's Show event queues answer(),
 * which clicks a button, rejects the dialog or passes a warning on to fail(). fail() moves itself
 * to the application's thread, logs the reason, sets the failed flag and asks the event loops to
 * exit.
 */
#include "UnattendedRun.h"

#include <atomic>
#include <cstdio>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace zelmar {

namespace {

// Outlives the watch: disabling leaves it set, and only the next enabling from the disabled state
// clears it.
std::atomic<bool> g_failed{false};
// Becomes null by itself when the application deletes its child, so isEnabled() needs no flag of
// its own.
QPointer<UnattendedRun> g_watch;

void writeToStderr(const QString& line)
{
    // simplified() folds line breaks and runs of blanks into single spaces, so a box with several
    // lines of text still gives one line.
    std::fprintf(stderr, "zelmar: %s\n", line.simplified().toLocal8Bit().constData());
    std::fflush(stderr);
}

QString describe(const QMessageBox* box)
{
    QString text = box->text();
    if (!box->informativeText().isEmpty())
        text += QLatin1Char(' ') + box->informativeText();
    return box->windowTitle().isEmpty() ? text : box->windowTitle() + QLatin1String(": ") + text;
}

} // namespace

UnattendedRun::UnattendedRun(QObject* parent) : QObject(parent) {}

void UnattendedRun::setEnabled(bool enabled)
{
    // Enabling twice keeps the first watch and any failure already recorded.
    if (enabled && !g_watch) {
        g_failed = false;
        g_watch = new UnattendedRun(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(g_watch);
    } else if (!enabled && g_watch) {
        // Destroying a QObject also removes it as an event filter.
        delete g_watch.data();
    }
}

bool UnattendedRun::isEnabled() { return !g_watch.isNull(); }

bool UnattendedRun::hasFailed() { return g_failed; }

void UnattendedRun::say(const QString& text)
{
    if (isEnabled())
        writeToStderr(text);
}

void UnattendedRun::fail(const QString& reason)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !isEnabled())
        return;
    // From another thread the call is queued, so hasFailed() may still be false when this returns;
    // the queued call checks isEnabled() again.
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [reason] { fail(reason); }, Qt::QueuedConnection);
        return;
    }
    writeToStderr(reason);
    g_failed = true;
    QCoreApplication::exit(1);
}

bool UnattendedRun::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // The boxes and choosers that wait for a person; progress and
        // information windows go on by themselves.
        const bool asks = qobject_cast<QMessageBox*>(watched) || qobject_cast<QInputDialog*>(watched) ||
                          qobject_cast<QFileDialog*>(watched);
        if (dialog && asks && dialog->isModal()) {
            // Answered once the dialog's own event loop runs.
            QPointer<QDialog> guard(dialog);
            QTimer::singleShot(0, dialog, [guard] {
                if (guard)
                    answer(guard);
            });
        }
    }
    // The base filter returns false, so the Show event still reaches the dialog.
    return QObject::eventFilter(watched, event);
}

void UnattendedRun::answer(QDialog* dialog)
{
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (!box) {
        writeToStderr(tr("\"%1\" cancelled: nobody can answer it").arg(dialog->windowTitle()));
        dialog->reject();
        return;
    }
    if (box->icon() == QMessageBox::Warning || box->icon() == QMessageBox::Critical) {
        box->reject();
        fail(describe(box));
        return;
    }
    QAbstractButton* button = box->defaultButton();
    if (!button)
        button = box->escapeButton();
    // For example, a box titled "Save" with text "Keep it?" and default button "&Yes" logs "Save:
    // Keep it? [Yes]". Written before the click, whose slots may change the box.
    writeToStderr(describe(box) + QLatin1String(" [") + (button ? button->text().remove(QLatin1Char('&')) : tr("closed")) +
                  QLatin1Char(']'));
    if (button)
        button->click();
    else
        box->reject();
}

} // namespace zelmar
