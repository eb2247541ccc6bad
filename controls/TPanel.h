#pragma once

#include <QFrame>

// A button-face panel with a raised one-pixel bevel and no caption.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget *parent);
};
