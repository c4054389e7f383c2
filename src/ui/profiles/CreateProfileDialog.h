#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv20 {

class LanguageService;

// Asks for the name of a new profile, copied from the selected one. The name is checked on every
// change and again on OK; a name with an error keeps the dialog open.
class CreateProfileDialog : public QDialog {
    Q_OBJECT
public:
    // The error a name gets, empty when it is accepted.
    using Check = std::function<QString(const QString &name)>;

    CreateProfileDialog(LanguageService *language, Check check, QWidget *parent = nullptr);

    QString name() const;
    QString error() const { return m_error; }
    QLineEdit *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    QPushButton *okButton() const { return m_ok; }

    void accept() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showError(const QString &error);
    void placeCounter();

    Check m_check;
    QString m_error;
    QLineEdit *m_field;
    QLabel *m_counter;
    QLabel *m_errorLabel;
    QPushButton *m_ok;
};

} // namespace kv20
