#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace kv20 {

// A panel of one setting: its title, a description under it, and the control below.
// The description wraps, so cards side by side never push each other out of a narrow window.
class SettingsCard : public QFrame {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setDescription(const QString &description);
    QString title() const;
    QString description() const;
    // Takes the control into the card, under the description.
    void setControl(QWidget *control);

private:
    QLabel *m_title;
    QLabel *m_description;
    QVBoxLayout *m_column;
};

} // namespace kv20
