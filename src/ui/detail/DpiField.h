#pragma once

#include <QSpinBox>

namespace kv20 {

// A DPI level's number field. Typing is free (any text, so that a wrong entry can be committed and
// corrected rather than silently refused); `committed` carries the typed text when Enter is
// released or the field is left after an edit, and the new value when it is stepped with the
// keyboard or set from outside (assistive technology). The page shows values through showValue,
// which commits nothing. A read-only field never commits and keeps what the page showed. Esc
// cancels an edit in progress: the shown value comes back and nothing is committed.
class DpiField : public QSpinBox {
    Q_OBJECT
public:
    explicit DpiField(QWidget *parent = nullptr);

    void showValue(int value);
    int shownValue() const { return m_shown; }
    // Whether the text differs from the shown value: an edit that Enter or leaving would commit.
    bool isEditing() const;

signals:
    void committed(const QString &text);

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void valueSet(int value);

    int m_shown = 0;
    bool m_showing = false;
    bool m_leaving = false;
    bool m_enterDown = false;
    bool m_describedReadOnly = false;
};

} // namespace kv20
