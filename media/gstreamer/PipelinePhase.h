#pragma once

// Where the pipeline is with the open file. Only the pipeline's own handling
// (open, close, and the end or error of a file) moves it.
enum class PipelinePhase {
    // No file is open.
    Closed,
    // The file is held at a position, at rest or running: the position is
    // the pipeline's.
    Live,
    // The file played to its end on its own; the position reads the length.
    Ended,
    // An error stopped the file part-way; the pipeline sits in READY, the
    // position reads the length, and play starts afresh from the start.
    Failed,
    // The pipeline refused to start; it sits in READY, the position stays
    // where it was, and play starts afresh from the start.
    Halted,
    // The file played to its end and the pipeline went straight on into the
    // file that follows, which now sounds; the position reads the length
    // until that file is adopted by an open of its path.
    HandedOver,
    // The file played to its end and what followed it was stopped: the
    // pipeline sits in READY with the file again, the position reads the
    // length, and play starts afresh from the start.
    EndedAtRest,
};

// What the user asked for last. GStreamer holds both "stopped" and "paused"
// in PAUSED, so the pipeline cannot tell them apart. Only open, play, pause
// and stop write it.
enum class UserWish {
    Stopped,
    Playing,
    Paused,
};
