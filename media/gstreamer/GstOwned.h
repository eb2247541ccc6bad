#pragma once

#include <gst/gst.h>

#include <memory>

// GStreamer's and GLib's objects, freed by their own functions.
struct GstFree {
    void operator()(gchar *text) const { g_free(text); }
    void operator()(GError *error) const { g_error_free(error); }
    void operator()(GstMessage *message) const { gst_message_unref(message); }
};
template <typename T> using GstOwned = std::unique_ptr<T, GstFree>;
