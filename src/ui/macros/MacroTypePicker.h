#pragma once

#include <QList>
#include <QWidget>

class QLabel;

namespace kv20 {

class LanguageService;
class MacroModeButton;

// The choice of a new macro's playback mode: a title over a row of cards, one per mode in the order
// 2, 4, 3, 0, mode 4 only while the mouse's firmware knows it. The cards form one radio group.
class MacroTypePicker : public QWidget {
    Q_OBJECT
public:
    explicit MacroTypePicker(LanguageService *language, QWidget *parent = nullptr);

    void setModeFourOffered(bool offered);
    // The card of a mode; nullptr when it is not offered.
    MacroModeButton *card(int type) const;
    QList<int> offeredTypes() const;

signals:
    void chosen(int type);

private:
    void retranslate();

    LanguageService *m_language;
    QLabel *m_title;
    QList<MacroModeButton *> m_cards;
};

} // namespace kv20
