#pragma once

#include <QWidget>

class QLabel;

namespace kv20 {

class DeviceContext;
class LanguageService;

// Battery and connection mode at the right end of the tab bar. Where the row is short of room the
// texts give way and the icons alone remain, each telling its text as its tooltip.
class StatusArea : public QWidget {
    Q_OBJECT
public:
    StatusArea(DeviceContext *context, LanguageService *language, QWidget *parent = nullptr);

    struct BatteryLook {
        QString icon;    // asset path
        QString textKey; // text-table key
        QString value;   // the {{val}} of "lessThan", when used
    };
    // The battery row that applies: charging (or on the cable), then the level thresholds.
    static BatteryLook batteryLook(int battery, int chargeFlag, const QString &connectMode);

    QString batteryText() const;
    QString batteryIcon() const { return m_batteryIconPath; }
    QString modeText() const;
    QString modeIcon() const { return m_modeIconPath; }

    // Icons only, or icons and texts; and the width that the texts need beside the icons.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    int fullWidth() const;

private:
    void refresh();

    DeviceContext *m_context;
    LanguageService *m_language;
    QLabel *m_batteryIcon;
    QLabel *m_batteryText;
    QLabel *m_modeIcon;
    QLabel *m_modeText;
    QString m_batteryIconPath;
    QString m_modeIconPath;
    bool m_compact = false;
};

} // namespace kv20
