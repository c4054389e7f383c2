#pragma once

#include <QLabel>

namespace kv20 {

// The product logo of the page headers, drawn sharp at the screen's pixel ratio.
class Logo : public QLabel {
    Q_OBJECT
public:
    explicit Logo(QWidget *parent);
};

} // namespace kv20
