#pragma once

#include <QFrame>

// A button-face panel with a raised one-pixel bevel and no caption.
class Panel : public QFrame {
    Q_OBJECT
public:
    explicit Panel(QWidget *parent);
};
