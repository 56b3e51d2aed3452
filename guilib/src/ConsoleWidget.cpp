/*
 * Turns log events from the event bus into coloured lines in a read-only text view. handleEvent()
 * may run on another thread than the widget's, so it touches no widget: it copies the text and
 * level out and emits msgReceived(), which Qt queues for appendMsg() when the threads differ. A
 * fatal message also holds the delivering thread in showFatalBox() until the box is dismissed or
 * the console is being destroyed.
 */
#include "ConsoleWidget.h"

#include <condition_variable>
#include <mutex>

#include <QCoreApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>

namespace zelmar {

// The mutex guards both closing and the shown flag of each waiting call; changed is notified after
// either turns true. closing is never set back to false.
struct ConsoleWidget::FatalGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool closing = false;
};

namespace {

QColor levelColor(int level)
{
    switch (level) {
    case ULogger::kDebug:
        return Qt::darkGreen;
    case ULogger::kWarning:
        return Qt::darkYellow;
    case ULogger::kError:
    case ULogger::kFatal:
        return Qt::darkRed;
    default:
        return Qt::black;
    }
}

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

ConsoleWidget::ConsoleWidget(QWidget* parent)
    : QWidget(parent), _fatalGate(std::make_shared<FatalGate>()), _textEdit(new QTextEdit(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("consoleWidget"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("consoleWidget", "consoleWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    _textEdit->setObjectName(QStringLiteral("textEdit"));
    _textEdit->setReadOnly(true);
    _textEdit->setLineWrapMode(QTextEdit::NoWrap);
    QFont font = _textEdit->font();
    font.setPointSize(10);
    _textEdit->setFont(font);
    // The document drops its oldest blocks beyond this limit. A message containing line breaks
    // takes up several blocks.
    _textEdit->document()->setMaximumBlockCount(kMaximumLines);
    layout->addWidget(_textEdit);

    connect(this, &ConsoleWidget::msgReceived, this, &ConsoleWidget::appendMsg);
    // Registered last, because an event may arrive from another thread at once and needs the text
    // view and the connection above.
    UEventsManager::addHandler(this);
}

ConsoleWidget::~ConsoleWidget()
{
    // Release a bus thread waiting for a fatal box first: removeHandler()
    // waits for that very call to return.
    {
        std::lock_guard<std::mutex> lock(_fatalGate->mutex);
        _fatalGate->closing = true;
    }
    _fatalGate->changed.notify_all();
    UEventsManager::removeHandler(this);
}

void ConsoleWidget::appendMsg(const QString& msg, int level)
{
    _textEdit->setTextColor(levelColor(level));
    QTextCharFormat format;
    format.setForeground(_textEdit->textColor());
    QScrollBar* bar = _textEdit->verticalScrollBar();
    // Read before the insertion, which can raise the maximum: a view at 40 of 40 follows the new
    // line, one scrolled back to 10 stays there.
    const bool atBottom = bar->value() == bar->maximum();
    // Inserted as plain text: a log line is shown as written, never as markup.
    QTextCursor cursor(_textEdit->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block, so the first message goes into it instead of
    // leaving a blank line on top.
    if (!_textEdit->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(msg, format);
    if (atBottom)
        bar->setValue(bar->maximum());
}

void ConsoleWidget::handleEvent(UEvent* event)
{
    if (!event || event->getClassName() != "ULogEvent")
        return;
    const auto* logEvent = static_cast<const ULogEvent*>(event);
    const QString msg = QString::fromLocal8Bit(logEvent->getMsg().c_str());
    const int level = logEvent->getCode();
    // Emitted before the box is requested, so the line is in the console by the time the box
    // opens.
    Q_EMIT msgReceived(msg, level);
    if (level == ULogger::kFatal)
        showFatalBox(msg);
}

void ConsoleWidget::showFatalBox(const QString& msg)
{
    const QString title = QCoreApplication::translate("consoleWidget", "Fatal error occurred");
    const QString text =
        QCoreApplication::translate("consoleWidget", "Error! :\n \"%1\"\nThe application will now exit...").arg(msg);
    // Waiting here for a queued request would block the very event loop that has to run it.
    if (onGuiThread()) {
        // No parent: the console may be destroyed while the box runs.
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
        return;
    }

    std::shared_ptr<FatalGate> gate = _fatalGate;
    auto shown = std::make_shared<bool>(false);
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        if (gate->closing)
            return;
    }
    // Queued on the GUI thread with this console as context: if the console
    // goes first, Qt drops the request and the destructor has released us.
    QMetaObject::invokeMethod(
        this,
        [gate, shown, title, text] {
            QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
            {
                std::lock_guard<std::mutex> lock(gate->mutex);
                *shown = true;
            }
            gate->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(gate->mutex);
    // The condition is tested before sleeping, so a box dismissed before this point is not missed,
    // and spurious wake-ups go back to waiting.
    gate->changed.wait(lock, [&] { return *shown || gate->closing; });
}

} // namespace zelmar
