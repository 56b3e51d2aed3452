#pragma once

#include <memory>

#include <QString>
#include <QWidget>

#include <korvo/UEventsHandler.h>

class QTextEdit;

namespace zelmar {

// Shows the process's log messages coloured by level (most recent last, at
// most 100 lines) and a blocking box for a fatal message. Registers itself on
// the event bus when built and removes itself first thing when destroyed.
class ConsoleWidget : public QWidget, public UEventsHandler {
    Q_OBJECT
public:
    explicit ConsoleWidget(QWidget* parent = nullptr);
    ~ConsoleWidget() override;

    static constexpr int kMaximumLines = 100;

public Q_SLOTS:
    void appendMsg(const QString& msg, int level);

Q_SIGNALS:
    void msgReceived(const QString& msg, int level);

protected:
    void handleEvent(UEvent* event) override;

private:
    void showFatalBox(const QString& msg);

    struct FatalGate;
    // Shared with queued box requests so the destructor can release a waiting
    // bus thread and a request finishing after the console is gone stays safe.
    std::shared_ptr<FatalGate> _fatalGate;
    QTextEdit* _textEdit;
};

} // namespace zelmar
