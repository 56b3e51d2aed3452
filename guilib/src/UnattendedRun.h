#pragma once

#include <QObject>
#include <QString>

class QDialog;

namespace zelmar {

// A run nobody watches (a host quitting at the end of its source) must never
// wait on a box. Once enabled, every modal dialog the application shows is
// answered as soon as it appears: a question or a notice takes its default
// button, a chooser or an input dialog is cancelled, and a warning or a critical box ends
// the run. Each is written to stderr, so the reason of a failure is read
// there and the program exits with code 1.
class UnattendedRun : public QObject {
    Q_OBJECT
public:
    // Installs the watch on the application (which then owns it); each
    // enabling starts a run that has not failed.
    static void setEnabled(bool enabled);
    static bool isEnabled();
    // Ends an unattended run: the reason goes to stderr and every event loop
    // is asked to return 1 (a box shown afterwards returns at once). Does
    // nothing in an attended run. Any thread.
    static void fail(const QString& reason);
    // Says on stderr what an unattended run goes on despite (it ends as
    // usual). Does nothing in an attended run. Any thread.
    static void say(const QString& text);
    // True once fail() was called: a host that has not entered its event
    // loop yet checks this instead.
    static bool hasFailed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit UnattendedRun(QObject* parent);
    static void answer(QDialog* dialog);
};

} // namespace zelmar
