#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace zelmar {

// A progress dialog with a log of every step. It refuses to close until the
// bar reaches its maximum, and can then close itself after a delay.
class DetailedProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit DetailedProgressDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~DetailedProgressDialog() override;

    void setAutoClose(bool on, int delaySeconds = 0);
    void setValue(int value);
    int maximumSteps() const;
    void setMaximumSteps(int steps);

public Q_SLOTS:
    void appendText(const QString& text);
    void incrementStep();
    void clear();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool isFinished() const;

    QLabel* _stepLabel;
    QProgressBar* _stepsBar;
    QPlainTextEdit* _stepsLog;
    QCheckBox* _closeCheck;
    QPushButton* _closeButton;
    QString _endText;
    int _closeDelay;
};

} // namespace zelmar
