#include <devices/CCamObj_ONVIF.h>

#include "CamFamily.h"

namespace {

using namespace dud::devices;

constexpr const char* kOnvifKeys[] = {"Format", "FPS", "Protocol", "RateControl", "Compression", "Bitrate", "LowFPS",
                                      "WithFPS", "LowRateControl", "LowCompression", "LowBitrate", "PTZToken",
                                      "Pan_Range_Max", "Pan_Range_Min", "Zoom_Range_Max", "Zoom_Range_Min",
                                      "Tilt_Range_Max", "Tilt_Range_Min", "VEncoderToken_M", "VEncoderToken_S",
                                      "AudioCodec", "AudioSampleRate", "AudioBitrate", "AudioEncToken", "ProfileToken_M",
                                      "ProfileToken_S", "VEncoderWidth_M", "VEncoderWidth_S", "VEncoderHeight_M",
                                      "VEncoderHeight_S"};

void onvifStreamDefaults(ProfileWriter& w) {
    // "Resolution" is written here only: it is not one of the entry keys that are filled or copied.
    const int32_t i = w.firstFitting();
    if (i < 0)
        return;
    w.put("Format", w.entryText(i, "Codec"));
    w.put("Resolution", w.entryText(i, "Resolution"));
    w.put("VEncoderWidth_M", w.entryText(i, "Width"));
    w.put("VEncoderHeight_M", w.entryText(i, "Height"));
    w.putBoth("FPS", "LowFPS", w.entryFrameRate(i));
    w.putBoth("Compression", "LowCompression",
              bounded(w.tpl().quality, w.entryInt(i, "MinQuality", 0), w.entryInt(i, "MaxQuality", 0)));
}

constexpr CamFamily kOnvifFamily{4, "ONVIF", true, kOnvifKeys, "554", true, onvifStreamDefaults};

} // namespace

CCamObj_ONVIF::CCamObj_ONVIF(CWndNvrEmbedded* owner) : CCamObj_Base(kOnvifFamily, owner) {}
