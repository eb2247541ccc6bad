#include "TransportButtons.h"

#include "TForm1.h"
#include "TSpeedButton.h"

void showPlaying(TForm1 &form)
{
    form.btnPause->setEnabled(true);
    form.btnStop->setEnabled(true);
    form.btnPlay->setEnabled(false);
    form.btnBack->setEnabled(true);
    form.btnNext->setEnabled(true);
}

void showStopped(TForm1 &form)
{
    form.btnPlay->setEnabled(true);
    form.btnStop->setEnabled(false);
    form.btnPause->setEnabled(false);
}
