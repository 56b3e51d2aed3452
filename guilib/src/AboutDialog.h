#pragma once

#include <QDialog>

class Ui_aboutDialog;

namespace zelmar {

// The modal "About" box: logo, title, description, author, links and the
// core library's version.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

private:
    Ui_aboutDialog* _ui;
};

} // namespace zelmar
