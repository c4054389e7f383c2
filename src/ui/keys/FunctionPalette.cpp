/*
 * Builds a scrolling column of function groups from one section of the key tables and assigns the
 * clicked entry to the selected button. The section, chosen by the palette's kind, is the shared
 * index: group g and position i mean the same entry in the table, in the widgets and in the mark.
 * The constructor makes the widgets without any text, and retranslate() fills them in, then and at
 * each language change. A click goes through activate(), which either shows a refusal at once or
 * hands the pending write to a toast.
 */
#include "ui/keys/FunctionPalette.h"

#include "context/DeviceContext.h"
#include "i18n/LanguageService.h"
#include "ui/common/StyleState.h"
#include "ui/common/Theme.h"
#include "ui/common/Toast.h"
#include "ui/keys/PaletteGroup.h"
#include "ui/keys/PaletteItem.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv20 {

namespace {
constexpr int kGroupGap = 24;
constexpr int kTipGap = 16;

QString tipKey(FunctionPalette::Kind kind) {
    switch (kind) {
    case FunctionPalette::Kind::System:
        return QStringLiteral("systemAssignTip");
    case FunctionPalette::Kind::Keyboard:
        return QStringLiteral("keyAssignTip");
    case FunctionPalette::Kind::Instruction:
        return QStringLiteral("orderAssignTip");
    }
    return {};
}
} // namespace

FunctionPalette::FunctionPalette(Kind kind, DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_context(context), m_language(language) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kTipGap);

    m_tip = new QLabel(this);
    m_tip->setWordWrap(true);
    m_tip->setProperty("role", QStringLiteral("paletteTip"));
    column->addWidget(m_tip);

    m_scroll = new QScrollArea(this);
    // Scrolled by the focus moving through what it holds: not a Tab stop of its own.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Through setStyleState: the scroll area has polished its bars already, as it laid itself out.
    theme::setStyleState(m_scroll, "role", QStringLiteral("paletteScroll"));
    auto *content = new QWidget(m_scroll);
    auto *groups = new QVBoxLayout(content);
    groups->setContentsMargins(0, 0, 8, 0);
    groups->setSpacing(kGroupGap);

    const KeySection &table = section();
    const auto style = kind == Kind::Instruction ? PaletteItem::Style::Instruction : PaletteItem::Style::Line;
    for (int g = 0; g < table.list.size(); ++g) {
        auto *group = new PaletteGroup(kind != Kind::Instruction, content);
        const QList<KeyEntry> &entries = table.list[g].keycodes;
        for (int i = 0; i < entries.size(); ++i) {
            auto *item = new PaletteItem(style);
            group->addItem(item);
            // The item is bound to its indices, not to its entry, so activate() looks the entry up
            // afresh in the same section.
            connect(item, &QAbstractButton::clicked, this, [this, g, i] { activate(g, i); });
        }
        groups->addWidget(group);
        m_groups.append(group);
    }
    // The scroll area stretches its content to the viewport; the stretch takes up the spare
    // height, so that a few groups stay at the top instead of spreading out.
    groups->addStretch();
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    connect(language, &LanguageService::languageChanged, this, &FunctionPalette::retranslate);
    // Needs the tip and all the groups in place, since it walks m_groups to give them their first
    // texts.
    retranslate();
}

const KeySection &FunctionPalette::section() const {
    const KeyTables &tables = KeyTables::instance();
    switch (m_kind) {
    case Kind::System:
        return tables.systemKey();
    case Kind::Keyboard:
        return tables.keyboard();
    case Kind::Instruction:
        // Leaves the switch for the return below, which so serves the instructions and gives every
        // path a valid reference.
        break;
    }
    return tables.other();
}

// QList::value() gives null for an index out of range, so a wrong group or position yields null
// rather than an invalid read.
PaletteItem *FunctionPalette::item(int group, int position) const {
    const PaletteGroup *g = m_groups.value(group);
    return g ? g->items().value(position) : nullptr;
}

QString FunctionPalette::label(const KeyEntry &entry) const {
    return m_kind == Kind::Keyboard ? entry.name : m_language->t(entry.name);
}

KeyAssignment FunctionPalette::assignment(const KeyEntry &entry) const {
    return {m_kind == Kind::System ? m_language->t(entry.name) : entry.name, entry.action};
}

void FunctionPalette::activate(int group, int position) {
    const KeySection &table = section();
    // Past this check item(group, position) cannot be null below, as the constructor made one item
    // for each entry of this section.
    if (group < 0 || group >= table.list.size() || position < 0 || position >= table.list[group].keycodes.size())
        return;
    // A negative index means that no button is selected: the click then does nothing and leaves
    // the mark where it was.
    const int target = m_context->selKeyIndex();
    if (target < 0)
        return;
    const KeyEntry &entry = table.list[group].keycodes[position];
    auto outcome = m_context->assignKey(target, assignment(entry));
    // The outcome holds either a refusal, known at once, or the task of a write under way. A
    // refusal returns before the mark moves, so the mark stays on the last function that was
    // accepted.
    if (const auto *refusal = std::get_if<KeyAssignment::Refusal>(&outcome)) {
        showToast(m_language->t(refusal->textKey));
        return;
    }
    // The old mark is cleared before the new one is set, so clicking the marked item again leaves
    // it marked.
    if (m_marked)
        if (PaletteItem *previous = item(m_marked->first, m_marked->second))
            previous->setMarked(false);
    m_marked = std::make_pair(group, position);
    item(group, position)->setMarked(true);
    // Nothing here waits for the write; "Have set" is said once the mouse holds the change, and an
    // error instead when it does not.
    Toast::Options taken;
    taken.status = Toast::Status::Info;
    taken.title = m_language->t(QStringLiteral("haveSet")) + QStringLiteral("：") + m_language->t(entry.name);
    // The task is moved out of the outcome, which must not be used after this.
    Toast::afterChange(this, std::get<QCoro::Task<Status>>(std::move(outcome)), taken);
}

void FunctionPalette::showToast(const QString &title) {
    Toast::show(window(), Toast::info(title));
}

void FunctionPalette::retranslate() {
    m_tip->setText(m_language->t(tipKey(m_kind)));
    const KeySection &table = section();
    for (int g = 0; g < m_groups.size(); ++g) {
        m_groups[g]->setTitle(m_language->t(table.list[g].name));
        const QList<KeyEntry> &entries = table.list[g].keycodes;
        for (int i = 0; i < entries.size(); ++i) {
            // Relies on the section having the same groups and entries as when the constructor
            // built the items from it: neither index is checked here.
            PaletteItem *it = m_groups[g]->items()[i];
            it->setLabel(label(entries[i]));
            if (m_kind == Kind::Instruction)
                it->setDescription(entries[i].desc.isEmpty() ? QString() : m_language->t(entries[i].desc));
            // A system key's assignment contains its translated name, so the payload is renewed
            // along with the label; otherwise it would keep the name in the former language.
            it->setPayload(assignment(entries[i]));
        }
    }
}

} // namespace kv20
