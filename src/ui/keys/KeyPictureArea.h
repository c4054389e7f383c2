#pragma once

#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace kv20 {

// The part of the key assignment page that shows the mouse: the product picture in its 252 x 476
// box, and for each button the two leader lines and the dot that tie its hotspot to the picture.
// All layout values are measured from the column's top-left corner, `origin()`; the column (picture
// box, 20 gap, "Reset to default" button) stands in the middle of the area, and whatever reaches
// past the area's edges is cut off.
class KeyPictureArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxWidth = 252;
    static constexpr int kBoxHeight = 476;
    static constexpr int kPictureWidth = 250;
    static constexpr QPoint kPictureOffset{4, -14};
    static constexpr int kButtonGap = 20;
    static constexpr int kButtonHeight = 40;
    static constexpr int kColumnHeight = kBoxHeight + kButtonGap + kButtonHeight;
    static constexpr int kDotSize = 12;

    // One button's marks: its layout entry (line1*, line2*, keyDot*) and whether it is selected.
    struct Marks {
        QJsonObject layout;
        bool selected = false;
    };

    explicit KeyPictureArea(QWidget *parent = nullptr);

    QPoint origin() const;
    // The column's left edge where the hotspots beside it need the room on one side more than on
    // the other; by default the column is centred.
    void setOriginX(std::optional<int> x);
    void setMarks(const QList<Marks> &marks);
    const QList<Marks> &marks() const { return m_marks; }
    void setPictureShown(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QList<Marks> m_marks;
    bool m_pictureShown = true;
    std::optional<int> m_originX;
};

} // namespace kv20
