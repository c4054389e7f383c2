#include "ui/keys/KeyAssignmentPage.h"

namespace kv20 {

KeyAssignmentPage::KeyAssignmentPage(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {}

} // namespace kv20
