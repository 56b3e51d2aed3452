/*
 * Shows the steps of a long task on a bar and in a log, and holds the dialog open until the task
 * is done. The bar itself is the only record of that: finished means its value equals its maximum,
 * which closeEvent() and reject() both test. incrementStep() advances without reaching the
 * maximum, setValue() with the maximum completes the run, and clear() prepares the next one.
 */
#include "DetailedProgressDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelmar {

DetailedProgressDialog::DetailedProgressDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), _stepLabel(new QLabel(this)), _stepsBar(new QProgressBar(this)),
      _stepsLog(new QPlainTextEdit(this)), _closeCheck(new QCheckBox(tr("Close when done."), this)),
      _closeButton(new QPushButton(tr("Close"), this)), _endText(tr("Finished!")), _closeDelay(0)
{
    _stepLabel->setWordWrap(true);
    _stepsBar->setRange(0, 1);
    _stepsLog->setReadOnly(true);
    _stepsLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    _closeButton->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_stepLabel);
    layout->addWidget(_stepsBar);
    layout->addWidget(_stepsLog);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(_closeCheck);
    buttons->addWidget(_closeButton);
    layout->addLayout(buttons);

    connect(_closeButton, &QPushButton::clicked, this, &QDialog::close);

    _stepLabel->clear();
    // reset() puts the value one below the minimum, here -1, so a fresh dialog does not count as
    // finished and the first incrementStep() shows 0.
    _stepsBar->reset();
    _stepsLog->clear();
}

DetailedProgressDialog::~DetailedProgressDialog() = default;

void DetailedProgressDialog::setAutoClose(bool on, int delaySeconds)
{
    _closeCheck->setChecked(on);
    _closeDelay = qMax(0, delaySeconds);
}

void DetailedProgressDialog::appendText(const QString& text)
{
    _stepLabel->setText(text);
    _stepsLog->appendPlainText(text);
}

void DetailedProgressDialog::setValue(int value)
{
    _stepsBar->setValue(value);
    if (value != _stepsBar->maximum())
        return;
    _stepLabel->setText(_endText);
    _closeButton->setEnabled(true);
    if (_closeCheck->isChecked()) {
        // If clear() starts another run before the delay is over, closeEvent() refuses the late
        // close, since the bar is no longer at its maximum.
        if (_closeDelay == 0)
            close();
        else
            QTimer::singleShot(_closeDelay * 1000, this, &QDialog::close);
    }
}

int DetailedProgressDialog::maximumSteps() const
{
    return _stepsBar->maximum();
}

void DetailedProgressDialog::setMaximumSteps(int steps)
{
    _stepsBar->setMaximum(steps);
}

void DetailedProgressDialog::incrementStep()
{
    // Raising the maximum first keeps an increment from ever finishing.
    const int value = _stepsBar->value() + 1;
    // With the bar at 0 of 1, the next step would be 1 of 1; the maximum becomes 2 and the bar
    // shows 1 of 2.
    if (value >= _stepsBar->maximum())
        _stepsBar->setMaximum(value + 1);
    _stepsBar->setValue(value);
}

void DetailedProgressDialog::clear()
{
    // The maximum is kept as it had grown, so the next run is measured against the length of the
    // last one.
    _stepLabel->clear();
    _stepsBar->reset();
    _stepsLog->clear();
    _closeButton->setEnabled(false);
}

bool DetailedProgressDialog::isFinished() const
{
    return _stepsBar->value() == _stepsBar->maximum();
}

void DetailedProgressDialog::closeEvent(QCloseEvent* event)
{
    if (isFinished())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void DetailedProgressDialog::reject()
{
    // Escape would otherwise dismiss a running dialog behind closeEvent's back.
    if (isFinished())
        QDialog::reject();
}

} // namespace zelmar
