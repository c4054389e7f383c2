#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv20 {

class LanguageService;

// Asks for a profile's new name, starting from its stored one. OK is offered only while the name
// has no error and is not empty.
class RenameProfileDialog : public QDialog {
    Q_OBJECT
public:
    using Check = std::function<QString(const QString &name)>;

    RenameProfileDialog(LanguageService *language, const QString &storedName, Check check, QWidget *parent = nullptr);

    QString name() const;
    QString error() const { return m_error; }
    QLineEdit *field() const { return m_field; }
    QPushButton *okButton() const { return m_ok; }

    void accept() override;

private:
    void update(const QString &text);

    Check m_check;
    QString m_error;
    QLineEdit *m_field;
    QLabel *m_errorLabel;
    QPushButton *m_ok;
};

} // namespace kv20
