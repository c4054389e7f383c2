#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace kv20 {

class LanguageService;

// The macro's name in the editor's header with its "n/20" counter, and a pencil that turns it into
// a field for renaming. In the field Enter or the check mark keeps the typed name ("未命名" when it
// is empty); Esc or the cross leaves the name as it was.
class MacroNameField : public QWidget {
    Q_OBJECT
public:
    explicit MacroNameField(LanguageService *language, QWidget *parent = nullptr);

    void setName(const QString &name);
    QString name() const { return m_name; }
    bool isRenaming() const;
    // While recording the pencil is hidden and renaming ends.
    void setLocked(bool locked);

    void startRenaming();
    QLineEdit *field() const { return m_field; }
    QToolButton *pencilButton() const { return m_pencil; }
    QToolButton *confirmButton() const { return m_confirm; }
    QToolButton *cancelButton() const { return m_cancel; }

signals:
    void renamed(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void confirm();
    void cancel();
    void retranslate();
    void updateCounters();

    LanguageService *m_language;
    QString m_name;
    QStackedLayout *m_stack;
    QLabel *m_nameLabel;
    QLabel *m_counter;
    QToolButton *m_pencil;
    QLineEdit *m_field;
    QLabel *m_fieldCounter;
    QToolButton *m_cancel;
    QToolButton *m_confirm;
    bool m_locked = false;
};

} // namespace kv20
