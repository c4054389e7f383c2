#include "ui/detail/OtherSettingsPage.h"

namespace kv20 {

OtherSettingsPage::OtherSettingsPage(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("OtherSettingsPage"));
}

} // namespace kv20
