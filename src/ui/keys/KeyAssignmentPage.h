#pragma once

#include <QWidget>

namespace kv20 {

class DeviceContext;
class LanguageService;

class KeyAssignmentPage : public QWidget {
    Q_OBJECT
public:
    KeyAssignmentPage(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

private:
    DeviceContext *m_context;
    LanguageService *m_language;
};

} // namespace kv20
