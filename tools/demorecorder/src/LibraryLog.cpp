/*
 * Routes the messages of GLib, GStreamer and Qt into one collapser and writes what it lets through
 * to standard error. collapseLibraryLogs() installs one writer per library; each builds a string
 * and passes it to log(), which takes the shared lock, asks the collapser and writes the result.
 * What the collapser still holds comes out through flushLibraryLogs(), which also runs before a
 * fatal Qt message aborts.
 */
#include "LibraryLog.h"

#include <platform/RepeatCollapser.h>
#include <platform/Tick.h>

#include <QString>
#include <QtGlobal>

#include <glib.h>
#include <gst/gst.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace dud::demorecorder {

namespace {

std::mutex gLock;   // guards gCollapser and the writing: the libraries log from any thread
platform::RepeatCollapser gCollapser;

void writeLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const std::string out = line + "\n";
        // write() may take fewer bytes than asked, so the rest is sent from done on; on an error
        // the remainder of this line is given up and the next line is tried.
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(STDERR_FILENO, out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
    }
}

void log(std::string_view line) {
    std::lock_guard hold(gLock);
    writeLines(gCollapser.take(line, platform::monotonicMs()));
}

const char* levelName(GLogLevelFlags level) {
    // The mask strips flag bits such as G_LOG_FLAG_FATAL, with which the level would match no
    // case.
    switch (level & G_LOG_LEVEL_MASK) {
    case G_LOG_LEVEL_ERROR: return "ERROR";
    case G_LOG_LEVEL_CRITICAL: return "CRITICAL";
    case G_LOG_LEVEL_WARNING: return "WARNING";
    case G_LOG_LEVEL_MESSAGE: return "Message";
    case G_LOG_LEVEL_INFO: return "INFO";
    default: return "DEBUG";
    }
}

// Without the time GLib's own writer puts in each line, which would make every repeat new.
GLogWriterOutput writeGLib(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    const char* domain = nullptr;
    const char* message = nullptr;
    for (gsize i = 0; i < count; ++i) {
        // A negative length marks a NUL-terminated value in GLib; a field with an explicit length
        // need not end in NUL, so it is passed over.
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0)
            domain = static_cast<const char*>(fields[i].value);
        else if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
            message = static_cast<const char*>(fields[i].value);
    }
    // Debug and info only as G_MESSAGES_DEBUG asks, as GLib's own writer does.
    if (g_log_writer_default_would_drop(level, domain))
        return G_LOG_WRITER_HANDLED;
    std::string line = std::string(domain ? domain : "") + (domain ? "-" : "") + levelName(level) + ": ";
    line += message ? message : "(no message)";
    log(line);
    return G_LOG_WRITER_HANDLED;
}

void writeGst(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function, gint line,
              GObject*, GstDebugMessage* message, gpointer) {
    const char* text = gst_debug_message_get(message);
    log(std::string(gst_debug_level_get_name(level)) + " " + gst_debug_category_get_name(category) + " " +
        (file ? file : "") + ":" + std::to_string(line) + ":" + (function ? function : "") + ": " + (text ? text : ""));
}

void writeQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // In the order of QtMsgType's values, where Info is 4 and so comes after Fatal.
    static const char* const kNames[] = {"Debug", "Warning", "Critical", "Fatal", "Info"};
    const auto at = size_t(type);
    log(std::string("Qt-") + (at < std::size(kNames) ? kNames[at] : "Message") + ": " + message.toStdString());
    if (type == QtFatalMsg) {
        // log() has released gLock by now, so the flush can take it; abort() runs no exit handlers
        // that could write the held counts later.
        flushLibraryLogs();
        std::abort();
    }
}

} // namespace

void collapseLibraryLogs() {
    // GLib accepts a writer function once per process, so this must not run twice.
    g_log_set_writer_func(writeGLib, nullptr, nullptr);
    qInstallMessageHandler(writeQt);
    // GStreamer's own writer is set up by its initialisation: replaced after it.
    gst_init(nullptr, nullptr);
    gst_debug_add_log_function(writeGst, nullptr, nullptr);
    gst_debug_remove_log_function(gst_debug_log_default);
}

void flushLibraryLogs() {
    std::lock_guard hold(gLock);
    writeLines(gCollapser.flush());
}

} // namespace dud::demorecorder
