#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QButtonGroup;

namespace kv20 {

class LanguageService;

// The detail page's four tabs: a line icon in the tab's text colour and a bold label; the
// selected tab is accent-coloured and underlined.
class TabBar : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        QString id;
        QString labelKey;
        QString icon;
    };
    static const QList<Tab> &tabs();

    TabBar(LanguageService *language, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QAbstractButton *button(int index) const { return m_buttons.value(index); }

signals:
    void currentChanged(int index, const QString &id);

private:
    void retranslate();
    LanguageService *m_language;
    QList<QAbstractButton *> m_buttons;
    int m_current = 0;
};

} // namespace kv20
