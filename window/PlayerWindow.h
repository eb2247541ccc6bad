#pragma once

#include "MediaDevice.h"
#include "PlayerControls.h"

#include <QWidget>

#include <memory>

class PlayerHandlers;

// The player's only window. It builds its controls from the stored layout,
// hands them to the handlers and runs each control's events through its
// handler; the player's logic lives in the handlers.
class PlayerWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlayerWindow(std::unique_ptr<MediaDevice> device);
    ~PlayerWindow() override;

    const PlayerControls &controls() const { return built; }
    PlayerHandlers &handlers() const { return *logic; }

private:
    void loadStoredLayout(std::unique_ptr<MediaDevice> device);
    void wireEvents();

    PlayerControls built;
    std::unique_ptr<PlayerHandlers> logic;
};
