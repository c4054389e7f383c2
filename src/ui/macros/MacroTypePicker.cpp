/*
 * Offers the playback modes as a row of cards and reports the picked one through chosen(). The
 * constructor makes one card for each entry of MacroModes::kOrder and keeps them all in m_cards;
 * later calls only show, hide or relabel them. Whether a mode is offered is stored nowhere else
 * than in its card's hidden flag, which card() and offeredTypes() read back. No choice is
 * remembered, so the same picker serves for the next macro.
 */
#include "ui/macros/MacroTypePicker.h"

#include "i18n/LanguageService.h"
#include "ui/macros/MacroModeButton.h"
#include "ui/macros/MacroModes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kv20 {

MacroTypePicker::MacroTypePicker(LanguageService *language, QWidget *parent) : QWidget(parent), m_language(language) {
    auto *column = new QVBoxLayout(this);
    column->setSpacing(24);
    column->addStretch();
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setProperty("role", QStringLiteral("macroTypeTitle"));
    column->addWidget(m_title);
    auto *row = new QHBoxLayout;
    row->setSpacing(55);
    row->addStretch();
    for (const int type : MacroModes::kOrder) {
        auto *card = new MacroModeButton(type, MacroModeButton::Look::Card, this);
        card->setObjectName(QStringLiteral("macroTypeCard%1").arg(type));
        // The cards are choices, not a state: a pointer's click, the keyboard's Space and an
        // assistive technology's Press or Toggle all check the card, which chooses its mode and
        // leaves it unchecked for the next macro.
        connect(card, &QAbstractButton::toggled, this, [this, card, type](bool checked) {
            // Only checking a card is a choice; turning unchecked is not reported.
            if (!checked)
                return;
            {
                // The one checked radio button of its row cannot be unchecked while exclusive.
                const QSignalBlocker quiet(card);
                card->setAutoExclusive(false);
                card->setChecked(false);
                card->setAutoExclusive(true);
            }
            // Sent once the card is unchecked again, so a slot finds the row ready for another
            // choice.
            emit chosen(type);
        });
        row->addWidget(card, 0, Qt::AlignTop);
        m_cards.append(card);
    }
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
    retranslate();
    if (m_language)
        connect(m_language, &LanguageService::languageChanged, this, &MacroTypePicker::retranslate);
    // Mode 4 starts out hidden, until a caller says that it is offered. The cards have to exist by
    // now.
    setModeFourOffered(false);
}

void MacroTypePicker::setModeFourOffered(bool offered) {
    for (MacroModeButton *card : std::as_const(m_cards)) {
        if (card->type() == 4)
            card->setVisible(offered);
    }
}

MacroModeButton *MacroTypePicker::card(int type) const {
    for (MacroModeButton *card : m_cards) {
        // isHidden() is true for a card hidden on purpose, but not for one that is merely off
        // screen because the picker is not shown yet. isVisible() would report no cards at all in
        // that case.
        if (card->type() == type && !card->isHidden())
            return card;
    }
    return nullptr;
}

// Follows the order of the row; with mode 4 hidden the list is simply one shorter.
QList<int> MacroTypePicker::offeredTypes() const {
    QList<int> types;
    for (MacroModeButton *card : m_cards) {
        if (!card->isHidden())
            types.append(card->type());
    }
    return types;
}

// Runs at construction and on each change of language. Without a language service the title and
// the cards get no texts.
void MacroTypePicker::retranslate() {
    if (!m_language)
        return;
    m_title->setText(m_language->t(QStringLiteral("selectMacroType")));
    for (MacroModeButton *card : std::as_const(m_cards))
        card->setTexts(m_language->t(MacroModes::nameKey(card->type())),
                       m_language->t(MacroModes::explanationKey(card->type())));
}

} // namespace kv20
