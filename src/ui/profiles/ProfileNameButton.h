#pragma once

#include <QPushButton>

namespace kv20 {

// A profile's name in the list: the displayed name whole, on as many lines as the row's width needs,
// followed by "loading..." while a switch runs. Enter and Space press it like a click.
class ProfileNameButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProfileNameButton(QWidget *parent = nullptr);

    // `loadingText` follows the name while `loading` (a switch runs).
    void setName(const QString &displayedName, bool loading, const QString &loadingText);
    QString displayedName() const { return m_name; }
    bool isLoading() const { return m_loading; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void wrap();
    QString m_name;
    int m_lines = 1;
    bool m_loading = false;
    QString m_loadingText;
};

} // namespace kv20
