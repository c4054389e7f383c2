#pragma once

#include <QWidget>

namespace kv20 {

class DeviceContext;
class LanguageService;

class PerformancePage : public QWidget {
    Q_OBJECT
public:
    PerformancePage(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

private:
    DeviceContext *m_context;
    LanguageService *m_language;
};

} // namespace kv20
