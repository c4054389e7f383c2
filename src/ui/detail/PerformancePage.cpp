#include "ui/detail/PerformancePage.h"

namespace kv20 {

PerformancePage::PerformancePage(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {
    setObjectName(QStringLiteral("PerformancePage"));
}

} // namespace kv20
