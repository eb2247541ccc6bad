"""Loudness of recorded sound by ITU-R BS.1770 (EBU R128), through libebur128
(Debian's libebur128-1), and how often a limiter's ceiling is reached."""

import ctypes
import ctypes.util

import numpy as np

_EBUR128_MODE_I = (1 << 0) | (1 << 2)
_library = None


def _ebur128():
    global _library
    if _library is None:
        name = ctypes.util.find_library("ebur128") or "libebur128.so.1"
        library = ctypes.CDLL(name)
        library.ebur128_init.restype = ctypes.c_void_p
        library.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        library.ebur128_add_frames_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float),
                                                     ctypes.c_size_t]
        library.ebur128_loudness_global.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
        library.ebur128_destroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
        _library = library
    return _library


def integrated_lufs(samples, rate):
    """Integrated (gated) loudness of samples (frames x channels, or mono),
    full scale 1.0; -inf for silence."""
    frames = np.ascontiguousarray(np.atleast_2d(np.asarray(samples, dtype=np.float32).T).T)
    channels = frames.shape[1]
    library = _ebur128()
    state = ctypes.c_void_p(library.ebur128_init(channels, rate, _EBUR128_MODE_I))
    try:
        library.ebur128_add_frames_float(state, frames.ctypes.data_as(ctypes.POINTER(ctypes.c_float)),
                                         frames.shape[0])
        out = ctypes.c_double()
        library.ebur128_loudness_global(state, ctypes.byref(out))
        return out.value
    finally:
        library.ebur128_destroy(ctypes.byref(state))


def share_at_ceiling(samples, rate, ceiling_dbfs=-1.0, frame_s=0.05, margin_db=0.1):
    """The share of frame_s frames whose peak reaches within margin_db of the
    ceiling: how often a limiter at that ceiling acts."""
    mono_peak = np.max(np.abs(np.atleast_2d(np.asarray(samples).T).T), axis=1)
    size = max(1, int(rate * frame_s))
    count = len(mono_peak) // size
    if count == 0:
        return 0.0
    peaks = mono_peak[:count * size].reshape(count, size).max(axis=1)
    # Frames of silence are not music the limiter could act on.
    sounding = peaks > 10 ** (-60 / 20)
    if not sounding.any():
        return 0.0
    reached = peaks >= 10 ** ((ceiling_dbfs - margin_db) / 20)
    return float(np.count_nonzero(reached & sounding)) / float(np.count_nonzero(sounding))
