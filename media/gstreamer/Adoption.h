#pragma once

#include "PipelinePhase.h"

#include <QByteArray>

// Whether opening requestedPath keeps the file the pipeline already plays
// instead of starting it again.
//
// Why: when a file is followed without a gap, the window still runs its
// ordinary flow at the end (the gauge at 100, Next, the selection moves, and
// the selected entry is opened and played). That entry is the very file
// already sounding; opening it afresh would cut in with a second start and
// repeat its beginning. Only that request, right after the hand-over, keeps
// it; any other path, or the same path at any other moment, opens afresh as
// always.
inline bool adoptsRunningFile(PipelinePhase phase, const QByteArray &runningPath, const QByteArray &requestedPath)
{
    return phase == PipelinePhase::HandedOver && !runningPath.isEmpty() && runningPath == requestedPath;
}
