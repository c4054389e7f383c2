#pragma once

#include <QRadioButton>

namespace kv20 {

// A playback mode (Macro::type 2, 4, 3 or 0) as a radio button. Small: the mode's icon in a bordered
// tile, blue while it is the macro's mode (the editor's top row). Card: a large icon tile with the
// mode's name and explanation under it (the type picker of a new macro).
class MacroModeButton : public QRadioButton {
    Q_OBJECT
public:
    enum class Look { Small, Card };

    MacroModeButton(int type, Look look, QWidget *parent = nullptr);
    int type() const { return m_type; }
    // The name and explanation shown (the card) or given as name and description (both).
    void setTexts(const QString &name, const QString &explanation);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect iconTile() const;
    int explanationWidth() const;

    int m_type;
    Look m_look;
    QString m_name;
    QString m_explanation;
};

} // namespace kv20
