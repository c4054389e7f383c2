#include "ui/keys/FunctionPanel.h"

namespace kv20 {

FunctionPanel::FunctionPanel(DeviceContext *context, LanguageService *language, QWidget *parent)
    : QWidget(parent), m_context(context), m_language(language) {}

} // namespace kv20
