/*
 * Converts between framed peer input and GstRTSPMessage. libraryMessage() builds the library's
 * message from a framed unit, and peerBytes() turns the library's responses and interleaved data
 * into the bytes for the connection. An empty string from peerBytes() means the message could not
 * be put into either form.
 */
#include "LibraryMessage.h"

#include <gst/rtsp/gstrtsptransport.h>

namespace dud::demorecorder {

// The caller owns the returned message and frees it. The library copies the strings and the body,
// so unit need not outlive it.
GstRTSPMessage* libraryMessage(const Framed& unit) {
    GstRTSPMessage* message = nullptr;
    if (unit.channel >= 0) {
        gst_rtsp_message_new_data(&message, guint8(unit.channel));
    } else {
        gst_rtsp_message_new_request(&message, gst_rtsp_find_method(unit.method.c_str()), unit.uri.c_str());
        message->type_data.request.version = unit.version == "RTSP/2.0" ? GST_RTSP_VERSION_2_0 : GST_RTSP_VERSION_1_0;
        for (const auto& [name, value] : unit.headers)
            gst_rtsp_message_add_header_by_name(message, name.c_str(), value.c_str());
    }
    if (!unit.body.empty())
        gst_rtsp_message_set_body(message, reinterpret_cast<const guint8*>(unit.body.data()), guint(unit.body.size()));
    return message;
}

namespace {

std::string bodyOf(GstRTSPMessage* message) {
    std::string body;
    // A message holds its body as a GstBuffer or as plain bytes; a buffer may span several
    // memories, so it is copied out with gst_buffer_extract().
    if (gst_rtsp_message_has_body_buffer(message)) {
        GstBuffer* buffer = nullptr;
        if (gst_rtsp_message_get_body_buffer(message, &buffer) == GST_RTSP_OK && buffer) {
            body.resize(gst_buffer_get_size(buffer));
            gst_buffer_extract(buffer, 0, body.data(), body.size());
        }
        return body;
    }
    guint8* data = nullptr;
    guint size = 0;
    if (gst_rtsp_message_get_body(message, &data, &size) == GST_RTSP_OK && data)
        body.assign(reinterpret_cast<const char*>(data), size);
    return body;
}

} // namespace

std::string peerBytes(GstRTSPMessage* message) {
    const std::string body = bodyOf(message);
    if (gst_rtsp_message_get_type(message) == GST_RTSP_MESSAGE_DATA) {
        guint8 channel = 0;
        // The interleaved frame has a 16-bit length, high byte first: a 300-byte body gives 0x01
        // 0x2c, and one above 65535 bytes cannot be framed.
        if (gst_rtsp_message_parse_data(message, &channel) != GST_RTSP_OK || body.size() > 0xffff)
            return {};
        return std::string {'$', char(channel), char(body.size() >> 8), char(body.size() & 0xff)} + body;
    }
    GstRTSPStatusCode code = GST_RTSP_STS_INVALID;
    const gchar* reason = nullptr;
    GstRTSPVersion version = GST_RTSP_VERSION_1_0;
    if (gst_rtsp_message_get_type(message) != GST_RTSP_MESSAGE_RESPONSE ||
        gst_rtsp_message_parse_response(message, &code, &reason, &version) != GST_RTSP_OK)
        return {};
    std::string out = std::string("RTSP/") + gst_rtsp_version_as_text(version) + " " + std::to_string(int(code)) + " " +
                      (reason ? reason : "") + "\r\n";
    // The server's headers are all of the known kinds; its body's length is written here alone.
    for (int field = GST_RTSP_HDR_ACCEPT; field < GST_RTSP_HDR_LAST; ++field) {
        if (field == GST_RTSP_HDR_CONTENT_LENGTH)
            continue;
        gchar* value = nullptr;
        // The index walks headers of the same kind that occur more than once, until the library
        // finds no further one. value still belongs to the message, so it is not freed here.
        for (gint i = 0; gst_rtsp_message_get_header(message, GstRTSPHeaderField(field), &value, i) == GST_RTSP_OK; ++i)
            out.append(gst_rtsp_header_as_text(GstRTSPHeaderField(field))).append(": ").append(value).append("\r\n");
    }
    // A response without a body goes out with no Content-Length, even if the message held one,
    // since the loop passed it over.
    if (!body.empty())
        out.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    return out.append("\r\n").append(body);
}

} // namespace dud::demorecorder
