#include "ui/profiles/ProfilePanel.h"

namespace kv20 {

ProfilePanel::ProfilePanel(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("ProfilePanel"));
}

} // namespace kv20
