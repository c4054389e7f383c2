#include "ui/detail/DpiPage.h"

namespace kv20 {

DpiPage::DpiPage(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("DpiPage"));
}

} // namespace kv20
