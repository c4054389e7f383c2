#pragma once

#include <QWidget>

namespace kv20 {

class DeviceContext;
class LanguageService;

class FunctionPanel : public QWidget {
    Q_OBJECT
public:
    FunctionPanel(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

private:
    DeviceContext *m_context;
    LanguageService *m_language;
};

} // namespace kv20
